// One ordinary account against a stand-alone instance run as root, trying
// to deny the instance to everyone else with requests inside every bound:
// it opens more connections than its share and leaves them idle, sends
// records whose lists cost many times their bytes in memory and leaves
// some unfinished, and keeps both query pools busy with heavy queries and
// "simple" heavy ones. Meanwhile root's status.js and another account's
// searches must answer as they would alone. The hostile account is this
// test program run again under that account (the child).

#include "HostileAccountSupport.h"

#include <InstanceHelper/RequestConnect.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/PipeSocket.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>

namespace HostileAccount::Testing {
namespace {

using namespace std::chrono_literals;
using VorskWindows::ClientNamedPipe;
using VorskWindows::NamedPipe;
using ClientPipe = Vorsk::SmartPtr<ClientNamedPipe>;

void Say(const std::string& line)
{
    std::printf("child: %s\n", line.c_str());
    std::fflush(stdout);
}

// A connection through the handshake and the connect record, or why not.
ClientPipe Connect(const std::string& instance, std::string& refusal)
{
    try {
        return ConnectToInstance(instance);
    } catch (const NamedPipe::CannotOpenPipeException& error) {
        // A refusal (PipeRefusedException) says why.
        refusal = "refused: " + error.WhatUtf8();
    } catch (const Vorsk::BaseException& error) {
        refusal = "failed: " + error.WhatUtf8();
    }
    return ClientPipe();
}

// Waits until the server closes each connection (it sends nothing else).
void AwaitClosing(std::vector<ClientPipe>& pipes)
{
    for (ClientPipe& pipe : pipes) {
        try {
            pipe->ReadMessage();
        } catch (const NamedPipe::NamedPipeException&) {
        }
    }
}

// "hold N": N connections left idle after the connect record.
void Hold(const std::string& instance, int count)
{
    std::vector<ClientPipe> held;
    int refused = 0;
    std::string refusal;
    for (int i = 0; i < count; ++i) {
        std::string why;
        ClientPipe pipe = Connect(instance, why);
        if (pipe) {
            held.push_back(pipe);
        } else {
            ++refused;
            refusal = why;
        }
    }
    Say("held " + std::to_string(held.size()) + " refused " + std::to_string(refused));
    Say("refusal " + refusal);
    const auto started = std::chrono::steady_clock::now();
    AwaitClosing(held);
    Say("closed after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::steady_clock::now() - started)
                                                .count()) +
        " s");
}

// The bytes of a query request (code and record) whose collection list
// holds `names` empty names.
std::string QueryWithEmptyNames(std::uint32_t names)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::PerformQuery) << std::u16string(u"word")
           << std::u16string() << names;
    std::string bytes = buffer.Bytes();
    bytes.append(std::size_t{names} * 2, '\0');
    // The rest of the record: no identifiers, the page, and the options.
    Vorsk::ByteStreamBuf tail;
    Vorsk::BinaryStream rest(tail);
    rest << std::uint32_t{0} << std::uint32_t{0} << std::uint32_t{10} << std::u16string() << false << false
         << std::int32_t{0} << std::int32_t{0} << false << std::uint16_t{0xFFFF} << false << false;
    return bytes + tail.Bytes();
}

// "flood C N U M": C connections each send a query whose list holds N
// empty names, whole; then U connections each send one of M names without
// its last two bytes, and stay silent.
void Flood(const std::string& instance, int whole, std::uint32_t names, int unfinished, std::uint32_t heldNames)
{
    std::vector<ClientPipe> pipes;
    const auto send = [&](const std::string& bytes, bool finish) {
        std::string why;
        ClientPipe pipe = Connect(instance, why);
        if (!pipe)
            return;
        try {
            pipe->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size() - (finish ? 0 : 2)));
            if (finish)
                pipe->EndMessage();
            else
                pipe->Flush();
        } catch (const NamedPipe::NamedPipeException&) {
            // Cut short by the server: what the test wants to see.
        }
        pipes.push_back(pipe);
    };
    const std::string large = QueryWithEmptyNames(names);
    for (int i = 0; i < whole; ++i)
        send(large, true);
    const std::string held = QueryWithEmptyNames(heldNames);
    for (int i = 0; i < unfinished; ++i)
        send(held, false);
    Say("sent " + std::to_string(pipes.size()));
    const auto started = std::chrono::steady_clock::now();
    AwaitClosing(pipes);
    Say("closed after " + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::steady_clock::now() - started)
                                                .count()) +
        " s");
}

