#pragma once
// The dispatch interfaces of the objects below a physical index, in slot
// order after IDispatch's, with the ids of their classes: its mirrors and
// their slices, its collections, its field aliases and its pinned results.
// A physical index (IPhysicalIndex, KytoAdminIndexInterfaces.h) hands the
// collections out as IDispatch of these interfaces; none of the classes is
// registered, so their errors name the source "unknown class".
//
// Every element lives in a section named by its ID in decimal under its
// container ("Mirrors", "Slices", "Collections", "FieldAliases",
// "FixedResults"); every change goes to the root's pending change request.

#include <KytoAdmin/KytoAdminExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace KytoAdmin {

// ---- Mirrors and slices ----

// One slice: where one part of a mirror's index lives.
struct KYTOADMIN_EXPORT ISlice : Platform::IDispatch {
    // {3B6D8F01-7A2C-4E19-9C4B-5D6E7F801201}
    static constexpr Platform::IID uuid = {0x3B6D8F01, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x01}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT put_Description(Platform::BSTR description) = 0;
    virtual Platform::HRESULT get_HostName(Platform::BSTR* host) = 0;
    virtual Platform::HRESULT put_HostName(Platform::BSTR host) = 0;
    virtual Platform::HRESULT get_IndexFilesPath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_IndexFilesPath(Platform::BSTR path) = 0;
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~ISlice() = default;
};

struct KYTOADMIN_EXPORT ISlices : Platform::IDispatch {
    // {3B6D8F02-7A2C-4E19-9C4B-5D6E7F801202}
    static constexpr Platform::IID uuid = {0x3B6D8F02, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x02}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // A slice whose index files are in `indexFilesPath` on `hostName`.
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR indexFilesPath, Platform::BSTR hostName,
                                  ISlice** slice) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~ISlices() = default;
};

// One mirror of a physical index: a full copy of it, in slices.
struct KYTOADMIN_EXPORT IMirror : Platform::IDispatch {
    // {3B6D8F03-7A2C-4E19-9C4B-5D6E7F801203}
    static constexpr Platform::IID uuid = {0x3B6D8F03, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x03}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT put_Description(Platform::BSTR description) = 0;
    // ISlices.
    virtual Platform::HRESULT get_Slices(Platform::IDispatch** slices) = 0;
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IMirror() = default;
};

struct KYTOADMIN_EXPORT IMirrors : Platform::IDispatch {
    // {3B6D8F04-7A2C-4E19-9C4B-5D6E7F801204}
    static constexpr Platform::IID uuid = {0x3B6D8F04, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x04}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, IMirror** mirror) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IMirrors() = default;
};

// ---- Collections ----

// One collection of a physical index: its sources, and the accounts that
// may and may not see its documents (names shown, identifiers stored).
struct KYTOADMIN_EXPORT ICollection : Platform::IDispatch {
    // {3B6D8F05-7A2C-4E19-9C4B-5D6E7F801205}
    static constexpr Platform::IID uuid = {0x3B6D8F05, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x05}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT put_Name(Platform::BSTR name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT put_Description(Platform::BSTR description) = 0;
    // ISources (KytoAdminSourceInterfaces.h).
    virtual Platform::HRESULT get_Sources(Platform::IDispatch** sources) = 0;
    virtual Platform::HRESULT get_AllowedUsers(Platform::BSTR* accounts) = 0;
    virtual Platform::HRESULT put_AllowedUsers(Platform::BSTR accounts) = 0;
    virtual Platform::HRESULT get_DeniedUsers(Platform::BSTR* accounts) = 0;
    virtual Platform::HRESULT put_DeniedUsers(Platform::BSTR accounts) = 0;
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~ICollection() = default;
};

struct KYTOADMIN_EXPORT ICollections : Platform::IDispatch {
    // {3B6D8F06-7A2C-4E19-9C4B-5D6E7F801206}
    static constexpr Platform::IID uuid = {0x3B6D8F06, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x06}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // A collection under a random ID, with its description and its
    // (empty) sources.
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR description, ICollection** collection) = 0;
    // A collection with its sources.
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~ICollections() = default;
};

// ---- Field aliases ----

