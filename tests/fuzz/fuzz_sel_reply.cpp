// The SEL procedures' readers on any datagram, each behind the guards the dump and the clear put
// before it: the record line and the next record ID of a Get SEL Entry answer, the reservation ID
// of a Reserve SEL answer, and the erase progress of a Clear SEL answer.
#include <cstring>

#include "protocol/ipmi_commands.h"
#include "protocol/reply_reason.h"
#include "sel/sel_clear.h"
#include "sel/sel_chain.h"
#include "sel/sel_text.h"
#include "tests/fuzz/fuzz_support.h"

namespace tovrin::fuzz {

namespace {

struct SelRequests {
    RequestFrame get_entry;
    RequestFrame reserve;
    RequestFrame clear_initiate;
    RequestFrame clear_status;

    SelRequests() {
        RequestFrame frame = build_logon_frames(AUTH_TYPE_STRAIGHT_PASSWORD).privilege;
        build_get_sel_entry(frame, 2, 0x00, 0x00);
        get_entry = frame;
        build_reserve_sel(frame, 3);
        reserve = frame;
        build_clear_sel_initiate(frame, 4, 0x12, 0x34);
        clear_initiate = frame;
        build_clear_sel_status(frame, 5);
        clear_status = frame;
    }
};

// copy_records on one answer, as the first record and as a later one.
void read_sel_entry(const RequestFrame& frame, const ReplyBuffer& reply) {
    char text[REPLY_REASON_SIZE];
    if (!check_reply(reply, CHECK_SUM)) {
        describe_failed_reply(frame, reply, text);
        return;
    }
    if (!check_reply(reply, CHECK_CODE)) {
        if (reply.bytes[completion_code_position(reply)] != CC_NOT_PRESENT) {
            describe_refusal(frame, reply, text);
        }
        return;
    }
    const int record_end = SEL_RECORD_POSITION + reply_shift(reply) + SEL_RECORD_SIZE - 1;
    if (!reply_holds(reply, record_end)) {
        describe_short_reply(frame, text);
        return;
    }
    SelLine line;
    for (const std::int32_t record_number : {1, SEL_MAX_RECORDS}) {
        write_sel_line(reply, line, record_number);
        FUZZ_EXPECT(line.length >= 2 && line.length <= SEL_LINE_CAPACITY);
        FUZZ_EXPECT(line.text[line.length - 2] == '\r' && line.text[line.length - 1] == '\n');
    }
    if (!sel_last_record(reply)) {
        next_record_id(reply, 0);
        next_record_id(reply, 1);
    }
}

// clear_sel's reading of the reservation ID, then of the erase's progress.
void read_clear(const SelRequests& requests, const ReplyBuffer& reply) {
    if (answers_request(reply, requests.reserve) && check_reply(reply, CHECK_FULL)) {
        const int code = completion_code_position(reply);
        if (reply_holds(reply, code + 2)) {
            RequestFrame frame = requests.reserve;
            build_clear_sel_initiate(frame, 4, reply.bytes[code + 1], reply.bytes[code + 2]);
        }
    }
    // The status polls' answers are read without a check of their own.
    if (answers_request(reply, requests.clear_status)) {
        erase_finished(reply);
    }
}

}  // namespace

}  // namespace tovrin::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrin;
    using namespace tovrin::fuzz;
    static const SelRequests requests;
    PoisonedReply poisoned(data, size);
    const ReplyBuffer& reply = poisoned.reply;
    if (answers_request(reply, requests.get_entry)) {
        read_sel_entry(requests.get_entry, reply);
    }
    read_clear(requests, reply);
    return 0;
}
