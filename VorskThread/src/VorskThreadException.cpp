#include <VorskThread/VorskThreadException.h>

#include <cerrno>

namespace VorskThread {

namespace {

// Every failure of the library is reported from this one place of its
// source, so logs that show the context show the same one.
const char* const CONTEXT_FILE = "VorskThread\\src\\VorskThreadLib";
constexpr std::int32_t CONTEXT_LINE = 32;

} // namespace

VORSK_DEFINE_EXCEPTION(ThreadException)

void ThrowLastError(int errorCode)
{
    throw ThreadException(
        Vorsk::SmartPtr<Vorsk::MessageInfo>(new Vorsk::MessageInfo(static_cast<std::uint32_t>(errorCode), CONTEXT_FILE,
                                                                   CONTEXT_LINE)));
}

void ThrowLastError()
{
    ThrowLastError(errno);
}

} // namespace VorskThread
