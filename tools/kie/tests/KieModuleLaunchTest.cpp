// kie run by an ordinary account on a machine where the server's package is
// installed: /run/kyto exists, root's and closed to the account (a private
// mount namespace stands for the unit's RuntimeDirectory=). kie and the
// conversion module it starts meet on the module's pipes in the account's
// own runtime directory: the folder is indexed and kie ends. A module
// program that exits before it connects ends kie after a few starts, with an
// error naming how it ended, what it wrote, the account and the socket.
//
// Root is needed for the namespace and the account (setpriv); the tests are
// skipped without it.

#include "KieToolTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace KieModuleLaunchTests {

using KieToolTesting::KieOutcome;
using KieToolTesting::KieRun;
using KieToolTesting::Quoted;
using KieToolTesting::RunKie;

constexpr int ACCOUNT = KieToolTesting::UNPRIVILEGED_ID;

// Runs kie with /run/kyto as the installed service leaves it, and no runtime
// directory in its environment. The kill only keeps a kie that never ends
// from holding up the tests.
const std::string PRIVATE_RUN =
    "env -u KYTO_RUNTIME_DIR -u XDG_RUNTIME_DIR unshare -m sh -c "
    "'mount -t tmpfs -o mode=0755 tmpfs /run && mkdir -m 0755 /run/kyto && exec timeout -s KILL 600 \"$@\"' sh ";

class KieModuleLaunch : public testing::Test {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root: a private mount namespace and another account";
        if (!KieToolTesting::CanRunUnprivileged())
            GTEST_SKIP() << "kie cannot run as another account here";
        std::filesystem::permissions(m_Scratch.Path(), std::filesystem::perms(0755));
        std::filesystem::create_directories(Docs());
        Vorsk::Testing::WriteFile(Docs() + "/notes.txt", "Notes\nthe heron waits by the water\n");
        std::filesystem::permissions(Docs(), std::filesystem::perms(0755));
        std::filesystem::permissions(Docs() + "/notes.txt", std::filesystem::perms(0644));
        // The account's own folder, which its index goes in.
        std::filesystem::create_directories(Home());
        ASSERT_EQ(::chown(Home().c_str(), ACCOUNT, ACCOUNT), 0);
    }

    std::string Docs() const { return m_Scratch.File("docs"); }
    std::string Home() const { return m_Scratch.File("home"); }

    // kie index, as the account, in the private run; `environment` before it.
    KieOutcome Index(const std::string& environment = "")
    {
        KieRun run;
        run.Unprivileged = true;
        run.Account = ACCOUNT;
        run.Environment = environment;
        run.Through = PRIVATE_RUN;
        return RunKie("index " + Quoted(Home() + "/index") + " " + Quoted(Docs()), run);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
};

TEST_F(KieModuleLaunch, AnOrdinaryAccountIndexesAndEnds)
{
    const KieOutcome outcome = Index();
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("1 added"), std::string::npos) << outcome.output;
}

TEST_F(KieModuleLaunch, AModuleThatExitsBeforeConnectingEndsKieSayingWhy)
{
    // An installation whose module program exits at once: the conversion
    // library finds its module beside itself.
    const std::string library = m_Scratch.File("lib");
    std::filesystem::create_directories(library);
    std::filesystem::copy_file(KIE_CONVERSION_LIBRARY,
                               library + "/" + std::filesystem::path(KIE_CONVERSION_LIBRARY).filename().string());
    const std::string module = library + "/KytoConverter";
    Vorsk::Testing::WriteFile(module, "#!/bin/sh\necho 'no room for a pipe' >&2\nexit 3\n");
    ASSERT_EQ(::chmod(module.c_str(), 0755), 0);
    std::filesystem::permissions(library, std::filesystem::perms(0755));

    const KieOutcome outcome = Index("LD_LIBRARY_PATH=" + Quoted(library) + " ");
    EXPECT_EQ(outcome.status, 1) << outcome.output;
    const std::string expected =
        "kie: Unable to start the local converter (Unable to connect to the conversion module: it exited with "
        "status 3 before connecting, having written \"no room for a pipe\" (program " +
        module + ", account nobody, socket /tmp/kyto-" + std::to_string(ACCOUNT) + "/";
    EXPECT_NE(outcome.output.find(expected), std::string::npos) << outcome.output;
    EXPECT_NE(outcome.output.find(".sock); no module is started again after 3 failed starts). At least one "
                                  "converter must be running."),
              std::string::npos)
        << outcome.output;
}

} // namespace KieModuleLaunchTests
