// Reading the log's chain of records: from the first record by each one's next record ID, or on
// from the last record read when the log has grown since, each record handed to the dump's output.
#pragma once

#include <bitset>
#include <cstdint>

#include "sel/dump_file.h"
#include "sel/sel_text.h"
#include "session/session.h"

namespace tovrin {

constexpr int SEL_RECORD_RETRIES = 2;  // further tries of a record the controller refused
constexpr std::int32_t SEL_MAX_RECORDS =
    65535;  // a log cannot hold more; beyond it the chain loops

// True when the reply's next record ID is FFFFh: the record just returned is the last.
bool sel_last_record(const ReplyBuffer& reply);

// Byte i (0 low, 1 high) of the reply's next record ID.
std::uint8_t next_record_id(const ReplyBuffer& reply, int i);

enum class ChainOutcome {
    SAVED,
    EMPTY,
    REFUSED,
    WRITE_FAILED,
    INCOMPLETE,
    SESSION_LOST,
    // Only a save that clears after it:
    NOT_CLEARED,  // the log did not stand still or did not add up; the status line says why
    ERASING,      // every record is kept and the erase has begun
};

// Where the records go: one line each into the dump file, or the front end's sink.
class RecordOutput {
  public:
    explicit RecordOutput(DumpFile& file) : file_(&file) {}
    explicit RecordOutput(SelRecordSink& sink) : sink_(&sink) {}

    bool put(const ReplyBuffer& reply, std::int32_t record_number);
    // Every record put so far is on disk (or handed on, for a sink); false when it cannot be.
    bool keep();

  private:
    DumpFile* file_ = nullptr;
    SelRecordSink* sink_ = nullptr;
    SelLine line_;
};

// How far a dump has read the chain.
struct SelChain {
    std::int32_t records_read = 0;
    std::uint8_t last_id_low = 0;  // the last record read, when records_read > 0
    std::uint8_t last_id_high = 0;
    std::bitset<65536> asked;  // record IDs requested, to stop a chain that loops
};

// From the first record when nothing has been read yet, else on from the last record read: that
// one is asked for again (not output again) for the next record ID it names now. SAVED when the
// chain ends; EMPTY when the log holds no record at all.
ChainOutcome read_chain(Session& session, RecordOutput& output, SelChain& chain);

}  // namespace tovrin
