#pragma once
// The reads every class of the mail library makes of platform objects:
// properties, tables, named properties, objects opened by identifier.
//
// Shared rules: a failing platform call raises MAPICOMException with its
// code; a property an object lacks comes back as an error value inside a
// successful read (MAPI_W_ERRORS_RETURNED), never as an exception; text is
// asked for in Unicode first and, when the provider answers
// MAPI_E_BAD_CHARWIDTH, in its 8-bit form, converted from Windows-1252.
// Every array the platform returns is freed before a function returns, or
// handed to a PropValue that frees it.
//
// The table readers take a stop flag that another thread may set: it is
// read before every batch and every row, and what was appended before it
// was set stays. They append to their output, reserving room for at most
// 4096 entries ahead whatever row count the provider claims.

#include <VorskMAPI/VorskMAPIExport.h>
#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskMAPIProperty.h>

#include <PlatformMAPI/MAPIInterfaces.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskDateTime.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorskMAPI {

using TablePtr = Vorsk::SmartPtr<Platform::IMAPITable>;
using EntryIDVector = Vorsk::RefCountVector<EntryID>;
// An (identifier, display name) pair of a table row.
using EntryIDAndString = std::pair<EntryID, std::u16string>;
using EntryIDAndStringVector = Vorsk::RefCountVector<EntryIDAndString, Vorsk::RefCount<EntryIDAndString>>;

class VORSKMAPI_EXPORT MAPIUtils {
public:
    MAPIUtils() = delete;

    // Owns one platform tag array.
    class PropTagArray {
    public:
        // `count` tags (at most six) from the arguments, in order.
        explicit PropTagArray(std::uint32_t count = 0, std::uint32_t tag1 = 0, std::uint32_t tag2 = 0,
                              std::uint32_t tag3 = 0, std::uint32_t tag4 = 0, std::uint32_t tag5 = 0,
                              std::uint32_t tag6 = 0);
        PropTagArray(const std::uint32_t* first, const std::uint32_t* last);
        PropTagArray(const PropTagArray& other) = default;
        PropTagArray& operator=(const PropTagArray& other) = default;

        std::uint32_t Size() const { return m_Tags[0]; }
        std::uint32_t operator[](std::size_t index) const { return m_Tags[index + 1]; }
        const Platform::SPropTagArray* GetPtr() const
        {
            return reinterpret_cast<const Platform::SPropTagArray*>(m_Tags.data());
        }

    private:
        // The count, then the tags: the platform's layout.
        std::vector<std::uint32_t> m_Tags;
    };

    // Holds the value array of one read and frees it.
    class PropValue {
    public:
        PropValue() noexcept = default;
        ~PropValue();
        PropValue(const PropValue&) = delete;
        PropValue& operator=(const PropValue&) = delete;

        void Clear() noexcept;
        // Frees the array held, then holds `values`.
        PropValue& operator=(Platform::SPropValue* values) noexcept;
        const Platform::SPropValue& operator[](std::size_t index) const { return m_Values[index]; }
        Platform::SPropValue* Get() const { return m_Values; }

    private:
        Platform::SPropValue* m_Values = nullptr;
    };

    // ---- Properties ----
    // One value per listed tag into `values`; S_OK or MAPI_W_ERRORS_RETURNED.
    static Platform::HRESULT GetProps(Platform::IMAPIProp* object, const PropTagArray& tags, std::uint32_t flags,
                                      PropValue& values);
    static Platform::HRESULT GetPropW(Platform::IMAPIProp* object, std::uint32_t tag, std::uint32_t flags,
                                      PropValue& value);
    // Typed copies, one per tag (a plain Property for errors and unknown types).
    static Platform::HRESULT GetProps(Platform::IMAPIProp* object, const PropTagArray& tags, std::uint32_t flags,
                                      std::vector<PropertyPtr>& properties);
    // The identifier in a binary property; left empty when the object lacks it.
    static void GetEntryIDProperty(Platform::IMAPIProp* object, std::uint32_t tag, EntryID& entryId);
    // A text property: Unicode form first, then the 8-bit one; empty when
    // the object has neither.
    static void GetStringProperty(Platform::IMAPIProp* object, std::uint32_t tag8, std::uint32_t tagUnicode,
                                  std::u16string& text);
    static Platform::HRESULT GetPropList(Platform::IMAPIProp* object, Vorsk::FastVector<std::uint32_t>& tags);
    // A date from a value: DateTime::minimum for an error value.
    static Vorsk::DateTime MakeDateFromSPropValue(const Platform::SPropValue& value);

