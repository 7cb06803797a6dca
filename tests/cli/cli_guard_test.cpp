// What tovrin-cli keeps from other eyes and how it ends on signals, on Linux: no password left in
// its environment or its memory once logged on, a process that cannot be dumped, a repeated
// termination signal that still closes the session, a name lookup that fails without a query.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_process.h"
#include "tests/support/fake_bmc.h"
#include "tests/support/temp_dir.h"

namespace tovrin::testing {
namespace {

using namespace std::chrono_literals;

constexpr uid_t NOBODY = 65534;
// AddressSanitizer's runtime reads the starting environment into a buffer of its own before the
// program runs: that copy is the runtime's, which the program never sees.
#ifdef __SANITIZE_ADDRESS__
constexpr bool RUNTIME_COPIES_ENVIRONMENT = true;
#else
constexpr bool RUNTIME_COPIES_ENVIRONMENT = false;
#endif
constexpr char PASSWORD[] = "Secret-20-byte-Pass!";
constexpr char BMC_KEY[] = "BMC-key-seen-nowhere";

bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    const auto give_up = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::string file_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::size_t occurrences(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

// Every readable mapping of the process, read through /proc/PID/mem. Mappings past
// ADDRESS_SPACE_RESERVE are address space a sanitizer reserves for its shadow, which holds none of
// the program's bytes and could not be read in any time.
constexpr unsigned long ADDRESS_SPACE_RESERVE = 1ul << 30;
constexpr std::size_t READ_CHUNK = 1 << 20;

std::string readable_memory(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    const int mem = ::open((proc + "/mem").c_str(), O_RDONLY);
    if (mem < 0) {
        return {};
    }
    std::string memory;
    std::string chunk(READ_CHUNK, '\0');
    std::istringstream maps(file_text(proc + "/maps"));
    for (std::string line; std::getline(maps, line);) {
        unsigned long start = 0;
        unsigned long end = 0;
        char permissions[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) != 3 ||
            permissions[0] != 'r' || end - start > ADDRESS_SPACE_RESERVE) {
            continue;
        }
        for (unsigned long at = start; at < end; at += READ_CHUNK) {
            const std::size_t wanted = std::min<std::size_t>(READ_CHUNK, end - at);
            const ssize_t read = ::pread(mem, chunk.data(), wanted, static_cast<off_t>(at));
            if (read <= 0) {
                break;
            }
            memory.append(chunk, 0, static_cast<std::size_t>(read));
        }
    }
    ::close(mem);
    return memory;
}

// tovrin-cli as an ordinary user (nobody), whose standard error the test reads as it comes.
class NobodysCli {
  public:
    NobodysCli(const std::vector<std::string>& args, const std::vector<std::string>& environment) {
        std::vector<std::string> argv_text = {TOVRIN_CLI_PATH};
        argv_text.insert(argv_text.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& arg : argv_text) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> environment_text = environment;
        std::vector<char*> envp;
        for (std::string& variable : environment_text) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        int err[2];
        if (::pipe(err) != 0) {
            return;
        }
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
                ::_exit(127);
            }
            ::dup2(::open("/dev/null", O_RDWR), STDIN_FILENO);
            ::dup2(STDIN_FILENO, STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(err[1]);
        err_ = err[0];
    }
    ~NobodysCli() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) {
            ::close(err_);
        }
    }

    pid_t pid() const { return pid_; }

    // Standard error up to and including `text`; false if it never comes.
    bool read_until(const std::string& text) {
        while (seen_.find(text) == std::string::npos) {
            pollfd waiting{err_, POLLIN, 0};
            char chunk[512];
            if (::poll(&waiting, 1, 20000) <= 0) {
                return false;
            }
            const ssize_t n = ::read(err_, chunk, sizeof chunk);
            if (n <= 0) {
                return false;
            }
            seen_.append(chunk, static_cast<std::size_t>(n));
        }
        return true;
    }
    const std::string& seen() const { return seen_; }

  private:
    pid_t pid_ = -1;
    int err_ = -1;
    std::string seen_;
};

