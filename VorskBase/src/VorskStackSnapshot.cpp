/*
 * Copies the calling thread's live stack, from the constructor's frame up to the stack base, into
 * a heap buffer that the snapshot owns. Copying a snapshot duplicates that buffer, while the frame
 * and stack pointers keep the original addresses.
 */
#include <VorskBase/VorskStackSnapshot.h>

#include <pthread.h>

#include <cstdint>
#include <cstring>

namespace Vorsk {

const void* StackSnapshot::GetStackBase()
{
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return nullptr;
    void* low = nullptr;
    std::size_t size = 0;
    const bool found = pthread_attr_getstack(&attributes, &low, &size) == 0;
    pthread_attr_destroy(&attributes);
    // pthread reports the lowest address, but the stack grows downwards, so its base is low +
    // size, one past the last byte.
    return found ? static_cast<const unsigned char*>(low) + size : nullptr;
}

// The copy reads bytes of the live stack that belong to no object of this
// function, which the address sanitizer would report.
__attribute__((no_sanitize_address)) StackSnapshot::StackSnapshot()
{
    const void* base = GetStackBase();
    if (base == nullptr)
        return;
    m_FramePointer = __builtin_frame_address(0);
    m_StackPointer = m_FramePointer;
    const auto low = reinterpret_cast<std::uintptr_t>(m_StackPointer);
    const auto high = reinterpret_cast<std::uintptr_t>(base);
    if (high <= low)
        return;
    // With a base of 0x7000 and a frame at 0x6F00, 0x100 bytes are copied.
    m_Size = high - low;
    m_Copy.reset(new unsigned char[m_Size]);
    // Volatile reads keep the loop from becoming a memcpy call, which the sanitizer would check
    // despite the attribute.
    const auto* source = static_cast<const volatile unsigned char*>(m_StackPointer);
    for (std::size_t i = 0; i < m_Size; ++i)
        m_Copy[i] = source[i];
}

StackSnapshot::StackSnapshot(const StackSnapshot& other)
    : m_FramePointer(other.m_FramePointer), m_StackPointer(other.m_StackPointer), m_Size(other.m_Size)
{
    if (m_Size != 0) {
        m_Copy.reset(new unsigned char[m_Size]);
        std::memcpy(m_Copy.get(), other.m_Copy.get(), m_Size);
    }
}

StackSnapshot& StackSnapshot::operator=(const StackSnapshot& other)
{
    if (this != &other) {
        // The allocation happens before any member changes, so a throw leaves this snapshot
        // intact.
        StackSnapshot copy(other);
        m_FramePointer = copy.m_FramePointer;
        m_StackPointer = copy.m_StackPointer;
        m_Size = copy.m_Size;
        m_Copy = std::move(copy.m_Copy);
    }
    return *this;
}

StackSnapshot::~StackSnapshot() = default;

void StackSnapshot::CallFromContext(void (*function)(void*), void* argument) const
{
    try {
        function(argument);
    } catch (...) {
        // The design drops whatever the function throws.
    }
}

} // namespace Vorsk
