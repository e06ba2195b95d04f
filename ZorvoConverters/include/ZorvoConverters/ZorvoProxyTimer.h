#pragma once
// ProxyTimer: the watchdog of one started conversion module. The manager
// makes one for each module it starts and hands it to every proxy factory
// of that module; a manager without a watchdog assumes that no module it
// started is running. The timer holds the module it was made for (its
// pidfd), never the manager's current one, so a timer of a replaced module
// can never reach its successor.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskBase/VorskSmartPtr.h>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT ProxyTimer : public Vorsk::RefCounted {
public:
    explicit ProxyTimer(const Vorsk::SmartPtr<ProxyModuleProcess>& module);
    ~ProxyTimer() override;

    ProxyTimer(const ProxyTimer&) = delete;
    ProxyTimer& operator=(const ProxyTimer&) = delete;

    const Vorsk::SmartPtr<ProxyModuleProcess>& Module() const noexcept { return m_Module; }

private:
    const Vorsk::SmartPtr<ProxyModuleProcess> m_Module;
};

} // namespace ZorvoConvertersNS
