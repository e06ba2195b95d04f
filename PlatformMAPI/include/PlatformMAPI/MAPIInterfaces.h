#pragma once
// The interfaces of the platform mail library, as abstract classes over
// the COM runtime's IUnknown, with their interface identifiers. They hold
// the operations the mail library calls; a provider implements them.
//
// Rules shared by every interface:
// - A failure answers a negative code (MAPICodes.h); a read that leaves
//   properties out answers MAPI_W_ERRORS_RETURNED and puts error values
//   (PT_ERROR with the code) in their places.
// - MAPI_UNICODE in the flags asks for texts in UTF-16 (char16_t); a
//   provider without Unicode answers MAPI_E_BAD_CHARWIDTH.
// - Objects returned through out pointers carry one reference for the
//   caller; arrays come from MAPIAllocateBuffer (MAPIFunctions.h).
// - Entry identifiers are (byte count, bytes) pairs.

#include <PlatformMAPI/PlatformMAPIExport.h>
#include <PlatformMAPI/MAPIDefs.h>

#include <Platform/ComInterfaces.h>
#include <Platform/ComStream.h>

#include <cstdint>

namespace Platform {

#define PLATFORM_MAPI_IID(name, first) \
    inline constexpr IID name = {first, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}
PLATFORM_MAPI_IID(IID_IMAPISession, 0x00020300);
PLATFORM_MAPI_IID(IID_IMAPITable, 0x00020301);
PLATFORM_MAPI_IID(IID_IMAPIAdviseSink, 0x00020302);
PLATFORM_MAPI_IID(IID_IMAPIProp, 0x00020303);
PLATFORM_MAPI_IID(IID_IProfSect, 0x00020304);
PLATFORM_MAPI_IID(IID_IMsgStore, 0x00020306);
PLATFORM_MAPI_IID(IID_IMessage, 0x00020307);
PLATFORM_MAPI_IID(IID_IAttachment, 0x00020308);
PLATFORM_MAPI_IID(IID_IAddrBook, 0x00020309);
PLATFORM_MAPI_IID(IID_IMailUser, 0x0002030A);
PLATFORM_MAPI_IID(IID_IMAPIContainer, 0x0002030B);
PLATFORM_MAPI_IID(IID_IMAPIFolder, 0x0002030C);
PLATFORM_MAPI_IID(IID_IDistList, 0x0002030E);
PLATFORM_MAPI_IID(IID_IProfAdmin, 0x0002031C);
#undef PLATFORM_MAPI_IID
// {2D734CB0-53FD-101B-B19D-08002B3056E3}: the permission table object.
inline constexpr IID IID_IExchangeModifyTable = {0x2D734CB0, 0x53FD, 0x101B,
                                                 {0xB1, 0x9D, 0x08, 0x00, 0x2B, 0x30, 0x56, 0xE3}};

struct IMAPIAdviseSink;

// A table of rows with chosen columns, read from a cursor.
struct PLATFORMMAPI_EXPORT IMAPITable : IUnknown {
    // The number of rows.
    virtual HRESULT GetRowCount(std::uint32_t flags, std::uint32_t* count) = 0;
    // Chooses the columns of the rows read from now on, in order.
    virtual HRESULT SetColumns(const SPropTagArray* columns, std::uint32_t flags) = 0;
    // The current columns, or every column the table can give (TBL_ALL_COLUMNS).
    virtual HRESULT QueryColumns(std::uint32_t flags, SPropTagArray** columns) = 0;
    // Moves the cursor by `rowCount` rows from a bookmark; `sought` (may be
    // null) receives how far it moved.
    virtual HRESULT SeekRow(BOOKMARK origin, std::int32_t rowCount, std::int32_t* sought) = 0;
    // Moves the cursor to the first row at or after the bookmark that meets
    // the restriction; MAPI_E_NOT_FOUND when none does.
    virtual HRESULT FindRow(const SRestriction* restriction, BOOKMARK origin, std::uint32_t flags) = 0;
    // Keeps only the rows that meet the restriction (null: every row).
    virtual HRESULT Restrict(const SRestriction* restriction, std::uint32_t flags) = 0;
    // Orders the rows (null: table order).
    virtual HRESULT SortTable(const SSortOrderSet* order, std::uint32_t flags) = 0;
    // Up to `rowCount` rows from the cursor (a provider may give fewer);
    // an empty set at the end. Free with FreeProws.
    virtual HRESULT QueryRows(std::int32_t rowCount, std::uint32_t flags, SRowSet** rows) = 0;

protected:
    ~IMAPITable() = default;
};

// An object with properties.
struct PLATFORMMAPI_EXPORT IMAPIProp : IUnknown {
    // The listed properties (null: every property), one value per tag.
    virtual HRESULT GetProps(const SPropTagArray* tags, std::uint32_t flags, std::uint32_t* count,
                             SPropValue** values) = 0;
    // Every tag the object has.
    virtual HRESULT GetPropList(std::uint32_t flags, SPropTagArray** tags) = 0;
    // A property as an object: a stream (IID_IStream), a table or an
    // embedded object, by the interface asked for.
    virtual HRESULT OpenProperty(std::uint32_t tag, const IID* iid, std::uint32_t interfaceOptions,
                                 std::uint32_t flags, IUnknown** object) = 0;
    // The names of named properties; `tags` in (null: every named
    // property) and out. An entry of `names` is null for a tag without name.
    virtual HRESULT GetNamesFromIDs(SPropTagArray** tags, const GUID* propertySet, std::uint32_t flags,
                                    std::uint32_t* count, MAPINAMEID*** names) = 0;
    // The tags of named properties (PT_UNSPECIFIED types); an unmapped name
    // gives PROP_TAG(PT_ERROR, 0) and MAPI_W_ERRORS_RETURNED unless
    // MAPI_CREATE maps it.
    virtual HRESULT GetIDsFromNames(std::uint32_t count, MAPINAMEID** names, std::uint32_t flags,
                                    SPropTagArray** tags) = 0;

protected:
    ~IMAPIProp() = default;
};

// An object that holds others.
struct PLATFORMMAPI_EXPORT IMAPIContainer : IMAPIProp {
    virtual HRESULT GetContentsTable(std::uint32_t flags, IMAPITable** table) = 0;
    virtual HRESULT GetHierarchyTable(std::uint32_t flags, IMAPITable** table) = 0;
    virtual HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID* iid, std::uint32_t flags,
                              std::uint32_t* objectType, IUnknown** object) = 0;

protected:
    ~IMAPIContainer() = default;
};

