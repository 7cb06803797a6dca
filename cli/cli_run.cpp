#include "cli/cli_run.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/cli_link.h"
#include "cli/cli_sdr.h"
#include "cli/console.h"
#include "cli/event_output.h"
#include "protocol/datagram_channel.h"
#include "worker/session_worker.h"

namespace tovrin {

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto REPORT_WAIT = std::chrono::milliseconds(100);

// Status lines on standard error; on a terminal a running dump also shows its record count, on a
// line of its own that is rewritten as the count grows.
class StatusPrinter {
  public:
    StatusPrinter(bool quiet, bool show_progress) : quiet_(quiet), show_progress_(show_progress) {}

    void line(const char* text) {
        if (quiet_) {
            return;
        }
        end_progress_line();
        std::fprintf(stderr, "%s\n", text);
    }

    void progress(std::uint32_t records) {
        if (quiet_ || !show_progress_ || records == shown_) {
            return;
        }
        shown_ = records;
        std::fprintf(stderr, "\rRecords written: %u", records);
        progress_showing_ = true;
    }

  private:
    void end_progress_line() {
        if (progress_showing_) {
            std::fputs("\n", stderr);
            progress_showing_ = false;
        }
    }

    bool quiet_;
    bool show_progress_;
    bool progress_showing_ = false;
    std::uint32_t shown_ = 0;
};

// list: each record the worker reads is decoded and printed at once, on the worker's thread; the
// main thread writes only to standard error.
class EventSink : public SelRecordSink {
  public:
    EventSink(EventFormat format, const CliSdr& sdr) : writer_(stdout, format, true), sdr_(sdr) {}

    bool take_sel_record(const std::uint8_t* record) override {
        std::uint8_t bytes[SEL_RECORD_SIZE];
        std::memcpy(bytes, record, SEL_RECORD_SIZE);
        decode_sel_record(bytes, event_);
        const std::optional<EventSensor> sensor = event_sensor(event_, sdr_.index());
        return writer_.write(event_, sensor ? &*sensor : nullptr);
    }

    bool keep_sel_records() override { return writer_.keep(); }

    // After the worker has ended.
    bool finish() { return writer_.finish(); }

  private:
    EventWriter writer_;
    const CliSdr& sdr_;
    SelEvent event_;
};

void copy_field(char (&field)[17], const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
}

// The dialog's field takes a password of up to 16 bytes; a longer one (RMCP+) goes beside it.
void hand_over_secrets(Secret& password, Secret& bmc_key, WorkerControl& control) {
    if (password.length <= CREDENTIAL_FIELD_SIZE) {
        std::memcpy(control.logon.password, password.bytes, password.length);
    } else {
        std::memcpy(control.secrets.long_password, password.bytes, password.length);
        control.secrets.long_password_length = password.length;
    }
    if (bmc_key.length > 0) {
        std::memcpy(control.secrets.bmc_key, bmc_key.bytes, bmc_key.length);
        control.secrets.bmc_key_given = true;
    }
    password.wipe();
    bmc_key.wipe();
}

}  // namespace

