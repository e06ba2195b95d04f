#pragma once
// Helpers of the proxy tests: a private runtime directory for the pipes, a
// log that keeps the comments of the entries closed on it, a client that
// opens a module's pipe once it exists, and the threads of this process.

#include <ZorvoConverters/ZorvoProxyProcess.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>

#include <Platform/Accounts.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskTestSupport.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace ZorvoConverters::Testing {

// Pipes go to a scratch runtime directory.
class ProxyRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("KYTO_RUNTIME_DIR", m_Runtime.Path().c_str(), 1); }
    void TearDown() override
    {
        ::unsetenv("KYTO_RUNTIME_DIR");
        // A module under another account had its own directory beside it.
        Vorsk::Testing::CommandOutput("rm -rf '" + m_Runtime.Path() + "'-convert-*");
    }

    Vorsk::Testing::ScratchDirectory m_Runtime;
    Vorsk::Testing::ScratchDirectory m_Scratch;
};

// Modules started under `PROXY_TEST_ACCOUNT` (when the tests run as root)
// leave their crash files in the scratch folder's "dumps": a private flag
// directory of the scratch folder names it.
inline constexpr const char* PROXY_TEST_ACCOUNT = "nobody";

class ProxyCrashFolderTest : public ProxyRuntimeTest {
protected:
    void SetUp() override
    {
        ProxyRuntimeTest::SetUp();
        const std::string flags = m_Scratch.File("flags");
        ASSERT_EQ(::mkdir(flags.c_str(), 0700), 0);
        Vorsk::Testing::WriteFile(flags + "/KYTO_ENABLE_PROXY_CONVERSION_DUMP.FLAG", Dumps());
        ::setenv("KYTO_FLAG_DIR", flags.c_str(), 1);
        if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount()) {
            Platform::UserAccount account;
            ASSERT_EQ(Platform::FindUser(PROXY_TEST_ACCOUNT, account), 0);
            ASSERT_EQ(::chown(m_Scratch.Path().c_str(), account.uid, account.gid), 0);
            ASSERT_EQ(::chown(flags.c_str(), account.uid, account.gid), 0);
        }
    }
    void TearDown() override
    {
        ::unsetenv("KYTO_FLAG_DIR");
        ProxyRuntimeTest::TearDown();
    }

    std::string Dumps() const { return m_Scratch.File("dumps"); }
};

class ProxyRecordingLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        m_Comments.push_back(entry->GetComment());
        m_Changed.notify_all();
        if (!m_Hold.empty() && m_Comments.back().rfind(m_Hold, 0) == 0)
            m_Changed.wait(lock, [&] { return m_Hold.empty(); });
    }

    // The thread that closes an entry whose comment starts with `prefix`
    // stays in the log, its comment kept, until Release: a test can act
    // while a thread is on its last steps.
    void HoldAt(const std::u16string& prefix)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Hold = prefix;
    }
    void Release()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Hold.clear();
        m_Changed.notify_all();
    }

    std::vector<std::u16string> Comments() const
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_Comments;
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Comments.clear();
    }
    // Comments that start with `prefix`.
    std::size_t Count(const std::u16string& prefix) const
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return static_cast<std::size_t>(std::count_if(m_Comments.begin(), m_Comments.end(), [&](const auto& c) {
            return c.rfind(prefix, 0) == 0;
        }));
    }
    // Waits (at most 20 s) for a comment that starts with `prefix`.
    void WaitFor(const std::u16string& prefix) const
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        const bool seen = m_Changed.wait_for(lock, std::chrono::seconds(20), [&] {
            return std::any_of(m_Comments.begin(), m_Comments.end(),
                               [&](const auto& c) { return c.rfind(prefix, 0) == 0; });
        });
        EXPECT_TRUE(seen) << Platform::NarrowToUtf8(prefix);
    }

private:
    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Changed;
    std::vector<std::u16string> m_Comments;
    std::u16string m_Hold;
};

// Opens a module's pipe (waiting at most 20 s for it to exist) and sends
// the opening 0.
inline Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> OpenProxyPipe(const std::string& name)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
        try {
            Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe(new VorskWindows::ClientNamedPipe(name));
            pipe->Initialize(false, std::u16string());
            Vorsk::BinaryStream stream(*pipe);
            stream << ZorvoConvertersNS::ProxyProtocol::OPENING;
            pipe->EndMessage();
            return pipe;
        } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
            if (std::chrono::steady_clock::now() > deadline)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

// The nice value in a /proc stat line (field 19).
inline int NiceOfStat(const std::string& stat)
{
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 19; ++i)
        fields >> field;
    return std::atoi(field.c_str());
}

inline int ProcessNice()
{
    return NiceOfStat(Vorsk::Testing::ReadFile("/proc/self/stat"));
}

// The nice values of the threads named `name` of this process (or of the
// process `process`, a pid), sorted. The system keeps 15 bytes of a
// thread's name. Threads may end while the list is read: one gone is left
// out.
inline std::vector<int> NicesOf(std::string name, const std::string& process = "self")
{
    name.resize(std::min<std::size_t>(name.size(), 15));
    std::vector<int> nices;
    const std::string root = "/proc/" + process + "/task/";
    DIR* tasks = ::opendir(root.c_str());
    if (tasks == nullptr)
        return nices;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        const std::string folder = root + task->d_name;
        std::string comm = Vorsk::Testing::ReadFile(folder + "/comm");
        if (!comm.empty() && comm.back() == '\n')
            comm.pop_back();
        if (comm != name)
            continue;
        // A thread that ended between the two reads is no longer listed.
        const std::string stat = Vorsk::Testing::ReadFile(folder + "/stat");
        if (stat.find(')') != std::string::npos)
            nices.push_back(NiceOfStat(stat));
    }
    ::closedir(tasks);
    std::sort(nices.begin(), nices.end());
    return nices;
}

inline std::size_t ThreadsNamed(const std::string& name)
{
    return NicesOf(name).size();
}

// The count of threads named `name` once it is `expected`, or after five
// seconds. A joined thread can still be listed for a moment: the kernel
// wakes the joiner before it removes the thread's entry.
inline std::size_t ThreadsNamedSettling(const std::string& name, std::size_t expected)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::size_t count = ThreadsNamed(name);
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        count = ThreadsNamed(name);
    }
    return count;
}

// Resident bytes, open descriptors and threads of this process: callers
// of modules that fault again and again must keep them flat.
struct ProcessFootprint {
    std::uint64_t resident = 0;
    std::size_t descriptors = 0;
    std::size_t threads = 0;

    static ProcessFootprint Now()
    {
        ProcessFootprint footprint;
        long pages = 0;
        long size = 0;
        if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2)
                pages = 0;
            std::fclose(statm);
        }
        footprint.resident = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd"))
            ++footprint.descriptors;
        for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
            ++footprint.threads;
        return footprint;
    }
};

} // namespace ZorvoConverters::Testing
