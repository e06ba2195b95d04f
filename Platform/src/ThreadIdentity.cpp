#include <Platform/ThreadIdentity.h>

#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstring>

namespace Platform {

namespace {

// The kernel keeps 16 bytes including the terminator.
constexpr std::size_t KERNEL_NAME_MAX = 15;

// Trivially constructed thread-locals: reading them never runs an
// initialiser, so a signal handler can read them.
thread_local const char* t_FullName = nullptr;
// The kernel's id, asked once per thread (it is a system call). A forked
// child's only thread has a new id, so the child forgets the cached one.
thread_local pid_t t_ThreadId = 0;

void ForgetThreadIdAfterFork()
{
    t_ThreadId = 0;
}

const int g_AtFork = pthread_atfork(nullptr, nullptr, &ForgetThreadIdAfterFork);

std::size_t KernelNameLength(const char* name, std::size_t length) noexcept
{
    if (length <= KERNEL_NAME_MAX)
        return length;
    std::size_t cut = KERNEL_NAME_MAX;
    // Never keep the first bytes of a multi-byte character without its
    // continuation bytes.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

std::uint32_t CurrentProcessId() noexcept
{
    return static_cast<std::uint32_t>(::getpid());
}

std::uint32_t CurrentThreadId() noexcept
{
    if (t_ThreadId == 0)
        t_ThreadId = ::gettid();
    return static_cast<std::uint32_t>(t_ThreadId);
}

void SetCurrentThreadName(const char* name) noexcept
{
    if (name == nullptr || *name == '\0') {
        t_FullName = nullptr;
        return;
    }
    t_FullName = name;
    char kernel[KERNEL_NAME_MAX + 1];
    const std::size_t length = KernelNameLength(name, std::strlen(name));
    std::memcpy(kernel, name, length);
    kernel[length] = '\0';
    pthread_setname_np(pthread_self(), kernel);
}

std::string CurrentThreadName()
{
    char buffer[256];
    if (t_FullName != nullptr)
        return t_FullName;
    CurrentThreadName(buffer, sizeof buffer);
    return buffer;
}

std::size_t CurrentThreadName(char* buffer, std::size_t size) noexcept
{
    if (size == 0)
        return 0;
    const char* name = t_FullName;
    char kernel[KERNEL_NAME_MAX + 1] = {};
    if (name == nullptr) {
        // prctl is a plain system call, unlike pthread_getname_np.
        if (::prctl(PR_GET_NAME, kernel, 0, 0, 0) != 0)
            kernel[0] = '\0';
        kernel[KERNEL_NAME_MAX] = '\0';
        name = kernel;
    }
    std::size_t length = 0;
    while (name[length] != '\0' && length + 1 < size) {
        buffer[length] = name[length];
        ++length;
    }
    buffer[length] = '\0';
    return length;
}

std::string KernelThreadName(const std::string& name)
{
    return name.substr(0, KernelNameLength(name.data(), name.size()));
}

} // namespace Platform
