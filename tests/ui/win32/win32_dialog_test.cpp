// tovrin.exe under test as a whole: its dialog driven from outside against a fake BMC on port 623
// of a loopback address, the way the user drives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "protocol/lan_frame.h"
#include "protocol/rmcp_plus.h"
#include "tests/support/fake_bmc.h"
#include "tests/support/lossy_relay.h"
#include "tests/support/sample_log.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/win32/dialog_process.h"
#include "ui/dialog_view.h"

namespace tovrin::testing {
namespace {

// The dialog has no port box: the fake listens on the controller's port. At 127.0.0.1: Wine sends a
// socket's datagrams from there whatever 127.0.0.x it is bound to, and the worker takes replies
// only from the address it sent to.
constexpr char BMC_ADDRESS[] = "127.0.0.1";

constexpr int CHOOSER_FILE_NAME = 0x47C;

struct DialogState {
    std::string status;
    std::string caption;
    bool dump_enabled;
    bool clear_enabled;

    bool operator==(const DialogState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const DialogState& state) {
    return out << '"' << state.status << "\" \"" << state.caption << "\" dump "
               << state.dump_enabled << " clear " << state.clear_enabled;
}

DialogState state_of(const DialogProcess& dialog) {
    return {dialog.text(IDC_STATUS), dialog.text(IDC_LOGON), dialog.enabled(IDC_DUMP),
            dialog.enabled(IDC_CLEAR)};
}

const DialogState IDLE{"", "Logon", false, false};
const DialogState CONNECTED{"Connected", "Disconnect", true, true};

void log_on(DialogProcess& dialog) {
    dialog.type(IDC_ADDRESS, BMC_ADDRESS);
    dialog.click(IDC_LOGON);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "Connected")) << state_of(dialog);
    EXPECT_EQ(state_of(dialog), CONNECTED);
}

// The logon method list, driven by its messages. Its items are read in the wide form: read from
// another process in the narrow one, Wine hands the wide text back.
HWND method_list(const DialogProcess& dialog) {
    return GetDlgItem(dialog.window(), IDC_AUTH);
}

void choose_method(const DialogProcess& dialog, int index) {
    SendMessageA(method_list(dialog), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

std::wstring method_item(const DialogProcess& dialog, int index) {
    wchar_t text[64] = {};
    SendMessageW(method_list(dialog), CB_GETLBTEXT, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(text));
    return text;
}

// Dump SEL, the file named in the real Save As dialog and confirmed.
void dump_into(const DialogProcess& dialog, const std::string& file) {
    dialog.post_click(IDC_DUMP);
    const HWND chooser = dialog.wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    SetDlgItemTextA(chooser, CHOOSER_FILE_NAME, file.c_str());
    PostMessageA(chooser, WM_COMMAND, IDOK, 0);
}

// Input as the user gives it: into the desktop's queue, for the window in the foreground.
void send_input(INPUT input) {
    SendInput(1, &input, sizeof input);
}

void press_key(WORD key) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    send_input(input);
    input.ki.dwFlags = KEYEVENTF_KEYUP;
    send_input(input);
}

void mouse(POINT at, DWORD button) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE | button;
    send_input(input);
}

POINT centre(HWND window) {
    RECT place{};
    GetWindowRect(window, &place);
    return {(place.left + place.right) / 2, (place.top + place.bottom) / 2};
}

void click_with_mouse(HWND target) {
    mouse(centre(target), MOUSEEVENTF_LEFTDOWN);
    mouse(centre(target), MOUSEEVENTF_LEFTUP);
}

// Presses the mouse on `target` and lets go of it elsewhere: the control takes the focus if it
// can, and a button is not clicked.
void press_and_slide_off(HWND dialog, HWND target) {
    POINT empty{4, 4};  // a corner of the client area clear of every control
    ClientToScreen(dialog, &empty);
    mouse(centre(target), MOUSEEVENTF_LEFTDOWN);
    mouse(empty, 0);
    mouse(empty, MOUSEEVENTF_LEFTUP);
}

HWND focus_of(const DialogProcess& dialog) {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    GetGUIThreadInfo(dialog.thread_id(), &info);
    return info.hwndFocus;
}

// Types a letter at the end of the user name box and waits until it shows there: the input before
// it has been handled by then, and whatever that sent or posted on the way.
bool settle(const DialogProcess& dialog) {
    const HWND user = GetDlgItem(dialog.window(), IDC_USER);
    click_with_mouse(user);
    if (!wait_until([&] { return focus_of(dialog) == user; })) {
        return false;
    }
    press_key(VK_END);
    press_key('X');
    const bool seen = wait_until([&] {
        const std::string text = dialog.text(IDC_USER);
        return !text.empty() && text.back() == 'x';
    });
    dialog.type(IDC_USER, "USERID");
    return seen;
}

// Focus on every control in turn, by the mouse, then Tab and Enter. The dialog does no keyboard
// navigation, and nothing the system sends on the way may pass for a worker's notification.
void expect_keys_change_nothing(const DialogProcess& dialog) {
    const HWND window = dialog.window();
    SetForegroundWindow(window);
    ASSERT_TRUE(wait_until([&] { return GetForegroundWindow() == window; }));
    const DialogState before = state_of(dialog);
    const std::string address = dialog.text(IDC_ADDRESS);
    const HWND label = FindWindowExA(window, nullptr, "Static", "User Name:");
    ASSERT_NE(label, nullptr);
    const struct {
        const char* name;
        HWND target;
    } targets[] = {
        {"wherever the focus is", nullptr},
        {"address", GetDlgItem(window, IDC_ADDRESS)},
        {"user name", GetDlgItem(window, IDC_USER)},
        {"password", GetDlgItem(window, IDC_PASSWORD)},
        {"label", label},
        {"status line", GetDlgItem(window, IDC_STATUS)},
        {"logon", GetDlgItem(window, IDC_LOGON)},
        {"dump", GetDlgItem(window, IDC_DUMP)},
        {"clear", GetDlgItem(window, IDC_CLEAR)},
    };
    for (const auto& target : targets) {
        SCOPED_TRACE(target.name);
        if (target.target != nullptr) {
            press_and_slide_off(window, target.target);
        }
        press_key(VK_TAB);
        press_key(VK_RETURN);
        press_key(VK_TAB);
        ASSERT_TRUE(settle(dialog));
        // The keep-alive writes the status line of a session for a moment.
        EXPECT_TRUE(wait_until([&] { return state_of(dialog) == before; }, std::chrono::seconds(2)))
            << state_of(dialog) << " after " << before;
        dialog.type(IDC_ADDRESS, address);
        dialog.type(IDC_PASSWORD, "CH4NGEME");
    }
    // Wine's controls send none of the dialog manager's own messages here, but tools that look
    // for a dialog's default button do.
    SendMessageA(window, DM_GETDEFID, 0, 0);
    SendMessageA(window, DM_SETDEFID, IDC_LOGON, 0);
    SendMessageA(window, DM_REPOSITION, 0, 0);
    EXPECT_TRUE(wait_until([&] { return state_of(dialog) == before; }, std::chrono::seconds(2)))
        << state_of(dialog) << " after " << before;
}

TEST(Win32Dialog, OpensWithTheTemplatesControlsAndTheProgramsClass) {
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    char class_name[32] = {};
    GetClassNameA(dialog.window(), class_name, sizeof class_name);
    EXPECT_STREQ(class_name, "Tovrin");
    RECT place{};
    GetWindowRect(dialog.window(), &place);
    EXPECT_EQ(place.left, 0);
    EXPECT_EQ(place.top, 0);

    const struct {
        int id;
        const char* text;
        bool enabled;
        LONG styles;  // of those below that the control has
    } controls[] = {
        {IDC_ADDRESS, "192.168.0.120", true, ES_AUTOHSCROLL},
        {IDC_USER, "USERID", true, ES_AUTOHSCROLL | WS_TABSTOP},
        {IDC_PASSWORD, "CH4NGEME", true, ES_AUTOHSCROLL | WS_TABSTOP | ES_PASSWORD},
        {IDC_LOGON, "Logon", true, WS_TABSTOP},
        {IDC_STATUS, "", true, ES_AUTOHSCROLL | ES_READONLY},
        {IDC_DUMP, "Dump SEL", false, WS_TABSTOP},
        {IDC_CLEAR, "Clear SEL", false, WS_TABSTOP},
    };
    constexpr LONG LOOKED_AT =
        ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | ES_PASSWORD | ES_READONLY | BS_DEFPUSHBUTTON;
    for (const auto& control : controls) {
        SCOPED_TRACE(control.text);
        const HWND window = GetDlgItem(dialog.window(), control.id);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(dialog.text(control.id), control.text);
        EXPECT_EQ(dialog.enabled(control.id), control.enabled);
        // Edit and button styles share bits, so each is judged by its own class's.
        char kind[16] = {};
        GetClassNameA(window, kind, sizeof kind);
        const LONG own = std::string(kind) == "Button"
                             ? LOOKED_AT & ~(ES_AUTOHSCROLL | ES_PASSWORD | ES_READONLY)
                             : LOOKED_AT & ~BS_DEFPUSHBUTTON;
        EXPECT_EQ(GetWindowLongA(window, GWL_STYLE) & own, control.styles & own);
    }
}

// The icon group that the class loads by the name "Tovrin": a 32 x 32 and a 16 x 16 image, 16
// colours.
TEST(Win32Dialog, IconHoldsTwoSixteenColourImages) {
    const HMODULE program = LoadLibraryExA(
        program_path().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(program, nullptr);
    const HRSRC found = FindResourceA(program, "Tovrin", RT_GROUP_ICON);
    ASSERT_NE(found, nullptr);
    const auto* group =
        static_cast<const std::uint8_t*>(LockResource(LoadResource(program, found)));
    // The group's header (reserved, type, count), then 14 bytes per image: width, height,
    // colours, reserved, planes, bits per pixel, size, id.
    ASSERT_EQ(group[4], 2);
    for (int image = 0; image < 2; ++image) {
        const std::uint8_t* entry = group + 6 + 14 * image;
        SCOPED_TRACE(image);
        EXPECT_EQ(entry[0], image == 0 ? 32 : 16);
        EXPECT_EQ(entry[1], image == 0 ? 32 : 16);
        EXPECT_EQ(entry[2], 16);
        EXPECT_EQ(entry[6], 4);
    }
    EXPECT_NE(LoadIconA(program, "Tovrin"), nullptr);
    FreeLibrary(program);
}

TEST(Win32Dialog, LogsOnDumpsClearsAndDisconnects) {
    FakeBmc bmc(BMC_ADDRESS, 623);
    bmc.set_sel(sel_chain(SAMPLE_RECORDS));
    TempDir folder;
    const std::string dump_file = folder.path("sel.txt").string();
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    dialog.type(IDC_USER, "operator");
    dialog.type(IDC_PASSWORD, "secret16chars!!!");
    ASSERT_NO_FATAL_FAILURE(log_on(dialog));
    // The boxes' texts, as the worker sent them: the user name zero-padded to 16 bytes.
    const std::vector<Request> requests = bmc.requests();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, CMD_GET_SESSION_CHALLENGE);
    EXPECT_EQ(std::string(requests[0].data.begin() + 1, requests[0].data.end()),
              std::string("operator\0\0\0\0\0\0\0\0", 16));
    // Straight password, the list's first item, is the IPMI v1.5 logon as it always was: no
    // question about the BMC's methods first, the challenge exactly as the frame builds it, and
    // the password itself in the code field of every request of the session.
    RequestFrame frame;
    const char user_name[17] = "operator";
    const std::size_t length = build_get_session_challenge(frame, user_name);
    EXPECT_EQ(requests[0].bytes,
              std::vector<std::uint8_t>(frame.bytes.begin(), frame.bytes.begin() + length));
    EXPECT_EQ(requests[1].command, CMD_ACTIVATE_SESSION);
    EXPECT_EQ(requests[2].command, CMD_SET_PRIVILEGE_LEVEL);
    for (std::size_t index = 1; index < requests.size(); ++index) {
        EXPECT_EQ(requests[index].auth_type, AUTH_TYPE_STRAIGHT_PASSWORD);
        EXPECT_EQ(requests[index].bytes.at(34), 0x00) << "rqSeq 00h on a network that keeps all";
        EXPECT_EQ(
            std::string(requests[index].bytes.begin() + 13, requests[index].bytes.begin() + 29),
            "secret16chars!!!");
    }

    dialog.post_click(IDC_DUMP);
    HWND chooser = dialog.wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    EXPECT_FALSE(IsWindowEnabled(dialog.window()));  // modal to the dialog
    SetDlgItemTextA(chooser, CHOOSER_FILE_NAME, dump_file.c_str());
    PostMessageA(chooser, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "SEL Save Complete")) << state_of(dialog);
    EXPECT_EQ(state_of(dialog), (DialogState{"SEL Save Complete", "Disconnect", true, true}));
    EXPECT_EQ(read_file(dump_file), SAMPLE_DUMP);

