// The conversion module's launch through a real stand-alone service (the
// service program over a test hive, set up by first-time setup, given a file
// source over one document and asked to crawl it): when the module cannot
// start or connect, the service's log says why, naming the program, the
// account it runs under, the socket it was waited on at and the reason, and
// the instance stops; the program then ends with a failure status (255
// stand-alone, 1 as a service), which the service manager records as a
// failure rather than a clean stop. Two installations stand for the faults: a module
// program that exits at once, and (as root) one that the converter account
// may not run. A copy of the conversion library beside the program makes the
// service start it.

#include "StandaloneInstance.h"

#include "DatagramTestSupport.h"

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <Platform/Accounts.h>
#include <Platform/ServiceControl.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace ZorvoConverters::Testing {
namespace {

using Tolvan::Testing::StandaloneInstance;

// The configuration path of the file source the test makes.
const char16_t SOURCE[] = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
const char FATAL_LINE[] = "Unable to start the local converter (";

class ServiceLaunch : public testing::Test {
protected:
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
        m_Instance.reset();
        ::unsetenv("LD_LIBRARY_PATH");
        if (!m_Saved.empty())
            ::setenv("LD_LIBRARY_PATH", m_Saved.c_str(), 1);
    }

    // A folder with a copy of the conversion library and `module` as its
    // module program, with the folder's `mode`.
    std::string Installation(const std::string& module, mode_t mode)
    {
        const std::string folder = m_Scratch.File("lib");
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(ZORVO_CONVERSION_LIBRARY,
                                   folder + "/" + std::filesystem::path(ZORVO_CONVERSION_LIBRARY).filename().string());
        const std::string program = folder + "/KytoConverter";
        Vorsk::Testing::WriteFile(program, module);
        EXPECT_EQ(::chmod(program.c_str(), 0755), 0);
        EXPECT_EQ(::chmod(m_Scratch.Path().c_str(), 0755), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        return program;
    }

    // Runs the service over the installation in `folder` (stand-alone, or
    // `asService` as the service manager starts it), gives it a source of
    // one document and crawls it; what the service sent to the system log,
    // once the instance has stopped. The program's exit status goes to
    // m_Status.
    std::string LogOfAConversion(const std::string& folder, bool asService = false)
    {
        if (const char* saved = std::getenv("LD_LIBRARY_PATH"))
            m_Saved = saved;
        ::setenv("LD_LIBRARY_PATH", folder.c_str(), 1);
        m_Instance = std::make_unique<StandaloneInstance>();
        VorskWindows::Testing::DatagramSocket syslog(m_Instance->Folder().File("syslog"));
        VorskWindows::Testing::DatagramSocket manager(m_Instance->Folder().File("notify"));
        std::string log;
        // Waits for a datagram holding `text`, keeping all in `log`.
        const auto logged = [&](const std::string& text) {
            const auto deadline = std::chrono::steady_clock::now() + StandaloneInstance::WAIT;
            while (std::chrono::steady_clock::now() < deadline) {
                const std::string datagram = syslog.Receive(100);
                log += datagram.empty() ? "" : datagram + "\n";
                if (datagram.find(text) != std::string::npos)
                    return true;
            }
            return false;
        };
        EXPECT_TRUE(asService ? m_Instance->StartAsService(m_Instance->Folder().File("notify"))
                              : m_Instance->Start());
        if (asService) {
            EXPECT_EQ(manager.Receive(static_cast<int>(StandaloneInstance::WAIT.count()) * 1000),
                      "READY=1\nSTATUS=Running");
        }
        EXPECT_TRUE(m_Instance->WaitForSetupPipe()) << m_Instance->Errors();
        EXPECT_EQ(m_Instance->SetUp(), "no error") << m_Instance->Errors();
        const std::string share = m_Instance->Folder().File("share");
        std::filesystem::create_directory(share);
        Vorsk::Testing::WriteFile(share + "/notes.txt", "Notes\nthe heron waits by the water\n");
        EXPECT_EQ(m_Instance->AddPhysicalIndex(3, u"Documentation", share), "no error") << m_Instance->Errors();
        // The new source's first crawl may be under way, and the instance
        // stopping already: the refresh is only asked for.
        try {
            m_Instance->RefreshSource(SOURCE);
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        }
        EXPECT_TRUE(logged(FATAL_LINE)) << log << m_Instance->Errors();
        // The instance stops, and with it the program.
        m_Status = m_Instance->Wait();
        EXPECT_NE(m_Status, -1) << m_Instance->Errors();
        // Sent before the program ended: all of them wait in the socket.
        for (std::string datagram; !(datagram = syslog.Receive(0)).empty();)
            log += datagram + "\n";
        return log;
    }

    // The text of the datagram of `log` that holds FATAL_LINE, from there.
    static std::string FatalLine(const std::string& log)
    {
        const std::size_t start = log.find(FATAL_LINE);
        if (start == std::string::npos)
            return std::string();
        return log.substr(start, log.find('\n', start) - start);
    }

    // How the log names the module's account and its socket's directory.
    static std::string AccountAndSocketDirectory()
    {
        Platform::UserAccount account;
        EXPECT_EQ(ZorvoConvertersNS::ProxyModuleProcess::ProgramAccount(Platform::ConverterAccountName(), account),
                  0);
        std::string directory;
        EXPECT_EQ(ZorvoConvertersNS::ProxyModuleProcess::AccountRuntimeDirectory(Platform::ConverterAccountName(),
                                                                                  directory),
                  0);
        return ", account " + account.name + ", socket " + directory + "/";
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Saved;
    int m_Status = -1;
};

TEST_F(ServiceLaunch, AModuleThatExitsAtOnceIsLoggedWithWhatItWrote)
{
    const std::string program =
        Installation("#!/bin/sh\necho 'the cache folder is out of reach' >&2\nexit 3\n", 0755);
    const std::string line = FatalLine(LogOfAConversion(m_Scratch.File("lib")));
    EXPECT_EQ(line.rfind(std::string(FATAL_LINE) +
                             "Unable to connect to the conversion module: it exited with status 3 before connecting, "
                             "having written \"the cache folder is out of reach\" (program " +
                             program + AccountAndSocketDirectory(),
                         0),
              0u)
        << line;
    EXPECT_NE(line.find(".sock)"), std::string::npos) << line;
    EXPECT_NE(line.find("). At least one converter must be running."), std::string::npos) << line;
    // Stopped for that failure: a failed stand-alone run.
    EXPECT_EQ(m_Status, 255);
}

// As a service: the same failure stops the instance and ends the program
// with status 1 (the service-specific error), not the clean stop's 0.
TEST_F(ServiceLaunch, AsAServiceTheForcedShutdownEndsItWithAFailureStatus)
{
    Installation("#!/bin/sh\nexit 3\n", 0755);
    const std::string line = FatalLine(LogOfAConversion(m_Scratch.File("lib"), true));
    EXPECT_NE(line.find("). At least one converter must be running."), std::string::npos) << line;
    EXPECT_EQ(m_Status, 1) << m_Instance->Errors();
}

TEST_F(ServiceLaunch, AModuleTheAccountCannotRunIsLoggedWithTheSystemsReason)
{
    if (!ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
        GTEST_SKIP() << "needs root: the module then runs under another account";
    // The folder is root's alone: the converter account cannot reach the
    // program in it.
    const std::string program = Installation("#!/bin/sh\nexit 0\n", 0700);
    const std::string line = FatalLine(LogOfAConversion(m_Scratch.File("lib")));
    EXPECT_EQ(line.rfind(std::string(FATAL_LINE) + "The conversion module " + program +
                             " cannot be started (Permission denied) (program " + program + AccountAndSocketDirectory(),
                         0),
              0u)
        << line;
}

} // namespace
} // namespace ZorvoConverters::Testing