// Whether a process of the same user may read the process's memory: not once it is not dumpable.
bool readable_by_its_own_user(pid_t pid) {
    const pid_t helper = ::fork();
    if (helper == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
            ::_exit(2);
        }
        const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
        ::_exit(::open(mem.c_str(), O_RDONLY) >= 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(helper, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CliCredentials, GoneFromEnvironmentAndMemoryOnceLoggedOn) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "reading the memory of a process that is not dumpable needs root "
                        "(CAP_SYS_PTRACE)";
    }
    FakeBmc bmc;
    bmc.set_auth_offer(AuthOffer{.rmcp_plus = true});
    bmc.set_password(PASSWORD);
    bmc.set_bmc_key(BMC_KEY);
    const TempDir dir;
    const std::string key_file = dir.path("kg").string();
    std::ofstream(key_file) << BMC_KEY << "\n";
    ASSERT_EQ(::chown(dir.path("").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chown(key_file.c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(::chmod(key_file.c_str(), 0600), 0);

    NobodysCli cli(
        bmc_args(bmc, {"--auth", "rmcp+", "--kg-file", key_file, "127.0.0.1", "logon", "10"}),
        {std::string("TOVRIN_PASSWORD=") + PASSWORD});
    ASSERT_GT(cli.pid(), 0);
    ASSERT_TRUE(cli.read_until("Connected\n")) << cli.seen();

    const std::string proc = "/proc/" + std::to_string(cli.pid());
    const std::string environment = file_text(proc + "/environ");
    EXPECT_NE(environment.find("TOVRIN_PASSWORD"), std::string::npos) << "not the process read";
    EXPECT_EQ(environment.find(PASSWORD), std::string::npos);
    const std::string memory = readable_memory(cli.pid());
    ASSERT_GT(memory.size(), 100000u);
    EXPECT_NE(memory.find("USERID"), std::string::npos) << "the search finds what is there";
    const std::size_t runtime_copies =
        RUNTIME_COPIES_ENVIRONMENT
            ? occurrences(memory, std::string("TOVRIN_PASSWORD=") + PASSWORD + '\0')
            : 0;
    EXPECT_EQ(occurrences(memory, PASSWORD), runtime_copies);
    EXPECT_EQ(occurrences(memory, BMC_KEY), 0u);
    EXPECT_FALSE(readable_by_its_own_user(cli.pid())) << "the process is dumpable";
}

// As other tools warn for key files; the run goes on.
TEST(CliCredentials, AKeyFileOthersCanReadIsWarnedOf) {
    FakeBmc bmc;
    const TempDir dir;
    const std::string file = dir.path("password").string();
    std::ofstream(file) << FakeBmc::DEFAULT_PASSWORD << "\n";
    for (const mode_t mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        const CliResult result =
            run_cli(bmc_args(bmc, {"--password-file", file, "127.0.0.1", "logon"}));
        EXPECT_EQ(result.exit_status, 0);
        const std::string warning =
            "Warning: " + file + " can be read by group or others (chmod 600 " + file + ")";
        EXPECT_EQ(lines(result.err).front() == warning, mode != 0600) << result.err;
    }
}

// The session is open by the time Set Session Privilege Level goes out; its answer comes late.
TEST(CliSignals, TwoTerminationSignalsAtOnceStillCloseTheSession) {
    FakeBmc bmc;
    bmc.script(CMD_SET_PRIVILEGE_LEVEL, Reply{.delay = 3s});
    CliProcess cli(bmc_args(bmc, {"127.0.0.1", "logon", "10"}),
                   {{"TOVRIN_PASSWORD", FakeBmc::DEFAULT_PASSWORD}});
    ASSERT_TRUE(wait_until([&] { return bmc.received(CMD_SET_PRIVILEGE_LEVEL); }));
    ::kill(cli.pid(), SIGTERM);
    ::kill(cli.pid(), SIGTERM);
    const CliResult result = cli.wait();
    EXPECT_EQ(result.end_signal, 0);
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("Interrupted"), std::string::npos) << result.err;
    EXPECT_TRUE(bmc.received(CMD_CLOSE_SESSION));
}

// A person who presses Ctrl-C again because the first seems to do nothing: the pause after a SEL
// request is long here, and the second Ctrl-C ends the program there and then.
TEST(CliSignals, AnInterruptTwoSecondsAfterTheFirstEndsTheProgram) {
    FakeBmc bmc;
    bmc.set_sel(sel_chain(std::vector<std::array<std::uint8_t, 16>>(3)));
    const TempDir dir;
    std::vector<std::string> args =
        bmc_args(bmc, {"127.0.0.1", "dump", dir.path("sel.txt").string()});
    args.insert(args.end(), {"--pace", "20000"});
    CliProcess cli(args, {{"TOVRIN_PASSWORD", FakeBmc::DEFAULT_PASSWORD}});
    ASSERT_TRUE(wait_until([&] { return bmc.received(CMD_GET_SEL_ENTRY); }));
    cli.interrupt();
    std::this_thread::sleep_for(2s);
    cli.interrupt();
    const CliResult result = cli.wait(10s);
    EXPECT_EQ(result.end_signal, SIGINT) << result.err;
    EXPECT_NE(result.err.find("Interrupted"), std::string::npos) << "the first was taken";
}

// Only the hosts file answers, in a mount namespace of the test's own whose nsswitch.conf says
// so: the lookup fails without a query to any name server.
TEST(CliAddress, ANameThatDoesNotResolveFailsWithTheResolversReason) {
    const TempDir dir;
    const std::string nsswitch = dir.path("nsswitch.conf").string();
    std::ofstream(nsswitch) << "hosts: files\n";
    const std::string in_namespace =
        "unshare --mount --map-root-user sh -c 'mount --bind \"$0\" /etc/nsswitch.conf && "
        "grep -qx \"hosts: files\" /etc/nsswitch.conf && exec \"$@\"' " +
        nsswitch;
    if (std::system((in_namespace + " true 2>/dev/null").c_str()) != 0) {
        GTEST_SKIP() << "no private mount namespace here (unshare)";
    }
    const std::string out = dir.path("out").string();
    const std::string err = dir.path("err").string();
    const int status =
        std::system((in_namespace + " env TOVRIN_PASSWORD=x " + TOVRIN_CLI_PATH +
                     " -U USERID no-such-bmc.tovrin-test logon >" + out + " 2>" + err)
                        .c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(lines(file_text(err)),
              (std::vector<std::string>{
                  "Connecting", "Cannot find no-such-bmc.tovrin-test: Name or service not known",
                  "Logon Aborted"}));
}

}  // namespace
}  // namespace tovrin::testing
