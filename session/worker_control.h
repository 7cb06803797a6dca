// What a front end shares with its session worker: the request flags, the logon fields, the dump
// path, the worker's settings and the link that carries the worker's reports back to the front end.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "protocol/ipmi_commands.h"
#include "protocol/rmcp_plus.h"

namespace tovrin {

// Notifications from the worker; each worker ends with exactly one of UM_LOGON_ABORTED and
// UM_DISCONNECTED.
enum WorkerNotification : std::uint32_t {
    UM_CONNECTED = 0x400,
    UM_LOGON_ABORTED = 0x401,
    UM_DISCONNECTED = 0x402,
    UM_SEL_SAVED = 0x403,
    UM_SEL_EMPTY = 0x404,
    UM_SEL_CLEARED = 0x405,
    UM_SEL_FAILED = 0x406,  // the dump could not be completed; the session goes on
    UM_SDR_READ = 0x407,    // the SDR repository read has ended; the sink knows how
};

constexpr std::uint16_t RMCP_PORT = 623;
constexpr std::uint32_t IDLE_TICK_MS = 200;
constexpr std::uint32_t KEEPALIVE_TICKS = 75;
constexpr std::uint32_t NO_REPLY_TIMEOUT = 0;
constexpr std::uint32_t RESEND_FLOOR_MS = 100;

// The worker's way back to the front end. Both calls are synchronous: each returns only after the
// front end has carried it out, in the order sent.
class WorkerLink {
  public:
    virtual void notify(std::uint32_t code) = 0;
    virtual void set_status(const char* text) = 0;

  protected:
    ~WorkerLink() = default;
};

// A front end that wants a dump's records rather than its file: the worker hands it each record's
// 16 bytes (R[0] to R[15]), in order, on the worker's thread; false stops the dump as a failed
// write would.
class SelRecordSink {
  public:
    virtual bool take_sel_record(const std::uint8_t* record) = 0;
    // Before a clear: every record taken so far is written where it goes; false holds the clear.
    virtual bool keep_sel_records() = 0;

  protected:
    ~SelRecordSink() = default;
};

// A front end that wants the sensor data records (to name the sensors of the events it prints): the
// worker reads the SDR repository into it on the worker's thread, before a dump requested with it.
class SdrSink {
  public:
    // The repository's most recent addition and erase time stamps; true when the copy the front
    // end holds was read at these two, so that nothing need be read.
    virtual bool sdr_copy_current(std::uint32_t last_addition, std::uint32_t last_erase) = 0;
    // Before the first record of a read: the copy held is to be replaced.
    virtual void begin_sdr_read(std::uint32_t last_addition, std::uint32_t last_erase) = 0;
    // One whole record (header and body), in the repository's order.
    virtual void take_sdr_record(const std::uint8_t* record, std::size_t length) = 0;
    // The read has ended: `complete` when every record came (or the copy held was current).
    virtual void end_sdr_read(bool complete) = 0;

  protected:
    ~SdrSink() = default;
};

// Each text followed by zero bytes up to the 17th byte.
struct LogonFields {
    char address_text[17] = {};
    char user_name[17] = {};
    char password[17] = {};
};

// The command line's secrets beyond what the dialog's boxes hold; the dialogs leave both empty.
// Each is up to 20 bytes of any value, zero bytes after it.
struct LogonSecrets {
    // A password of 17 to 20 bytes, which only RMCP+ takes; LogonFields::password is empty then.
    std::uint8_t long_password[RMCP_PLUS_KEY_SIZE] = {};
    std::size_t long_password_length = 0;
    // The BMC key K_G of an RMCP+ logon; without it the password serves in its place.
    std::uint8_t bmc_key[RMCP_PLUS_KEY_SIZE] = {};
    bool bmc_key_given = false;
};

constexpr std::size_t DUMP_PATH_SIZE = 260;

// How the worker logs on. AUTO asks the BMC first: RMCP+ when it takes IPMI v2.0, otherwise MD5
// when it offers MD5, and never straight password, which only a choice by name gets.
enum class AuthChoice { STRAIGHT_PASSWORD, MD5, RMCP_PLUS, AUTO };

// The windowed front ends keep the defaults; the command line and the tests may change them.
struct WorkerSettings {
    std::uint16_t port = RMCP_PORT;
    std::uint32_t tick_ms = IDLE_TICK_MS;               // the connected loop's sleep per pass
    std::uint32_t pace_ms = IDLE_TICK_MS;               // the pause after each SEL exchange
    std::uint32_t reply_timeout_ms = NO_REPLY_TIMEOUT;  // 0: wait until the user aborts
    std::uint32_t resend_floor_ms = RESEND_FLOOR_MS;    // the least wait before a resend
    // Close Session when a session the worker opened ends, so that its slot in the controller's
    // small session table is free at once instead of when the controller times it out.
    bool close_session = false;
    AuthChoice auth = AuthChoice::STRAIGHT_PASSWORD;
    // A dump request saves and then clears the log, once the log has stood still since the save.
    bool clear_after_dump = false;
    std::uint8_t cipher_suite = 0;  // RMCP+: 3 or 17; 0 the strongest of the two the BMC offers
    std::uint8_t privilege = PRIVILEGE_ADMINISTRATOR;  // the session's privilege level
    // The command line's ADDRESS as numbers (IPv4 or IPv6), longer than the dialog's box holds;
    // null: LogonFields::address_text.
    const char* address = nullptr;
};

// The front end stores 1 into the flags; the worker only reads abort_requested, resets each
// request flag when it takes the request up, and counts the lines of a running dump.
struct WorkerControl {
    WorkerLink* dialog = nullptr;
    std::atomic<std::uint32_t> abort_requested{0};
    std::atomic<std::uint32_t> dump_requested{0};
    std::atomic<std::uint32_t> clear_requested{0};
    std::atomic<std::uint32_t> sdr_requested{0};  // read the SDR repository into sdr_sink first
    std::atomic<std::uint32_t> records_written{
        0};  // lines of the running dump, for progress displays
    LogonFields logon;
    LogonSecrets secrets;
    char dump_path[DUMP_PATH_SIZE] = {};  // "-" is standard output
    // Set: a dump's records go there, not to dump_path.
    SelRecordSink* record_sink = nullptr;
    SdrSink* sdr_sink = nullptr;
    WorkerSettings settings;
};

// The front end's copies of the password and the BMC key, wiped once the worker has no more use for
// them: after UM_CONNECTED or UM_LOGON_ABORTED, whichever comes first.
void wipe_logon_secrets(WorkerControl& control);

}  // namespace tovrin