    // The next chooser starts from the last choice: its folder open, its name offered. Cancelling
    // asks for nothing.
    dialog.post_click(IDC_DUMP);
    chooser = dialog.wait_for_chooser();
    ASSERT_NE(chooser, nullptr);
    char offered[MAX_PATH] = {};
    GetDlgItemTextA(chooser, CHOOSER_FILE_NAME, offered, sizeof offered);
    EXPECT_STREQ(offered, "sel.txt");
    PostMessageA(chooser, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(wait_until([&] { return IsWindowEnabled(dialog.window()) != FALSE; }));
    EXPECT_EQ(state_of(dialog), (DialogState{"SEL Save Complete", "Disconnect", true, true}));

    dialog.click(IDC_CLEAR);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "SEL Cleared")) << state_of(dialog);
    EXPECT_EQ(state_of(dialog), (DialogState{"SEL Cleared", "Disconnect", true, true}));
    EXPECT_TRUE(bmc.sel().empty());

    dialog.click(IDC_LOGON);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "Disconnected")) << state_of(dialog);
    EXPECT_EQ(state_of(dialog), (DialogState{"Disconnected", "Logon", false, false}));
    EXPECT_FALSE(bmc.received(CMD_GET_CHANNEL_AUTH_CAPABILITIES));
    EXPECT_FALSE(bmc.received(CMD_CLOSE_SESSION));
    for (const Request& request : bmc.requests()) {
        EXPECT_EQ(request.problem, "") << int{request.command};
    }
}

