// The capture of the three logon boxes and the logon method into the worker's shared storage, and
// the choice of the dump file, both on the UI thread before the worker reads them.
#pragma once

#include <array>

#include "session/worker_control.h"
#include "ui/dialog_view.h"

namespace tovrin {

struct LogonMethod {
    const char* text;
    AuthChoice auth;
};

// The items of IDC_AUTH in the list's order. The first, selected at start, is the IPMI v1.5 logon
// with the password in the clear.
inline constexpr std::array<LogonMethod, 4> LOGON_METHODS{{
    {"Straight password", AuthChoice::STRAIGHT_PASSWORD},
    {"MD5", AuthChoice::MD5},
    {"RMCP+", AuthChoice::RMCP_PLUS},
    {"Automatic", AuthChoice::AUTO},
}};

// True when the address (1-15 characters), user name and password (1-16 each) were all captured
// into `fields` and the selected logon method into `settings`. A refused box writes "Invalid IP,
// User Name, or Password" to the status line; the members captured before it stay overwritten,
// the refused one and those after it keep their contents.
bool read_logon_fields(DialogView& view, LogonFields& fields, WorkerSettings& settings);

// True when the user chose a file, whose full path is then in `dump_path`; the chooser starts from
// the previous choice.
bool choose_dump_file(DialogView& view, char (&dump_path)[DUMP_PATH_SIZE]);

}  // namespace tovrin
