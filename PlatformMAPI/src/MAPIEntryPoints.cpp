// The exported functions and the choice of provider.

#include "ModelObjects.h"
#include "Provider.h"
#include "TextForms.h"

#include <PlatformMAPI/InMemoryMail.h>
#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>

#include <mutex>

namespace Platform::MailModel {

namespace {

// Hands out the one world it was given for both questions, so failures scripted on that world also
// reach MAPIInitialize and MAPIUninitialize.
class InMemoryProvider : public Provider {
public:
    explicit InMemoryProvider(std::shared_ptr<World> world) : m_World(std::move(world)) {}
    std::shared_ptr<World> OpenWorld(HRESULT&) override { return m_World; }
    std::shared_ptr<World> ScriptedWorld() override { return m_World; }

private:
    std::shared_ptr<World> m_World;
};

// The lock guards both the provider and the count. It is not recursive, so a function that holds
// it must not call ActiveProvider or Initialized.
struct ProviderState {
    std::mutex lock;
    std::shared_ptr<Provider> provider;
    int initializations = 0;
};

ProviderState& State()
{
    static ProviderState state;
    return state;
}

// Makes the Maildir provider on first need, and again after Uninstall. The caller gets its own
// share, so the provider outlives a concurrent Install or Uninstall for as long as the caller uses
// it.
std::shared_ptr<Provider> ActiveProvider()
{
    ProviderState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.provider)
        state.provider = NewMaildirProvider();
    return state.provider;
}

bool Initialized()
{
    ProviderState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.initializations > 0;
}

// The flag alone decides how the pointer is read, so it must match the text passed. Null gives an
// empty name, which MAPILogonEx takes as a request for the default profile.
std::u16string ProfileName(const void* name, std::uint32_t flags)
{
    if (name == nullptr)
        return {};
    if (flags & MAPI_UNICODE)
        return static_cast<const char16_t*>(name);
    return WideFrom1252(static_cast<const char*>(name));
}

} // namespace

} // namespace Platform::MailModel

namespace Platform::InMemoryMail {

// Replaces whichever provider is active. The initialization count stays as it is.
void Install(const std::shared_ptr<World>& world)
{
    MailModel::ProviderState& state = MailModel::State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.provider = std::make_shared<MailModel::InMemoryProvider>(world);
}

void Uninstall()
{
    MailModel::ProviderState& state = MailModel::State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.provider.reset();
}

int InitializeCount()
{
    MailModel::ProviderState& state = MailModel::State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.initializations;
}

} // namespace Platform::InMemoryMail