// Through a network that loses 5 % of the datagrams both ways, the dialog's session resends what
// goes unanswered and its dump is exact; the log's record bytes do not repeat the chain's IDs, as
// some BMCs keep them.
TEST(Win32Dialog, DumpsExactlyThroughALossyNetwork) {
    constexpr int COUNT = 20;
    FakeBmc bmc(BMC_ADDRESS, 0);
    std::vector<SelEntry> entries;
    for (int i = 0; i < COUNT; ++i) {
        SelEntry entry;
        entry.record_id = static_cast<std::uint16_t>(0x0200 + i);
        entry.next_record_id = i + 1 == COUNT ? 0xFFFF : static_cast<std::uint16_t>(0x0201 + i);
        entry.record = {0x77, 0x77, 0xE0, static_cast<std::uint8_t>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9,
                        10,   11,   12};
        entries.push_back(entry);
    }
    bmc.set_sel(entries);
    const LinkFaults five_percent{.loss = 0.05};
    LossyRelay relay(bmc.port(), five_percent, five_percent, 5, 623);
    TempDir folder;
    const std::string dump_file = folder.path("sel.txt").string();
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    ASSERT_NO_FATAL_FAILURE(log_on(dialog));
    ASSERT_NO_FATAL_FAILURE(dump_into(dialog, dump_file));
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "SEL Save Complete")) << state_of(dialog);
    const std::string dumped = read_file(dump_file);
    std::size_t line_start = 0;
    for (int i = 0; i < COUNT; ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        const std::size_t line_end = dumped.find("\r\n", line_start);
        ASSERT_NE(line_end, std::string::npos);
        const std::string line = dumped.substr(line_start, line_end - line_start);
        EXPECT_EQ(line.rfind(std::to_string(i + 1) + "=", 0), 0u) << line;
        char bytes[3 * 16 + 1] = {};
        for (int b = 0; b < 16; ++b) {
            std::snprintf(bytes + 3 * b, 4, " %02X", entries[i].record[b]);
        }
        EXPECT_TRUE(line.ends_with(bytes)) << line;
        line_start = line_end + 2;
    }
    EXPECT_EQ(line_start, dumped.size()) << "no line more";
    dialog.click(IDC_LOGON);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "Disconnected")) << state_of(dialog);
}

