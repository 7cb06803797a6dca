// The SEL dump: every record of the controller's event log, first to last, one line each into the
// dump file (or to the front end's record sink), run from the connected loop. With the settings'
// clear_after_dump, the log is cleared after it once it has stood still.
#pragma once

#include "session/session.h"

namespace tovrin {

// Reports UM_SEL_SAVED, UM_SEL_EMPTY or UM_SEL_FAILED (and after a save that clears,
// UM_SEL_CLEARED) and returns true while the session goes on; returns false, with the file closed,
// when the session is lost.
bool dump_sel(Session& session);

}  // namespace tovrin