// The C entry points, defined in the namespace whose types they use.
namespace Platform {

using MailModel::ActiveProvider;

// The export mark is repeated on each definition: GCC takes the visibility
// of a C function defined inside a namespace from its definition, not from
// the header's declaration.
extern "C" {

// The version is checked first, then the flags, then a scripted failure. The count rises only
// after these pass, so a failed call needs no matching MAPIUninitialize.
PLATFORMMAPI_EXPORT HRESULT MAPIInitialize(void* init)
{
    const std::uint32_t flags = init != nullptr ? static_cast<const MAPIINIT_0*>(init)->ulFlags : 0;
    const std::uint32_t known = MAPI_MULTITHREAD_NOTIFICATIONS | MAPI_NO_COINIT | MAPI_NT_SERVICE;
    if (init != nullptr && static_cast<const MAPIINIT_0*>(init)->ulVersion != MAPI_INIT_VERSION)
        return MAPI_E_VERSION;
    if (flags & ~known)
        return MAPI_E_UNKNOWN_FLAGS;
    // ActiveProvider has released the state lock by the time it returns, which is why the lock can
    // be taken again below.
    if (const auto world = ActiveProvider()->ScriptedWorld()) {
        const HRESULT scripted = world->Check("MAPIInitialize", flags, nullptr);
        if (FAILED(scripted))
            return scripted;
    }
    MailModel::ProviderState& state = MailModel::State();
    std::lock_guard<std::mutex> guard(state.lock);
    ++state.initializations;
    return S_OK;
}

PLATFORMMAPI_EXPORT void MAPIUninitialize()
{
    if (const auto world = ActiveProvider()->ScriptedWorld())
        world->Check("MAPIUninitialize", 0, nullptr);
    MailModel::ProviderState& state = MailModel::State();
    std::lock_guard<std::mutex> guard(state.lock);
    // Surplus calls leave the count at zero, so a later MAPIInitialize still brings it to one.
    if (state.initializations > 0)
        --state.initializations;
}

PLATFORMMAPI_EXPORT HRESULT MAPILogonEx(std::uintptr_t, const void* profileName, const void*, std::uint32_t flags,
                                        IMAPISession** session)
{
    if (session == nullptr)
        return E_INVALIDARG;
    *session = nullptr;
    if (!MailModel::Initialized())
        return MAPI_E_NOT_INITIALIZED;
    HRESULT result = S_OK;
    const std::shared_ptr<MailModel::World> world = ActiveProvider()->OpenWorld(result);
    if (!world)
        return FAILED(result) ? result : MAPI_E_LOGON_FAILED;
    // Held from the check until the session is made, so the profile list is searched under the
    // world's lock. Check takes the same lock again, which works because it is recursive.
    std::lock_guard<std::recursive_mutex> guard(world->Lock());
    result = world->Check("MAPILogonEx", flags, nullptr);
    if (FAILED(result))
        return result;
    // No name: the default profile.
    const std::u16string name = MailModel::ProfileName(profileName, flags);
    // Without a name the first profile marked as default is taken. If none matches, the logon
    // fails.
    for (MailModel::Profile& profile : world->Profiles())
        if (name.empty() ? profile.isDefault : profile.name == name)
            return (new MailModel::SessionObject(world, profile))->HandOut(session);
    return MAPI_E_LOGON_FAILED;
}

// Unlike MAPILogonEx, this does not ask whether MAPIInitialize was called.
PLATFORMMAPI_EXPORT HRESULT MAPIAdminProfiles(std::uint32_t flags, IProfAdmin** profileAdmin)
{
    if (profileAdmin == nullptr)
        return E_INVALIDARG;
    *profileAdmin = nullptr;
    HRESULT result = S_OK;
    const std::shared_ptr<MailModel::World> world = ActiveProvider()->OpenWorld(result);
    if (!world)
        return FAILED(result) ? result : MAPI_E_NOT_FOUND;
    result = world->Check("MAPIAdminProfiles", flags, nullptr);
    if (FAILED(result))
        return result;
    return (new MailModel::ProfileAdminObject(world))->HandOut(profileAdmin);
}

// Columns, restriction and sort order are set on the caller's table and stay set afterwards. The
// rows handed out own their property arrays separately from the set, as FreeProws expects.
PLATFORMMAPI_EXPORT HRESULT HrQueryAllRows(IMAPITable* table, const SPropTagArray* columns,
                                           const SRestriction* restriction, const SSortOrderSet* order,
                                           std::int32_t maximumRows, SRowSet** rows)
{
    if (table == nullptr || rows == nullptr)
        return E_INVALIDARG;
    *rows = nullptr;
    HRESULT result = S_OK;
    if (columns != nullptr && FAILED(result = table->SetColumns(columns, 0)))
        return result;
    if (restriction != nullptr && FAILED(result = table->Restrict(restriction, 0)))
        return result;
    if (order != nullptr && FAILED(result = table->SortTable(order, 0)))
        return result;
    if (FAILED(result = table->SeekRow(BOOKMARK_BEGINNING, 0, nullptr)))
        return result;
    std::uint32_t count = 0;
    if (FAILED(result = table->GetRowCount(0, &count)))
        return result;
    // The limit is compared with the table's row count before rows are fetched, so a table that is
    // too big gives an error and not a shortened set. Zero or a negative maximum means no limit.
    if (maximumRows > 0 && count > static_cast<std::uint32_t>(maximumRows))
        return MAPI_E_TABLE_TOO_BIG;
    // Batches joined into one set; a provider may give fewer rows per call.
    std::vector<SRow> gathered;
    for (;;) {
        SRowSet* batch = nullptr;
        if (FAILED(result = table->QueryRows(0x7FFFFFFF, 0, &batch))) {
            for (SRow& row : gathered)
                MAPIFreeBuffer(row.lpProps);
            return result;
        }
        const std::uint32_t got = batch->cRows;
        // Copies the row structures only. Their property arrays now belong to gathered, so the
        // batch is freed with MAPIFreeBuffer; FreeProws would free the arrays as well.
        for (std::uint32_t index = 0; index < got; ++index)
            gathered.push_back(batch->aRow[index]);
        MAPIFreeBuffer(batch);
        if (got == 0)
            break;
    }
    void* block = nullptr;
    // Room for at least one row is asked for, so an empty result still gives a set, with cRows 0.
    result = MAPIAllocateBuffer(static_cast<std::uint32_t>(CbNewSRowSet(static_cast<std::uint32_t>(
                                    gathered.empty() ? 1 : gathered.size()))),
                                &block);
    // Until the joined set exists, the property arrays have no other owner and must be freed here.
    if (FAILED(result)) {
        for (SRow& row : gathered)
            MAPIFreeBuffer(row.lpProps);
        return result;
    }
    auto* set = static_cast<SRowSet*>(block);
    set->cRows = static_cast<std::uint32_t>(gathered.size());
    for (std::size_t index = 0; index < gathered.size(); ++index)
        set->aRow[index] = gathered[index];
    *rows = set;
    return S_OK;
}

} // extern "C"

} // namespace Platform
