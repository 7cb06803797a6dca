// The logon method list of the Qt window: each item against a fake BMC that offers that method,
// what the status line shows on the way, and how the session ends.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "protocol/rmcp_plus.h"
#include "tests/support/sample_log.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt/dialog_rig.h"

namespace tovrin::testing {
namespace {

QComboBox* method_list(const DialogRig& rig) {
    return qobject_cast<QComboBox*>(rig.window.control(IDC_AUTH));
}

void choose(DialogRig& rig, const char* item) {
    QComboBox* list = method_list(rig);
    const int index = list->findText(item);
    ASSERT_GE(index, 0) << item;
    list->setCurrentIndex(index);
}

// Every text the status line shows, in order.
struct StatusRecorder {
    explicit StatusRecorder(const DialogRig& rig)
        : connection(QObject::connect(
              qobject_cast<QLineEdit*>(rig.window.control(IDC_STATUS)), &QLineEdit::textChanged,
              [this](const QString& text) { texts.push_back(text.toStdString()); })) {}
    ~StatusRecorder() { QObject::disconnect(connection); }

    bool saw(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    QMetaObject::Connection connection;
    std::vector<std::string> texts;
};

TEST(LogonMethod, ListsTheFourMethodsInOneRowBelowTheStatusLineStraightPasswordFirst) {
    DialogRig rig;
    const QComboBox* list = method_list(rig);
    ASSERT_NE(list, nullptr);
    std::vector<std::string> items;
    for (int index = 0; index < list->count(); ++index) {
        items.push_back(list->itemText(index).toStdString());
    }
    EXPECT_EQ(items, (std::vector<std::string>{"Straight password", "MD5", "RMCP+", "Automatic"}));
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_TRUE(list->isEnabled());
    // Every item shows whole in the closed list, and the row lies inside the window, right of
    // its label, which starts where the labels above start.
    EXPECT_GE(list->width(), list->sizeHint().width());
    EXPECT_TRUE(rig.window.rect().contains(list->geometry()));
    const QLabel* label = nullptr;
    for (const QLabel* found : rig.window.findChildren<QLabel*>()) {
        if (found->text() == "Logon with:") {
            label = found;
        }
    }
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->geometry().right(), list->geometry().left());
    EXPECT_EQ(label->geometry().left(), rig.window.control(IDC_LOGON)->geometry().left());
    EXPECT_LT(rig.window.control(IDC_STATUS)->geometry().bottom(), list->geometry().top());
}

// Each item against a BMC that offers what the item needs and no less; straight password alone
// gives the session no goodbye.
TEST(LogonMethod, EachItemLogsOnDumpsClearsAndDisconnects) {
    const struct {
        const char* item;
        AuthOffer offer;
        std::vector<std::string> steps;  // shown on the way, among others
        std::uint8_t session_auth_type;  // of the requests inside the session
        bool close_session;
    } cases[] = {
        {"Straight password",
         {.straight = true, .md5 = true},
         {"Get Session Challenge", "Activate Session Request", "Set Privilege Level"},
         AUTH_TYPE_STRAIGHT_PASSWORD,
         false},
        {"MD5", {.straight = false, .md5 = true}, {"Get Session Challenge"}, AUTH_TYPE_MD5, true},
        {"RMCP+",
         {.straight = false, .md5 = false, .rmcp_plus = true},
         {"Cipher suite 17"},
         AUTH_TYPE_RMCP_PLUS,
         true},
        {"Automatic",
         {.straight = true, .md5 = true, .rmcp_plus = true},
         {"Authentication: RMCP+", "Cipher suite 17"},
         AUTH_TYPE_RMCP_PLUS,
         true},
        {"Automatic",
         {.straight = true, .md5 = true},
         {"Authentication: MD5", "Get Session Challenge"},
         AUTH_TYPE_MD5,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        DialogRig rig;
        TempDir dir;
        rig.bmc.set_auth_offer(c.offer);
        rig.bmc.set_sel(sel_chain(SAMPLE_RECORDS));
        StatusRecorder status(rig);
        ASSERT_NO_FATAL_FAILURE(choose(rig, c.item));

        rig.press(IDC_LOGON);
        EXPECT_FALSE(method_list(rig)->isEnabled()) << "while logging on";
        ASSERT_TRUE(wait_until([&] { return rig.text(IDC_STATUS) == "Connected"; }))
            << rig.text(IDC_STATUS).toStdString();
        EXPECT_FALSE(method_list(rig)->isEnabled()) << "while connected";
        for (const std::string& step : c.steps) {
            EXPECT_TRUE(status.saw(step)) << step;
        }

        when_active([&](QFileDialog& chooser) {
            chooser.setDirectory(QString::fromStdString(dir.path("").string()));
            enter_file_name(chooser, "sel");
        });
        rig.press(IDC_DUMP);
        ASSERT_TRUE(wait_until([&] { return rig.text(IDC_STATUS) == "SEL Save Complete"; }));
        EXPECT_EQ(read_file(dir.path("sel.txt")), SAMPLE_DUMP);

        rig.press(IDC_CLEAR);
        ASSERT_TRUE(wait_until([&] { return rig.text(IDC_STATUS) == "SEL Cleared"; }));
        EXPECT_TRUE(rig.bmc.sel().empty());

        rig.press(IDC_LOGON);
        ASSERT_TRUE(wait_until([&] { return rig.text(IDC_STATUS) == "Disconnected"; }));
        EXPECT_TRUE(method_list(rig)->isEnabled());
        EXPECT_EQ(rig.bmc.received(CMD_CLOSE_SESSION), c.close_session);
        // The session's own requests went out sealed as the item says.
        bool saw_sel_entry = false;
        for (const Request& request : rig.bmc.requests()) {
            if (request.command == CMD_GET_SEL_ENTRY) {
                saw_sel_entry = true;
                EXPECT_EQ(request.auth_type, c.session_auth_type);
            }
        }
        EXPECT_TRUE(saw_sel_entry);
    }
}

TEST(LogonMethod, AutomaticAgainstAStraightPasswordOnlyBmcEndsWithItsReason) {
    DialogRig rig;
    rig.bmc.set_auth_offer({.straight = true, .md5 = false});
    StatusRecorder status(rig);
    ASSERT_NO_FATAL_FAILURE(choose(rig, "Automatic"));
    rig.press(IDC_LOGON);
    ASSERT_TRUE(wait_until([&] { return rig.text(IDC_STATUS).startsWith("Logon Aborted"); }));
    // The reason, then the same on the line that stays.
    ASSERT_GE(status.texts.size(), 2u);
    const std::string& reason = status.texts[status.texts.size() - 2];
    EXPECT_NE(reason.find("only straight password"), std::string::npos) << reason;
    EXPECT_EQ(status.texts.back(), "Logon Aborted: " + reason);
    EXPECT_EQ(rig.text(IDC_LOGON), "Logon");
    EXPECT_TRUE(method_list(rig)->isEnabled());
    EXPECT_FALSE(rig.bmc.received(CMD_GET_SESSION_CHALLENGE));
}

// Closing the window asks the worker to end; a session that closes with a goodbye says it before
// the window goes, one with straight password goes at once without a word.
TEST(LogonMethod, ClosingTheWindowWhileConnectedClosesTheSessionUnlessStraightPassword) {
    for (const bool straight : {false, true}) {
        SCOPED_TRACE(straight ? "straight password" : "MD5");
        DialogRig rig;
        ASSERT_NO_FATAL_FAILURE(choose(rig, straight ? "Straight password" : "MD5"));
        ASSERT_TRUE(rig.connect());
        rig.window.close();
        EXPECT_TRUE(wait_until([&] { return !rig.window.isVisible(); }));
        EXPECT_EQ(rig.bmc.received(CMD_CLOSE_SESSION), !straight);
    }
}

// A character one byte cannot carry is refused, not sent as '?'; one of Latin-1 goes out as its
// byte.
TEST(LogonMethod, BoxesBeyondLatin1AreRefusedNotAltered) {
    const struct {
        const char* name;
        int box;
        QString text;
    } refused[] = {
        {"user name", IDC_USER, QString::fromUtf8("\xD0\x92\xD0\xBB\xD0\xB0\xD0\xB4")},
        {"password", IDC_PASSWORD, QString::fromUtf8("pa\xE2\x82\xACss")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        DialogRig rig;
        qobject_cast<QLineEdit*>(rig.window.control(c.box))->setText(c.text);
        rig.press(IDC_LOGON);
        EXPECT_EQ(rig.text(IDC_STATUS), "Invalid IP, User Name, or Password");
        EXPECT_EQ(rig.text(IDC_LOGON), "Logon");
        EXPECT_TRUE(rig.bmc.requests().empty());
    }

    DialogRig rig;
    qobject_cast<QLineEdit*>(rig.window.control(IDC_USER))
        ->setText(QString::fromUtf8("Jos\xC3\xA9"));
    rig.press(IDC_LOGON);
    // The worker's status texts wait for the UI thread: served while waiting.
    ASSERT_TRUE(wait_until([&] { return !rig.bmc.requests().empty(); }));
    const Request first = rig.bmc.requests().front();
    EXPECT_EQ(first.command, CMD_GET_SESSION_CHALLENGE);
    EXPECT_EQ(std::string(first.data.begin() + 1, first.data.end()),
              std::string("Jos\xE9\0\0\0\0\0\0\0\0\0\0\0\0", 16));
}

}  // namespace
}  // namespace tovrin::testing
