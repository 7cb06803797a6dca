// The main dialog's logic, free of any toolkit: the connection state, the Logon, Dump SEL and
// Clear SEL buttons, and what each of the worker's notifications shows.
#pragma once

#include <cstdint>

#include "session/worker_control.h"
#include "ui/dialog_view.h"

namespace tovrin {

enum ConnectionState : std::uint32_t {
    STATE_IDLE = 0,
    STATE_LOGGING_ON = 1,
    STATE_CONNECTED = 2,
};

// Lives as long as the window; `control` lives as long as the process. Every call runs on the UI
// thread.
struct MainDialog {
    DialogView& view;
    WorkerControl& control;
    ConnectionState state = STATE_IDLE;
    bool closing = false;  // the window closes at the worker's last notification
};

// The window has been created: the logon methods are listed, the first selected.
void on_open(MainDialog& dialog);

// A button press: IDC_LOGON, IDC_DUMP or IDC_CLEAR; every other control is ignored.
void on_command(MainDialog& dialog, int control);

// A notification from the worker (UM_CONNECTED ... UM_SEL_FAILED), carried to the UI thread.
void on_notification(MainDialog& dialog, std::uint32_t code);

// The user closes the window. True: close it now, ending a running worker with the process.
// False: a worker that says goodbye to the BMC (Close Session) has been asked to end, and the
// window closes at its last notification.
bool on_close(MainDialog& dialog);

}  // namespace tovrin
