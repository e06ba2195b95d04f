// A service for the service frame's tests:
//   ServiceTestProgram [fail]
// It runs as a service when systemd (or the test, through INVOCATION_ID)
// started it, in the foreground otherwise, and echoes its log to standard
// error. Pausing and continuing send "STATUS=Paused" and
// "STATUS=Continued" to the notification socket; with "fail" its
// initialisation raises an error.

#include <VorskWindows/VorskService.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <Platform/ServiceControl.h>

#include "../ServiceTestSupport.h"

#include <cstring>

namespace {

class TestService : public VorskWindows::Service {
public:
    TestService(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, bool fail)
        : Service(log, u"kyto-test", u"Kyto test service", 0x7, u""), m_Fail(fail)
    {
    }

    void Run() override { Service::Run(); }

protected:
    std::u16string GetDescription() const override { return u"A service for tests"; }
    void CustomInitialize() override
    {
        if (m_Fail)
            throw VorskWindows::WindowsException(u"initialisation failed");
    }
    void CtrlPause() override { Platform::NotifyServiceManager("STATUS=Paused"); }
    void CtrlContinue() override { Platform::NotifyServiceManager("STATUS=Continued"); }

private:
    bool m_Fail;
};

TestService* g_Service = nullptr;

void ServiceMain(std::uint32_t count, char** arguments)
{
    g_Service->Main(count, arguments);
}

void ControlHandler(std::uint32_t control)
{
    g_Service->Handler(control);
}

} // namespace

int main(int argc, char** argv)
{
    Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new VorskWindows::ServiceTesting::RecordingLog(true));
    TestService service(log, argc > 1 && std::strcmp(argv[1], "fail") == 0);
    g_Service = &service;
    const bool asService =
        (VorskWindows::Service::GetProcessType() & VorskWindows::Service::RUNS_AS_SERVICE) != 0;
    try {
        service.ContinueStart(asService, &ServiceMain, &ControlHandler);
    } catch (const Vorsk::BaseException& error) {
        std::fprintf(stderr, "%s\n", error.WhatUtf8().c_str());
        return 1;
    }
    return 0;
}
