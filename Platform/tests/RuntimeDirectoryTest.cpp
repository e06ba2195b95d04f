// Where pipes live: a process's own runtime directory, the one it gives a
// program it starts, and where a client finds the installed service; with
// /run/kyto present but closed to an ordinary account (a private mount
// namespace, as root) the account's servers and the programs it starts meet
// in its own directory, while the service's pipes are still found in
// /run/kyto.

#include <Platform/PipeSocket.h>
#include <Platform/RuntimeDirectory.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t OTHER_UID = 65534;  // "nobody"
constexpr std::uint32_t THIRD_UID = 4242;

class RuntimeDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"KYTO_RUNTIME_DIR", "XDG_RUNTIME_DIR"})
            if (const char* value = std::getenv(name))
                m_Saved.emplace_back(name, value);
        ::setenv("KYTO_RUNTIME_DIR", m_Own.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("KYTO_RUNTIME_DIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::system(("rm -rf '" + m_Own + "'-convert-*").c_str());
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    const std::string m_Own = m_Scratch.File("run");
    std::vector<std::pair<std::string, std::string>> m_Saved;
};

TEST_F(RuntimeDirectoryTest, AProgramIsGivenItsDirectoryInItsEnvironment)
{
    ::setenv("KYTO_RUNTIME_TEST_KEPT", "a=b", 1);
    const std::vector<std::string> environment = Platform::ProgramEnvironment("/given/dir");
    ::unsetenv("KYTO_RUNTIME_TEST_KEPT");
    EXPECT_EQ(std::count_if(environment.begin(), environment.end(),
                            [](const std::string& entry) { return entry.rfind("KYTO_RUNTIME_DIR=", 0) == 0; }),
              1);
    EXPECT_EQ(environment.back(), "KYTO_RUNTIME_DIR=/given/dir");
    EXPECT_NE(std::find(environment.begin(), environment.end(), "KYTO_RUNTIME_TEST_KEPT=a=b"), environment.end());
}

// A program of this account shares this process's directory; a program of
// another account gets a directory of its own beside it, which it alone
// owns, and never one that a third account holds, nor a link or a file.
TEST_F(RuntimeDirectoryTest, AProgramOfAnotherAccountGetsADirectoryOfItsOwn)
{
    std::string path;
    ASSERT_EQ(Platform::ProgramRuntimeDirectory(::geteuid(), ::getegid(), path), 0);
    EXPECT_EQ(path, m_Own);
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const std::string account = m_Own + "-convert-" + std::to_string(OTHER_UID);
    struct Case {
        const char* name;
        std::function<void()> before;
        int error;
    };
    const Case cases[] = {
        {"missing", [] {}, 0},
        {"made by root", [&] { ::mkdir(account.c_str(), 0755); }, 0},
        {"another account's",
         [&] {
             ::mkdir(account.c_str(), 0700);
             static_cast<void>(::chown(account.c_str(), THIRD_UID, THIRD_UID));
         },
         EACCES},
        {"a link", [&] { static_cast<void>(::symlink(m_Scratch.Path().c_str(), account.c_str())); }, ENOTDIR},
        {"a file", [&] { Vorsk::Testing::WriteFile(account, ""); }, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::system(("rm -rf '" + account + "'").c_str());
        c.before();
        path.clear();
        EXPECT_EQ(Platform::ProgramRuntimeDirectory(OTHER_UID, OTHER_UID, path), c.error);
        struct stat status;
        ASSERT_EQ(::lstat(account.c_str(), &status), 0);
        if (c.error == 0) {
            EXPECT_EQ(path, account);
            EXPECT_EQ(status.st_uid, OTHER_UID);
            EXPECT_EQ(status.st_mode & 07777, 0700u);
        } else {
            EXPECT_NE(status.st_uid, OTHER_UID);
        }
    }
}

// Runs `body` in a child process: what it reports, one line per problem,
// or why the child did not end normally. Empty when all is well.
std::string InChild(const std::function<std::string()>& body)
{
    int report[2];
    if (::pipe(report) != 0)
        return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        const std::string problems = body();
        [[maybe_unused]] const ssize_t written = ::write(report[1], problems.data(), problems.size());
        ::_exit(0);
    }
    ::close(report[1]);
    std::string problems;
    char buffer[4096];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        problems.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    while (child > 0 && ::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (child < 0 || !WIFEXITED(status))
        problems += "the child did not end normally";
    return problems;
}

// Runs `check` in a child process with a private mount namespace whose /run
// holds only a /run/kyto as the service's unit makes it (root's, 0755) and
// with no runtime directory in its environment.
std::string InPrivateRun(const std::function<std::string()>& check)
{
    return InChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 || ::mkdir("/run/kyto", 0755) != 0)
            return "no private /run/kyto: " + std::string(std::strerror(errno));
        ::unsetenv("KYTO_RUNTIME_DIR");
        ::unsetenv("XDG_RUNTIME_DIR");
        return check();
    });
}