// "heavy L": L threads each loop over heavy queries (wildcards ORed, a
// common word) for pages of 1000, until killed.
void Heavy(const std::string& instance, int loops)
{
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < loops; ++i) {
        threads.emplace_back([&, i] {
            ++started;
            for (;;) {
                if (i % 2 == 0)
                    Search(instance, u"a* OR b*", 1000, true);
                else
                    Search(instance, u"common", 1000);
            }
        });
    }
    while (started.load() < loops)
        std::this_thread::sleep_for(1ms);
    Say("looping");
    for (std::thread& thread : threads)
        thread.join();
}

// "plant FOLDER": the account makes FOLDER (open to all, as a runtime
// folder) and listens there on the instance pipe's name, as if it were the
// instance; says whether anybody connects, and what they send.
void Plant(const std::string& instance, const std::string& folder)
{
    if (::mkdir(folder.c_str(), 0755) != 0 || ::chmod(folder.c_str(), 0755) != 0) {
        Say(std::string("cannot make the folder: ") + std::strerror(errno));
        return;
    }
    ::setenv("KYTO_RUNTIME_DIR", folder.c_str(), 1);
    Platform::PipeListener listener;
    if (const int error = listener.Open(InstancePipe(instance), 0666)) {
        Say(std::string("cannot listen: ") + std::strerror(error));
        return;
    }
    Say("listening");
    for (;;) {
        pollfd ready{listener.Descriptor(), POLLIN, 0};
        if (::poll(&ready, 1, -1) != 1)
            continue;
        int connection = -1;
        if (listener.Accept(connection) != 0)
            continue;
        Say("connected");
        std::size_t received = 0;
        for (;;) {
            pollfd data{connection, POLLIN, 0};
            if (::poll(&data, 1, 2000) != 1)
                break;
            char buffer[4096];
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            received += static_cast<std::size_t>(got);
        }
        Say("received " + std::to_string(received) + " bytes");
        ::close(connection);
    }
}

// Seconds since `started`, whole.
long SecondsSince(std::chrono::steady_clock::time_point started)
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
}

// "dribble N": N connections each send, as a packet that is not the last,
// a query whose collection list claims 524,286 names, then one name (a
// 2-byte packet) every 2 s, each within the pipe's packet limit; says how
// long the server took to close them all.
void Dribble(const std::string& instance, int count)
{
    std::vector<ClientPipe> pipes;
    for (int i = 0; i < count; ++i) {
        std::string why;
        ClientPipe pipe = Connect(instance, why);
        if (!pipe) {
            Say("not connected: " + why);
            return;
        }
        Vorsk::BinaryStream stream(*pipe);
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::PerformQuery) << std::u16string()
               << std::u16string() << std::uint32_t{524286};
        pipe->Flush();
        pipes.push_back(pipe);
    }
    Say("dribbling " + std::to_string(pipes.size()));
    const auto started = std::chrono::steady_clock::now();
    std::vector<bool> open(pipes.size(), true);
    std::size_t left = pipes.size();
    while (left > 0 && SecondsSince(started) < 120) {
        std::this_thread::sleep_for(2s);
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            if (!open[i])
                continue;
            try {
                const std::uint16_t name = 0;
                pipes[i]->Write(&name, sizeof name);
                pipes[i]->Flush();
            } catch (const NamedPipe::NamedPipeException&) {
                open[i] = false;
                --left;
            }
        }
    }
    Say("closed " + std::to_string(pipes.size() - left) + " after " + std::to_string(SecondsSince(started)) + " s");
}

// Waits until the server closes each connection, reading nothing of what
// it sent.
void AwaitClosingUnread(std::vector<ClientPipe>& pipes)
{
    VorskThread::EventSemaphore never(true, false);
    for (ClientPipe& pipe : pipes) {
        try {
            pipe->WaitWhileConnected(never);
        } catch (const NamedPipe::NamedPipeException&) {
        }
    }
}

