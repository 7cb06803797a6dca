// tovrin-cli with the accounts and networks of today's data centres, against the fake BMC: IPv6 and
// host names, RMCP+ passwords of 20 bytes, the BMC key, and the privilege level of the session.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "protocol/datagram_channel.h"
#include "protocol/rmcp_plus.h"
#include "tests/cli/cli_process.h"
#include "tests/support/fake_bmc.h"
#include "tests/support/temp_dir.h"

namespace tovrin::testing {
namespace {

using Args = std::vector<std::string>;

constexpr char PASSWORD_20[] = "Twenty-bytes-pass-20";
constexpr char BMC_KEY[] = "K_G of the managed 1";  // 20 bytes as text
// The same key as BMCs show it in hex.
constexpr char BMC_KEY_HEX[] = "4B5F47206F6620746865206D616E616765642031";

std::vector<std::array<std::uint8_t, 16>> two_records() {
    return {
        {0, 0, 0x02, 0x1D, 0x2C, 0x3B, 0x4A, 0x20, 0x00, 0x04, 0x07, 0x01, 0x6F, 0x02, 0xFF, 0xFF},
        {0, 0, 0x02, 0x1D, 0x2C, 0x3B, 0x4A, 0x20, 0x00, 0x04, 0x07, 0x02, 0x6F, 0x02, 0xFF, 0xFF}};
}

bool said(const CliResult& result, const std::string& text) {
    return result.err.find(text) != std::string::npos;
}

TEST(CliArguments, HelpNamesAddressFormsKeysPrivilegesAndThePace) {
    const CliResult help = run_cli({"--help"});
    EXPECT_EQ(help.exit_status, 0);
    for (const char* text :
         {"IPv6 address (fd00::12) or a host name", "--kg-file F", "-L, --privilege LEVEL",
          "dump and list need user, clear needs operator", "default 0",
          "up to 20 characters for RMCP+", "wiped"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
}

TEST(CliArguments, AddressPrivilegeAndKeyMistakes) {
    const struct {
        Args args;
        const char* says;
    } cases[] = {
        {{"-U", "u", "bmc r12", "logon"}, "neither an IPv4 or IPv6 address nor a host name"},
        {{"-U", "u", std::string(256, 'b'), "logon"}, "nor a host name"},
        {{"-U", "u", "10.0.0.256", "logon"}, "not an IPv4 address"},
        {{"-U", "u", "-L", "root", "127.0.0.1", "logon"}, "--privilege takes user, operator or"},
        {{"-U", "u", "--privilege=Administrator", "::1", "logon"}, "--privilege takes"},
        {{"-U", "u", "--auth", "straight", "--kg-file", "k", "::1", "logon"}, "for RMCP+ sessions"},
    };
    for (const auto& c : cases) {
        const CliResult result = run_cli(c.args, {{"TOVRIN_PASSWORD", "pass"}});
        SCOPED_TRACE(result.err);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(lines(result.err).size(), 1u);
        EXPECT_NE(result.err.find(c.says), std::string::npos);
    }
}

// "localhost" stands for what the system's hosts file gives first (no name server is asked): the
// fake listens there.
TEST(CliAddress, DumpsOverIpv6AndByName) {
    char localhost[ADDRESS_TEXT_SIZE];
    char reason[RESOLVE_REASON_SIZE];
    ASSERT_TRUE(resolve_address("localhost", localhost, reason)) << reason;
    const struct {
        const char* address;
        const char* fake_at;
        const char* status;  // the line that says which address is used, if any
    } cases[] = {
        {"::1", "::1", nullptr},
        {"localhost", localhost, localhost},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        FakeBmc bmc(c.fake_at, 0);
        bmc.set_sel(sel_chain(two_records()));
        const TempDir dir;
        const std::string file = dir.path("sel.txt").string();
        const CliResult result = run_cli(bmc_args(bmc, {c.address, "dump", file}),
                                         {{"TOVRIN_PASSWORD", FakeBmc::DEFAULT_PASSWORD}});
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(lines(read_file(file)).size(), 2u);
        EXPECT_EQ(said(result, "Address: "), c.status != nullptr) << result.err;
        if (c.status != nullptr) {
            EXPECT_TRUE(said(result, std::string("Address: ") + c.status)) << result.err;
        }
        for (const Request& request : bmc.requests()) {
            EXPECT_EQ(request.problem, "");
        }
    }
}

// RAKP Message 2 proves the password, RAKP Message 4 the BMC key: a missing or wrong key is told
// apart from a wrong password.
TEST(CliAccounts, TwentyBytePasswordsAndTheBmcKey) {
    const TempDir dir;
    const std::string text_key = dir.path("kg-text").string();
    std::ofstream(text_key) << BMC_KEY << "\n";
    const std::string hex_key = dir.path("kg-hex").string();
    std::ofstream(hex_key) << BMC_KEY_HEX << "\r\n";
    const std::string prefixed_key = dir.path("kg-0x").string();
    std::ofstream(prefixed_key) << "0x" << BMC_KEY_HEX << "\n";
    const std::string wrong_key = dir.path("kg-wrong").string();
    std::ofstream(wrong_key) << "K_G of another one\n";
    const char* const rakp_4_fails =
        "RAKP Message 4 does not verify: the BMC key (K_G) is missing or wrong";
    const struct {
        const char* name;
        const char* bmc_key;  // the fake's; null: none
        Args options;
        const char* fails_with;  // null: logs on
    } cases[] = {
        {"20-byte password", nullptr, {}, nullptr},
        {"BMC key as text", BMC_KEY, {"--kg-file", text_key}, nullptr},
        {"BMC key in hex", BMC_KEY, {"--kg-file", hex_key}, nullptr},
        {"BMC key in hex after 0x", BMC_KEY, {"--kg-file", prefixed_key}, nullptr},
        {"BMC key needed, none given", BMC_KEY, {}, rakp_4_fails},
        {"wrong BMC key", BMC_KEY, {"--kg-file", wrong_key}, rakp_4_fails},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        bmc.set_auth_offer(AuthOffer{.rmcp_plus = true});
        bmc.set_password(PASSWORD_20);
        if (c.bmc_key != nullptr) {
            bmc.set_bmc_key(c.bmc_key);
        }
        Args args = c.options;
        args.insert(args.end(), {"127.0.0.1", "logon"});
        const CliResult result = run_cli(bmc_args(bmc, args), {{"TOVRIN_PASSWORD", PASSWORD_20}});
        EXPECT_EQ(result.exit_status, c.fails_with == nullptr ? 0 : 1) << result.err;
        // With keys that differ, the Close Session that follows cannot verify at the BMC.
        if (c.fails_with != nullptr) {
            EXPECT_TRUE(said(result, c.fails_with)) << result.err;
            continue;
        }
        for (const Request& request : bmc.requests()) {
            EXPECT_EQ(request.problem, "");
        }
    }
}

// auto may find a BMC of MD5 only, which cannot take more than 16 bytes.
TEST(CliAccounts, APasswordPast16BytesMeetsAnMd5OnlyBmc) {
    FakeBmc bmc;
    const CliResult result =
        run_cli(bmc_args(bmc, {"127.0.0.1", "logon"}), {{"TOVRIN_PASSWORD", PASSWORD_20}});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(said(result, "Authentication: MD5"));
    EXPECT_TRUE(said(result, "The password is longer than 16 characters, which only RMCP+ takes"));
    EXPECT_FALSE(bmc.received(CMD_GET_SESSION_CHALLENGE));
}

TEST(CliAccounts, BmcKeyFileMistakesAreUsageErrors) {
    const TempDir dir;
    const std::string too_long = dir.path("kg-long").string();
    std::ofstream(too_long) << "twenty-one characters\n";
    const std::string odd_hex = dir.path("kg-odd").string();
    std::ofstream(odd_hex) << "0x123\n";
    for (const Args& options : {Args{"--kg-file", too_long}, Args{"--kg-file", odd_hex},
                                Args{"--kg-file", dir.path("missing").string()},
                                Args{"--auth", "md5", "--kg-file", too_long}}) {
        FakeBmc bmc;
        Args args = options;
        args.insert(args.end(), {"127.0.0.1", "logon"});
        const CliResult result = run_cli(bmc_args(bmc, args), {{"TOVRIN_PASSWORD", "pass"}});
        EXPECT_EQ(result.exit_status, 2) << result.err;
        EXPECT_EQ(lines(result.err).size(), 1u) << result.err;
        EXPECT_TRUE(bmc.requests().empty());
    }
}

// An account with User privilege: a dump needs no more, a clear needs Operator, and a logon that
// asks for more than the account has says so, whichever way it logs on.
TEST(CliAccounts, PrivilegeLevels) {
    const struct {
        const char* name;
        Args options;
        Args operation;
        int exit_status;
        const char* says;
        bool user_level_set;  // Set Session Privilege Level asked for User
    } cases[] = {
        {"-L user dump, RMCP+", {"--auth", "rmcp+", "-L", "user"}, {"dump", "-"}, 0, nullptr, true},
        {"--privilege=user dump, MD5",
         {"--auth", "md5", "--privilege=user"},
         {"dump", "-"},
         0,
         nullptr,
         true},
        {"-L user clear",
         {"-L", "user"},
         {"clear"},
         1,
         "Clear SEL refused: insufficient privilege level (D4h)",
         true},
        {"Administrator asked of a User account, RMCP+",
         {"--auth", "rmcp+"},
         {"logon"},
         1,
         "RAKP Message 2 refused: unauthorized role or privilege level requested (0Ah): the "
         "account lacks Administrator privilege",
         false},
        {"Operator asked of a User account, MD5",
         {"--auth", "md5", "-L", "operator"},
         {"clear"},
         1,
         "Activate Session refused: requested privilege level exceeds the user's or channel's "
         "limit (86h): the account lacks Operator privilege",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBmc bmc;
        bmc.set_auth_offer(AuthOffer{.md5 = true, .rmcp_plus = true});
        bmc.set_user_privilege(PRIVILEGE_USER);
        bmc.set_sel(sel_chain(two_records()));
        Args args = c.options;
        args.push_back("127.0.0.1");
        args.insert(args.end(), c.operation.begin(), c.operation.end());
        const CliResult result =
            run_cli(bmc_args(bmc, args), {{"TOVRIN_PASSWORD", FakeBmc::DEFAULT_PASSWORD}});
        EXPECT_EQ(result.exit_status, c.exit_status) << result.err;
        if (c.says != nullptr) {
            EXPECT_TRUE(said(result, c.says)) << result.err;
        }
        if (c.exit_status == 0) {
            EXPECT_EQ(lines(result.out).size(), 2u);
        }
        bool user_level_set = false;
        for (const Request& request : bmc.requests()) {
            EXPECT_EQ(request.problem, "");
            if (request.command == CMD_SET_PRIVILEGE_LEVEL) {
                user_level_set = request.data == std::vector<std::uint8_t>{PRIVILEGE_USER};
            }
        }
        EXPECT_EQ(user_level_set, c.user_level_set);
    }
}

}  // namespace
}  // namespace tovrin::testing