TEST(Win32Dialog, RefusesEmptyAndOverlongFieldsWithoutStarting) {
    const struct {
        const char* name;
        const char* address;
        const char* user;
        const char* password;
    } cases[] = {
        {"empty address", "", "USERID", "CH4NGEME"},
        {"16-character address", "127.000.000.0022", "USERID", "CH4NGEME"},
        {"empty user name", BMC_ADDRESS, "", "CH4NGEME"},
        {"17-character user name", BMC_ADDRESS, "ABCDEFGHIJKLMNOPQ", "CH4NGEME"},
        {"empty password", BMC_ADDRESS, "USERID", ""},
        {"17-character password", BMC_ADDRESS, "USERID", "ABCDEFGHIJKLMNOPQ"},
    };
    FakeBmc bmc(BMC_ADDRESS, 623);
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dialog.type(IDC_STATUS, "");
        dialog.type(IDC_ADDRESS, c.address);
        dialog.type(IDC_USER, c.user);
        dialog.type(IDC_PASSWORD, c.password);
        dialog.click(IDC_LOGON);
        EXPECT_EQ(state_of(dialog),
                  (DialogState{"Invalid IP, User Name, or Password", "Logon", false, false}));
    }
    EXPECT_TRUE(bmc.requests().empty());
}

TEST(Win32Dialog, KeysAndClicksBesideTheButtonsChangeNothingInAnyState) {
    FakeBmc bmc(BMC_ADDRESS, 623);
    bmc.script(CMD_GET_SESSION_CHALLENGE, Reply{.silent = true});
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    const HWND logon = GetDlgItem(dialog.window(), IDC_LOGON);
    {
        SCOPED_TRACE("idle");
        ASSERT_NO_FATAL_FAILURE(expect_keys_change_nothing(dialog));
    }
    // The Logon button clicked with the mouse too: in Wine a BM_CLICK leaves the dialog deaf to
    // the mouse's next clicks.
    dialog.type(IDC_ADDRESS, BMC_ADDRESS);
    click_with_mouse(logon);
    ASSERT_TRUE(bmc.wait_for_requests(1));
    {
        SCOPED_TRACE("logging on, unanswered");
        ASSERT_NO_FATAL_FAILURE(expect_keys_change_nothing(dialog));
    }
    click_with_mouse(logon);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "Logon Aborted")) << state_of(dialog);
    EXPECT_EQ(state_of(dialog), (DialogState{"Logon Aborted", "Logon", false, false}));
    click_with_mouse(logon);
    ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "Connected")) << state_of(dialog);
    {
        SCOPED_TRACE("connected");
        ASSERT_NO_FATAL_FAILURE(expect_keys_change_nothing(dialog));
    }
}

