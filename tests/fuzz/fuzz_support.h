// What the fuzz targets share: the datagram under test copied into a reply buffer whose bytes past
// the datagram are poisoned for AddressSanitizer, so that a reader that takes one of them stops the
// run with a report instead of reading what an earlier datagram left there.
#pragma once

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "protocol/lan_frame.h"

namespace tovrin::fuzz {

// A broken promise of the code under test that no sanitizer sees: said, then a crash libFuzzer
// keeps the input of.
#define FUZZ_EXPECT(condition)                                                            \
    do {                                                                                  \
        if (!(condition)) {                                                               \
            std::fprintf(stderr, "%s:%d: expected %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// The datagram as the socket leaves it: a longer one is cut at the buffer's capacity. The poison
// lasts as long as the object; the stack it lives on is reused by the next input.
class PoisonedReply {
  public:
    PoisonedReply(const std::uint8_t* data, std::size_t size) {
        reply.length = std::min(size, REPLY_BUFFER_CAPACITY);
        if (reply.length > 0) {
            std::memcpy(reply.bytes.data(), data, reply.length);
        }
        poison();
    }
    ~PoisonedReply() { unpoison(); }
    PoisonedReply(const PoisonedReply&) = delete;
    PoisonedReply& operator=(const PoisonedReply&) = delete;

    // Poisons the bytes past reply.length: again after a reader rewrote the reply shorter.
    void poison() {
        unpoison();
        ASAN_POISON_MEMORY_REGION(reply.bytes.data() + reply.length,
                                  REPLY_BUFFER_CAPACITY - reply.length);
    }
    // The harness's own look at the whole buffer (comparing it with a copy) needs every byte.
    void unpoison() { ASAN_UNPOISON_MEMORY_REGION(reply.bytes.data(), REPLY_BUFFER_CAPACITY); }

    ReplyBuffer reply;
};

constexpr char USER_NAME[17] = "USERID";
constexpr char PASSWORD[17] = "CH4NGEME";

// The three logon requests, each frame as the session builds it on the one before: the last
// leaves the session header (authentication type, session ID 0A0B0C0Dh) that every later request
// carries.
struct LogonFrames {
    RequestFrame challenge;
    RequestFrame activate;
    RequestFrame privilege;
};

inline LogonFrames build_logon_frames(std::uint8_t auth_type) {
    LogonFrames frames;
    RequestFrame frame;
    build_get_session_challenge(frame, USER_NAME, auth_type);
    frames.challenge = frame;
    ReplyBuffer challenge_reply;  // temporary session ID 01020304h, challenge 10h-1Fh
    challenge_reply.length = CHALLENGE_REPLY_MIN_LENGTH;
    for (int i = 0; i < 4; ++i) {
        challenge_reply.bytes[21 + i] = static_cast<std::uint8_t>(4 - i);
    }
    for (int i = 0; i < 16; ++i) {
        challenge_reply.bytes[25 + i] = static_cast<std::uint8_t>(0x10 + i);
    }
    build_activate_session(frame, challenge_reply, PASSWORD, auth_type);
    frames.activate = frame;
    ReplyBuffer activate_reply;
    activate_reply.length = ACTIVATE_REPLY_MIN_LENGTH;
    for (int i = 0; i < 4; ++i) {
        activate_reply.bytes[38 + i] = static_cast<std::uint8_t>(0x0D - i);
    }
    build_set_privilege_level(frame, activate_reply, 1);
    frames.privilege = frame;
    return frames;
}

// Lower-case hex digits (as the RMCP+ vectors give them) into n bytes.
inline void hex_bytes(const char* hex, std::uint8_t* out, std::size_t n) {
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
    }
}

// Takes the input's first byte as the harness's choice; false when there is none.
inline bool take_choice(const std::uint8_t*& data, std::size_t& size, std::uint8_t& choice) {
    if (size == 0) {
        return false;
    }
    choice = data[0];
    ++data;
    --size;
    return true;
}

}  // namespace tovrin::fuzz
