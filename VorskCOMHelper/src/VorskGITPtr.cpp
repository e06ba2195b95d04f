#include <VorskCOMHelper/VorskGITPtr.h>

#include <map>
#include <mutex>
#include <new>

namespace VorskCOM {

namespace {

class GlobalInterfaceTable final : public IGlobalInterfaceTable {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_POINTER;
        if (iid == Platform::IID_IUnknown || iid == IID_IGlobalInterfaceTable) {
            *object = static_cast<IGlobalInterfaceTable*>(this);
            return Platform::S_OK;
        }
        *object = nullptr;
        return Platform::E_NOINTERFACE;
    }
    // The table lives as long as the process: counts are not kept.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }

    Platform::HRESULT RegisterInterfaceInGlobal(Platform::IUnknown* object, Platform::REFIID iid,
                                                std::uint32_t* cookie) override
    {
        if (object == nullptr || cookie == nullptr)
            return Platform::E_INVALIDARG;
        try {
            std::lock_guard<std::mutex> lock(m_Mutex);
            do {
                if (++m_LastCookie == GITPtrBase::NO_COOKIE)
                    m_LastCookie = 1;
            } while (m_Entries.count(m_LastCookie) != 0);
            m_Entries.emplace(m_LastCookie, Entry{Vorsk::SmartPtr<Platform::IUnknown>(object), iid});
            *cookie = m_LastCookie;
        } catch (const std::bad_alloc&) {
            return Platform::E_OUTOFMEMORY;
        }
        return Platform::S_OK;
    }

    Platform::HRESULT RevokeInterfaceFromGlobal(std::uint32_t cookie) override
    {
        Vorsk::SmartPtr<Platform::IUnknown> released;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const auto found = m_Entries.find(cookie);
            if (found == m_Entries.end())
                return Platform::E_INVALIDARG;
            released = std::move(found->second.object);
            m_Entries.erase(found);
        }
        // The object is released outside the lock: its destructor may use the table.
        return Platform::S_OK;
    }

    Platform::HRESULT GetInterfaceFromGlobal(std::uint32_t cookie, Platform::REFIID iid, void** object) override
    {
        if (object == nullptr)
            return Platform::E_INVALIDARG;
        *object = nullptr;
        Vorsk::SmartPtr<Platform::IUnknown> registered;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            const auto found = m_Entries.find(cookie);
            if (found == m_Entries.end())
                return Platform::E_INVALIDARG;
            registered = found->second.object;
        }
        return registered->QueryInterface(iid, object);
    }

private:
    struct Entry {
        Vorsk::SmartPtr<Platform::IUnknown> object;
        Platform::IID iid;
    };

    std::mutex m_Mutex;
    std::map<std::uint32_t, Entry> m_Entries;
    std::uint32_t m_LastCookie = 0;
};

GlobalInterfaceTable* TheGlobalInterfaceTable() noexcept
{
    // Made once by its first user, never destroyed: objects registered by
    // static holders may be revoked during the process's exit.
    static GlobalInterfaceTable* const table = new GlobalInterfaceTable;
    return table;
}

} // namespace

Platform::HRESULT GetGlobalInterfaceTable(IGlobalInterfaceTable** table) noexcept
{
    if (table == nullptr)
        return Platform::E_INVALIDARG;
    *table = TheGlobalInterfaceTable();
    return Platform::S_OK;
}

GITPtrBase::~GITPtrBase() = default;

IGlobalInterfaceTable* GITPtrBase::GetGITP() noexcept
{
    return TheGlobalInterfaceTable();
}

void GITPtrBase::Assign(Platform::IUnknown* object, Platform::REFIID iid) noexcept
{
    Unlink();
    if (object == nullptr)
        return;
    std::uint32_t cookie = NO_COOKIE;
    if (Platform::SUCCEEDED(GetGITP()->RegisterInterfaceInGlobal(object, iid, &cookie)))
        m_Cookie = cookie;
}

void* GITPtrBase::GetP(Platform::REFIID iid) const noexcept
{
    if (m_Cookie == NO_COOKIE)
        return nullptr;
    void* object = nullptr;
    if (Platform::FAILED(GetGITP()->GetInterfaceFromGlobal(m_Cookie, iid, &object)))
        return nullptr;
    return object;
}

void GITPtrBase::Unlink() noexcept
{
    if (m_Cookie == NO_COOKIE)
        return;
    GetGITP()->RevokeInterfaceFromGlobal(m_Cookie);
    m_Cookie = NO_COOKIE;
}

} // namespace VorskCOM
