// A client of the end-to-end tests that runs as another user: it connects a
// monitor to the instance named on its command line and prints the result
// code (decimal) and the error description on two lines. Exit status 0
// when the monitor is left unconnected after a failure or connected after
// a success, 1 otherwise, 2 for a usage error.
//
//   MonitorConnectProbe <server> <instance>

#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>
#include <KytoMonitor/KytoMonitorModule.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMErrorInfo.h>

#include <Platform/ComErrorInfo.h>
#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <cstdint>
#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace Platform;
    if (argc != 3 || KytoMonitor::ModuleClassRegistrations().empty())
        return 2;
    KytoMonitor::IMonitor* monitor = nullptr;
    if (VorskCOM::CoCreateInstance(KytoMonitor::Monitor::uuid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER,
                                   KytoMonitor::IID_IMonitor, reinterpret_cast<void**>(&monitor)) != S_OK)
        return 1;
    const std::u16string server = WidenUtf8(argv[1]);
    const std::u16string instance = WidenUtf8(argv[2]);
    const BSTR serverText = SysAllocString(server.c_str());
    const BSTR instanceText = SysAllocString(instance.c_str());
    const HRESULT result = monitor->Connect(serverText, instanceText, VARIANT_FALSE, nullptr);
    SysFreeString(serverText);
    SysFreeString(instanceText);
    std::u16string description;
    IErrorInfo* info = nullptr;
    if (VorskCOM::GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        BSTR text = nullptr;
        info->GetDescription(&text);
        description.assign(text != nullptr ? text : u"", SysStringLen(text));
        SysFreeString(text);
        info->Release();
    }
    std::printf("%u\n%s\n", static_cast<unsigned>(result), NarrowToUtf8(description).c_str());
    VARIANT_BOOL connected = VARIANT_FALSE;
    monitor->get_Connected(&connected);
    const bool consistent = (result == S_OK) == (connected != VARIANT_FALSE);
    monitor->Release();
    return consistent ? 0 : 1;
}
