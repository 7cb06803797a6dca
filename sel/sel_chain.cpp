#include "sel/sel_chain.h"

#include "protocol/ipmi_commands.h"
#include "sel/file_sync.h"
#include "session/exchange.h"

namespace tovrin {

namespace {

constexpr int NEXT_RECORD_ID_OFFSET = 1;  // right after the completion code

int next_record_id_position(const ReplyBuffer& reply) {
    return completion_code_position(reply) + NEXT_RECORD_ID_OFFSET;
}

}  // namespace

bool sel_last_record(const ReplyBuffer& reply) {
    return next_record_id(reply, 0) == 0xFF && next_record_id(reply, 1) == 0xFF;
}

std::uint8_t next_record_id(const ReplyBuffer& reply, int i) {
    return reply.bytes[next_record_id_position(reply) + i];
}

bool RecordOutput::put(const ReplyBuffer& reply, std::int32_t record_number) {
    if (sink_ != nullptr) {
        return sink_->take_sel_record(&reply.bytes[SEL_RECORD_POSITION + reply_shift(reply)]);
    }
    write_sel_line(reply, line_, record_number);
    return append_line(*file_, line_.text, line_.length);
}

bool RecordOutput::keep() {
    if (sink_ != nullptr) {
        return sink_->keep_sel_records();
    }
    return !file_->failed && sync_to_disk(file_->stream);
}

ChainOutcome read_chain(Session& session, RecordOutput& output, SelChain& chain) {
    const std::uint32_t pace_ms = session.control->settings.pace_ms;
    // Reading on, the last record read is asked for again only for the next record ID it names.
    bool already_output = chain.records_read > 0;
    std::uint8_t id_low = already_output ? chain.last_id_low : 0x00;
    std::uint8_t id_high = already_output ? chain.last_id_high : 0x00;
    chain.asked.set(id_low | (id_high << 8));
    int refusals = 0;
    for (;;) {
        const std::size_t length =
            build_get_sel_entry(session.frame, next_sequence(session), id_low, id_high);
        if (!exchange(session, length) || !check_answer(session, CHECK_SUM)) {
            return ChainOutcome::SESSION_LOST;
        }
        if (!check_reply(session.reply, CHECK_CODE)) {
            // Only "not present" says the log is empty; any other refusal of the first request
            // (too little privilege, say) leaves the log unread, and the status line says why.
            if (chain.records_read == 0) {
                if (session.reply.bytes[completion_code_position(session.reply)] ==
                    CC_NOT_PRESENT) {
                    return ChainOutcome::EMPTY;
                }
                check_answer(session, CHECK_CODE);
                return ChainOutcome::REFUSED;
            }
            pause_ms(pace_ms);
            if (++refusals > SEL_RECORD_RETRIES) {
                return ChainOutcome::INCOMPLETE;
            }
            continue;
        }
        // A reply too short for its record would leave bytes of an earlier reply in the line.
        const int record_end =
            SEL_RECORD_POSITION + reply_shift(session.reply) + SEL_RECORD_SIZE - 1;
        if (!reply_holds(session.reply, record_end)) {
            reply_too_short(session);
            return ChainOutcome::SESSION_LOST;
        }
        refusals = 0;
        if (!already_output) {
            // The record's own ID, not the one asked for: the first is asked for as 0000h.
            const int record = SEL_RECORD_POSITION + reply_shift(session.reply);
            ++chain.records_read;
            chain.last_id_low = session.reply.bytes[record];
            chain.last_id_high = session.reply.bytes[record + 1];
            if (!output.put(session.reply, chain.records_read)) {
                return ChainOutcome::WRITE_FAILED;
            }
            session.control->records_written.store(static_cast<std::uint32_t>(chain.records_read));
        }
        already_output = false;
        pause_ms(pace_ms);
        if (sel_last_record(session.reply)) {
            return ChainOutcome::SAVED;
        }
        id_low = next_record_id(session.reply, 0);
        id_high = next_record_id(session.reply, 1);
        const unsigned id = id_low | (id_high << 8);
        if (chain.asked.test(id) || chain.records_read >= SEL_MAX_RECORDS) {
            return ChainOutcome::INCOMPLETE;
        }
        chain.asked.set(id);
    }
}

}  // namespace tovrin