int run_cli_operation(const CliOptions& options, Secret& password, Secret& bmc_key,
                      const std::atomic<bool>& interrupted) {
    CliLink link;
    WorkerControl control;
    control.dialog = &link;
    StatusPrinter printer(options.quiet,
                          options.operation == CliOperation::DUMP && standard_error_is_terminal());
    printer.line("Connecting");
    // A name is looked up once, here, and the worker talks to the address it gave.
    char address[ADDRESS_TEXT_SIZE];
    char reason[RESOLVE_REASON_SIZE];
    if (!resolve_address(options.address.c_str(), address, reason)) {
        password.wipe();
        bmc_key.wipe();
        printer.line(("Cannot find " + options.address + ": " + reason).c_str());
        printer.line("Logon Aborted");
        return CLI_EXIT_FAILED;
    }
    if (options.address != address) {
        printer.line((std::string("Address: ") + address).c_str());
    }
    control.settings.address = address;
    copy_field(control.logon.user_name, options.user_name);
    hand_over_secrets(password, bmc_key, control);
    control.settings.privilege = options.privilege;
    control.settings.port = options.port;
    control.settings.pace_ms = options.pace_ms;
    control.settings.reply_timeout_ms = options.timeout_seconds * 1000;
    // Scripts log on again and again; each run gives its slot in the session table back.
    control.settings.close_session = true;
    control.settings.auth = options.auth;
    control.settings.cipher_suite = options.cipher_suite;
    control.settings.clear_after_dump = options.clear_after_save;
    CliSdr sdr(options, [&printer](const std::string& text) { printer.line(text.c_str()); });
    // Requests stored before the worker starts are carried out as soon as the logon is done.
    EventSink sink(options.format, sdr);
    if (options.operation == CliOperation::DUMP) {
        std::strcpy(control.dump_path, options.dump_file.c_str());
        control.dump_requested = 1;
    } else if (options.operation == CliOperation::LIST) {
        control.record_sink = &sink;
        control.dump_requested = 1;
        if (options.use_sdr) {
            control.sdr_sink = &sdr;
            control.sdr_requested = 1;
        }
    } else if (options.operation == CliOperation::SDR_SAVE) {
        control.sdr_sink = &sdr;
        control.sdr_requested = 1;
    } else if (options.operation == CliOperation::CLEAR) {
        control.clear_requested = 1;
    }

    // This thread waits for the worker only after its last notification, when nothing is left
    // for the worker but closing its socket.
    std::thread worker(session_worker, &control);

    bool succeeded = false;
    bool ended = false;
    Clock::time_point stay_until = Clock::time_point::max();
    auto disconnect = [&] { control.abort_requested = 1; };
    while (!ended) {
        if (interrupted && control.abort_requested == 0) {
            printer.line("Interrupted");
            disconnect();
        }
        if (Clock::now() >= stay_until && control.abort_requested == 0) {
            succeeded = true;  // stayed connected as long as asked
            disconnect();
        }
        const std::optional<WorkerReport> report = link.take(REPORT_WAIT);
        printer.progress(control.records_written.load());
        if (!report) {
            continue;
        }
        switch (report->code) {
            case 0:
                printer.line(report->text.c_str());
                break;
            case UM_CONNECTED:
                wipe_logon_secrets(control);  // the worker is done with them
                printer.line("Connected");
                if (options.operation == CliOperation::LOGON) {
                    stay_until = Clock::now() + std::chrono::seconds(options.logon_seconds);
                }
                break;
            case UM_LOGON_ABORTED:
                wipe_logon_secrets(control);
                printer.line("Logon Aborted");
                ended = true;
                break;
            case UM_DISCONNECTED:
                printer.line("Disconnected");
                ended = true;
                break;
            case UM_SEL_SAVED:
            case UM_SEL_EMPTY:
            case UM_SEL_CLEARED:
                printer.line(report->code == UM_SEL_SAVED
                                 ? (options.operation == CliOperation::LIST ? "SEL Read Complete"
                                                                            : "SEL Save Complete")
                             : report->code == UM_SEL_EMPTY ? "SEL is Empty"
                                                            : "SEL Cleared");
                // A save that clears after it goes on to the clear; an empty log is not cleared.
                if (report->code == UM_SEL_SAVED && options.clear_after_save) {
                    break;
                }
                succeeded = control.abort_requested == 0;
                disconnect();
                break;
            case UM_SEL_FAILED:  // the worker has said why on the status line
                disconnect();
                break;
            case UM_SDR_READ:  // a list goes on with its dump
                if (sdr.finish_read() && options.operation == CliOperation::SDR_SAVE) {
                    succeeded = control.abort_requested == 0;
                }
                if (options.operation == CliOperation::SDR_SAVE) {
                    disconnect();
                }
                break;
        }
        link.carried_out();
    }
    worker.join();
    if (options.operation == CliOperation::LIST && !sink.finish()) {
        succeeded = false;
    }
    return succeeded ? CLI_EXIT_SUCCESS : CLI_EXIT_FAILED;
}

}  // namespace tovrin
