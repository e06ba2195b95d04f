#pragma once
// Helpers of the end-to-end tests of the conversion module under a real
// stand-alone service: the service's module processes as the kernel lists
// them, a killer that sends them SIGKILL from outside at chosen moments,
// words of their own for documents, and the documents of a file share (PDFs
// rendered by groff and ghostscript, plain text).

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ZorvoConverters::ServiceTesting {

// The physical index the tests give the instance, and its file source.
inline constexpr std::uint16_t INDEX = 3;
inline constexpr char16_t SOURCE[] = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";

// The lines of the log files under `folder` that hold `text`.
inline std::string LogLinesHolding(const std::string& folder, const std::string& text)
{
    std::string lines;
    std::error_code error;
    for (const auto& file : std::filesystem::recursive_directory_iterator(folder, error)) {
        std::istringstream log(Vorsk::Testing::ReadFile(file.path().string()));
        for (std::string line; std::getline(log, line);)
            if (line.find(text) != std::string::npos)
                lines += line + "\n";
    }
    return lines;
}

// One process as the kernel names it for good: its pid and its start time
// (field 22 of its stat line), so that a recycled pid is another process.
struct ProcessName {
    pid_t pid = 0;
    std::uint64_t start = 0;
    bool operator<(const ProcessName& other) const
    {
        return pid != other.pid ? pid < other.pid : start < other.start;
    }
};

// The parent pid and start time of `pid` from its stat line; false once it
// has gone.
inline bool ParentAndStart(pid_t pid, pid_t& parent, std::uint64_t& start)
{
    return Vorsk::Testing::ParentAndStartOf(pid, parent, start);
}

// The running children of `parent` whose program file is named `program`
// (a child between its fork and its exec still runs its parent's program),
// from the children lists of the parent's threads.
inline std::vector<ProcessName> ChildrenRunning(pid_t parent, const std::string& program)
{
    std::vector<ProcessName> children;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::istringstream list(Vorsk::Testing::ReadFile((task.path() / "children").string()));
        for (pid_t pid = 0; list >> pid;) {
            pid_t ofParent = 0;
            std::uint64_t start = 0;
            if (!ParentAndStart(pid, ofParent, start) || ofParent != parent)
                continue;
            std::error_code linkError;
            const std::filesystem::path executable =
                std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", linkError);
            if (!linkError && executable.filename() == program)
                children.push_back({pid, start});
        }
    }
    return children;
}

// How many of a module's pipes (its manager's, then one per factory) have
// a peer: the connected sockets among its descriptors whose address is
// its pipe's ("-p:" on its command line, as the kernel lists the address
// in lower case). 0 when the module is gone.
inline int ConnectedPipes(pid_t pid)
{
    const std::string proc = "/proc/" + std::to_string(pid);
    std::string command = Vorsk::Testing::ReadFile(proc + "/cmdline");
    const std::size_t at = command.find("-p:");
    if (at == std::string::npos)
        return 0;
    std::string pipe = command.substr(at + 3, command.find('\0', at) - at - 3);
    for (char& c : pipe)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::vector<std::string> held = Vorsk::Testing::SocketInodesOf(pid);
    const std::set<std::string> sockets(held.begin(), held.end());
    // Num RefCount Protocol Flags Type St Inode Path
    std::istringstream table(Vorsk::Testing::ReadFile("/proc/net/unix"));
    int connected = 0;
    std::string line;
    std::getline(table, line);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, state, inode, path;
        fields >> num >> refs >> protocol >> flags >> type >> state >> inode >> path;
        if (state == "03" && sockets.count(inode) != 0 && path.find(pipe) != std::string::npos)
            ++connected;
    }
    return connected;
}

// Sends SIGKILL to each new module of a process, as an administrator or the
// out-of-memory killer would, at moments taken in turn: at once when the
// module appears (before it answered), up to 10 ms after it answered its
// manager (while its factories are made), up to 50 ms after its first
// factory connected and up to 200 ms after all `factories` did (during and
// between its conversions). The moments are the module's own events, not
// times: on a loaded machine a module takes longer to start, and timed
// kills would all land before it answered, which the service rightly
// counts as failed starts once there are enough of them in a row. A module
// that does not reach its event within 20 s is signalled then. A module is
// signalled through a pidfd opened while it is still the parent's child,
// never through a pid that may have been recycled.
class ModuleKiller {
public:
    ModuleKiller(pid_t parent, std::string program, int factories)
        : m_Parent(parent), m_Program(std::move(program)), m_Factories(factories), m_Thread([this] { Run(); })
    {
    }
    ~ModuleKiller() { Stop(); }

