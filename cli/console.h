// Where tovrin-cli meets the terminal or console it runs in and the system around it: the standard
// streams, the password prompt without echo, Ctrl-C, and the care a password needs (no core dump,
// no copy left in the environment, a file only its owner reads). Each platform's calls live in
// their own source file.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace tovrin {

// Before anything is written: a closed pipe shows up as a failed write (of the dump, or of the
// prompt while echo is off), not a silent death.
void prepare_standard_streams();

// Standard output takes the dump's bytes as they are: its lines carry their own CR LF.
void set_binary_standard_output();

bool standard_input_is_terminal();
bool standard_error_is_terminal();

enum class PromptResult { READ, NO_ECHO_CONTROL, NOTHING_READ };

// Shows `prompt` on standard error and reads one line from the terminal on standard input without
// echo, its line end left out, into `line` (at most `capacity` bytes, `length` of them; a longer
// line keeps its first `capacity` bytes and says so with length capacity + 1). Echo is off before
// the prompt shows, nothing typed is thrown away, and every way out puts echo back, an interrupt at
// the prompt included (which then ends the process as it would have without the prompt).
// NO_ECHO_CONTROL: echo could not be turned off, and nothing was shown or read.
PromptResult prompt_without_echo(const char* prompt, char* line, std::size_t capacity,
                                 std::size_t& length);

// The first Ctrl-C (or termination request) sets `interrupted`, which the caller polls to end the
// session cleanly. A repeat within INTERRUPT_REPEAT_MS is the same request (a signal sent to the
// process and again to its group, a service manager's SIGTERM sent twice): the session still ends
// cleanly. One after that ends the process at once. `interrupted` must outlive the process's run.
constexpr unsigned INTERRUPT_REPEAT_MS = 1000;
void install_interrupt_handler(std::atomic<bool>& interrupted);

// Keeps the process's memory, where the password is, out of core dumps and away from other
// processes of the same user (Linux: not dumpable). Before the password is read.
void keep_memory_private();

// Wipes the variable's value where the process holds it, then removes it from the environment.
void forget_environment_variable(const char* name);

// Whether users other than the file's owner (group or others) may read it.
bool readable_by_others(const char* path);

}  // namespace tovrin
