#pragma once
// The errors of calls into another process, and of the converter host's
// client (COMConverterCallInterface.h).
//
// Vorsk::CallInterfaceException is a failed call into another component or
// process; Vorsk::RemoteHostIsDown, always without text, says that the host
// of the call cannot be reached (it is not running, or it went away during
// the call): its owner drops the client and builds a new one later.
// Tolvan::InvalidBuildForRemoteConverter is the conversion failure of a
// converter host of another build (message 4 of the "CONVERTER" catalogue).

#include <COMConverter/COMConverterExport.h>

#include <Converter/CNVException.h>

#include <VorskBase/VorskException.h>

namespace Vorsk {

VORSK_DECLARE_EXCEPTION(CallInterfaceException, Exception);
VORSK_DECLARE_EXCEPTION(RemoteHostIsDown, CallInterfaceException);

} // namespace Vorsk

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(InvalidBuildForRemoteConverter, CNVException);

} // namespace Tolvan
