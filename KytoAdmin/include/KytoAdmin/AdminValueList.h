#pragma once
// AdminValueList: the template of the lists of texts a document type holds
// (its extensions, its content types): a value collection over one list
// section of the document type, whose values are named by numbers and hold
// one text each.
//
// A class derives from AdminValueList<Class, CoClass, IThings> and gives
//     static std::u16string Stored(const std::u16string& given);
// the text a given one is stored as (it may refuse it by raising), and
//     static bool SameText(const std::u16string& stored, const std::u16string& candidate);
// whether a value's text equals the one to store (a duplicate).
//
// Life: the document type makes the list at the first read of its
// property and calls Load once. Without `isNew` the list fetches its
// section from the instance (code 3, the section's full path with "/")
// and works on the received section from then on, one item per value in
// the section's order.
//
// Value names: the list keeps the highest number it has used or found
// among its section's names (HighestNumber, saturating at INT32_MAX; a
// full list refuses more with E_UNEXPECTED); each Add names its value one
// higher, so a removed number is not used again.
//
// Operations (each under the list's lock; Item counts from 1, E_FAIL
// outside; Remove counts from 0, E_INVALIDARG outside):
//   Add(text)   message 8 when invalid; a null text or out pointer
//               E_POINTER, an empty text E_INVALIDARG; the stored text
//               (Stored), refused when a value of the section already holds
//               it (message 12 naming the text as given); then the value
//               made and recorded {Action 0, Name the number, Path the
//               list section's full path, Value the text}, the item
//               appended; the out value is the new Count.
//   Remove(pos) message 8 when invalid; the item at the position and the
//               first value holding its text, in the section's order, both
//               taken out and recorded {Action 2, Name the value's name,
//               Path the list section's full path}; a value that is not
//               there fails with E_FAIL and changes nothing.
//   RemoveAll   Remove(0) until the list is empty (message 8 when invalid).
// The enumerator walks a copy of the items taken under the lock.

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskCOMHelper/VorskCollections.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace KytoAdmin {

namespace ValueListDetail {

// A value's name read as a decimal number, as the section's names are
// read (a minus sign anywhere negates it), past the 32-bit range
// INT32_MAX or INT32_MIN rather than a wrapped number.
inline std::int32_t NameNumber(const std::u16string& name)
{
    std::int64_t number = 0;
    bool negative = false;
    for (const char16_t c : name) {
        if (c == u'-') {
            negative = !negative;
        } else if (c >= u'0' && c <= u'9') {
            number = number * 10 + (c - u'0');
            if (number > INT32_MAX)
                number = std::int64_t{INT32_MAX} + 1;
        }
    }
    if (negative)
        return number > INT32_MAX ? INT32_MIN : static_cast<std::int32_t>(-number);
    return number > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(number);
}

inline std::u16string NumberText(std::int32_t number)
{
    const std::string digits = std::to_string(number);
    return std::u16string(digits.begin(), digits.end());
}

} // namespace ValueListDetail

template <class T, class CoClass, class Interface, unsigned Major = 3, unsigned Minor = 0>
class AdminValueList : public VorskCOM::DispatchValueCollection<T, CoClass, Interface, Major, Minor> {
public:
    // Binds the list and, unless `isNew`, fills it from the instance (see
    // above). An error answer raises its text (the system's for none) with
    // E_FAIL whatever its code; a pipe failure passes unchanged. On a
    // failure the list stays bound to `section`, empty, with HighestNumber 0.
    void Load(SectionPtr section, bool isNew, const InstanceConnectionPtr& connection, const ChangeRequestPtr& changes)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (m_Section != section)
            m_Section = section;
        if (m_Connection != connection)
            m_Connection = connection;
        if (m_PendingChanges != changes)
            m_PendingChanges = changes;
        m_HighestNumber = 0;
        if (isNew)
            return;
        if (connection.IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        InstanceConnectionLock exchange(*connection);
        const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe = connection->GetPipe();
        if (pipe.IsNull())
            throw VorskWindows::NamedPipe::BrokenPipeException();
        Tolvan::ResultRetrieveConfigSection result;
        SendRequestRetrieveConfigSection(FullPath(*section), *pipe, result);
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<T>(error, Platform::E_FAIL);
        if (result.Section().IsNull())
            KytoAdmin::ReportError<T>(std::u16string(), Platform::E_FAIL);
        m_Section = result.Section();
        std::vector<std::u16string> names;
        m_Section->EnumValues(names);
        for (const std::u16string& name : names) {
            Append(m_Section->GetConstValue(name)->AsWString());
            const std::int32_t number = ValueListDetail::NameNumber(name);
            if (number > m_HighestNumber)
                m_HighestNumber = number;
        }
    }

    Platform::HRESULT get_Item(std::int32_t position, Platform::VARIANT* item)
    {
        return MethodBoundary(*this, [&] { return DispatchValueCollectionBase::get_Item(position, item); });
    }
    Platform::HRESULT get_Count(std::int32_t* count)
    {
        return MethodBoundary(*this, [&] { return DispatchValueCollectionBase::get_Count(count); });
    }
    Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator)
    {
        return MethodBoundary(*this, [&] {
            VorskCOM::CheckPointer(enumerator);
            *enumerator = nullptr;
            std::vector<std::u16string> texts;
            texts.reserve(this->m_coll.size());
            for (const Platform::VARIANT& item : this->m_coll)
                texts.emplace_back(item.bstrVal, Platform::SysStringLen(item.bstrVal));
            *enumerator = VorskCOM::NewSnapshotEnumerator<VorskCOM::TextCopy>(std::move(texts));
            return Platform::S_OK;
        });
    }

    Platform::HRESULT Add(Platform::BSTR text, std::int32_t* count)
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            VorskCOM::CheckPointer(text);
            if (Platform::SysStringLen(text) == 0)
                ThrowError(Platform::E_INVALIDARG);
            VorskCOM::CheckPointer(count);
            ValueHelpersDetail::CheckSection(m_Section);
            const std::u16string given(text, Platform::SysStringLen(text));
            const std::u16string stored = T::Stored(given);
            std::vector<std::u16string> names;
            m_Section->EnumValues(names);
            for (const std::u16string& name : names)
                if (T::SameText(m_Section->GetConstValue(name)->AsWString(), stored))
                    KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::NAME_ALREADY_USED, given),
                                              KYTOADMIN_E_NAME_ALREADY_USED);
            if (m_HighestNumber == INT32_MAX)
                ThrowError(Platform::E_UNEXPECTED);
            const std::u16string name = ValueListDetail::NumberText(m_HighestNumber + 1);
            m_Section->CreateValue(name, stored);
            ++m_HighestNumber;
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::CreateValue);
            change.Name(name);
            change.Path(FullPath(*m_Section));
            change.Value(stored);
            m_PendingChanges->AddChange(change);
            Append(stored);
            *count = static_cast<std::int32_t>(this->m_coll.size());
            return Platform::S_OK;
        });
    }

    Platform::HRESULT Remove(std::int32_t position)
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            if (position < 0 || static_cast<std::size_t>(position) >= this->m_coll.size())
                ThrowError(Platform::E_INVALIDARG);
            RemoveAt(static_cast<std::size_t>(position));
            return Platform::S_OK;
        });
    }

    Platform::HRESULT RemoveAll()
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            while (!this->m_coll.empty())
                RemoveAt(0);
            return Platform::S_OK;
        });
    }

    const SectionPtr& Section() const { return m_Section; }
    const InstanceConnectionPtr& Connection() const { return m_Connection; }
    const ChangeRequestPtr& PendingChanges() const { return m_PendingChanges; }
    bool IsValid() const { return m_IsValid; }
    std::int32_t HighestNumber() const { return m_HighestNumber; }
    // Turns the list invalid for good: its edits answer message 8.
    void Invalidate()
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        m_IsValid = false;
    }

