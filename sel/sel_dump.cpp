#include "sel/sel_dump.h"

#include <bitset>

#include "protocol/ipmi_commands.h"
#include "sel/dump_file.h"
#include "sel/sel_text.h"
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

namespace {

enum class DumpOutcome {
    SAVED,
    EMPTY,
    REFUSED,
    OPEN_FAILED,
    WRITE_FAILED,
    INCOMPLETE,
    SESSION_LOST
};

// Where the records go: one line each into the dump file, or the front end's sink.
class RecordOutput {
  public:
    explicit RecordOutput(DumpFile& file) : file_(&file) {}
    explicit RecordOutput(SelRecordSink& sink) : sink_(&sink) {}

    bool put(const ReplyBuffer& reply, std::int32_t record_number) {
        if (sink_ != nullptr) {
            return sink_->take_sel_record(&reply.bytes[SEL_RECORD_POSITION + reply_shift(reply)]);
        }
        write_sel_line(reply, line_, record_number);
        return append_line(*file_, line_.text, line_.length);
    }

  private:
    DumpFile* file_ = nullptr;
    SelRecordSink* sink_ = nullptr;
    SelLine line_;
};

// Follows the chain of next-record IDs from the first record, handing each record to `output`.
DumpOutcome copy_records(Session& session, RecordOutput& output) {
    const std::uint32_t pace_ms = session.control->settings.pace_ms;
    std::bitset<65536> asked;  // record IDs this dump has requested, to stop a chain that loops
    std::uint8_t id_low = 0;
    std::uint8_t id_high = 0;
    asked.set(0);
    std::int32_t record_count = 0;
    int refusals = 0;
    for (;;) {
        const std::size_t length =
            build_get_sel_entry(session.frame, next_sequence(session), id_low, id_high);
        if (!exchange(session, length) || !check_answer(session, CHECK_SUM)) {
            return DumpOutcome::SESSION_LOST;
        }
        if (!check_reply(session.reply, CHECK_CODE)) {
            // Only "not present" says the log is empty; any other refusal of the first request
            // (too little privilege, say) leaves the log unread, and the status line says why.
            if (record_count == 0) {
                if (session.reply.bytes[completion_code_position(session.reply)] ==
                    CC_NOT_PRESENT) {
                    return DumpOutcome::EMPTY;
                }
                check_answer(session, CHECK_CODE);
                return DumpOutcome::REFUSED;
            }
            pause_ms(pace_ms);
            if (++refusals > SEL_RECORD_RETRIES) {
                return DumpOutcome::INCOMPLETE;
            }
            continue;
        }
        // A reply too short for its record would leave bytes of an earlier reply in the line.
        const int record_end =
            SEL_RECORD_POSITION + reply_shift(session.reply) + SEL_RECORD_SIZE - 1;
        if (!reply_holds(session.reply, record_end)) {
            reply_too_short(session);
            return DumpOutcome::SESSION_LOST;
        }
        refusals = 0;
        ++record_count;
        if (!output.put(session.reply, record_count)) {
            return DumpOutcome::WRITE_FAILED;
        }
        session.control->records_written.store(static_cast<std::uint32_t>(record_count));
        pause_ms(pace_ms);
        if (sel_last_record(session.reply)) {
            return DumpOutcome::SAVED;
        }
        id_low = next_record_id(session.reply, 0);
        id_high = next_record_id(session.reply, 1);
        const unsigned id = id_low | (id_high << 8);
        if (asked.test(id) || record_count >= SEL_MAX_RECORDS) {
            return DumpOutcome::INCOMPLETE;
        }
        asked.set(id);
    }
}

// The records of the dump, first to last, go to the file or to the front end's sink.
DumpOutcome read_records(Session& session) {
    if (SelRecordSink* sink = session.control->record_sink) {
        set_status(session, "Requesting SEL data");
        RecordOutput output(*sink);
        return copy_records(session, output);
    }
    set_status(session, "Opening file ...");
    DumpFile file;
    if (!open_dump_file(file, session.control->dump_path)) {
        set_status(session, "Error, Unable to open file");
        return DumpOutcome::OPEN_FAILED;
    }
    set_status(session, "Requesting SEL data");
    RecordOutput output(file);
    DumpOutcome outcome = copy_records(session, output);
    // The file is closed before anything is reported, so every line written is on disk by the time
    // the front end hears how the dump ended, even when the session is lost.
    if (!close_dump_file(file) && outcome != DumpOutcome::SESSION_LOST) {
        outcome = DumpOutcome::WRITE_FAILED;
    }
    return outcome;
}

}  // namespace

bool dump_sel(Session& session) {
    session.control->records_written.store(0);
    switch (read_records(session)) {
        case DumpOutcome::OPEN_FAILED:
            notify(session, UM_SEL_FAILED);
            return true;
        case DumpOutcome::SAVED:
            notify(session, UM_SEL_SAVED);
            return true;
        case DumpOutcome::EMPTY:
            notify(session, UM_SEL_EMPTY);
            pause_ms(session.control->settings.pace_ms);
            return true;
        case DumpOutcome::REFUSED:
            notify(session, UM_SEL_FAILED);
            return true;
        case DumpOutcome::WRITE_FAILED:
            set_status(session, "Error, Unable to write file");
            notify(session, UM_SEL_FAILED);
            return true;
        case DumpOutcome::INCOMPLETE:
            set_status(session, "Error, SEL read incomplete");
            notify(session, UM_SEL_FAILED);
            return true;
        case DumpOutcome::SESSION_LOST:
            break;
    }
    return false;
}

}  // namespace tovrin
