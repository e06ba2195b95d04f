// The conversion module the proxy tests start.
//
//   ProxyTestModule -p:<pipe> -t:"<folder>" [-l:"<log>"] [-i:<seconds>] [-v]
// serves the manager pipe with ProxyStubManager::Process (logging to the
// "-l:" file) and writes "<folder>/module-<pid>.txt": its arguments, one a
// line, then its Uid, Gid, Groups, CapEff, CapPrm and NoNewPrivs lines of
// /proc/self/status. With KYTO_PROXY_TEST_FAKE set it serves the pipes
// itself instead, answering the version KYTO_PROXY_TEST_VERSION (else the
// real one) and every conversion with a success that holds no device data
// (an answer out of form), ignoring SIGTERM with KYTO_PROXY_TEST_IGNORE_TERM,
// and appending every command it receives to "<folder>/trace.txt";
// with KYTO_PROXY_TEST_KILL_BEFORE_ANSWER=<n> as well, each of the first n
// such modules (one "<folder>/killed-<i>" marker each) is ended by SIGKILL
// before it opens its manager pipe, as a kill from outside would;
// with KYTO_PROXY_TEST_DIE_AT_FACTORY=<n> as well, the first such module
// (the one that finds no "<folder>/died" yet; every one with
// KYTO_PROXY_TEST_DIE_ALWAYS) names its n-th factory pipe and dies (SIGKILL)
// before that pipe exists; with KYTO_PROXY_TEST_UNOPENED_FACTORY=<n> every
// such module names its n-th factory pipe and never opens it.
//
//   ProxyTestModule --client <pipe name>
// opens the pipe as a client, sends the opening 0 and the version command,
// prints the answer and exits 0; prints the error and exits 1 when the
// pipe refuses it. Run under a third account to check that modules serve
// only their manager.
//
// In the module, the test converters of ProxyTestConverters.h serve plain
// text documents.

#include "ProxyTestConverters.h"

#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogToFile.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ZorvoConvertersNS::ProxyCommandLine;
namespace ProxyProtocol = ZorvoConvertersNS::ProxyProtocol;

std::string g_Trace;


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
            if (command == ProxyProtocol::FACTORY_CONVERSION) {
                // A success whose device data never come: an answer out of
                // form.
                stream << static_cast<std::int32_t>(ProxyProtocol::REPLY_RESULT)
                       << static_cast<std::uint32_t>(ProxyProtocol::RESULT_SUCCESS) << std::u16string();
                pipe->EndMessage();
            }
            if (command == ProxyProtocol::FACTORY_DISCONNECT)
                return;
        }
    } catch (const Vorsk::BaseException& error) {
        Trace(name + " ended");
    }
}

int ServeFake(const ProxyCommandLine& line)
{
    if (std::getenv("KYTO_PROXY_TEST_IGNORE_TERM") != nullptr)
        ::signal(SIGTERM, SIG_IGN);
    if (const char* kills = std::getenv("KYTO_PROXY_TEST_KILL_BEFORE_ANSWER")) {
        for (int i = 0; i < std::atoi(kills); ++i) {
            const std::string marker = line.TemporaryPath + "/killed-" + std::to_string(i);
            const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd >= 0) {
                ::close(fd);
                Trace("killed before answering");
                ::kill(::getpid(), SIGKILL);
            }
        }
    }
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
                if (const char* die = std::getenv("KYTO_PROXY_TEST_DIE_AT_FACTORY");
                    die != nullptr && std::to_string(next - 1) == die) {
                    const std::string marker = line.TemporaryPath + "/died";
                    const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                    if (fd >= 0 || std::getenv("KYTO_PROXY_TEST_DIE_ALWAYS") != nullptr) {
                        if (fd >= 0)
                            ::close(fd);
                        Trace("dying at " + name);
                        stream << name;
                        pipe.EndMessage();
                        ::kill(::getpid(), SIGKILL);
                    }
                }
                const char* unopened = std::getenv("KYTO_PROXY_TEST_UNOPENED_FACTORY");
                if (unopened == nullptr || std::to_string(next - 1) != unopened)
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
    ZorvoConvertersNS::ProxyStubManager::Process(line.PipeName, line.TemporaryPath, nullptr, busy, log,
                                                 ProxyTestConverters::Maker());
    return 0;
}
