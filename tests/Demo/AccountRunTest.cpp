// An ordinary account's own stand-alone run on a machine where the service's
// package is installed: /run/kyto exists, root's and closed to the account (a
// private mount namespace whose /run is a fresh tmpfs stands for the unit's
// RuntimeDirectory=). The account registers an instance into a folder of its
// own, runs it, and its example scripts reach it without a runtime variable:
// the service listens in the account's own runtime directory, says so in its
// first-time-setup line, and the scripts find it there after /run/kyto. Once
// without a login session (/tmp/kyto-<uid>), once with one (XDG_RUNTIME_DIR).
//
// Root is needed for the namespace and the account (setpriv, nsenter); the
// test is skipped without them.

#include "DemoTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace Demo::Testing {
namespace {

constexpr std::uint32_t ACCOUNT = 65534;  // "nobody"

class AccountRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 ||
            std::system("command -v setpriv >/dev/null && command -v nsenter >/dev/null && unshare -m true") != 0)
            GTEST_SKIP() << "needs root, setpriv, nsenter and mount namespaces";
        // The account's home, as its login would have it.
        ASSERT_EQ(::chmod(m_Folder.Path().c_str(), 0755), 0);
        ASSERT_TRUE(std::filesystem::create_directory(Home()));
        ASSERT_EQ(::chown(Home().c_str(), ACCOUNT, ACCOUNT), 0);
    }

    std::string Home() const { return m_Folder.File("home"); }
    std::string Hive() const { return Home() + "/kyto"; }

    // The words that run a command as the account, with its own
    // environment: no runtime directory of ours, `session` its login's.
    std::vector<std::string> AsAccount(const std::string& session) const
    {
        std::vector<std::string> words{"setpriv", "--reuid=" + std::to_string(ACCOUNT),
                                       "--regid=" + std::to_string(ACCOUNT), "--clear-groups", "env",
                                       "-u", "KYTO_RUNTIME_DIR", "-u", "XDG_RUNTIME_DIR", "-u", "KYTO_FLAG_DIR",
                                       "HOME=" + Home(), "TMPDIR=" + Home(), "KYTO_REGISTRY_DIR=" + Hive(),
                                       "KYTO_SYSLOG_SOCKET=" + Home() + "/syslog"};
        if (!session.empty())
            words.push_back("XDG_RUNTIME_DIR=" + session);
        return words;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(AccountRun, TheAccountsScriptsReachItsOwnStandaloneRun)
{
    const std::string session = "/run/user/" + std::to_string(ACCOUNT);
    const struct {
        const char* name;
        std::string session;
        std::string runtime;
    } cases[] = {
        {"no login session", "", "/tmp/kyto-" + std::to_string(ACCOUNT)},
        {"a login session", session, session + "/kyto"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An instance name of this run alone: the account's runtime
        // directory under /tmp is the machine's.
        const std::string instance = "account" + std::to_string(::getpid()) + "-" + std::to_string(++run);
        const std::vector<std::string> account = AsAccount(c.session);

        std::vector<std::string> words = account;
        words.insert(words.end(), {KYTO_SERVICE_PROGRAM, "-Register", "-Instance", instance, "-Registry", Hive()});
        const ScriptRun registered = RunProgram(words.front(), {words.begin() + 1, words.end()});
        ASSERT_EQ(registered.status, 0) << registered.output << registered.errors;

        // The run, its console on standard error, in the machine's private
        // /run (with the login's folder of the account when it has one).
        std::string machine = "mount -t tmpfs -o mode=0755 kyto-test-run /run && mkdir -m 0755 /run/kyto";
        if (!c.session.empty())
            machine += " && mkdir -p " + c.session + " && chown " + std::to_string(ACCOUNT) + ":" +
                       std::to_string(ACCOUNT) + " " + c.session + " && chmod 0700 " + c.session;
        std::vector<std::string> through{"unshare", "-m", "/bin/sh", "-c", machine + " && exec \"$@\"", "sh"};
        through.insert(through.end(), account.begin(), account.end());
        KytoServiceNS::Testing::ServiceProgram service({"-Standalone", "-Instance", instance, "-Registry", Hive()},
                                                       m_Folder.File("service-" + std::to_string(run)), through);
        ASSERT_TRUE(service.Started());
        // Where it listens: the socket it bound, in the account's directory.
        const std::string socket = c.runtime + "/kytoinstancefirsttimesetup350" + instance + ".sock.";
        ASSERT_TRUE(service.WaitForError("to the socket " + socket)) << service.Errors();

        // The account's scripts, in the run's namespace.
        const auto script = [&](const std::vector<std::string>& arguments) {
            std::vector<std::string> words{"-t", std::to_string(service.ProcessID()), "-m"};
            words.insert(words.end(), account.begin(), account.end());
            words.push_back(KYTO_SCRIPT_PROGRAM);
            words.insert(words.end(), arguments.begin(), arguments.end());
            return RunProgram("nsenter", words);
        };
        const std::string examples = DEMO_EXAMPLES_FOLDER;
        const ScriptRun server = script({"-RegServer", KYTO_ADMIN_MODULE});
        ASSERT_EQ(server.status, 0) << server.errors;
        const ScriptRun waiting = script({examples + "/status.js", "--instance=" + instance});
        EXPECT_EQ(waiting.status, 4) << waiting.errors;
        EXPECT_EQ(waiting.output, "The instance " + instance + " waits for its first-time setup (setup.js).\n");
        const std::string data = Home() + "/data-" + std::to_string(run);
        const ScriptRun setup = script({examples + "/setup.js", data, "--instance=" + instance});
        EXPECT_EQ(setup.status, 0) << setup.errors;
        EXPECT_EQ(setup.output, "Set up the instance " + instance + ": its index, logs and work files are in " +
                                    data + ".\n");
        const ScriptRun status = script({examples + "/status.js", "--instance=" + instance});
        EXPECT_EQ(status.status, 0) << status.errors;
        EXPECT_EQ(status.output, "Instance " + instance + ": 0 documents found, 0 converted, 0 indexed.\n");
        const ScriptRun stop = script({examples + "/stop.js", "--instance=" + instance});
        EXPECT_EQ(stop.status, 0) << stop.errors;
        EXPECT_EQ(service.Wait(), 0) << service.Errors();
    }
}

} // namespace
} // namespace Demo::Testing
