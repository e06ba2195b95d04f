// The converter host program's body: the switches, the account, the host
// object, and the pipe's connections, each served on a thread of its own.

#include <COMConverter/ConverterHost.h>

#include "ConverterHostStub.h"

#include <COMConverter/IZorvoIndexerConverter.h>

#include <Converter/Converter.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskHandle.h>
#include <VorskBase/VorskSEHInit.h>

#include <Platform/Accounts.h>
#include <Platform/PipeSocket.h>

#include <poll.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <string>
#include <thread>

namespace Tolvan {

namespace {

// Applies only until the first session starts; after that the host runs until a session ends.
constexpr auto FIRST_CLIENT_TIME_LIMIT = std::chrono::seconds(60);
constexpr auto LAST_SESSIONS_TIME_LIMIT = std::chrono::seconds(5);

// The outcome of ParseOptions. Uid 0 is a valid number, so hasServiceUid, not serviceUid, tells
// whether -s was given.
struct Options {
    std::string pipe;
    std::uint32_t serviceUid = 0;
    bool hasServiceUid = false;
    std::string account;
    std::string conversionModule;
};

// Each switch has the form -x:value: for "-p:abc", argument[1] is 'p' and substr(3) gives "abc".
// An empty value such as "-m:" passes the form check, but an empty pipe name fails at the end. A
// repeated switch overwrites the earlier value, and an unknown letter rejects the whole command
// line.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.size() < 3 || argument[0] != '-' || argument[2] != ':')
            return false;
        const std::string value = argument.substr(3);
        switch (argument[1]) {
        case 'p':
            options.pipe = value;
            break;
        case 's': {
            char* end = nullptr;
            const unsigned long uid = std::strtoul(value.c_str(), &end, 10);
            // A trailing character, as in "12x", leaves end short of the terminator and is
            // refused. The upper bound has to be tested before the cast: 4294967296 would
            // otherwise be cut down to 0, the uid of root.
            if (value.empty() || *end != '\0' || uid > 0xFFFFFFFFul)
                return false;
            options.serviceUid = static_cast<std::uint32_t>(uid);
            options.hasServiceUid = true;
            break;
        }
        case 'u':
            options.account = value;
            break;
        case 'm':
            options.conversionModule = value;
            break;
        default:
            return false;
        }
    }
    return !options.pipe.empty() && options.hasServiceUid;
}

// Started as root: the converter account, for good.
bool TakeAccount(const std::string& name)
{
    // Without root there is nothing to give up, and the account name is not even looked at.
    if (::geteuid() != 0)
        return true;
    Platform::UserAccount account;
    // An account with uid 0 is refused as well, since switching to it would keep root. An empty
    // name, that is root without -u, ends here too.
    if (name.empty() || Platform::FindUser(name, account) != 0 || account.uid == 0) {
        std::fprintf(stderr, "KytoConverterHost: the converter account \"%s\" does not exist\n", name.c_str());
        return false;
    }
    // The order matters: groups first, then gid, then uid, because after setresuid the process no
    // longer has the right to change its groups. Real, effective and saved ids are all set, so
    // there is no saved root id to return to. The raw setgroups call changes only the calling
    // thread, so this has to run before other threads are started.
    if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::setresgid(account.gid, account.gid, account.gid) != 0 ||
        ::setresuid(account.uid, account.uid, account.uid) != 0 || ::geteuid() == 0) {
        std::fprintf(stderr, "KytoConverterHost: cannot switch to \"%s\": %s\n", name.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

// The sessions of the connections, and the first end among them.
class Sessions {
public:
    explicit Sessions(IZorvoIndexerConverter& host) : m_Host(host) {}

    ~Sessions()
    {
        // Destroying a std::thread that is still joinable ends the program. After a successful
        // WaitForAll every thread is joined and nothing is left to detach.
        for (std::thread& thread : m_Threads)
            if (thread.joinable())
                thread.detach();
    }

    void Start(int connection)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        // Counted before the thread exists, so WaitForAll cannot see zero while a session has yet
        // to run.
        ++m_Running;
        m_Threads.emplace_back([this, connection] {
            // Serve has no ordinary return, so an exception is how a session normally ends. It
            // must be caught here, as one leaving the thread function would terminate the process.
            // The pipe is destroyed with this block, before the session is counted as ended.
            try {
                VorskWindows::ServerNamedPipe pipe;
                pipe.Initialize(Vorsk::Handle(connection));
                ConverterHostStub::Serve(pipe, m_Host);
            } catch (...) {
                // The client closed its connection or broke the protocol.
            }
            const std::lock_guard<std::mutex> lock(m_Lock);
            --m_Running;
            m_AnyEnded = true;
            m_Changed.notify_all();
        });
        ::pthread_setname_np(m_Threads.back().native_handle(), "ConverterHost");
    }

    // Stays true once a session has started, because ended threads remain in the list.
    bool HasStarted() const
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return !m_Threads.empty();
    }
    bool AnyEnded() const
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        return m_AnyEnded;
    }
    // Waits at most `limit` for every session to end; true when they did.
    bool WaitForAll(std::chrono::seconds limit)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // With no session started the count is already 0 and this succeeds at once.
        if (!m_Changed.wait_for(lock, limit, [this] { return m_Running == 0; }))
            return false;
        lock.unlock();
        // A count of zero means only that each thread has passed its last bookkeeping; the join
        // waits until it has really finished.
        for (std::thread& thread : m_Threads)
            thread.join();
        return true;
    }