// "unread N URI": N connections each ask for the highlight of the document
// URI and read nothing of the answer.
void Unread(const std::string& instance, int count, const std::string& uri)
{
    const std::string record = HighlightRecord(Platform::WidenUtf8(uri), u"pelican");
    std::vector<ClientPipe> pipes;
    for (int i = 0; i < count; ++i) {
        std::string why;
        ClientPipe pipe = Connect(instance, why);
        if (!pipe)
            continue;
        try {
            pipe->Write(record.data(), static_cast<std::uint32_t>(record.size()));
            pipe->EndMessage();
        } catch (const NamedPipe::NamedPipeException&) {
        }
        pipes.push_back(pipe);
    }
    Say("sent " + std::to_string(pipes.size()));
    const auto started = std::chrono::steady_clock::now();
    AwaitClosingUnread(pipes);
    Say("closed after " + std::to_string(SecondsSince(started)) + " s");
}

// "highlights L URI": L threads each loop over highlights of URI, until
// killed; "highlight URI": one, its time.
void Highlights(const std::string& instance, int loops, const std::string& uri)
{
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < loops; ++i) {
        threads.emplace_back([&] {
            for (;;) {
                Highlight(instance, Platform::WidenUtf8(uri), u"pelican");
                ++done;
            }
        });
    }
    // Looping once every thread has had a job done, about.
    while (done.load() < loops)
        std::this_thread::sleep_for(10ms);
    Say("looping");
    for (std::thread& thread : threads)
        thread.join();
}

void HighlightOnce(const std::string& instance, const std::string& uri)
{
    const Highlighted highlighted = Highlight(instance, Platform::WidenUtf8(uri), u"pelican");
    Say("highlighted " + std::to_string(highlighted.bytes) + " in " + std::to_string(highlighted.seconds) + " " +
        highlighted.failure);
}

// "search WORD COUNT": one search, its time.
void SearchOnce(const std::string& instance, const std::string& word, std::uint32_t count)
{
    const Searched searched = Search(instance, Platform::WidenUtf8(word), count);
    Say("searched " + std::to_string(searched.results) + " in " + std::to_string(searched.seconds) + " " +
        searched.failure);
}

} // namespace

TEST(HostileAccountChild, Act)
{
    const std::vector<std::string> action = ChildAction();
    if (action.empty())
        GTEST_SKIP() << "run by the hostile-account tests under a test account";
    const std::string instance = std::getenv(INSTANCE_VARIABLE);
    const auto number = [&](std::size_t i) { return std::stoul(action.at(i)); };
    if (action[0] == "hold")
        Hold(instance, static_cast<int>(number(1)));
    else if (action[0] == "flood")
        Flood(instance, static_cast<int>(number(1)), static_cast<std::uint32_t>(number(2)),
              static_cast<int>(number(3)), static_cast<std::uint32_t>(number(4)));
    else if (action[0] == "heavy")
        Heavy(instance, static_cast<int>(number(1)));
    else if (action[0] == "search")
        SearchOnce(instance, action.at(1), static_cast<std::uint32_t>(number(2)));
    else if (action[0] == "plant")
        Plant(instance, action.at(1));
    else if (action[0] == "bombs")
        WriteBombs(action.at(1), static_cast<int>(number(2)));
    else if (action[0] == "dribble")
        Dribble(instance, static_cast<int>(number(1)));
    else if (action[0] == "unread")
        Unread(instance, static_cast<int>(number(1)), action.at(2));
    else if (action[0] == "highlights")
        Highlights(instance, static_cast<int>(number(1)), action.at(2));
    else if (action[0] == "highlight")
        HighlightOnce(instance, action.at(1));
}

namespace {

// root's status.js, with a time limit: its exit status (124 when the time
// passed), its output.
Demo::Testing::ScriptRun Status(const std::string& instance)
{
    return Demo::Testing::RunProgram("timeout", {"120", KYTO_SCRIPT_PROGRAM,
                                                 std::string(DEMO_EXAMPLES_FOLDER) + "/status.js",
                                                 "--instance=" + instance});
}

// The median of `runs` searches of `words` by `run`.
template <class Run>
double MedianSeconds(int runs, Run&& run)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i)
        seconds.push_back(run());
    std::sort(seconds.begin(), seconds.end());
    return seconds[seconds.size() / 2];
}

