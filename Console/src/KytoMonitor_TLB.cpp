/*
 * Creates the monitor object, in process or in a local server, and turns each failure into an
 * EOleSysError.
 */
#include "KytoMonitor_TLB.h"

#include "OleSysError.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

namespace KytoConsole {

TComPtr<IMonitor> CoMonitor::Create()
{
    IMonitor* monitor = nullptr;
    OleCheck(VorskCOM::CoCreateInstance(KytoMonitor::Monitor::uuid, nullptr,
                                        VorskCOM::CLSCTX_INPROC_SERVER | VorskCOM::CLSCTX_LOCAL_SERVER,
                                        KytoMonitor::IID_IMonitor, reinterpret_cast<void**>(&monitor)));
    if (monitor == nullptr)
        throw EOleSysError(Platform::E_NOINTERFACE, "The monitor object has no IMonitor interface.");
    // The reference CoCreateInstance returned is adopted, not counted again, so the pointer's
    // release ends it.
    return TComPtr<IMonitor>::Adopt(monitor);
}

} // namespace KytoConsole
