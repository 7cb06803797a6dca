#include "sel/sel_dump.h"

#include "sel/dump_file.h"
#include "sel/sel_chain.h"
#include "sel/sel_clear.h"
#include "sel/sel_save_clear.h"

namespace tovrin {

namespace {

ChainOutcome read_all(Session& session, RecordOutput& output) {
    if (session.control->settings.clear_after_dump) {
        return save_and_clear(session, output);
    }
    set_status(session, "Requesting SEL data");
    SelChain chain;
    return read_chain(session, output, chain);
}

bool report(Session& session, ChainOutcome outcome) {
    switch (outcome) {
        case ChainOutcome::SAVED:
            notify(session, UM_SEL_SAVED);
            return true;
        case ChainOutcome::EMPTY:
            notify(session, UM_SEL_EMPTY);
            pause_ms(session.control->settings.pace_ms);
            return true;
        case ChainOutcome::REFUSED:
        case ChainOutcome::NOT_CLEARED:
            notify(session, UM_SEL_FAILED);
            return true;
        case ChainOutcome::WRITE_FAILED:
            set_status(session, "Error, Unable to write file");
            notify(session, UM_SEL_FAILED);
            return true;
        case ChainOutcome::INCOMPLETE:
            set_status(session, "Error, SEL read incomplete");
            notify(session, UM_SEL_FAILED);
            return true;
        case ChainOutcome::ERASING:
            return finish_erase(session);
        case ChainOutcome::SESSION_LOST:
            break;
    }
    return false;
}

}  // namespace

bool dump_sel(Session& session) {
    session.control->records_written.store(0);
    if (SelRecordSink* sink = session.control->record_sink) {
        RecordOutput output(*sink);
        return report(session, read_all(session, output));
    }
    set_status(session, "Opening file ...");
    DumpFile file;
    if (!open_dump_file(file, session.control->dump_path)) {
        set_status(session, "Error, Unable to open file");
        notify(session, UM_SEL_FAILED);
        return true;
    }
    RecordOutput output(file);
    ChainOutcome outcome = read_all(session, output);
    // The file is closed before anything is reported, so every line written is on disk by the time
    // the front end hears how the dump ended, even when the session is lost. An erase is begun only
    // after every line was synced to disk, so the close cannot take back what it kept.
    if (!close_dump_file(file) && outcome != ChainOutcome::SESSION_LOST &&
        outcome != ChainOutcome::ERASING) {
        outcome = ChainOutcome::WRITE_FAILED;
    }
    return report(session, outcome);
}

}  // namespace tovrin
