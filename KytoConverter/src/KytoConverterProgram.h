#pragma once
// KytoConverter: the conversion module program. The proxy manager of the
// conversion framework starts it and converts through its pipe
// (ProxyStubManager::Process) until the manager disconnects, the pipe
// breaks, a signal stops it or it idles too long; a converter that crashes,
// hangs or exhausts memory takes down only this process.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT are taken by one thread with sigwait:
// the first signals the stop event (an orderly end: the server stops its
// conversions and returns), a second aborts. The first fault or terminate
// call leaves its crash files (KytoCrashNotifications.h).

#include <ZorvoConverters/ZorvoProxyStubManager.h>

namespace KytoConverterNS {

// The program's whole run; its exit status. `maker` makes the converters
// factories (plain ones when empty; a test build passes test converters).
int RunConverterModule(int argc, char** argv, const ZorvoConvertersNS::ProxyStubManager::FactoryMaker& maker);

} // namespace KytoConverterNS
