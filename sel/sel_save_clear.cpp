#include "sel/sel_save_clear.h"

#include <algorithm>
#include <cstdio>

#include "sel/sel_clear.h"
#include "sel/sel_info.h"

namespace tovrin {

namespace {

const char* plural(std::int32_t count) {
    return count == 1 ? "" : "s";
}

void say_saved(Session& session, std::int32_t saved, std::int32_t added) {
    char text[96];
    if (added > 0) {
        std::snprintf(text, sizeof text, "%d record%s saved, %d of them added during the save",
                      saved, plural(saved), added);
    } else {
        std::snprintf(text, sizeof text, "%d record%s saved", saved, plural(saved));
    }
    set_status(session, text);
}

ChainOutcome not_cleared(Session& session, const char* why) {
    set_status(session, why);
    return ChainOutcome::NOT_CLEARED;
}

constexpr const char* NO_BOOKKEEPING =
    "SEL not cleared: without Get SEL Info the log cannot be seen to stand still";

ChainOutcome look_failed(Session& session, InfoOutcome outcome) {
    return outcome == InfoOutcome::SESSION_LOST ? ChainOutcome::SESSION_LOST
                                                : not_cleared(session, NO_BOOKKEEPING);
}

}  // namespace

ChainOutcome save_and_clear(Session& session, RecordOutput& output) {
    SelReservation reservation;
    if (!reserve_sel(session, reservation)) {
        return ChainOutcome::SESSION_LOST;
    }
    SelInfo seen;
    const InfoOutcome first_look = read_sel_info(session, seen);
    if (first_look == InfoOutcome::SESSION_LOST) {
        return ChainOutcome::SESSION_LOST;
    }
    // Without the log's bookkeeping the save is still made; only the clear is not.
    const std::int32_t held_before = seen.entries;
    set_status(session, "Requesting SEL data");
    SelChain chain;
    if (const ChainOutcome read = read_chain(session, output, chain); read != ChainOutcome::SAVED) {
        return read;  // an empty log is left as it is: there is nothing to clear
    }
    if (first_look == InfoOutcome::REFUSED) {
        return not_cleared(session, NO_BOOKKEEPING);
    }
    bool saved_reported = false;
    for (int look = 1;; ++look) {
        SelInfo now;
        if (const InfoOutcome looked = read_sel_info(session, now); looked != InfoOutcome::READ) {
            return look_failed(session, looked);
        }
        if (now != seen) {
            // Records came in (or went) since the last look: read on from the last record read.
            seen = now;
            if (const ChainOutcome read = read_chain(session, output, chain);
                read != ChainOutcome::SAVED) {
                return read;
            }
        } else if (now.entries != chain.records_read) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "SEL not cleared: the BMC counts %u records, %d were saved",
                          static_cast<unsigned>(now.entries), chain.records_read);
            return not_cleared(session, text);
        } else {
            if (!output.keep()) {
                return ChainOutcome::WRITE_FAILED;
            }
            say_saved(session, chain.records_read,
                      std::max<std::int32_t>(chain.records_read - held_before, 0));
            if (!saved_reported) {
                notify(session, UM_SEL_SAVED);
                saved_reported = true;
            }
            set_status(session, "Sending Clear SEL Request");
            const EraseStart start = start_erase(session, reservation);
            if (start != EraseStart::CANCELLED) {
                return start == EraseStart::STARTED ? ChainOutcome::ERASING
                                                    : ChainOutcome::SESSION_LOST;
            }
            // Cancelled, by an addition or by another reservation: reserve again and look again.
            if (!reserve_sel(session, reservation)) {
                return ChainOutcome::SESSION_LOST;
            }
        }
        if (look == SETTLE_LOOKS) {
            return not_cleared(session, "SEL not cleared: the log did not stay still long enough");
        }
    }
}

}  // namespace tovrin
