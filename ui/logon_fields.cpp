#include "ui/logon_fields.h"

#include <cstring>
#include <memory>

#include "protocol/crypto.h"

namespace tovrin {
namespace {

// One box into one member: the length first, so that a text over the limit is refused rather
// than cut short.
template <std::size_t N>
bool capture(DialogView& view, int control, std::size_t limit, char (&member)[N]) {
    const std::size_t length = view.text_length(control);
    if (length == 0 || length > limit) {
        return false;
    }
    const std::unique_ptr<char[]> text(new char[length + 1]());
    view.read_text(control, text.get(), length + 1);
    // The worker sends user name and password as fixed 16-byte fields: what follows the text
    // must be zero, never a longer earlier entry's tail.
    std::memset(member, 0, N);
    std::memcpy(member, text.get(), std::strlen(text.get()) + 1);
    wipe_bytes(text.get(), length + 1);  // it may be the password
    return true;
}

bool capture_method(DialogView& view, WorkerSettings& settings) {
    const int index = view.selected_item(IDC_AUTH);
    if (index < 0 || index >= static_cast<int>(LOGON_METHODS.size())) {
        return false;
    }
    settings.auth = LOGON_METHODS[index].auth;
    // A session opened with the password in the clear ends as it always has, without a word; the
    // others give their slot in the BMC's session table back at once.
    settings.close_session = settings.auth != AuthChoice::STRAIGHT_PASSWORD;
    return true;
}

}  // namespace

bool read_logon_fields(DialogView& view, LogonFields& fields, WorkerSettings& settings) {
    if (capture(view, IDC_ADDRESS, 15, fields.address_text) &&
        capture(view, IDC_USER, 16, fields.user_name) &&
        capture(view, IDC_PASSWORD, 16, fields.password) && capture_method(view, settings)) {
        return true;
    }
    view.set_text(IDC_STATUS, "Invalid IP, User Name, or Password");
    return false;
}

bool choose_dump_file(DialogView& view, char (&dump_path)[DUMP_PATH_SIZE]) {
    return view.run_save_chooser(dump_path, DUMP_PATH_SIZE);
}

}  // namespace tovrin
