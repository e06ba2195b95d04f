// The conversion module the proxy tests start.
//
//   ProxyTestModule -p:<pipe> -t:"<folder>" [-l:"<log>"] [-i:<seconds>] [-v]
// serves the manager pipe with ProxyStubManager::Process (logging to the
// "-l:" file) and writes "<folder>/module-<pid>.txt": its arguments, one a
// line, then its Uid, Gid, Groups, CapEff, CapPrm and NoNewPrivs lines of
// /proc/self/status. With KYTO_PROXY_TEST_FAKE set it serves the pipes
// itself instead, answering the version KYTO_PROXY_TEST_VERSION (else the
// real one) and appending every command it receives to "<folder>/trace.txt".
//
//   ProxyTestModule --client <pipe name>
// opens the pipe as a client, sends the opening 0 and the version command,
// prints the answer and exits 0; prints the error and exits 1 when the
// pipe refuses it. Run under a third account to check that modules serve
// only their manager.
//
// In the module, plain text documents whose first line is
// "#proxy-test <behaviour> [arguments]" go to a test converter instead:
//   throw <code> [text]   raises the class of that result code (1 to 13)
//                         with the text; 14 raises std::runtime_error with
//                         the text, or an exception whose text is empty
//                         when none is given
//   throw-int             throws an int (no exception class at all)
//   segfault              ends the module with SIGSEGV
//   allocate              allocates 16 MiB blocks without end (until the
//                         memory limit refuses one)
//   hang                  never returns, whatever the stop flag says
//   wait-stop             returns (StopException) once the stop flag rises
//   progress <n> <ms>     reports progress n times, ms apart, then converts
//   silent <ms>           stays silent for ms, then converts
//   changes <n>           changes its log entry's comment n times
// and any other document converts as plain text.

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogToFile.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ZorvoConvertersNS::ProxyCommandLine;
namespace ProxyProtocol = ZorvoConvertersNS::ProxyProtocol;

std::string g_Trace;

// An exception whose text is empty: the proxy reports its type's name.
struct EmptyTextError : std::exception {
    const char* what() const noexcept override { return ""; }
};

void Pause(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The plain text converter, with the behaviours of the header above.
class TestConverter : public ZorvoConvertersNS::TXTConverter {
public:
    using TXTConverter::TXTConverter;

protected:
    void vConvert(const ConvertParams& params) const override
    {
        static constexpr char MARK[] = "#proxy-test ";
        char head[256] = {};
        const auto read = params.Input.Get(head, sizeof head - 1);
        const std::string first(head, read);
        if (first.rfind(MARK, 0) != 0) {
            params.Input.SeekG(0);
            TXTConverter::vConvert(params);
            return;
        }
        std::istringstream words(first.substr(sizeof MARK - 1, first.find('\n') - (sizeof MARK - 1)));
        std::string behaviour;
        words >> behaviour;
        if (behaviour == "throw") {
            std::uint32_t code = 0;
            words >> code;
            std::string text;
            std::getline(words >> std::ws, text);
            if (code == ZorvoConvertersNS::ProxyProtocol::RESULT_UNHANDLED) {
                if (text.empty())
                    throw EmptyTextError();
                throw std::runtime_error(text);
            }
            ZorvoConvertersNS::ProxyProtocol::RaiseResult(code, Platform::WidenUtf8(text));
        } else if (behaviour == "throw-int") {
            throw 42;
        } else if (behaviour == "segfault") {
            std::raise(SIGSEGV);
        } else if (behaviour == "allocate") {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (;;)
                blocks.emplace_back(new char[16u << 20]);
        } else if (behaviour == "hang") {
            for (;;)
                Pause(100);
        } else if (behaviour == "wait-stop") {
            while (!params.StopFlag)
                Pause(5);
            throw ZorvoConvertersNS::StopException();
        } else if (behaviour == "progress" || behaviour == "silent") {
            std::uint32_t count = 1;
            std::uint32_t milliseconds = 0;
            if (behaviour == "progress")
                words >> count;
            words >> milliseconds;
            for (std::uint32_t i = 0; i < count; ++i) {
                Pause(milliseconds);
                if (behaviour == "progress")
                    params.LogEntry->SetProgress(0.5 * (i + 1) / count);
            }
        } else if (behaviour == "changes") {
            std::uint32_t count = 0;
            words >> count;
            for (std::uint32_t i = 0; i < count; ++i)
                params.LogEntry->SetComment(u"change " + Platform::WidenUtf8(std::to_string(i)));
        }
        params.Input.SeekG(0);
        TXTConverter::vConvert(params);
    }
};

class TestConvertersFactory : public ZorvoConvertersNS::ConvertersFactory {
public:
    using ConvertersFactory::ConvertersFactory;

protected:
    Vorsk::SmartPtrToConst<ZorvoConvertersNS::BaseConverter> InternalCreateConverter(
        ZorvoConvertersNS::CONVERTER_TYPE_ENUM type) const override
    {
        if (type == ZorvoConvertersNS::CONVERTER_TYPE_TXT)
            return Vorsk::SmartPtrToConst<ZorvoConvertersNS::BaseConverter>(new TestConverter(TemporaryPath()));
        return ConvertersFactory::InternalCreateConverter(type);
    }
    using ConvertersFactory::InternalCreateConverter;
};

void Trace(const std::string& line)
{
    const int fd = ::open(g_Trace.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, text.data(), text.size());
    ::close(fd);
}

void Record(const ProxyCommandLine& line, int argc, char** argv)
{
    std::ofstream out(line.TemporaryPath + "/module-" + std::to_string(::getpid()) + ".txt");
    for (int i = 0; i < argc; ++i)
        out << argv[i] << "\n";
    std::ifstream status("/proc/self/status");
    for (std::string text; std::getline(status, text);) {
        for (const char* key : {"Uid:", "Gid:", "Groups:", "CapEff:", "CapPrm:", "NoNewPrivs:"})
            if (text.rfind(key, 0) == 0)
                out << text << "\n";
    }
}

void ServeFakeFactory(const std::string& name)
{
    try {
        Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe());
        pipe->Initialize(name);
        Vorsk::BinaryStream stream(*pipe);
        std::uint32_t opening = 0;
        stream >> opening;
        pipe->EndMessage();
        for (;;) {
            std::int32_t command = 0;
            stream >> command;
            if (command == ProxyProtocol::FACTORY_CONFIGURATION) {
                std::uint32_t id = 0;
                ZorvoConvertersNS::ConvertersFactoryConfig config;
                stream >> id >> config;
                Trace(name + " config " + std::to_string(id));
            } else {
                Trace(name + " command " + std::to_string(command));
            }
            pipe->EndMessage();
            if (command == ProxyProtocol::FACTORY_DISCONNECT)
                return;
        }
    } catch (const Vorsk::BaseException& error) {
        Trace(name + " ended");
    }
}

