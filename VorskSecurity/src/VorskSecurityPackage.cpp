/*
 * Loads the platform's security provider library once per process and looks up a security package
 * in it by name. SecurityLibrary creates its single instance on first use and hands out the
 * library handle. SecurityPackage fetches the provider's functions through that handle, searches
 * the enumerated packages and keeps the match's name and token size.
 */
#include <VorskSecurity/VorskSecurityPackage.h>

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityMessageIds.h>

#include <Platform/SecurityProviders.h>

#include <VorskBase/VorskString.h>

namespace VorskSecurity {

namespace SecurityPackageDetail {

constexpr char LIBRARY_NAME[] = "security.dll";

[[noreturn]] void ThrowMessage(std::int32_t id, const char* file, int line)
{
    throw SecurityException(Vorsk::MakeMessage(SecurityMessages::MODULE, id, file, line));
}

} // namespace SecurityPackageDetail

std::atomic<SecurityLibrary*> SecurityLibrary::ms_pInstance{nullptr};
VorskThread::CriticalSection SecurityLibrary::ms_Lock{4000};

SecurityLibrary::SecurityLibrary() : m_Handle(Platform::OpenSecurityProvider(SecurityPackageDetail::LIBRARY_NAME))
{
    // Throwing from the constructor means the destructor does not run, so a null handle is never
    // passed to CloseSecurityProvider.
    if (m_Handle == nullptr)
        throw SecurityLibraryException(
            VORSK_MESSAGE(SecurityMessages::MODULE, SecurityMessages::LOAD_LIBRARY, SecurityPackageDetail::LIBRARY_NAME));
}

SecurityLibrary::~SecurityLibrary()
{
    Platform::CloseSecurityProvider(m_Handle);
}

SecurityLibrary& SecurityLibrary::GetInstance()
{
    if (SecurityLibrary* instance = ms_pInstance.load())
        return *instance;
    VorskThread::CriticalSectionLock hold(ms_Lock);
    // Tested again under the lock, since another thread may have created the instance after the
    // first, unlocked test. If the constructor throws, the pointer stays null and the next call
    // tries again.
    if (ms_pInstance.load() == nullptr) {
        ms_pInstance.store(new SecurityLibrary);
        // Constructed after the instance exists; its destructor deletes the instance at process
        // exit.
        static Owner owner;
    }
    return *ms_pInstance.load();
}

SecurityLibrary::Owner::~Owner()
{
    delete ms_pInstance.exchange(nullptr);
}

SecurityPackage::SecurityPackage(const std::string& name)
{
    void* handle = SecurityLibrary::GetInstance().GetHandle();
    const auto enumerate = reinterpret_cast<Platform::EnumerateSecurityPackagesFunction>(
        Platform::SecurityProviderEntryPoint(handle, "EnumerateSecurityPackagesA"));
    if (enumerate == nullptr)
        SecurityPackageDetail::ThrowMessage(SecurityMessages::SECURITY_ROUTINES_UNAVAILABLE, __FILE__, __LINE__);
    std::uint32_t count = 0;
    Platform::SecurityPackageInfo* packages = nullptr;
    if (enumerate(&count, &packages) != Platform::SECURITY_STATUS_OK)
        SecurityPackageDetail::ThrowMessage(SecurityMessages::ENUMERATE_PACKAGES, __FILE__, __LINE__);
    for (std::uint32_t i = 0; i < count; ++i) {
        // The comparison ignores case, and m_Name takes the provider's spelling: "ntlm" finds
        // "NTLM". Without a match nothing is set and nothing is thrown.
        if (packages[i].name != nullptr && Vorsk::NoCase::IsEqual(std::string(packages[i].name), name)) {
            m_Name = packages[i].name;
            m_MaxTokenSize = packages[i].maxTokenSize;
            m_Exists = true;
            break;
        }
    }
    const auto release = reinterpret_cast<Platform::FreeContextBufferFunction>(
        Platform::SecurityProviderEntryPoint(handle, "FreeContextBuffer"));
    if (release == nullptr)
        SecurityPackageDetail::ThrowMessage(SecurityMessages::SECURITY_ROUTINES_UNAVAILABLE, __FILE__, __LINE__);
    // The provider allocated the array, so its own function must free it, and only after the match
    // has been read.
    release(packages);
}

} // namespace VorskSecurity