TEST(Win32Dialog, ClosingEndsTheProcessWithZeroInEveryState) {
    enum class Before { NOTHING, LOGON_UNANSWERED, LOGON };
    for (Before before : {Before::NOTHING, Before::LOGON_UNANSWERED, Before::LOGON}) {
        SCOPED_TRACE(static_cast<int>(before));
        FakeBmc bmc(BMC_ADDRESS, 623);
        DialogProcess dialog;
        ASSERT_NE(dialog.window(), nullptr);
        if (before == Before::LOGON_UNANSWERED) {
            bmc.script(CMD_GET_SESSION_CHALLENGE, Reply{.silent = true});
            dialog.type(IDC_ADDRESS, BMC_ADDRESS);
            dialog.click(IDC_LOGON);
            ASSERT_TRUE(bmc.wait_for_requests(1));
            // The worker has its own word on the status line by now.
            EXPECT_EQ(dialog.text(IDC_LOGON), "Logging on (Abort)");
        } else if (before == Before::LOGON) {
            ASSERT_NO_FATAL_FAILURE(log_on(dialog));
        }
        EXPECT_EQ(dialog.close(), 0u);
    }
}

TEST(Win32Dialog, ListsTheLogonMethodsInARowBelowTheStatusLine) {
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    const HWND list = method_list(dialog);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(method_item(dialog, 0), L"Straight password");
    EXPECT_EQ(method_item(dialog, 1), L"MD5");
    EXPECT_EQ(method_item(dialog, 2), L"RMCP+");
    EXPECT_EQ(method_item(dialog, 3), L"Automatic");
    EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
    EXPECT_TRUE(dialog.enabled(IDC_AUTH));
    EXPECT_EQ(GetWindowLongA(list, GWL_STYLE) & CBS_DROPDOWNLIST, CBS_DROPDOWNLIST);
    // Its label starts where the labels above start; the row lies below the status line, inside
    // the window.
    const HWND label = FindWindowExA(dialog.window(), nullptr, "Static", "Logon with:");
    const HWND user_label = FindWindowExA(dialog.window(), nullptr, "Static", "User Name:");
    ASSERT_NE(label, nullptr);
    ASSERT_NE(user_label, nullptr);
    RECT label_place{}, user_label_place{}, list_place{}, status_place{}, client{};
    GetWindowRect(label, &label_place);
    GetWindowRect(user_label, &user_label_place);
    GetWindowRect(list, &list_place);
    GetWindowRect(GetDlgItem(dialog.window(), IDC_STATUS), &status_place);
    GetClientRect(dialog.window(), &client);
    MapWindowPoints(dialog.window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
    EXPECT_EQ(label_place.left, user_label_place.left);
    EXPECT_LT(label_place.right, list_place.left);
    EXPECT_GT(list_place.top, status_place.bottom);
    EXPECT_LE(list_place.bottom, client.bottom);
}

// Each item against a BMC that offers what the item needs and no less: the logon, a dump through
// the Save As dialog, a clear and a disconnect, with Close Session for all but straight password.
TEST(Win32Dialog, EachLogonMethodLogsOnDumpsClearsAndDisconnects) {
    const struct {
        int item;
        AuthOffer offer;
        std::uint8_t session_auth_type;  // of the requests inside the session
        bool close_session;
    } cases[] = {
        {0, {.straight = true, .md5 = false}, AUTH_TYPE_STRAIGHT_PASSWORD, false},
        {1, {.straight = false, .md5 = true}, AUTH_TYPE_MD5, true},
        {2, {.straight = false, .md5 = false, .rmcp_plus = true}, AUTH_TYPE_RMCP_PLUS, true},
        {3, {.straight = true, .md5 = true, .rmcp_plus = true}, AUTH_TYPE_RMCP_PLUS, true},
        {3, {.straight = true, .md5 = true}, AUTH_TYPE_MD5, true},
    };
    TempDir folder;
    int run = 0;
    for (const auto& c : cases) {
        ++run;  // a new file each time: the chooser would ask before replacing one
        SCOPED_TRACE(::testing::Message()
                     << "item " << c.item << ", session auth type " << int{c.session_auth_type});
        FakeBmc bmc(BMC_ADDRESS, 623);
        bmc.set_auth_offer(c.offer);
        bmc.set_sel(sel_chain(SAMPLE_RECORDS));
        DialogProcess dialog;
        ASSERT_NE(dialog.window(), nullptr);
        choose_method(dialog, c.item);
        ASSERT_NO_FATAL_FAILURE(log_on(dialog));
        EXPECT_FALSE(dialog.enabled(IDC_AUTH));

        const std::string file = folder.path("sel" + std::to_string(run) + ".txt").string();
        ASSERT_NO_FATAL_FAILURE(dump_into(dialog, file));
        ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "SEL Save Complete")) << state_of(dialog);
        EXPECT_EQ(read_file(file), SAMPLE_DUMP);

        dialog.click(IDC_CLEAR);
        ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "SEL Cleared")) << state_of(dialog);
        EXPECT_TRUE(bmc.sel().empty());
        EXPECT_FALSE(dialog.enabled(IDC_AUTH));

        dialog.click(IDC_LOGON);
        ASSERT_TRUE(dialog.wait_for_text(IDC_STATUS, "Disconnected")) << state_of(dialog);
        EXPECT_TRUE(dialog.enabled(IDC_AUTH));
        EXPECT_EQ(bmc.received(CMD_CLOSE_SESSION), c.close_session);
        for (const Request& request : bmc.requests()) {
            EXPECT_EQ(request.problem, "") << int{request.command};
            if (request.command == CMD_GET_SEL_ENTRY) {
                EXPECT_EQ(request.auth_type, c.session_auth_type);
            }
        }
    }
}

