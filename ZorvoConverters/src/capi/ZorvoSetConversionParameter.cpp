// SetConversionParameter: a change of the entry points' parameters, by name.

#include <ZorvoConverters/ZorvoConversionEntryPoints.h>

#include "ZorvoConversionParameters.h"

#include <VorskCore/VorskVariant.h>

// Works through the shared ConversionParameters instance. Every C++ exception is turned into a
// result code here, so none crosses the C boundary to the caller.
extern "C" Platform::HRESULT SetConversionParameter(const char16_t* name, Platform::VARIANT value)
{
    if (name == nullptr)
        return Platform::E_POINTER;
    try {
        return ZorvoConvertersNS::EntryPoints::ConversionParameters::Instance().Set(name, value);
    } catch (const Vorsk::Variant::InvalidConversionException&) {
        // A value of the wrong type gets its own code; other failures share the general one.
        return ZorvoConvertersNS::CONVERSION_E_PARAMETER_TYPE;
    } catch (...) {
        return ZorvoConvertersNS::CONVERSION_E_FAILED;
    }
}