double SecondsOf(const std::string& line)
{
    const std::size_t in = line.find(" in ");
    return in == std::string::npos ? -1 : std::atof(line.c_str() + in + 4);
}

} // namespace

// More idle connections than its share: the account is refused past it
// with an error at once, root and another account are still served, and
// the idle ones are closed after the first-request bound.
TEST_F(HostileAccountTest, IdleConnectionsPastTheAccountsShareAreRefusedAndClosed)
{
    Demo::Testing::RegisterModules();
    Vorsk::Testing::WriteFile(m_Documents + "/note.txt", "A note on the pelican of the harbour.\n");
    ASSERT_EQ(IndexDocuments(1), "");

    Child hostile(HOSTILE, "hold 300", Instance());
    const std::optional<std::string> held = hostile.LineStarting("held ", 120s);
    ASSERT_TRUE(held) << "the account's connections were neither served nor refused:\n" << hostile.Transcript();
    int kept = 0, refused = 0;
    ASSERT_EQ(std::sscanf(held->c_str(), "held %d refused %d", &kept, &refused), 2) << *held;
    // An eighth of the 256 sessions is an ordinary account's share.
    EXPECT_EQ(kept, 32);
    EXPECT_EQ(refused, 300 - 32);
    const std::optional<std::string> refusal = hostile.Line(10s);
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("takes no more connections of this account"), std::string::npos) << *refusal;

    // Root's status and another account's search while the account holds
    // its share.
    const Demo::Testing::ScriptRun status = Status(Instance());
    EXPECT_TRUE(status.status == 0 || status.status == 3) << status.status << "\n" << status.output << status.errors;
    Child other(OTHER, "search pelican 10", Instance());
    const std::optional<std::string> searched = other.LineStarting("searched ", 120s);
    ASSERT_TRUE(searched) << other.Transcript();
    EXPECT_EQ(searched->substr(0, 11), "searched 1 ") << *searched;

    // The idle connections go once the bound for a first request passes.
    const std::optional<std::string> closed = hostile.LineStarting("closed after ", 120s);
    EXPECT_TRUE(closed) << "the idle connections were not closed:\n" << hostile.Transcript();
}

// Records whose lists of empty names cost many times their bytes: the whole
// ones end at once, at most the account's bytes in flight of the
// unfinished ones are held, and those end at the read deadline; another
// account's search answers meanwhile, and the service's memory stays
// within the bound.
TEST_F(HostileAccountTest, RecordsOfEmptyNamesCostABoundedMemoryAndUnfinishedOnesEnd)
{
    Vorsk::Testing::WriteFile(m_Documents + "/note.txt", "A note on the pelican of the harbour.\n");
    ASSERT_EQ(IndexDocuments(1), "");
    const std::uint64_t before = ServiceMemory("VmRSS");
    ResetServicePeak();

    // 12 records of 2,000,000 names (4 MB on the wire, some 64 MB of
    // strings), then 12 of 400,000 names (0.8 MB, 12.8 MB) left unfinished.
    Child hostile(HOSTILE, "flood 12 2000000 12 400000", Instance());
    const std::optional<std::string> sent = hostile.LineStarting("sent ", 120s);
    ASSERT_TRUE(sent) << hostile.Transcript();
    Child other(OTHER, "search pelican 10", Instance());
    const std::optional<std::string> searched = other.LineStarting("searched ", 120s);
    ASSERT_TRUE(searched) << other.Transcript();
    EXPECT_EQ(searched->substr(0, 11), "searched 1 ") << *searched;
    const std::optional<std::string> closed = hostile.LineStarting("closed after ", 120s);
    EXPECT_TRUE(closed) << "unfinished records were held past the read deadline:\n" << hostile.Transcript();

    // The bound: an ordinary account's bytes in flight (64 MB) and what
    // their objects cost beside them, far below the 12 x 64 MB and 12 x
    // 12.8 MB the records claim.
    const std::uint64_t peak = ServiceMemory("VmHWM");
    std::printf("the service held %llu MB before, %llu MB at its peak, the records being read\n",
                static_cast<unsigned long long>(before >> 20), static_cast<unsigned long long>(peak >> 20));
    EXPECT_LT(peak - std::min(peak, before), 200ull << 20) << "peak " << (peak >> 20) << " MB, before "
                                                           << (before >> 20) << " MB";
}