protected:
    AdminValueList() = default;

private:
    using DispatchValueCollectionBase = VorskCOM::DispatchValueCollection<T, CoClass, Interface, Major, Minor>;

    static std::u16string FullPath(const VorskConfig::XMLConfig::Section& section)
    {
        return section.Path() + section.UniqueID() + u"/";
    }

    void CheckValid() const
    {
        if (!m_IsValid)
            KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::OBJECT_INVALID), KYTOADMIN_E_OBJECT_INVALID);
    }

    void Append(const std::u16string& text)
    {
        Platform::VARIANT item;
        Platform::VariantInit(&item);
        item.vt = Platform::VT_BSTR;
        item.bstrVal = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        if (item.bstrVal == nullptr)
            ThrowError(Platform::E_OUTOFMEMORY);
        this->m_coll.push_back(item);
    }

    // The item at `position` and the first value holding its text.
    void RemoveAt(std::size_t position)
    {
        ValueHelpersDetail::CheckSection(m_Section);
        Platform::VARIANT& item = this->m_coll[position];
        const std::u16string text(item.bstrVal, Platform::SysStringLen(item.bstrVal));
        std::vector<std::u16string> names;
        m_Section->EnumValues(names);
        for (const std::u16string& name : names) {
            if (m_Section->GetConstValue(name)->AsWString() != text)
                continue;
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::RemoveValue);
            change.Name(name);
            change.Path(FullPath(*m_Section));
            m_PendingChanges->AddChange(change);
            m_Section->RemoveValue(name);
            Platform::VariantClear(&item);
            this->m_coll.erase(this->m_coll.begin() + static_cast<std::ptrdiff_t>(position));
            return;
        }
        ThrowError(Platform::E_FAIL);
    }

    SectionPtr m_Section;
    InstanceConnectionPtr m_Connection;
    ChangeRequestPtr m_PendingChanges;
    bool m_IsValid = true;
    std::int32_t m_HighestNumber = 0;
};

} // namespace KytoAdmin