int ServeFake(const ProxyCommandLine& line)
{
    const char* version = std::getenv("KYTO_PROXY_TEST_VERSION");
    std::vector<std::thread> factories;
    try {
        VorskWindows::ServerNamedPipe pipe;
        pipe.Initialize(line.PipeName);
        Vorsk::BinaryStream stream(pipe);
        std::uint32_t opening = 0;
        stream >> opening;
        pipe.EndMessage();
        Trace("open");
        for (int next = 1;;) {
            std::int32_t command = 0;
            stream >> command;
            std::string entry = "command " + std::to_string(command);
            if (command == ProxyProtocol::MANAGER_PRIORITY || command == ProxyProtocol::MANAGER_STOP) {
                std::int32_t value = 0;
                stream >> value;
                entry += " " + std::to_string(value);
            }
            pipe.EndMessage();
            Trace(entry);
            if (command == ProxyProtocol::MANAGER_DISCONNECT)
                break;
            if (command == ProxyProtocol::MANAGER_VERSION) {
                stream << std::string(version != nullptr ? version : ProxyProtocol::VERSION);
                pipe.EndMessage();
            } else if (command == ProxyProtocol::MANAGER_NEW_FACTORY) {
                const std::string name = line.PipeName + "-" + std::to_string(next++);
                factories.emplace_back(ServeFakeFactory, name);
                // The client retries until the factory's pipe exists.
                stream << name;
                pipe.EndMessage();
            }
        }
    } catch (const Vorsk::BaseException& error) {
        Trace("disconnected");
    }
    for (std::thread& factory : factories)
        factory.join();
    return 0;
}

int RunClient(const std::string& name)
{
    try {
        Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe(new VorskWindows::ClientNamedPipe(name));
        pipe->Initialize(false, std::u16string());
        Vorsk::BinaryStream stream(*pipe);
        stream << ProxyProtocol::OPENING;
        pipe->EndMessage();
        stream << static_cast<std::int32_t>(ProxyProtocol::MANAGER_VERSION);
        pipe->EndMessage();
        pipe->ReadMessage();
        std::string version;
        stream >> version;
        pipe->EndMessage();
        std::printf("%s\n", version.c_str());
        return 0;
    } catch (const Vorsk::BaseException& error) {
        std::printf("error: %s\n", error.WhatUtf8().c_str());
        return 1;
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--client")
        return RunClient(argv[2]);
    ProxyCommandLine line;
    if (!ZorvoConvertersNS::ProxyCommandLine::Parse(argc, argv, line)) {
        std::fprintf(stderr, "usage: %s -p:<pipe> -t:\"<folder>\" [-l:\"<log>\"] [-i:<seconds>] [-v]\n", argv[0]);
        return 2;
    }
    Record(line, argc, argv);
    if (const char* fake = std::getenv("KYTO_PROXY_TEST_FAKE"); fake != nullptr) {
        g_Trace = line.TemporaryPath + "/trace.txt";
        return ServeFake(line);
    }
    Vorsk::SmartPtr<Vorsk::LogCallInterface> log;
    if (!line.LogFile.empty())
        log = new Vorsk::LogToFile(line.LogFile, true);
    Vorsk::InterlockedCounter busy;
    ZorvoConvertersNS::ProxyStubManager::Process(
        line.PipeName, line.TemporaryPath, nullptr, busy, log,
        [](const std::string& temporaryPath,
           const Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig>& config) {
            return Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory>(new TestConvertersFactory(temporaryPath, config));
        });
    return 0;
}