    ModuleKiller(const ModuleKiller&) = delete;
    ModuleKiller& operator=(const ModuleKiller&) = delete;

    void Stop()
    {
        m_Stop = true;
        if (m_Thread.joinable())
            m_Thread.join();
    }
    std::uint64_t Kills() const { return m_Kills.load(); }

private:
    void Run()
    {
        // A fixed seed: the same moments every run.
        std::mt19937 random(301);
        std::set<ProcessName> seen;
        while (!m_Stop) {
            ProcessName module;
            for (const ProcessName& child : ChildrenRunning(m_Parent, m_Program))
                if (seen.count(child) == 0)
                    module = child;
            if (module.pid == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            seen.insert(module);
            const int fd = static_cast<int>(::syscall(SYS_pidfd_open, module.pid, 0));
            pid_t parent = 0;
            std::uint64_t start = 0;
            if (fd < 0)
                continue;
            // Still the same child once the pidfd holds it.
            if (!ParentAndStart(module.pid, parent, start) || parent != m_Parent || start != module.start) {
                ::close(fd);
                continue;
            }
            // Pipes connected (the manager's and the factories') and the
            // longest wait after that, for each moment in turn.
            const int pipes[] = {0, 1, 2, 1 + m_Factories};
            static constexpr int LONGEST[] = {0, 10, 50, 200};
            const std::size_t moment = m_Kills.load() % 4;
            const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // Until the module's event, or its end (its pidfd readable).
            const auto running = [fd] {
                pollfd end{fd, POLLIN, 0};
                return ::poll(&end, 1, 0) == 0;
            };
            while (!m_Stop && running() && ConnectedPipes(module.pid) < pipes[moment] &&
                   std::chrono::steady_clock::now() < patience)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (LONGEST[moment] > 0) {
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::milliseconds(std::uniform_int_distribution<int>(0, LONGEST[moment])(random));
                while (!m_Stop && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            if (::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0)
                ++m_Kills;
            ::close(fd);
        }
    }

    const pid_t m_Parent;
    const std::string m_Program;
    const int m_Factories;
    std::atomic<bool> m_Stop{false};
    std::atomic<std::uint64_t> m_Kills{0};
    std::thread m_Thread;
};

// A word found in no other document: "kq", `round` and `index` in letters
// (word characters only), "z".
inline std::string OwnWord(std::uint64_t round, std::uint64_t index)
{
    const auto letters = [](std::uint64_t number) {
        std::string text;
        do {
            text.insert(text.begin(), static_cast<char>('a' + number % 26));
            number /= 26;
        } while (number != 0);
        return text;
    };
    return "kq" + letters(round) + "x" + letters(index) + "z";
}

// Lines of everyday words, different for each `seed`.
inline std::string Body(std::uint64_t seed, int lines)
{
    static const char* const WORDS[] = {"river", "stone", "garden", "window", "letter", "market", "winter",
                                        "harbour", "lantern", "meadow", "copper", "thunder", "orchard", "violet",
                                        "canyon", "pepper", "saddle", "timber", "velvet", "walnut"};
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    std::string text;
    for (int line = 0; line < lines; ++line) {
        for (int word = 0; word < 10; ++word)
            text += std::string(word == 0 ? "" : " ") + WORDS[random() % (sizeof WORDS / sizeof *WORDS)];
        text += ".\n";
    }
    return text;
}

// A PDF of about ten pages rendered by groff (as a man page) and ghostscript
// (ps2pdf), holding `word` and the common `all`; false when it could not be
// made.
inline bool WritePdf(const std::string& path, const std::string& word, const std::string& all, std::uint64_t seed)
{
    const std::string source = path + ".man";
    // No hyphenation: every word stays whole in the PDF's text.
    Vorsk::Testing::WriteFile(source, ".TH KILLS 1\n.nh\n.SH NAME\n" + word + " \\- " + all +
                                          " of its own\n.SH DESCRIPTION\n" + Body(seed, 500) + ".PP\n" + word + "\n");
    const std::string command = "groff -man -Tps '" + source + "' 2>/dev/null | ps2pdf - '" + path + "'";
    const bool made = std::system(command.c_str()) == 0;
    std::filesystem::remove(source);
    return made && std::filesystem::file_size(path) > 0;
}

inline void WriteText(const std::string& path, const std::string& word, const std::string& all, std::uint64_t seed)
{
    Vorsk::Testing::WriteFile(path, "Notes " + word + " " + all + "\n" + Body(seed, 12));
}

} // namespace ZorvoConverters::ServiceTesting
