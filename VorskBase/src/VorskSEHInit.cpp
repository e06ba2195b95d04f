#include <VorskBase/VorskSEHInit.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>

#include <Platform/FaultSignals.h>
#include <Platform/ThreadIdentity.h>

#include <pthread.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <new>

namespace Vorsk {

namespace {

struct FaultTag {
    std::uint32_t code;
    const char* tag;
};

constexpr FaultTag FAULT_TAGS[] = {
    {Platform::ExceptionCodes::ACCESS_VIOLATION, "ERR01 "},
    {Platform::ExceptionCodes::BREAKPOINT, "ERR02 "},
    {Platform::ExceptionCodes::DATATYPE_MISALIGNMENT, "ERR03 "},
    {Platform::ExceptionCodes::SINGLE_STEP, "ERR04 "},
    {Platform::ExceptionCodes::ARRAY_BOUNDS_EXCEEDED, "ERR05 "},
    {Platform::ExceptionCodes::FLT_DENORMAL_OPERAND, "ERR06 "},
    {Platform::ExceptionCodes::FLT_DIVIDE_BY_ZERO, "ERR07 "},
    {Platform::ExceptionCodes::FLT_INEXACT_RESULT, "ERR08 "},
    {Platform::ExceptionCodes::FLT_INVALID_OPERATION, "ERR09 "},
    {Platform::ExceptionCodes::FLT_OVERFLOW, "ERR10 "},
    {Platform::ExceptionCodes::FLT_STACK_CHECK, "ERR11 "},
    {Platform::ExceptionCodes::FLT_UNDERFLOW, "ERR12 "},
    {Platform::ExceptionCodes::INT_DIVIDE_BY_ZERO, "ERR13 "},
    {Platform::ExceptionCodes::INT_OVERFLOW, "ERR14 "},
    {Platform::ExceptionCodes::PRIV_INSTRUCTION, "ERR15 "},
    {Platform::ExceptionCodes::NONCONTINUABLE_EXCEPTION, "ERR16 "},
    {Platform::ExceptionCodes::IN_PAGE_ERROR, "ERR17 "},
    {Platform::ExceptionCodes::ILLEGAL_INSTRUCTION, "ERR18 "},
    {Platform::ExceptionCodes::STACK_OVERFLOW, "ERR19 "},
    {Platform::ExceptionCodes::INVALID_DISPOSITION, "ERR20 "},
    {Platform::ExceptionCodes::GUARD_PAGE, "ERR21 "},
    {Platform::ExceptionCodes::INVALID_HANDLE, "ERR22 "},
};

// Room for the longest text: prefix, tag, address label and 16 digits.
constexpr std::size_t FAULT_TEXT_SIZE = 96;

// Appends `text` to buffer[length...] within `size` (one byte kept for the
// terminator); returns the new length.
std::size_t Append(char* buffer, std::size_t size, std::size_t length, const char* text) noexcept
{
    while (*text != '\0' && length + 1 < size)
        buffer[length++] = *text++;
    buffer[length] = '\0';
    return length;
}

// Builds the fault text without allocating, so the fault handler can use
// it before anything else.
std::size_t FormatFaultText(const Platform::ExceptionPointers* pointers, char* buffer, std::size_t size) noexcept
{
    std::size_t length = Append(buffer, size, 0, "FATAL ERROR OCCURED! ");
    const Platform::ExceptionRecord* record = pointers != nullptr ? pointers->Record : nullptr;
    if (record == nullptr)
        return length;
    for (const FaultTag& tag : FAULT_TAGS) {
        if (tag.code == record->Code) {
            length = Append(buffer, size, length, tag.tag);
            break;
        }
    }
    length = Append(buffer, size, length, "Instruction Address: ");
    static const char HEX[] = "0123456789ABCDEF";
    char digits[2 * sizeof(void*) + 1];
    auto address = reinterpret_cast<std::uintptr_t>(record->Address);
    for (std::size_t i = 2 * sizeof(void*); i-- > 0;) {
        digits[i] = HEX[address & 0xF];
        address >>= 4;
    }
    digits[2 * sizeof(void*)] = '\0';
    return Append(buffer, size, length, digits);
}

std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (; *text != '\0'; ++text)
        wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

// Runs on the faulting thread, on its alternate stack; the process aborts
// when it returns. The text goes to stderr first, with nothing but a system
// call, so it is seen even if the notifications cannot run.
void ReportFault(const Platform::ExceptionPointers& pointers)
{
    char text[FAULT_TEXT_SIZE];
    const std::size_t length = FormatFaultText(&pointers, text, sizeof text);
    text[length] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length + 1);
    text[length] = '\0';
    try {
        BaseException::HandleException(&pointers);
        const SEHException exception(Widen(text));
        char name[256];
        Platform::CurrentThreadName(name, sizeof name);
        const NotificationContext context(name, &exception, nullptr, &pointers);
        GlobalNotifications::GetNotificationInterface()->UnhandledException(context);
    } catch (...) {
        // Nothing may leave a signal handler; the process ends anyway.
    }
}

// The process-wide record: how many SEHInit objects exist, and what was
// installed before the first of them.
pthread_mutex_t g_Mutex = PTHREAD_MUTEX_INITIALIZER;
int g_Count = 0;
std::terminate_handler g_PreviousTerminate = nullptr;
// The terminate handler to chain to: the first one any SEHInit replaced.
std::terminate_handler g_ChainedTerminate = nullptr;

void OnTerminate()
{
    try {
        GlobalNotifications::GetNotificationInterface()->Terminate();
    } catch (...) {
    }
    const std::terminate_handler chained = g_ChainedTerminate;
    if (chained != nullptr && chained != &OnTerminate)
        chained();
    std::abort();
}

} // namespace

SEHInit::SEHInit() : m_SignalStack(new (std::nothrow) Platform::AlternateSignalStack())
{
    pthread_mutex_lock(&g_Mutex);
    if (g_Count++ == 0) {
        Platform::InstallFaultHandler(&ReportFault);
        g_PreviousTerminate = std::set_terminate(&OnTerminate);
        if (g_ChainedTerminate == nullptr && g_PreviousTerminate != &OnTerminate)
            g_ChainedTerminate = g_PreviousTerminate;
    }
    pthread_mutex_unlock(&g_Mutex);
}

SEHInit::~SEHInit()
{
    pthread_mutex_lock(&g_Mutex);
    if (--g_Count == 0) {
        std::set_terminate(g_PreviousTerminate);
        Platform::RestoreFaultHandlers();
    }
    pthread_mutex_unlock(&g_Mutex);
}

std::u16string SEHInit::FaultText(const Platform::ExceptionPointers* pointers)
{
    char text[FAULT_TEXT_SIZE];
    FormatFaultText(pointers, text, sizeof text);
    return Widen(text);
}

} // namespace Vorsk
