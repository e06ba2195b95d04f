#include <ZorvoConverters/ZorvoProxyTimer.h>

namespace ZorvoConvertersNS {

ProxyTimer::ProxyTimer(const Vorsk::SmartPtr<ProxyModuleProcess>& module) : m_Module(module) {}

ProxyTimer::~ProxyTimer() = default;

} // namespace ZorvoConvertersNS
