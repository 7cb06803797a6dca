// Save and clear in one run, without erasing an event unread. The reservation taken before the read
// is one guard (a controller that cancels it on every addition refuses the clear), but not every
// controller cancels it; the log's own bookkeeping (Get SEL Info) is the other, and every
// controller keeps that.
#pragma once

#include "sel/sel_chain.h"

namespace tovrin {

constexpr int SETTLE_LOOKS = 4;  // looks at the log's bookkeeping before giving up on the clear

// Reserves the log, looks at its bookkeeping, says "Requesting SEL data" and reads every record
// into `output` as the dump does, then looks again: when the bookkeeping is what it was at the look
// before and holds just the records read, the output is kept (synced to disk), UM_SEL_SAVED
// reported and the erase begun (ERASING). When the log has grown, the new records are read and
// output first and the log looked at again; a clear refused because the reservation was cancelled
// reserves again and looks again. EMPTY (nothing to clear) and the read's failures end it without a
// clear, as does NOT_CLEARED.
ChainOutcome save_and_clear(Session& session, RecordOutput& output);

}  // namespace tovrin