// A runtime folder the account made in advance, with a socket listening on
// the instance pipe's name: root's client, told to use it, refuses it with
// a message that names the folder and its owner, and sends nothing there.
TEST_F(HostileAccountTest, ARuntimeFolderOfTheAccountIsRefusedBeforeAnythingIsSent)
{
    Demo::Testing::RegisterModules();
    const std::string folder = "/tmp/kyt-p-planted-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove_all(path); }
    } planted{folder};
    Child planter(HOSTILE, "plant " + folder, Instance());
    const std::optional<std::string> listening = planter.Line(60s);
    ASSERT_EQ(listening, std::optional<std::string>("listening")) << planter.Transcript();

    const char* saved = std::getenv("KYTO_RUNTIME_DIR");
    const std::string own = saved != nullptr ? saved : "";
    ::setenv("KYTO_RUNTIME_DIR", folder.c_str(), 1);
    const Demo::Testing::ScriptRun status = Status(Instance());
    ::setenv("KYTO_RUNTIME_DIR", own.c_str(), 1);
    const std::string said = status.output + status.errors;
    EXPECT_NE(status.status, 0) << said;
    EXPECT_NE(said.find(folder), std::string::npos) << said;
    EXPECT_NE(said.find(HOSTILE), std::string::npos) << said;
    // Whoever listened there heard of no one (a connection would have been
    // told at once, before the script ended).
    const std::optional<std::string> heard = planter.Line(3s);
    EXPECT_FALSE(heard) << *heard << "\n" << planter.Transcript();
    planter.Kill();
}

// demo.sh keeps its pipes in a folder of its own account: below /tmp it
// does not take a folder of the name it would once have chosen, made there
// in advance by another account, and in its home it refuses a folder of
// another account.
TEST_F(HostileAccountTest, DemoAvoidsOrRefusesAFolderMadeInAdvance)
{
    // Below /tmp: a home whose "run" folder would be too long for sockets.
    const std::string longHome = m_Instance->Folder().File("a-home-folder-whose-path-is-long-enough-for-tmp");
    std::filesystem::create_directories(longHome);
    const std::string sum = Vorsk::Testing::CommandOutput("printf '%s' '" + longHome + "' | cksum | cut -d' ' -f1");
    const std::string predictable = "/tmp/kyto-demo-0-" + sum.substr(0, sum.find('\n'));
    std::filesystem::remove_all(predictable);
    // Gone with the test, whatever fails on the way.
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove_all(path); }
    } planted{predictable};
    ASSERT_EQ(::mkdir(predictable.c_str(), 0777), 0);
    ASSERT_EQ(::chown(predictable.c_str(), Vorsk::Testing::SystemAccounts::Uid(HOSTILE),
                      Vorsk::Testing::SystemAccounts::Gid(HOSTILE)),
              0);
    const auto demo = [&](const std::string& home) {
        return Demo::Testing::RunProgram("env", {"KYTO_DEMO_HOME=" + home, "KYTO_BUILD_DIR=" DEMO_BUILD_FOLDER,
                                                 DEMO_SCRIPT, "status"});
    };
    const Demo::Testing::ScriptRun below = demo(longHome);
    EXPECT_EQ(below.status, 0) << below.output << below.errors;
    std::string used = Vorsk::Testing::ReadFile(longHome + "/runtime-folder");
    used = used.substr(0, used.find('\n'));
    EXPECT_NE(used, predictable);
    struct stat status;
    ASSERT_EQ(::lstat(used.c_str(), &status), 0) << "no folder recorded: " << below.output << below.errors;
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, ::geteuid());
    EXPECT_EQ(status.st_mode & 022, 0u);
    std::filesystem::remove_all(used);

    // In its home: a "run" folder of another account.
    const std::string home = m_Instance->Folder().File("home");
    std::filesystem::create_directories(home + "/run");
    ASSERT_EQ(::chown((home + "/run").c_str(), Vorsk::Testing::SystemAccounts::Uid(HOSTILE),
                      Vorsk::Testing::SystemAccounts::Gid(HOSTILE)),
              0);
    const Demo::Testing::ScriptRun refused = demo(home);
    EXPECT_NE(refused.status, 0) << refused.output << refused.errors;
    EXPECT_NE(refused.errors.find(home + "/run"), std::string::npos) << refused.errors;
    EXPECT_NE(refused.errors.find(HOSTILE), std::string::npos) << refused.errors;
}