// One more name by which queries name a field of the physical index.
struct KYTOADMIN_EXPORT IFieldAlias : Platform::IDispatch {
    // {3B6D8F07-7A2C-4E19-9C4B-5D6E7F801207}
    static constexpr Platform::IID uuid = {0x3B6D8F07, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x07}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_MapTo(Platform::BSTR* field) = 0;
    virtual Platform::HRESULT put_MapTo(Platform::BSTR field) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IFieldAlias() = default;
};

struct KYTOADMIN_EXPORT IFieldAliases : Platform::IDispatch {
    // {3B6D8F08-7A2C-4E19-9C4B-5D6E7F801208}
    static constexpr Platform::IID uuid = {0x3B6D8F08, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x08}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // The alias `name` of the field `mapTo`.
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR mapTo, IFieldAlias** alias) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IFieldAliases() = default;
};

// ---- Pinned results ----

// One pinned result: documents put at the head of the answers to its
// query texts while it is enabled.
struct KYTOADMIN_EXPORT IFixedResult : Platform::IDispatch {
    // {3B6D8F09-7A2C-4E19-9C4B-5D6E7F801209}
    static constexpr Platform::IID uuid = {0x3B6D8F09, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x09}};

    // Its query texts (IFixedQueriesForResults).
    virtual Platform::HRESULT get_FixedQueriesForResults(Platform::IDispatch** queries) = 0;
    // Its documents (IFixedResultsForQueries).
    virtual Platform::HRESULT get_FixedResultsForQueries(Platform::IDispatch** results) = 0;
    virtual Platform::HRESULT get_Enabled(Platform::VARIANT_BOOL* enabled) = 0;
    virtual Platform::HRESULT put_Enabled(Platform::VARIANT_BOOL enabled) = 0;
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IFixedResult() = default;
};

struct KYTOADMIN_EXPORT IFixedResults : Platform::IDispatch {
    // {3B6D8F0A-7A2C-4E19-9C4B-5D6E7F80120A}
    static constexpr Platform::IID uuid = {0x3B6D8F0A, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x0A}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR name, IFixedResult** result) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IFixedResults() = default;
};

// One document of a pinned result: its address, its rank and the source
// (collection and source IDs within the physical index) that holds it.
struct KYTOADMIN_EXPORT IFixedResultForQueries : Platform::IDispatch {
    // {3B6D8F0B-7A2C-4E19-9C4B-5D6E7F80120B}
    static constexpr Platform::IID uuid = {0x3B6D8F0B, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x0B}};

    virtual Platform::HRESULT get_URI(Platform::BSTR* address) = 0;
    virtual Platform::HRESULT put_URI(Platform::BSTR address) = 0;
    virtual Platform::HRESULT get_Rank(std::int32_t* rank) = 0;
    virtual Platform::HRESULT put_Rank(std::int32_t rank) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT get_CollectionID(std::int32_t* id) = 0;
    virtual Platform::HRESULT put_CollectionID(std::int32_t id) = 0;
    virtual Platform::HRESULT get_SourceID(std::int32_t* id) = 0;
    virtual Platform::HRESULT put_SourceID(std::int32_t id) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IFixedResultForQueries() = default;
};

// The documents of a pinned result, keyed by their IDs' decimal texts.
struct KYTOADMIN_EXPORT IFixedResultsForQueries : Platform::IDispatch {
    // {3B6D8F0C-7A2C-4E19-9C4B-5D6E7F80120C}
    static constexpr Platform::IID uuid = {0x3B6D8F0C, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x0C}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // A document of `address`, which must be a URI and no mail-store one.
    virtual Platform::HRESULT Add(Platform::BSTR address, IFixedResultForQueries** document) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IFixedResultsForQueries() = default;
};

// One query text of a pinned result, stored as written.
struct KYTOADMIN_EXPORT IFixedQueryForResults : Platform::IDispatch {
    // {3B6D8F0D-7A2C-4E19-9C4B-5D6E7F80120D}
    static constexpr Platform::IID uuid = {0x3B6D8F0D, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x0D}};

    virtual Platform::HRESULT get_Value(Platform::BSTR* text) = 0;
    virtual Platform::HRESULT put_Value(Platform::BSTR text) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IFixedQueryForResults() = default;
};

