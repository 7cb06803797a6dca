#include "ui/win32/win32_view.h"

#include <commdlg.h>

#include <cstring>
#include <vector>

#include "protocol/crypto.h"
#include "worker/session_worker.h"

namespace tovrin {
namespace {

#ifndef _WIN64
// The form of the request that ends with pvReserved, dwReserved and FlagsEx.
static_assert(sizeof(OPENFILENAMEA) == 88);
#endif

constexpr char DUMP_FILE_FILTER[] = "Text Files (*.txt)\0*.txt\0All Files (*.*)\0*.*\0";

}  // namespace

void Win32View::attach(HWND dialog) {
    dialog_ = dialog;
    link_.attach(dialog);
}

void Win32View::set_text(int control, const char* text) {
    SetDlgItemTextA(dialog_, control, text);
}

void Win32View::enable(int control, bool enabled) {
    EnableWindow(GetDlgItem(dialog_, control), enabled);
}

std::size_t Win32View::text_length(int control) {
    return static_cast<std::size_t>(GetWindowTextLengthA(GetDlgItem(dialog_, control)));
}

void Win32View::read_text(int control, char* buffer, std::size_t capacity) {
    if (capacity == 0) {
        return;
    }
    // The text comes through a zero-filled buffer of its own, so whatever GetDlgItemTextA leaves
    // behind its terminating zero never reaches the caller's.
    const HGLOBAL text = GlobalAlloc(GMEM_ZEROINIT, capacity);
    if (text == nullptr) {
        buffer[0] = '\0';
        return;
    }
    char* const chars = static_cast<char*>(text);
    GetDlgItemTextA(dialog_, control, chars, static_cast<int>(capacity));
    std::memcpy(buffer, chars, capacity);
    buffer[capacity - 1] = '\0';
    wipe_bytes(chars, capacity);  // it may be the password
    GlobalFree(text);
}

void Win32View::add_item(int control, const char* text) {
    SendDlgItemMessageA(dialog_, control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

void Win32View::select_item(int control, int index) {
    SendDlgItemMessageA(dialog_, control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int Win32View::selected_item(int control) {
    return static_cast<int>(SendDlgItemMessageA(dialog_, control, CB_GETCURSEL, 0, 0));
}

void Win32View::close_window() {
    PostMessageA(dialog_, WM_CLOSE, 0, 0);
}

bool Win32View::run_save_chooser(char* path, std::size_t capacity) {
    // The chooser works on a copy: when the chosen path does not fit, it writes the size it
    // needed into the first bytes of its buffer, and the next chooser would start from those.
    std::vector<char> chosen(path, path + capacity);
    OPENFILENAMEA request;
    std::memset(&request, 0, sizeof request);
    request.lStructSize = sizeof request;
    request.hwndOwner = dialog_;
    request.lpstrFilter = DUMP_FILE_FILTER;  // the literal's own zero ends the list
    request.nFilterIndex = 0;
    request.lpstrFile = chosen.data();
    request.nMaxFile = static_cast<DWORD>(capacity);
    request.lpstrDefExt = "txt";
    request.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (GetSaveFileNameA(&request) == FALSE) {
        return false;
    }
    std::memcpy(path, chosen.data(), capacity);
    return true;
}

WorkerLink* Win32View::worker_link() {
    return &link_;
}

bool Win32View::start_worker(WorkerControl* control) {
    return start_session_worker(control);
}

}  // namespace tovrin
