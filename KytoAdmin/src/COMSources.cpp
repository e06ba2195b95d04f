#include "COMSources.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <KytoInstance/ConfigHelpers.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <utility>
#include <vector>

#include <mutex>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMSources::Table()
{
    static const VorskCOM::DispatchTable table(AdminCollectionMembers<ISources>(),
                                               {VorskCOM::DispatchMethod<&ISources::Add>(u"Add", 6)});
    return table;
}

namespace COMSourcesDetail {

std::u16string Text(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

// A BSTR for one call.
class Bstr {
public:
    explicit Bstr(const std::u16string& text)
        : m_Text(Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size())))
    {
        if (m_Text == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
    }
    ~Bstr() { Platform::SysFreeString(m_Text); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    operator Platform::BSTR() const { return m_Text; }

private:
    Platform::BSTR m_Text;
};

// The interface I of a child handed out as IDispatch (a reference of its
// own).
template <class I>
Vorsk::SmartPtr<I> ChildAs(Platform::IDispatch* child)
{
    I* face = nullptr;
    if (child == nullptr || Platform::FAILED(child->QueryInterface(I::uuid, reinterpret_cast<void**>(&face))))
        ThrowError(Platform::E_NOINTERFACE);
    return Vorsk::SmartPtr<I>(face, false);
}

// The pieces of a starting-address text: its lines, without the blanks
// around them, the empty ones left out.
std::vector<std::u16string> AddressPieces(const std::u16string& text)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(u'\n', start);
        const std::size_t stop = end == std::u16string::npos ? text.size() : end;
        std::u16string piece = text.substr(start, stop - start);
        Vorsk::StripLeadingBlanks(piece);
        Vorsk::StripTrailingBlanks(piece);
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        start = stop + 1;
    }
    return pieces;
}

// Message 7 naming the call that failed, with its code.
[[noreturn]] void CallFailed(const char16_t* context, Platform::HRESULT failure)
{
    KytoAdmin::ReportError<COMSources>(KYTOADMIN_MESSAGE(Messages::COM_CALL_FAILED, context), failure);
    ThrowError(failure);
}

} // namespace COMSourcesDetail

