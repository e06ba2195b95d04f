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
