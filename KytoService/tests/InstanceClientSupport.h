#pragma once
// A client of an instance's pipe for the service tests: it waits for the
// pipe (the instance may still be starting, in this process or in a
// program the test runs), sends the connect record, asks requests and ends
// the conversation.

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSmartPtr.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace KytoServiceNS::Testing {

class InstanceClient {
public:
    // Generous, for loaded machines: a program's instance starts in well
    // under a second.
    static constexpr std::chrono::seconds WAIT{30};

    // Connects to the pipe of the instance `instanceName`; CannotOpenPipe-
    // Exception when it does not come within WAIT.
    explicit InstanceClient(const std::string& instanceName)
    {
        const std::string name = Tolvan::InstanceMessages::NAMED_PIPE_NAME + instanceName;
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        for (;;) {
            try {
                m_Pipe = new VorskWindows::ClientNamedPipe(name);
                break;
            } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
                if (std::chrono::steady_clock::now() > deadline)
                    throw;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        m_Pipe->Initialize(false, u"service test");
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << Tolvan::RequestConnect();
        m_Pipe->EndMessage();
    }

    // Whether the instance's pipe takes a connection now.
    static bool Reachable(const std::string& instanceName)
    {
        try {
            VorskWindows::ClientNamedPipe pipe(Tolvan::InstanceMessages::NAMED_PIPE_NAME + instanceName);
            return true;
        } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
            return false;
        }
    }

    // The answer to `code` with `request`, read as a `Result` (the rest of
    // the answer is skipped); the pipe's exceptions when none comes.
    template <class Result = Tolvan::ResultDefaultCommand, class Request = Tolvan::RequestEmptyParameters>
    Result Ask(std::uint32_t code, const Request& request = Request())
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << code << request;
        m_Pipe->EndMessage();
        Result result;
        stream >> result;
        m_Pipe->EndMessage();
        return result;
    }

    void End()
    {
        Vorsk::BinaryStream stream(*m_Pipe);
        stream << static_cast<std::uint32_t>(Tolvan::InstanceMessages::END_OF_CONVERSATION);
        m_Pipe->EndMessage();
    }

    VorskWindows::ClientNamedPipe& Pipe() { return *m_Pipe; }

private:
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> m_Pipe;
};

} // namespace KytoServiceNS::Testing