Platform::HRESULT COMSources::Add(Platform::BSTR name, Platform::BSTR startingAddresses, Platform::BSTR schemeType,
                                  ISource** source)
{
    namespace D = COMSourcesDetail;
    // Should the addition be undone, the new source is removed as any
    // source is: the root's schedules are asked for before this lock.
    RootSchedules schedules = Schedules();
    if (Platform::FAILED(schedules.failure))
        schedules = RootSchedules();
    return MethodBoundary(*this, [&] {
        CheckValid();
        if (source != nullptr)
            *source = nullptr;
        if (startingAddresses == nullptr || schemeType == nullptr || source == nullptr)
            ThrowError(Platform::E_POINTER);
        const std::u16string named = D::Text(name);
        if (named.empty())
            ThrowError(KYTOADMIN_E_MISSING_NAME);
        if (Platform::SysStringLen(startingAddresses) == 0)
            ThrowError(KYTOADMIN_E_INVALID_STARTING_ADDRESS);
        if (Platform::SysStringLen(schemeType) == 0)
            ThrowError(KYTOADMIN_E_INVALID_SOURCE);
        const std::int32_t id = SequentialID();
        COMSource* created = nullptr;
        Vorsk::SmartPtr<COMSource> added;
        try {
            AddElement(&created, named, false);
            added = Vorsk::SmartPtr<COMSource>(created, false);
            Platform::VARIANT scheme;
            Platform::VariantInit(&scheme);
            scheme.vt = Platform::VT_BSTR;
            scheme.bstrVal = schemeType;
            const Platform::HRESULT schemed = added->SetAdvancedProperty(D::Bstr(u"SchemeType"), scheme);
            // A scheme its rule refuses keeps the refusal's own text.
            if (schemed == Platform::E_INVALIDARG)
                ThrowError(KYTOADMIN_E_INVALID_SOURCE);
            if (Platform::FAILED(schemed))
                D::CallFailed(u"ISource->SetAdvancedProperty", schemed);
            using Getter = Platform::HRESULT (ISource::*)(Platform::IDispatch**);
            const std::pair<const char16_t*, Getter> getters[] = {
                {u"get_Fields", &ISource::get_Fields},
                {u"get_DocumentTypes", &ISource::get_DocumentTypes},
                {u"get_AddressPatterns", &ISource::get_AddressPatterns},
                {u"get_StartingAddresses", &ISource::get_StartingAddresses}};
            std::vector<Vorsk::SmartPtr<Platform::IDispatch>> children;
            for (const auto& [context, getter] : getters) {
                Platform::IDispatch* child = nullptr;
                const Platform::HRESULT read = (static_cast<ISource*>(added.Get())->*getter)(&child);
                children.emplace_back(child, false);
                if (read != Platform::S_OK)
                    D::CallFailed(context, Platform::FAILED(read) ? read : Platform::E_UNEXPECTED);
            }
            const auto patterns = D::ChildAs<IAddressPatterns>(children[2].Get());
            const auto addresses = D::ChildAs<IStartingAddresses>(children[3].Get());
            std::vector<std::u16string> patternsAdded;
            for (const std::u16string& piece : D::AddressPieces(D::Text(startingAddresses))) {
                IStartingAddress* address = nullptr;
                if (Platform::FAILED(addresses->Add(D::Bstr(piece), &address)))
                    KytoAdmin::ReportError<COMSources>(KYTOADMIN_MESSAGE(Messages::INVALID_STARTING_ADDRESS, piece),
                                                       KYTOADMIN_E_INVALID_STARTING_ADDRESS);
                const Vorsk::SmartPtr<IStartingAddress> held(address, false);
                Platform::BSTR stored = nullptr;
                const Platform::HRESULT read = held->get_Address(&stored);
                const std::u16string text = D::Text(stored);
                Platform::SysFreeString(stored);
                if (Platform::FAILED(read))
                    ThrowError(read);
                std::u16string pattern;
                Tolvan::ConfigHelpers::MakeAddressPatternFromStartingAddress(text, pattern);
                if (std::find(patternsAdded.begin(), patternsAdded.end(), pattern) != patternsAdded.end())
                    continue;
                IAddressPattern* made = nullptr;
                if (Platform::FAILED(patterns->Add(D::Bstr(pattern), &made)))
                    KytoAdmin::ReportError<COMSources>(KYTOADMIN_MESSAGE(Messages::INVALID_FILTER, piece),
                                                       KYTOADMIN_E_INVALID_FILTER);
                made->Release();
                patternsAdded.push_back(pattern);
            }
        } catch (const VorskCOM::Exception& error) {
            UndoSource(id, named, schedules);
            ThrowError(error.Error());
        } catch (...) {
            UndoSource(id, named, schedules);
            ThrowError(Platform::E_UNEXPECTED);
        }
        ISource* face = added.Get();
        face->AddRef();
        *source = face;
        return Platform::S_OK;
    });
}

void COMSources::UndoSource(std::int32_t id, const std::u16string& key, const RootSchedules& schedules)
{
    try {
        // Only the new source: another one of that name stays untouched.
        const auto found = this->m_coll.find(key);
        if (found != this->m_coll.end() && found->second->Section()->UniqueID() == IDText(id) &&
            Section()->SectionExists(IDText(id)) && found->second->Section() == Section()->GetSection(IDText(id)))
            found->second->PrepareRemoval(schedules);
        UndoAddition(id, key);
    } catch (...) {
        // What the undo could not take stays; the addition's own failure
        // is the caller's answer.
    }
}

Platform::HRESULT COMSources::RemoveSource(std::int32_t id, const RootSchedules& schedules)
{
    if (id < 0 || IDs().count(id) == 0)
        return AdminIDCollection::Remove(id);
    const std::u16string key = IDs().at(id);
    const auto found = this->m_coll.find(key);
    const ItemPtr source = found != this->m_coll.end() ? found->second : ItemPtr();
    if (!source.IsNull())
        source->PrepareRemoval(schedules);
    const Platform::HRESULT removed = AdminIDCollection::Remove(id);
    // A source whose tasks could not be taken stays where it was.
    if (Platform::FAILED(removed) && !source.IsNull() && IDs().count(id) != 0)
        AddItem(key, source);
    return removed;
}

RootSchedules COMSources::Schedules() const
{
    COMAdmin* root = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        root = Parent();
    }
    return SchedulesOfRoot(root);
}

Platform::HRESULT COMSources::Remove(std::int32_t id)
{
    const RootSchedules schedules = Schedules();
    return MethodBoundary(*this, [&] {
        CheckValid();
        return RemoveSource(id, schedules);
    });
}

Platform::HRESULT COMSources::RemoveAll()
{
    return RemoveAllWith(Schedules());
}

Platform::HRESULT COMSources::RemoveAllWith(const RootSchedules& schedules)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        while (!IDs().empty()) {
            const Platform::HRESULT removed = RemoveSource(IDs().begin()->first, schedules);
            if (Platform::FAILED(removed))
                return removed;
        }
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