// The account keeps both query pools as busy as it can: heavy queries
// (wildcards ORed, pages of 1000) and "simple" heavy ones (one common word,
// pages of 1000), many times the pools' threads at once. Root's and another
// account's one-word search for ten results still answer within a small
// multiple of their time alone.
TEST_F(HostileAccountTest, HeavyQueriesOfOneAccountDoNotStarveOthersSearches)
{
    // Documents with words from a vocabulary of a's and b's, every one with
    // "common", and ten with "pelican".
    constexpr int DOCUMENTS = 6000;
    std::mt19937 random(20240611);
    std::vector<std::string> vocabulary;
    for (int i = 0; i < 2000; ++i)
        vocabulary.push_back(std::string(i % 2 == 0 ? "a" : "b") + "w" + std::to_string(i));
    for (int d = 0; d < DOCUMENTS; ++d) {
        std::string text = "Document " + std::to_string(d) + " is common.";
        for (int w = 0; w < 150; ++w)
            text += " " + vocabulary[random() % vocabulary.size()];
        if (d % (DOCUMENTS / 10) == 0)
            text += " The pelican of the harbour.";
        Vorsk::Testing::WriteFile(m_Documents + "/d" + std::to_string(d) + ".txt", text + "\n");
    }
    ASSERT_EQ(IndexDocuments(DOCUMENTS, 900s), "");

    const auto rootSearch = [&] {
        const Searched searched = Search(Instance(), u"pelican", 10);
        EXPECT_EQ(searched.failure, "");
        EXPECT_EQ(searched.results, 10u);
        return searched.seconds;
    };
    const auto otherSearch = [&] {
        Child other(OTHER, "search pelican 10", Instance());
        const std::optional<std::string> line = other.LineStarting("searched ", 120s);
        EXPECT_TRUE(line) << other.Transcript();
        return line ? SecondsOf(*line) : 120.0;
    };
    const double rootAlone = MedianSeconds(3, rootSearch);
    const double otherAlone = MedianSeconds(3, otherSearch);
    // What one heavy query costs alone, its words evaluated and ranked
    // already (the slice's cache), beside the same page without the
    // near-duplicate filter and a page of ten, for the note.
    const auto page = [&](std::uint32_t count, bool filter) {
        Search(Instance(), u"common", count, false, filter);
        return Search(Instance(), u"common", count, false, filter);
    };
    const Searched heavy = page(1000, true);
    const Searched unfiltered = page(1000, false);
    const Searched light = page(10, true);
    std::printf("alone: root %.3f s, other %.3f s; common, a page of 1000 %.3f s (%.3f s unfiltered), of 10 %.3f s\n",
                rootAlone, otherAlone, heavy.seconds, unfiltered.seconds, light.seconds);

    Child hostile(HOSTILE, "heavy 24", Instance());
    ASSERT_EQ(hostile.Line(120s), std::optional<std::string>("looping")) << hostile.Transcript();
    const double rootBusy = MedianSeconds(3, rootSearch);
    const double otherBusy = MedianSeconds(3, otherSearch);
    std::printf("busy: root %.3f s, other %.3f s\n", rootBusy, otherBusy);
    // A small multiple of the time alone, and under a second.
    EXPECT_LT(rootBusy, std::max(1.0, 10 * rootAlone));
    EXPECT_LT(otherBusy, std::max(1.0, 10 * otherAlone));
    hostile.Kill();
}

} // namespace HostileAccount::Testing

