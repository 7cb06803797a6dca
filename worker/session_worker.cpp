#include "worker/session_worker.h"

#include <algorithm>

#include "sdr/sdr_read.h"
#include "sel/sel_clear.h"
#include "sel/sel_dump.h"
#include "session/exchange.h"
#include "session/session.h"
#include "worker/logon.h"

namespace tovrin {

namespace {

bool keep_alive(Session& session) {
    set_status(session, "Session Timed Out");
    if (!exchange(session, build_get_session_info(session.frame, next_sequence(session))) ||
        !check_answer(session)) {
        return false;
    }
    set_status(session, "Connected");
    return true;
}

// Returns when the user asked to disconnect or an exchange failed.
void run_connected_loop(Session& session) {
    WorkerControl& control = *session.control;
    // A zero tick would spin; the loop always yields the processor between passes.
    const std::uint32_t tick_ms = std::max<std::uint32_t>(control.settings.tick_ms, 1);
    for (bool first_pass = true;; first_pass = false) {
        if (control.abort_requested.load() != 0) {
            return;
        }
        // A request stored before the worker started (the command line's) is carried out at once.
        const bool stored_before_start = first_pass && (control.dump_requested.load() != 0 ||
                                                        control.clear_requested.load() != 0 ||
                                                        control.sdr_requested.load() != 0);
        if (!stored_before_start) {
            pause_ms(tick_ms);
        }
        ++session.idle_ticks;
        // The sensors' names before the events that name them.
        if (control.sdr_requested.load() != 0 && control.sdr_sink != nullptr) {
            control.sdr_requested.store(0);
            if (!read_sdr_repository(session)) {
                return;
            }
        }
        if (control.dump_requested.load() != 0) {
            control.dump_requested.store(0);
            if (!dump_sel(session)) {
                return;
            }
        }
        if (control.clear_requested.load() != 0) {
            control.clear_requested.store(0);
            if (!clear_sel(session)) {
                return;
            }
        }
        if (session.idle_ticks >= KEEPALIVE_TICKS) {
            session.idle_ticks = 0;
            if (!keep_alive(session)) {
                return;
            }
        }
    }
}

}  // namespace

void session_worker(WorkerControl* control) {
    Session session;
    session.control = control;
    session.resend.floor = std::chrono::milliseconds(control->settings.resend_floor_ms);
    const bool connected = log_on(session);
    if (connected) {
        notify(session, UM_CONNECTED);
        run_connected_loop(session);
    }
    if (session.activated && control->settings.close_session) {
        close_session(session);
    }
    end_worker(session, connected ? UM_DISCONNECTED : UM_LOGON_ABORTED);
}

}  // namespace tovrin
