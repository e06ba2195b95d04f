#pragma once
// The client side of first-time setup for the service tests: a request
// whose folders lie in the test's scratch folder, and one exchange on the
// setup pipe.

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/Utf8.h>

#include <chrono>
#include <string>
#include <thread>

namespace KytoServiceNS::Testing {

// A client of the setup pipe of `instanceName`, through its handshake,
// waiting generously for the pipe to listen.
inline Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> OpenSetupClient(const std::string& instanceName)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        try {
            Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe(new VorskWindows::ClientNamedPipe(
                Tolvan::InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME + instanceName));
            pipe->Initialize(false, u"setup test");
            return pipe;
        } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
            if (std::chrono::steady_clock::now() > deadline)
                throw;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
}

// The five working folders under `dataFolder` (the log folder written with
// a final "/"), and the configuration folder.
inline Tolvan::RequestFirstTimeSetup SetupRequest(const std::string& dataFolder, const std::string& configFolder)
{
    Tolvan::RequestFirstTimeSetup request;
    request.SetIndexFilesPath(Platform::WidenUtf8(dataFolder + "/Index"));
    request.SetLogFilesPath(Platform::WidenUtf8(dataFolder + "/Logs/"));
    request.SetConverterFilesPath(Platform::WidenUtf8(dataFolder + "/Converter"));
    request.SetCrawlerFilesPath(Platform::WidenUtf8(dataFolder + "/Crawler"));
    request.SetCacheFilesPath(Platform::WidenUtf8(dataFolder + "/Cache"));
    request.SetConfigFilesPath(Platform::WidenUtf8(configFolder));
    return request;
}

// Sends the request (code 32) and reads the answer.
inline Tolvan::ResultDefaultCommand SendSetup(VorskWindows::ClientNamedPipe& pipe,
                                              const Tolvan::RequestFirstTimeSetup& request)
{
    Vorsk::BinaryStream stream(pipe);
    stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::FirstTimeSetup) << request;
    pipe.EndMessage();
    Tolvan::ResultDefaultCommand result;
    stream >> result;
    pipe.EndMessage();
    return result;
}

// The error text of an answer, "no error" without one.
inline std::string AnswerError(const Tolvan::ResultDefaultCommand& result)
{
    std::u16string text;
    return result.GetError(text) ? Platform::NarrowToUtf8(text) : std::string("no error");
}

} // namespace KytoServiceNS::Testing
