#pragma once
// The security support providers: SecurityLibrary opens the process's
// provider library once, and callers take entry points from its handle by
// name; SecurityPackage looks one package up by name (any case).

#include <VorskSecurity/VorskSecurityExport.h>

#include <VorskMem/VorskCriticalSection.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace VorskSecurity {

class VORSKSECURITY_EXPORT SecurityLibrary {
public:
    // The process-wide instance, opened on first call; SecurityLibraryException
    // (catalogue entry 3 with the library's name) when the library cannot be
    // opened, and a later call tries again.
    static SecurityLibrary& GetInstance();
    static bool IsCreated() noexcept { return ms_pInstance.load() != nullptr; }

    // The library's handle, for Platform::SecurityProviderEntryPoint.
    void* GetHandle() const noexcept { return m_Handle; }

    SecurityLibrary& operator=(const SecurityLibrary& other)
    {
        m_Handle = other.m_Handle;
        return *this;
    }

private:
    SecurityLibrary();
    ~SecurityLibrary();
    SecurityLibrary(const SecurityLibrary&) = delete;

    // Deletes the instance when the process ends.
    struct Owner {
        ~Owner();
    };

    void* m_Handle = nullptr;

    static std::atomic<SecurityLibrary*> ms_pInstance;
    static VorskThread::CriticalSection ms_Lock;
};

class VORSKSECURITY_EXPORT SecurityPackage {
public:
    // Looks `name` up among the packages; not finding it is no error.
    // SecurityException with catalogue entry 0 when an entry point is
    // missing, entry 2 when the enumeration fails.
    explicit SecurityPackage(const std::string& name);

    bool IsExist() const noexcept { return m_Exists; }
    // The name as the provider spells it; empty when not found.
    const std::string& Name() const noexcept { return m_Name; }
    std::uint32_t MaxTokenSize() const noexcept { return m_MaxTokenSize; }

private:
    bool m_Exists = false;
    std::string m_Name;
    std::uint32_t m_MaxTokenSize = 0;
};

} // namespace VorskSecurity