// The list stays fixed while a logon waits; Automatic never falls back to straight password, and
// the status line says why before "Logon Aborted".
TEST(Win32Dialog, AutomaticAgainstAStraightPasswordOnlyBmcEndsWithItsReason) {
    FakeBmc bmc(BMC_ADDRESS, 623);
    bmc.set_auth_offer({.straight = true, .md5 = false});
    // The first question goes unanswered until the user aborts.
    bmc.script(CMD_GET_CHANNEL_AUTH_CAPABILITIES, Reply{.silent = true});
    DialogProcess dialog;
    ASSERT_NE(dialog.window(), nullptr);
    choose_method(dialog, 3);
    dialog.type(IDC_ADDRESS, BMC_ADDRESS);
    dialog.click(IDC_LOGON);
    ASSERT_TRUE(bmc.wait_for_requests(1));
    EXPECT_FALSE(dialog.enabled(IDC_AUTH));
    dialog.click(IDC_LOGON);
    // Aborted by the user while the worker waited: its last word was the question it asked.
    ASSERT_TRUE(
        dialog.wait_for_text(IDC_STATUS, "Logon Aborted: Get Channel Authentication Capabilities"))
        << state_of(dialog);
    EXPECT_TRUE(dialog.enabled(IDC_AUTH));

    dialog.click(IDC_LOGON);
    ASSERT_TRUE(wait_until([&] {
        return dialog.text(IDC_STATUS).rfind("Logon Aborted: ", 0) == 0;
    })) << state_of(dialog);
    const std::string shown = dialog.text(IDC_STATUS);
    EXPECT_NE(shown.find("only straight password"), std::string::npos) << shown;
    EXPECT_EQ(state_of(dialog), (DialogState{shown, "Logon", false, false}));
    EXPECT_TRUE(dialog.enabled(IDC_AUTH));
    EXPECT_FALSE(bmc.received(CMD_GET_SESSION_CHALLENGE));
}

// A session that ends with Close Session says it before the process ends; straight password
// ends at once, without a word, as it always has.
TEST(Win32Dialog, ClosingWhileConnectedClosesTheSessionUnlessStraightPassword) {
    for (const int item : {0, 1, 2}) {
        SCOPED_TRACE(item);
        FakeBmc bmc(BMC_ADDRESS, 623);
        bmc.set_auth_offer({.straight = true, .md5 = true, .rmcp_plus = true});
        DialogProcess dialog;
        ASSERT_NE(dialog.window(), nullptr);
        choose_method(dialog, item);
        ASSERT_NO_FATAL_FAILURE(log_on(dialog));
        EXPECT_EQ(dialog.close(), 0u);
        EXPECT_EQ(bmc.received(CMD_CLOSE_SESSION), item != 0);
    }
}

}  // namespace
}  // namespace tovrin::testing