// Runs `check` as the account OTHER_UID in a child of this process (which
// keeps its mount namespace).
std::string AsOtherAccount(const std::function<std::string()>& check)
{
    return InChild([&] {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::setresgid(OTHER_UID, OTHER_UID, OTHER_UID) != 0 ||
            ::setresuid(OTHER_UID, OTHER_UID, OTHER_UID) != 0)
            return std::string("cannot become the account");
        return check();
    });
}

std::string Expect(bool holds, const std::string& what)
{
    return holds ? std::string() : what + "\n";
}

TEST_F(RuntimeDirectoryTest, WithTheServicesDirectoryClosedToAnAccountItsPipesMeetInItsOwn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (a private mount namespace and another account)";
    const std::string unique = std::to_string(::getpid());
    const std::string instance = "KytoInstance-" + unique;
    const std::string module = "Module-" + unique;
    const std::string problems = InPrivateRun([&] {
        // The installed service, root, serves its instance pipe in /run/kyto.
        Platform::PipeListener service;
        std::string problems = Expect(service.Open(instance, 0666) == 0, "the service cannot listen");
        problems += Expect(service.Path() == "/run/kyto/kytoinstance-" + unique + ".sock", "service at " + service.Path());
        problems += AsOtherAccount([&] {
            std::string own;
            std::string program;
            std::string problems = Expect(Platform::RuntimeDirectory(own) == 0 && own.rfind("/tmp/kyto-", 0) == 0,
                                          "own directory " + own);
            std::vector<std::string> looked;
            problems += Expect(Platform::ClientRuntimeDirectories(looked) == 0 &&
                                   looked == std::vector<std::string>{"/run/kyto", own},
                               "a client looks in " + std::to_string(looked.size()) + " directories");
            problems += Expect(Platform::ProgramRuntimeDirectory(OTHER_UID, OTHER_UID, program) == 0 && program == own,
                               "program directory " + program);
            // A client of this account finds the service's pipe...
            int connection = -1;
            Platform::Credentials peer;
            problems += Expect(Platform::ConnectPipe(instance, connection) == 0 &&
                                   Platform::PeerCredentials(connection, peer) == 0 && peer.uid == 0,
                               "the service's pipe is not found");
            if (connection >= 0)
                ::close(connection);
            // ...and a server of this account (a module it started) listens
            // in its own directory, which its starter reaches by name there.
            Platform::PipeListener listener;
            problems += Expect(listener.Open(module, 0600) == 0 && listener.Path().rfind(own + "/", 0) == 0,
                               "the module listens at " + listener.Path());
            connection = -1;
            problems += Expect(Platform::ConnectPipe(program + "/" + module, connection) == 0,
                               "the module is not reached in its directory");
            if (connection >= 0)
                ::close(connection);
            return problems;
        });
        return problems;
    });
    EXPECT_EQ(problems, "");
}