private:
    IZorvoIndexerConverter& m_Host;
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::list<std::thread> m_Threads;
    int m_Running = 0;
    bool m_AnyEnded = false;
};

// Returns an empty pointer when the ProgID has no class or the class cannot be created in this
// process; RunConverterHost turns that into exit code 3.
Vorsk::SmartPtr<IZorvoIndexerConverter> CreateHostObject()
{
    Platform::CLSID clsid{};
    if (Platform::FAILED(VorskCOM::CLSIDFromProgID(ZORVO_INDEXER_CONVERTER_PROGID, &clsid)))
        return {};
    void* object = nullptr;
    if (Platform::FAILED(VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER,
                                                    IID_IZorvoIndexerConverter, &object)))
        return {};
    return Vorsk::SmartPtr<IZorvoIndexerConverter>(static_cast<IZorvoIndexerConverter*>(object), false);
}

} // namespace

// Returns the exit code: 2 for bad switches or a failed change of account, 3 when the host object
// or the pipe cannot be set up, 0 after serving, also when no client came in time.
int RunConverterHost(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: KytoConverterHost -p:<pipe> -s:<uid> [-u:<account>] [-m:<module>]\n");
        return 2;
    }
    // Done before the conversion module is chosen and the host object is created, so both already
    // run under the reduced account. With no_new_privs set, executing a set-uid program gains
    // nothing either.
    if (!TakeAccount(options.account) || ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return 2;
    if (!options.conversionModule.empty())
        Converter::UseConversionModule(options.conversionModule);
    const Vorsk::SEHInit faults;

    const Vorsk::SmartPtr<IZorvoIndexerConverter> host = CreateHostObject();
    if (host.IsNull()) {
        std::fprintf(stderr, "KytoConverterHost: the converter class is not available\n");
        return 3;
    }
    // Opened only once the host object exists, so a client that gets through finds something to
    // serve it.
    Platform::PipeListener listener;
    if (const int error = listener.Open(options.pipe, 0600)) {
        std::fprintf(stderr, "KytoConverterHost: pipe %s: %s\n", options.pipe.c_str(), std::strerror(error));
        return 3;
    }
    // Taken after TakeAccount: for a host started as root, the first uid is that of the converter
    // account.
    const std::set<std::uint32_t> callers = {static_cast<std::uint32_t>(::geteuid()), options.serviceUid};

    Sessions sessions(*host);
    const auto started = std::chrono::steady_clock::now();
    // A client holds two connections for its whole life, so the first session to end means that
    // the client is gone and the host ends with it.
    while (!sessions.AnyEnded()) {
        if (!sessions.HasStarted() && std::chrono::steady_clock::now() - started > FIRST_CLIENT_TIME_LIMIT)
            break;
        pollfd waiting{listener.Descriptor(), POLLIN, 0};
        // The 200 ms limit lets the loop look at AnyEnded and the start limit again without a new
        // connection. A timeout and an interrupted poll are treated alike.
        if (::poll(&waiting, 1, 200) <= 0)
            continue;
        int connection = -1;
        if (listener.Accept(connection) != 0)
            continue;
        Platform::Credentials peer;
        // A refused peer starts no session, so it neither stops the 60 s limit nor ends the loop.
        if (Platform::PeerCredentials(connection, peer) != 0 || callers.count(peer.uid) == 0) {
            ::close(connection);
            continue;
        }
        sessions.Start(connection);
    }
    listener.Close();
    // The client is gone: a conversion under way is stopped, then the
    // sessions end as their pipes close.
    host->Stop();
    if (!sessions.WaitForAll(LAST_SESSIONS_TIME_LIMIT)) {
        // Threads are still using host and sessions, so returning would destroy both under them.
        // _exit skips destructors and does not flush stdio, hence the flush before it.
        std::fflush(stderr);
        ::_exit(0);
    }
    return 0;
}

} // namespace Tolvan
