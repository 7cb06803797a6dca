#include "ui/main_dialog.h"

#include <string>

#include "ui/logon_fields.h"

namespace tovrin {
namespace {

void enable_requests(DialogView& view, bool enabled) {
    view.enable(IDC_DUMP, enabled);
    view.enable(IDC_CLEAR, enabled);
}

void on_logon(MainDialog& dialog) {
    if (dialog.state != STATE_IDLE) {
        // The caption and the status line stay until the worker's last notification says how
        // the session ended.
        dialog.control.abort_requested = 1;
        return;
    }
    if (!read_logon_fields(dialog.view, dialog.control.logon, dialog.control.settings)) {
        return;
    }
    dialog.state = STATE_LOGGING_ON;
    WorkerControl& control = dialog.control;
    control.dialog = dialog.view.worker_link();
    control.abort_requested = 0;
    // A request left over from an earlier session must never run against this one's controller.
    control.dump_requested = 0;
    control.clear_requested = 0;
    if (!dialog.view.start_worker(&control)) {
        // Nobody would ever report the end of this logon.
        dialog.state = STATE_IDLE;
        dialog.view.set_text(IDC_STATUS, "Logon Aborted");
        dialog.view.set_text(IDC_LOGON, "Logon");
        return;
    }
    // Written after the start: the worker's reports are carried out only between handlers, so
    // these two still come before anything the new worker says.
    dialog.view.set_text(IDC_STATUS, "Connecting");
    dialog.view.set_text(IDC_LOGON, "Logging on (Abort)");
    // The method counts only at the moment Logon is accepted; the list says so by staying fixed.
    dialog.view.enable(IDC_AUTH, false);
}

// Both request buttons stay disabled until the worker reports the request's outcome or the
// session ends; their enabled state is the only guard the request handlers need.
void on_dump(MainDialog& dialog) {
    if (!choose_dump_file(dialog.view, dialog.control.dump_path)) {
        return;
    }
    enable_requests(dialog.view, false);
    dialog.control.dump_requested = 1;
}

void on_clear(MainDialog& dialog) {
    enable_requests(dialog.view, false);
    dialog.control.clear_requested = 1;
}

void show_request_outcome(MainDialog& dialog, const char* text) {
    dialog.view.set_text(IDC_STATUS, text);
    enable_requests(dialog.view, true);
}

// Straight password ends as it always has, with the bare text. The other methods fail for reasons
// a user can act on (a method the BMC does not offer, a password refused), which the worker wrote
// last: they stay on the line behind "Logon Aborted" instead of vanishing under it.
void show_logon_aborted(MainDialog& dialog) {
    DialogView& view = dialog.view;
    const std::size_t length = view.text_length(IDC_STATUS);
    if (dialog.control.settings.auth == AuthChoice::STRAIGHT_PASSWORD || length == 0) {
        view.set_text(IDC_STATUS, "Logon Aborted");
        return;
    }
    std::string reason(length + 1, '\0');
    view.read_text(IDC_STATUS, reason.data(), reason.size());
    view.set_text(IDC_STATUS, ("Logon Aborted: " + std::string(reason.c_str())).c_str());
}

// The worker's last notification has been shown.
void after_worker(MainDialog& dialog) {
    dialog.view.enable(IDC_AUTH, true);
    if (dialog.closing) {
        dialog.view.close_window();
    }
}

}  // namespace

void on_open(MainDialog& dialog) {
    for (const LogonMethod& method : LOGON_METHODS) {
        dialog.view.add_item(IDC_AUTH, method.text);
    }
    dialog.view.select_item(IDC_AUTH, 0);
}

void on_command(MainDialog& dialog, int control) {
    switch (control) {
        case IDC_LOGON:
            on_logon(dialog);
            break;
        case IDC_DUMP:
            on_dump(dialog);
            break;
        case IDC_CLEAR:
            on_clear(dialog);
            break;
        default:
            break;
    }
}

void on_notification(MainDialog& dialog, std::uint32_t code) {
    DialogView& view = dialog.view;
    switch (code) {
        case UM_CONNECTED:
            // The worker has used the password; the boxes still show it for the next logon.
            wipe_logon_secrets(dialog.control);
            dialog.state = STATE_CONNECTED;
            view.set_text(IDC_STATUS, "Connected");
            view.set_text(IDC_LOGON, "Disconnect");
            enable_requests(view, true);
            break;
        case UM_LOGON_ABORTED:
            wipe_logon_secrets(dialog.control);
            dialog.state = STATE_IDLE;
            show_logon_aborted(dialog);
            view.set_text(IDC_LOGON, "Logon");
            after_worker(dialog);
            break;
        case UM_DISCONNECTED:
            dialog.state = STATE_IDLE;
            view.set_text(IDC_STATUS, "Disconnected");
            view.set_text(IDC_LOGON, "Logon");
            enable_requests(view, false);
            after_worker(dialog);
            break;
        case UM_SEL_SAVED:
            show_request_outcome(dialog, "SEL Save Complete");
            break;
        case UM_SEL_EMPTY:
            show_request_outcome(dialog, "SEL is Empty");
            break;
        case UM_SEL_CLEARED:
            show_request_outcome(dialog, "SEL Cleared");
            break;
        case UM_SEL_FAILED:
            // The worker has already written why the dump stopped; the session goes on.
            enable_requests(view, true);
            break;
        default:
            break;
    }
}

bool on_close(MainDialog& dialog) {
    if (dialog.state == STATE_IDLE || !dialog.control.settings.close_session) {
        return true;
    }
    dialog.control.abort_requested = 1;
    dialog.closing = true;
    return false;
}

}  // namespace tovrin