namespace HostileAccount::Testing {
namespace {

// A text of about `bytes` bytes of words, with "pelican" now and then.
void WriteLargeDocument(const std::string& path, std::size_t bytes)
{
    std::mt19937 random(20261231);
    std::string text;
    text.reserve(bytes + 64);
    while (text.size() < bytes) {
        text += random() % 50 == 0 ? "pelican" : "w" + std::to_string(random() % 5000);
        text += random() % 12 == 0 ? ".\n" : " ";
    }
    Vorsk::Testing::WriteFile(path, text);
}

// The address of the one result of `word`, searched as root.
std::u16string AddressOf(const std::string& instance, const std::u16string& word)
{
    const Searched searched = Search(instance, word, 10);
    EXPECT_EQ(searched.failure, "");
    EXPECT_EQ(searched.results, 1u);
    std::printf("%s: %s in collection %u, source %u\n", Platform::NarrowToUtf8(word).c_str(),
                Platform::NarrowToUtf8(searched.uri).c_str(), searched.collection, searched.source);
    return searched.uri;
}

std::string Utf8(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

} // namespace

// Four accounts each send four records a packet of one name every 2 s,
// each packet within the pipe's packet limit, after a first packet whose
// list claims half a million names. What they hold is what they sent, so
// a fifth account's search answers meanwhile, and every dribbling
// connection ends once the record's own time limit (20 s) has passed.
TEST_F(HostileAccountTest, DribbledRecordsHoldWhatTheySentAndEndAtTheRecordsTimeLimit)
{
    Vorsk::Testing::WriteFile(m_Documents + "/note.txt", "A note on the pelican of the harbour.\n");
    ASSERT_EQ(IndexDocuments(1), "");
    for (const char* account : MORE_HOSTILE)
        m_Accounts->AddUser(account);
    std::vector<std::unique_ptr<Child>> dribblers;
    for (const char* account : {HOSTILE, MORE_HOSTILE[0], MORE_HOSTILE[1], MORE_HOSTILE[2]})
        dribblers.push_back(std::make_unique<Child>(account, "dribble 4", Instance()));
    for (const std::unique_ptr<Child>& dribbler : dribblers) {
        const std::optional<std::string> dribbling = dribbler->LineStarting("dribbling ", 120s);
        ASSERT_EQ(dribbling, std::optional<std::string>("dribbling 4")) << dribbler->Transcript();
    }

    Child other(OTHER, "search pelican 10", Instance());
    const std::optional<std::string> searched = other.LineStarting("searched ", 120s);
    ASSERT_TRUE(searched) << other.Transcript();
    EXPECT_EQ(searched->substr(0, 11), "searched 1 ") << *searched;

    for (const std::unique_ptr<Child>& dribbler : dribblers) {
        const std::optional<std::string> closed = dribbler->LineStarting("closed ", 150s);
        ASSERT_TRUE(closed) << dribbler->Transcript();
        int count = 0, seconds = 0;
        ASSERT_EQ(std::sscanf(closed->c_str(), "closed %d after %d s", &count, &seconds), 2) << *closed;
        EXPECT_EQ(count, 4) << *closed;
        // The record's limit from its first packet, seen at the next 2 s
        // step, with room for a busy machine; far below the 120 s the
        // dribbling would go on.
        EXPECT_LE(seconds, 40) << *closed;
    }
}

// One account's 32 connections each ask for the highlight of a large
// document and read nothing of it. The server's memory grows by at most
// the account's window (64 MB) and a margin of 64 MB, and the connections
// end once the write time limit (10 s) has passed with nothing read.
TEST_F(HostileAccountTest, UnreadAnswersHoldABoundedMemoryAndEndAtTheWriteTimeLimit)
{
    WriteLargeDocument(m_Documents + "/large.txt", 3u << 20);
    ASSERT_EQ(IndexDocuments(1, std::chrono::seconds(300), true), "");
    const std::u16string large = AddressOf(Instance(), u"pelican");
    ASSERT_FALSE(large.empty());
    const Highlighted alone = Highlight(Instance(), large, u"pelican");
    ASSERT_EQ(alone.failure, "");
    std::printf("a highlight of the large document: %zu bytes in %.3f s\n", alone.bytes, alone.seconds);
    // More than the socket's buffers hold, so that its writes wait.
    ASSERT_GT(alone.bytes, 1u << 20);
    const std::uint64_t before = ServiceMemory("VmRSS");
    ResetServicePeak();

    Child hostile(HOSTILE, "unread 32 " + Utf8(large), Instance());
    const std::optional<std::string> sent = hostile.LineStarting("sent ", 120s);
    ASSERT_EQ(sent, std::optional<std::string>("sent 32")) << hostile.Transcript();
    const std::optional<std::string> closed = hostile.LineStarting("closed after ", 150s);
    ASSERT_TRUE(closed) << "unread answers were held past the write time limit:\n" << hostile.Transcript();
    int seconds = 0;
    ASSERT_EQ(std::sscanf(closed->c_str(), "closed after %d s", &seconds), 1) << *closed;
    // Below the 60 s idle limit: the write limit ended them.
    EXPECT_LT(seconds, 50) << *closed;

    const std::uint64_t peak = ServiceMemory("VmHWM");
    std::printf("the service held %llu MB before, %llu MB at its peak, the answers unread; closed after %d s\n",
                static_cast<unsigned long long>(before >> 20), static_cast<unsigned long long>(peak >> 20), seconds);
    EXPECT_LT(peak - std::min(peak, before), 128ull << 20) << "peak " << (peak >> 20) << " MB, before "
                                                           << (before >> 20) << " MB";
    // Another account is served after.
    Child other(OTHER, "search pelican 10", Instance());
    const std::optional<std::string> searched = other.LineStarting("searched ", 120s);
    ASSERT_TRUE(searched) << other.Transcript();
    EXPECT_EQ(searched->substr(0, 11), "searched 1 ") << *searched;
}

// One account's 32 connections loop over highlights of a large document.
// Its jobs take their turn as its queries do, so root's and another
// account's highlights of a small document answer in under 0.5 s.
TEST_F(HostileAccountTest, HighlightsOfOneAccountDoNotStarveOthersHighlights)
{
    WriteLargeDocument(m_Documents + "/large.txt", 3u << 20);
    Vorsk::Testing::WriteFile(m_Documents + "/note.txt", "A note on the heron of the harbour.\n");
    ASSERT_EQ(IndexDocuments(2, std::chrono::seconds(300), true), "");
    const std::u16string large = AddressOf(Instance(), u"pelican");
    const std::u16string small = AddressOf(Instance(), u"heron");
    ASSERT_FALSE(large.empty());
    ASSERT_FALSE(small.empty());

    const auto rootHighlight = [&] {
        const Highlighted highlighted = Highlight(Instance(), small, u"heron");
        EXPECT_EQ(highlighted.failure, "");
        EXPECT_GT(highlighted.bytes, 0u);
        return highlighted.seconds;
    };
    const auto otherHighlight = [&] {
        Child other(OTHER, "highlight " + Utf8(small), Instance());
        const std::optional<std::string> line = other.LineStarting("highlighted ", 120s);
        EXPECT_TRUE(line) << other.Transcript();
        return line ? SecondsOf(*line) : 120.0;
    };
    const double rootAlone = MedianSeconds(3, rootHighlight);
    const double otherAlone = MedianSeconds(3, otherHighlight);
    const Highlighted heavy = Highlight(Instance(), large, u"pelican");
    std::printf("alone: root %.3f s, other %.3f s; the large document %zu bytes in %.3f s\n", rootAlone, otherAlone,
                heavy.bytes, heavy.seconds);

    Child hostile(HOSTILE, "highlights 32 " + Utf8(large), Instance());
    ASSERT_EQ(hostile.Line(180s), std::optional<std::string>("looping")) << hostile.Transcript();
    const double rootBusy = MedianSeconds(3, rootHighlight);
    const double otherBusy = MedianSeconds(3, otherHighlight);
    std::printf("busy: root %.3f s, other %.3f s\n", rootBusy, otherBusy);
    EXPECT_LT(rootBusy, 0.5);
    EXPECT_LT(otherBusy, 0.5);
    hostile.Kill();
}

} // namespace HostileAccount::Testing