struct PLATFORMMAPI_EXPORT IMAPIFolder : IMAPIContainer {
protected:
    ~IMAPIFolder() = default;
};

struct PLATFORMMAPI_EXPORT IAttach : IMAPIProp {
protected:
    ~IAttach() = default;
};

struct PLATFORMMAPI_EXPORT IMessage : IMAPIProp {
    virtual HRESULT GetAttachmentTable(std::uint32_t flags, IMAPITable** table) = 0;
    virtual HRESULT OpenAttach(std::uint32_t number, const IID* iid, std::uint32_t flags, IAttach** attachment) = 0;

protected:
    ~IMessage() = default;
};

struct PLATFORMMAPI_EXPORT IMsgStore : IMAPIProp {
    // Registers `sink` for the events of `eventMask` about the object
    // (no identifier: the whole store; MAPI_E_NO_SUPPORT when the store
    // cannot watch itself whole). `connection` receives a number for Unadvise.
    virtual HRESULT Advise(std::uint32_t entryIdSize, const ENTRYID* entryId, std::uint32_t eventMask,
                           IMAPIAdviseSink* sink, std::uint32_t* connection) = 0;
    // Ends a registration; the store lets go of the sink afterwards, on any thread.
    virtual HRESULT Unadvise(std::uint32_t connection) = 0;
    virtual HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID* iid, std::uint32_t flags,
                              std::uint32_t* objectType, IUnknown** object) = 0;

protected:
    ~IMsgStore() = default;
};

struct PLATFORMMAPI_EXPORT IMailUser : IMAPIProp {
protected:
    ~IMailUser() = default;
};

struct PLATFORMMAPI_EXPORT IDistList : IMAPIContainer {
protected:
    ~IDistList() = default;
};

struct PLATFORMMAPI_EXPORT IAddrBook : IMAPIProp {
    virtual HRESULT OpenEntry(std::uint32_t entryIdSize, const ENTRYID* entryId, const IID* iid, std::uint32_t flags,
                              std::uint32_t* objectType, IUnknown** object) = 0;

protected:
    ~IAddrBook() = default;
};

struct PLATFORMMAPI_EXPORT IProfSect : IMAPIProp {
protected:
    ~IProfSect() = default;
};

// The profiles of the machine's current user.
struct PLATFORMMAPI_EXPORT IProfAdmin : IUnknown {
    virtual HRESULT GetProfileTable(std::uint32_t flags, IMAPITable** table) = 0;

protected:
    ~IProfAdmin() = default;
};

// The permission table of a folder (PR_ACL_TABLE).
struct PLATFORMMAPI_EXPORT IExchangeModifyTable : IUnknown {
    virtual HRESULT GetTable(std::uint32_t flags, IMAPITable** table) = 0;

protected:
    ~IExchangeModifyTable() = default;
};

// What the store calls with notifications, on a thread of its own.
struct PLATFORMMAPI_EXPORT IMAPIAdviseSink : IUnknown {
    virtual std::uint32_t OnNotify(std::uint32_t count, NOTIFICATION* notifications) = 0;

protected:
    ~IMAPIAdviseSink() = default;
};

// A logged-on session.
struct PLATFORMMAPI_EXPORT IMAPISession : IUnknown {
    virtual HRESULT GetMsgStoresTable(std::uint32_t flags, IMAPITable** table) = 0;
    virtual HRESULT OpenMsgStore(std::uintptr_t uiParam, std::uint32_t entryIdSize, const ENTRYID* entryId,
                                 const IID* iid, std::uint32_t flags, IMsgStore** store) = 0;
    virtual HRESULT OpenAddressBook(std::uintptr_t uiParam, const IID* iid, std::uint32_t flags,
                                    IAddrBook** addressBook) = 0;
    virtual HRESULT OpenProfileSection(const MAPIUID* section, const IID* iid, std::uint32_t flags,
                                       IProfSect** profileSection) = 0;
    // `result` receives 1 (TRUE) when both identifiers name the same object.
    virtual HRESULT CompareEntryIDs(std::uint32_t entryIdSize1, const ENTRYID* entryId1, std::uint32_t entryIdSize2,
                                    const ENTRYID* entryId2, std::uint32_t flags, std::uint32_t* result) = 0;
    virtual HRESULT Logoff(std::uintptr_t uiParam, std::uint32_t flags, std::uint32_t reserved) = 0;

protected:
    ~IMAPISession() = default;
};

} // namespace Platform