// The query texts of a pinned result, keyed by their IDs' decimal texts.
struct KYTOADMIN_EXPORT IFixedQueriesForResults : Platform::IDispatch {
    // {3B6D8F0E-7A2C-4E19-9C4B-5D6E7F80120E}
    static constexpr Platform::IID uuid = {0x3B6D8F0E, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x0E}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR text, IFixedQueryForResults** query) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IFixedQueriesForResults() = default;
};

// ---- The classes (not registered) ----

struct KYTOADMIN_EXPORT Slice {
    // {3B6D8F21-7A2C-4E19-9C4B-5D6E7F801221}
    static constexpr Platform::CLSID uuid = {0x3B6D8F21, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x21}};
};
struct KYTOADMIN_EXPORT Slices {
    // {3B6D8F22-7A2C-4E19-9C4B-5D6E7F801222}
    static constexpr Platform::CLSID uuid = {0x3B6D8F22, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x22}};
};
struct KYTOADMIN_EXPORT Mirror {
    // {3B6D8F23-7A2C-4E19-9C4B-5D6E7F801223}
    static constexpr Platform::CLSID uuid = {0x3B6D8F23, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x23}};
};
struct KYTOADMIN_EXPORT Mirrors {
    // {3B6D8F24-7A2C-4E19-9C4B-5D6E7F801224}
    static constexpr Platform::CLSID uuid = {0x3B6D8F24, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x24}};
};
struct KYTOADMIN_EXPORT Collection {
    // {3B6D8F25-7A2C-4E19-9C4B-5D6E7F801225}
    static constexpr Platform::CLSID uuid = {0x3B6D8F25, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x25}};
};
struct KYTOADMIN_EXPORT Collections {
    // {3B6D8F26-7A2C-4E19-9C4B-5D6E7F801226}
    static constexpr Platform::CLSID uuid = {0x3B6D8F26, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x26}};
};
struct KYTOADMIN_EXPORT FieldAlias {
    // {3B6D8F27-7A2C-4E19-9C4B-5D6E7F801227}
    static constexpr Platform::CLSID uuid = {0x3B6D8F27, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x27}};
};
struct KYTOADMIN_EXPORT FieldAliases {
    // {3B6D8F28-7A2C-4E19-9C4B-5D6E7F801228}
    static constexpr Platform::CLSID uuid = {0x3B6D8F28, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x28}};
};
struct KYTOADMIN_EXPORT FixedResult {
    // {3B6D8F29-7A2C-4E19-9C4B-5D6E7F801229}
    static constexpr Platform::CLSID uuid = {0x3B6D8F29, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x29}};
};
struct KYTOADMIN_EXPORT FixedResults {
    // {3B6D8F2A-7A2C-4E19-9C4B-5D6E7F80122A}
    static constexpr Platform::CLSID uuid = {0x3B6D8F2A, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x2A}};
};

struct KYTOADMIN_EXPORT FixedResultForQueries {
    // {3B6D8F2B-7A2C-4E19-9C4B-5D6E7F80122B}
    static constexpr Platform::CLSID uuid = {0x3B6D8F2B, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x2B}};
};
struct KYTOADMIN_EXPORT FixedResultsForQueries {
    // {3B6D8F2C-7A2C-4E19-9C4B-5D6E7F80122C}
    static constexpr Platform::CLSID uuid = {0x3B6D8F2C, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x2C}};
};
struct KYTOADMIN_EXPORT FixedQueryForResults {
    // {3B6D8F2D-7A2C-4E19-9C4B-5D6E7F80122D}
    static constexpr Platform::CLSID uuid = {0x3B6D8F2D, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x2D}};
};
struct KYTOADMIN_EXPORT FixedQueriesForResults {
    // {3B6D8F2E-7A2C-4E19-9C4B-5D6E7F80122E}
    static constexpr Platform::CLSID uuid = {0x3B6D8F2E, 0x7A2C, 0x4E19, {0x9C, 0x4B, 0x5D, 0x6E, 0x7F, 0x80, 0x12, 0x2E}};
};

} // namespace KytoAdmin