// A client of a plain name takes the first directory that holds its socket:
// the installed service's /run/kyto, then its own account's (where its own
// stand-alone server listens); a name that neither holds is missing from
// /run/kyto. KYTO_RUNTIME_DIR, when set, is the only place looked in.
TEST_F(RuntimeDirectoryTest, AClientFindsTheServiceFirstThenAServerOfItsOwnAccount)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (a private mount namespace and another account)";
    const std::string unique = std::to_string(::getpid());
    const std::string service = "Service-" + unique;
    const std::string own = "Own-" + unique;
    const std::string shared = "Shared-" + unique;
    const std::string missing = "Missing-" + unique;
    const std::string problems = InPrivateRun([&] {
        Platform::PipeListener serviceListeners[2];
        std::string problems = Expect(serviceListeners[0].Open(service, 0666) == 0 &&
                                          serviceListeners[1].Open(shared, 0666) == 0,
                                      "the service cannot listen");
        problems += AsOtherAccount([&] {
            std::string directory;
            std::string problems = Expect(Platform::RuntimeDirectory(directory) == 0, "no own directory");
            Platform::PipeListener ownListeners[2];
            problems += Expect(ownListeners[0].Open(own, 0600) == 0 && ownListeners[1].Open(shared, 0600) == 0,
                               "the account's server cannot listen");
            struct Case {
                const std::string& name;
                std::string socket;
                int error;
                std::uint32_t server;
            };
            const auto lower = [](std::string text) {
                std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
                return text;
            };
            const Case cases[] = {
                {service, "/run/kyto/" + lower(service) + ".sock", 0, 0},
                {own, directory + "/" + lower(own) + ".sock", 0, OTHER_UID},
                {shared, "/run/kyto/" + lower(shared) + ".sock", 0, 0},
                {missing, "/run/kyto/" + lower(missing) + ".sock", ENOENT, 0},
            };
            const auto check = [&](const Case& c) {
                std::string socket;
                int connection = -1;
                Platform::Credentials peer;
                const int error = Platform::ConnectPipe(c.name, connection);
                std::string problems = Expect(Platform::PipeSocketPath(c.name, false, socket) == 0 && socket == c.socket,
                                              c.name + " is looked for at " + socket);
                problems += Expect(error == c.error, c.name + ": " + std::strerror(error));
                if (connection >= 0) {
                    problems += Expect(Platform::PeerCredentials(connection, peer) == 0 && peer.uid == c.server,
                                       c.name + " is served by " + std::to_string(peer.uid));
                    ::close(connection);
                }
                return problems;
            };
            for (const Case& c : cases)
                problems += check(c);
            // The variable names the only place: the service is not looked
            // for beside it.
            ::setenv("KYTO_RUNTIME_DIR", directory.c_str(), 1);
            std::vector<std::string> looked;
            problems += Expect(Platform::ClientRuntimeDirectories(looked) == 0 &&
                                   looked == std::vector<std::string>{directory},
                               "with the variable a client looks in " + std::to_string(looked.size()) + " directories");
            problems += check({own, directory + "/" + lower(own) + ".sock", 0, OTHER_UID});
            problems += check({shared, directory + "/" + lower(shared) + ".sock", 0, OTHER_UID});
            problems += check({service, directory + "/" + lower(service) + ".sock", ENOENT, 0});
            return problems;
        });
        return problems;
    });
    EXPECT_EQ(problems, "");
}