    // ---- Named properties ----
    static bool IsNamedProperty(std::uint32_t tag) { return tag >= 0x80000000u && tag < 0xFFFF0000u; }
    static std::uint32_t FirstNamedProperty() { return 0x80000000u; }
    // The tag of a numbered name of `propertySet` (PT_UNSPECIFIED type when
    // mapped, an error tag and the warning when not).
    static Platform::HRESULT GetIDFromNamedProp(Platform::IMAPIProp* object, const Platform::GUID& propertySet,
                                                std::int32_t id, std::uint32_t flags, std::uint32_t& tag);
    // One name per listed tag, in order (a plain NamedProperty of kind 0 for
    // a tag without name); `propertySet` null means every set.
    static Platform::HRESULT GetNamedPropsFromIDs(Platform::IMAPIProp* object, const PropTagArray& tags,
                                                  const Platform::GUID* propertySet, std::uint32_t flags,
                                                  std::vector<NamedPropertyPtr>& names);

    // ---- Tables ----
    static bool TableColumnSupported(const TablePtr& table, std::uint32_t tag);
    static void GetEntryIDsFromTable(const TablePtr& table, std::uint32_t column, const std::atomic<bool>& stop,
                                     EntryIDVector& entryIds);
    static void GetStringsFromTable(const TablePtr& table, std::uint32_t column, bool unicode,
                                    const std::atomic<bool>& stop, std::vector<std::u16string>& texts);
    static void GetEntryIDsAndStringsFromTable(const TablePtr& table, std::uint32_t idColumn,
                                               std::uint32_t textColumn, bool unicode, const std::atomic<bool>& stop,
                                               EntryIDAndStringVector& pairs);
    // The identifier of the first row whose display name equals `name`;
    // MAPI_E_NOT_FOUND when none does.
    static void GetEntryIDFromName(const TablePtr& table, const std::u16string& name, bool unicode,
                                   EntryID& entryId);

    // ---- Opening objects (best access); the answer is the object type ----
    static std::uint32_t OpenEntry(const Vorsk::SmartPtr<Platform::IAddrBook>& container, const EntryID& entryId,
                                   Vorsk::SmartPtr<Platform::IUnknown>& object);
    static std::uint32_t OpenEntry(const Vorsk::SmartPtr<Platform::IMAPIFolder>& container, const EntryID& entryId,
                                   Vorsk::SmartPtr<Platform::IUnknown>& object);
    static std::uint32_t OpenEntry(const Vorsk::SmartPtr<Platform::IMsgStore>& container, const EntryID& entryId,
                                   Vorsk::SmartPtr<Platform::IUnknown>& object);

    // The text of a value: Unicode as it is, 8-bit converted from
    // Windows-1252, empty for anything else.
    static std::u16string TextOf(const Platform::SPropValue& value);
};

// Asks an object for one of its interfaces; MAPICOMException when it has none.
template <class Interface>
Vorsk::SmartPtr<Interface> QueryInterfaceOf(Platform::IUnknown* object, const Platform::IID& iid);

} // namespace VorskMAPI

#include <VorskMAPI/VorskMAPIExceptions.h>

namespace VorskMAPI {

template <class Interface>
Vorsk::SmartPtr<Interface> QueryInterfaceOf(Platform::IUnknown* object, const Platform::IID& iid)
{
    void* found = nullptr;
    CheckMAPI(object->QueryInterface(iid, &found));
    // QueryInterface added the reference the holder adopts.
    return Vorsk::SmartPtr<Interface>(static_cast<Interface*>(found), false);
}

} // namespace VorskMAPI
