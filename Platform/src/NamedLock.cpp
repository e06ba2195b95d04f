#include <Platform/NamedLock.h>

#include <Platform/RuntimeDirectory.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

namespace Platform {

namespace {

// File names stay well below NAME_MAX (255) with the suffix.
constexpr std::size_t MAX_ENCODED = 200;
constexpr std::size_t KEPT_WHEN_HASHED = 160;

bool IsPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

std::uint64_t Fnv1a(const std::string& text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

} // namespace

NamedLock::NamedLock(std::string name) : m_Name(std::move(name)) {}

NamedLock::~NamedLock()
{
    Unlock();
}

std::string NamedLock::FileName(const std::string& name)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : name) {
        if (IsPlain(c)) {
            encoded.push_back(static_cast<char>(c));
        } else {
            encoded.push_back('%');
            encoded.push_back(HEX[c >> 4]);
            encoded.push_back(HEX[c & 0xF]);
        }
    }
    if (encoded.size() > MAX_ENCODED) {
        // Never cut inside an escape.
        std::size_t kept = KEPT_WHEN_HASHED;
        if (encoded[kept - 1] == '%')
            kept -= 1;
        else if (encoded[kept - 2] == '%')
            kept -= 2;
        char hash[20];
        std::snprintf(hash, sizeof hash, "%016llX", static_cast<unsigned long long>(Fnv1a(name)));
        encoded = encoded.substr(0, kept) + "~" + hash;
    }
    // The suffix also keeps "." and ".." from naming directories.
    return encoded + ".lock";
}

int NamedLock::Lock() noexcept
{
    return Acquire(true);
}

int NamedLock::TryLock() noexcept
{
    return Acquire(false);
}

int NamedLock::Acquire(bool wait) noexcept
{
    if (IsHeld())
        return 0;
    try {
        std::string directory;
        if (const int error = RuntimeSubdirectory("locks", directory))
            return error;
        const std::string path = directory + "/" + FileName(m_Name);
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0)
            return errno;
        int result;
        do {
            result = ::flock(descriptor, LOCK_EX | (wait ? 0 : LOCK_NB));
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            ::close(descriptor);
            return error;
        }
        m_Descriptor = descriptor;
        return 0;
    } catch (...) {
        return ENOMEM;
    }
}

void NamedLock::Unlock() noexcept
{
    if (!IsHeld())
        return;
    // The file stays: removing it would let a waiter that opened the old
    // file and a newcomer that creates a new one both "hold" the name.
    ::flock(m_Descriptor, LOCK_UN);
    ::close(std::exchange(m_Descriptor, -1));
}

} // namespace Platform