// A folder named by KYTO_RUNTIME_DIR is used only when it is the caller's
// or root's and no one else may write to it: anybody may make a folder and
// name it, and its owner could then serve in a server's place.
TEST_F(RuntimeDirectoryTest, AConfiguredFolderMustBeTheCallersOrRootsAndClosedToOthersWrites)
{
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        unsigned mode;
        bool other;  // given to another account (root only)
        bool link;
        int error;
    };
    const Case cases[] = {
        {"private", 0700, false, false, 0},
        {"open to enter", 0755, false, false, 0},
        {"group may write", 0775, false, false, EACCES},
        {"others may write", 0757, false, false, EACCES},
        {"anyone may write", 01777, false, false, EACCES},
        {"another account's", 0755, true, false, EACCES},
        {"another account's, private", 0700, true, false, EACCES},
        {"a link to a folder", 0700, false, true, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.other && !root)
            continue;
        const std::string folder = m_Scratch.File(std::string("folder-") + std::to_string(&c - cases));
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        if (c.other) {
            ASSERT_EQ(::chown(folder.c_str(), OTHER_UID, OTHER_UID), 0);
        }
        std::string named = folder;
        if (c.link) {
            named = folder + "-link";
            ASSERT_EQ(::symlink(folder.c_str(), named.c_str()), 0);
        }
        ::setenv("KYTO_RUNTIME_DIR", named.c_str(), 1);
        std::string path;
        EXPECT_EQ(Platform::RuntimeDirectory(path), c.error) << std::strerror(c.error);
        std::vector<std::string> looked;
        EXPECT_EQ(Platform::ClientRuntimeDirectories(looked), c.error);
        Platform::RuntimeFolderStatus refused;
        EXPECT_EQ(Platform::RefusedConfiguredDirectory(refused), c.error == EACCES);
        if (c.error == EACCES) {
            EXPECT_EQ(refused.path, named);
            EXPECT_EQ(refused.owner, c.other ? OTHER_UID : ::geteuid());
            EXPECT_EQ(refused.mode, c.mode);
        }
    }
}

// A client whose folder fails the rule connects to nothing there (whoever
// listens hears of no one) and says whose folder it is; a server that does
// not own its socket's folder is refused once reached, and named too.
TEST_F(RuntimeDirectoryTest, AClientRefusesAFolderOfAnotherAccountBeforeItConnects)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root (a folder of another account)";
    const std::string folder = m_Scratch.File("planted");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // The listener binds as root, in a folder of root's, before the folder
    // is given away: the kernel lets it keep listening there.
    ::setenv("KYTO_RUNTIME_DIR", folder.c_str(), 1);
    Platform::PipeListener listener;
    ASSERT_EQ(listener.Open("Planted", 0666), 0);
    ASSERT_EQ(::chown(folder.c_str(), OTHER_UID, OTHER_UID), 0);
    int connection = -1;
    Platform::PipeFolderRefusal refusal;
    EXPECT_EQ(Platform::ConnectPipe("Planted", connection, &refusal), EACCES);
    EXPECT_EQ(connection, -1);
    EXPECT_EQ(refusal.folder.path, folder);
    EXPECT_EQ(refusal.folder.owner, OTHER_UID);
    EXPECT_FALSE(refusal.serverNotOwner);
    int accepted = -1;
    EXPECT_EQ(listener.Accept(accepted), EAGAIN) << "a connection reached the planted listener";
    if (accepted >= 0)
        ::close(accepted);

    // A program's folder (an absolute name) that its server does not own.
    const std::string served = m_Scratch.File("served");
    ASSERT_EQ(::mkdir(served.c_str(), 0755), 0);
    ::setenv("KYTO_RUNTIME_DIR", served.c_str(), 1);
    Platform::PipeListener own;
    ASSERT_EQ(own.Open("Served", 0666), 0);
    ASSERT_EQ(::chown(served.c_str(), OTHER_UID, OTHER_UID), 0);
    refusal = Platform::PipeFolderRefusal();
    EXPECT_EQ(Platform::ConnectPipe(served + "/Served", connection, &refusal), EACCES);
    EXPECT_TRUE(refusal.serverNotOwner);
    EXPECT_EQ(refusal.server, 0u);
    EXPECT_EQ(refusal.folder.path, served);
    EXPECT_EQ(refusal.folder.owner, OTHER_UID);
}

} // namespace
