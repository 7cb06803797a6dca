#include "sel/sel_info.h"

#include "session/exchange.h"

namespace tovrin {

namespace {

// Counted from the completion code: SEL version, entries (2 bytes, least significant
// first), free space (2), most recent addition time stamp (4), most recent erase time stamp (4),
// operation support.
constexpr int ENTRIES_OFFSET = 2;
constexpr int LAST_ADDITION_OFFSET = 6;
constexpr int LAST_ERASE_OFFSET = 10;
constexpr int LAST_ERASE_END = LAST_ERASE_OFFSET + 3;

}  // namespace

InfoOutcome read_sel_info(Session& session, SelInfo& info) {
    if (!exchange(session, build_get_sel_info(session.frame, next_sequence(session))) ||
        !check_answer(session, CHECK_SUM)) {
        return InfoOutcome::SESSION_LOST;
    }
    if (!check_answer(session, CHECK_CODE)) {
        return InfoOutcome::REFUSED;
    }
    const int code = completion_code_position(session.reply);
    if (!reply_holds(session.reply, code + LAST_ERASE_END)) {
        reply_too_short(session);
        return InfoOutcome::REFUSED;
    }
    const std::uint8_t* data = &session.reply.bytes[code];
    info.entries = static_cast<std::uint16_t>(data[ENTRIES_OFFSET] | data[ENTRIES_OFFSET + 1] << 8);
    info.last_addition = read_u32_le(&data[LAST_ADDITION_OFFSET]);
    info.last_erase = read_u32_le(&data[LAST_ERASE_OFFSET]);
    return InfoOutcome::READ;
}

}  // namespace tovrin
