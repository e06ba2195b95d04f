#include <Tolvan/TolvanException.h>

#include <WemboTolvan/WemboTolvanMessageIds.h>

VORSK_DEFINE_EXCEPTION(Tolvan::Exception)
VORSK_DEFINE_EXCEPTION(Tolvan::InvalidRegEx)

namespace Tolvan {

InvalidRegEx MakeInvalidRegEx(const std::u16string& expression)
{
    // The recorded context names the pattern module, whichever file builds
    // the error, so logs group these errors the same way on every build.
    return InvalidRegEx(Vorsk::MakeMessage(TolvanMessages::MODULE, TolvanMessages::INVALID_REGEX,
                                           "Tolvan\\src\\AddressPattern", __LINE__, expression));
}

} // namespace Tolvan
