// Opening a reply under the MD5 seal from any bytes: the code is checked over the message the
// datagram's own length byte declares, and nothing past the datagram is taken for it.
//
// Input: a choice byte (bit 1: first re-compute the datagram's authentication code with the
// session's password, which a fuzzer cannot forge, so that an accepted reply is reached too; bit 0:
// the session is open, with the session ID the datagram names), then the datagram. Once the session
// is open, a reply taken once is never taken again.
#include <cstring>

#include "protocol/crypto.h"
#include "session/seal.h"
#include "tests/fuzz/fuzz_support.h"

namespace tovrin::fuzz {

namespace {

constexpr std::uint8_t CHOICE_SESSION_OPEN = 0x01;
constexpr std::uint8_t CHOICE_RECOMPUTE = 0x02;

// The IPMI v1.5 authenticated layout.
constexpr std::size_t SEQUENCE_POSITION = 5;
constexpr std::size_t SESSION_ID_POSITION = 9;
constexpr std::size_t CODE_POSITION = 13;
constexpr std::size_t MESSAGE_LENGTH_POSITION = 29;
constexpr std::size_t MESSAGE_POSITION = 30;

Seal make_seal() {
    Seal seal;
    seal.kind = SealKind::MD5;
    std::memcpy(seal.password, PASSWORD, sizeof PASSWORD - 1);
    return seal;
}

// MD5 of the password, the session ID, the message, the sequence number and the password again.
void recompute_code(const Seal& seal, ReplyBuffer& reply) {
    if (reply.length <= MESSAGE_LENGTH_POSITION) {
        return;
    }
    const std::size_t message_length = reply.bytes[MESSAGE_LENGTH_POSITION];
    if (MESSAGE_POSITION + message_length > reply.length) {
        return;
    }
    const ByteView password(seal.password, CREDENTIAL_FIELD_SIZE);
    std::uint8_t code[MD5_DIGEST_SIZE];
    FUZZ_EXPECT(md5_digest({password, ByteView(&reply.bytes[SESSION_ID_POSITION], 4),
                            ByteView(&reply.bytes[MESSAGE_POSITION], message_length),
                            ByteView(&reply.bytes[SEQUENCE_POSITION], 4), password},
                           code));
    std::memcpy(&reply.bytes[CODE_POSITION], code, MD5_DIGEST_SIZE);
}

}  // namespace

}  // namespace tovrin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrin;
    using namespace tovrin::fuzz;
    static const Seal md5_seal = make_seal();
    std::uint8_t choice = 0;
    if (!take_choice(data, size, choice)) {
        return 0;
    }
    Seal seal = md5_seal;
    PoisonedReply poisoned(data, size);
    if ((choice & CHOICE_RECOMPUTE) != 0) {
        recompute_code(seal, poisoned.reply);
    }
    const bool session_open = (choice & CHOICE_SESSION_OPEN) != 0;
    if (session_open && poisoned.reply.length >= SESSION_ID_POSITION + 4) {
        seal_session_opened(seal, read_u32_le(&poisoned.reply.bytes[SESSION_ID_POSITION]));
    }
    poisoned.unpoison();
    const ReplyBuffer before = poisoned.reply;
    poisoned.poison();
    if (open_reply(seal, poisoned.reply) && seal.session_open) {
        poisoned.unpoison();
        poisoned.reply = before;
        poisoned.poison();
        FUZZ_EXPECT(!open_reply(seal, poisoned.reply));
    }
    return 0;
}
