/*
 * Declares the binary contract between the index-side objects and their callers: abstract tables
 * of pure virtual methods, plus empty structs that carry nothing but a class id. Control runs
 * downwards from objects the root supplies: a collection yields elements by ID, by name or by
 * enumeration, and an element leads on to its own children. Each method reports its outcome as an
 * HRESULT and hands results back through the last pointer, so that pointer means something only
 * after success. The order of declaration is the order of the slots, so moving, inserting or
 * removing a method breaks callers built against the old order.
 */
#pragma once
// The dispatch interfaces of the index side that the root hands out, in
// slot order after IDispatch's, with the ids of their classes: the
// physical indexes (IAdmin::get_PhysicalIndexes), the query-highlighter
// settings (IAdmin::get_QueryHighlighterConfig) with their highlight tags
// and the two statistics
// snapshots (IAdmin::get_Statistics, IAdmin::GetQueryStatistics). None of
// these classes is registered: their errors name "unknown class".
//
// Child collections are handed out as IDispatch of their own interfaces.
// A source's custom fields (IFields, ISource::get_Fields) are of this side
// too.

#include <KytoAdmin/KytoAdminExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace KytoAdmin {

// The entry point to everything stored under one physical index. With IDispatch filling slots 0 to
// 6, get_Name is slot 7 and get_Thesaurus slot 16. There is no put_Name here: the name is given to
// IPhysicalIndexes::Add and can't be changed through this interface.
struct KYTOADMIN_EXPORT IPhysicalIndex : Platform::IDispatch {
    // {5A1C7E01-2D3B-4F6A-8B9C-0D1E2F3A4B01}
    static constexpr Platform::IID uuid = {0x5A1C7E01, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x01}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    // The number to pass to IPhysicalIndexes::get_Item and Remove. It is also what the per-index
    // getters of IStatistics take as `index`, though those look at its low 16 bits alone.
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    // The static type is plain IDispatch, so C++ callers must use QueryInterface with
    // IMirrors::uuid before calling its methods; casting the pointer instead would bypass the
    // object's own choice of table. The reference returned belongs to the caller, who releases it.
    virtual Platform::HRESULT get_Mirrors(Platform::IDispatch** mirrors) = 0;
    virtual Platform::HRESULT get_Collections(Platform::IDispatch** collections) = 0;
    virtual Platform::HRESULT get_FieldAliases(Platform::IDispatch** aliases) = 0;
    virtual Platform::HRESULT get_FixedResults(Platform::IDispatch** results) = 0;
    // Reaches a setting by its text name, for those with no accessor of their own. The caller
    // initialises the VARIANT beforehand and clears it afterwards, since it may hold a string or
    // another owned value.
    virtual Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    // The VARIANT is passed by value, but under COM rules whatever it points to stays the
    // caller's: the callee copies what it wants to keep, and the caller still clears its own.
    virtual Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) = 0;
    // Asks for the default of a property, as opposed to the value GetAdvancedProperty reads. There
    // is no matching setter, so defaults are read-only here.
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;
    // Because each call loads a separate copy, keep one pointer for the whole edit. Calling
    // AddKeyword on the result of one call and Save on the result of another sends back a copy
    // without the new keyword.
    virtual Platform::HRESULT get_Thesaurus(Platform::IDispatch** thesaurus) = 0;

protected:
    // Protected and not virtual, as in every interface here: `delete` through an interface pointer
    // doesn't compile, which leaves Release as the way to end an object's life. A virtual
    // destructor would also add entries to the method table and so change the binary layout.
    ~IPhysicalIndex() = default;
};

// The set of physical indexes, and the place where they are created and removed. Look-ups return
// an element inside a VARIANT, which suits script callers, while Add returns a typed interface
// pointer.
struct KYTOADMIN_EXPORT IPhysicalIndexes : Platform::IDispatch {
    // {5A1C7E02-2D3B-4F6A-8B9C-0D1E2F3A4B02}
    static constexpr Platform::IID uuid = {0x5A1C7E02, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x02}};

    // The doubled underscore is no slip: the property is called _NewEnum, the name automation
    // clients expect for walking a collection with For Each. The result is an IUnknown, which the
    // caller queries for IEnumVARIANT.
    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    // Takes an ID, not a position. A collection of three elements need not have the IDs 1, 2 and
    // 3, so counting up to get_Count is no way to visit them; use the enumerator.
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // Hands back the new element with a reference the caller must release. Its ID is not an
    // argument, so read it from the new object with get_ID when it is needed later for get_Item or
    // Remove.
    virtual Platform::HRESULT Add(Platform::BSTR name, IPhysicalIndex** index) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IPhysicalIndexes() = default;
};

// One custom field of a source.
struct KYTOADMIN_EXPORT IField : Platform::IDispatch {
    // {5A1C7E06-2D3B-4F6A-8B9C-0D1E2F3A4B06}
    static constexpr Platform::IID uuid = {0x5A1C7E06, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x06}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    // Has no setter. As with every VARIANT_BOOL here, true is -1 and false is 0, so test it
    // against 0 or VARIANT_FALSE; comparing it with 1 fails for a true value.
    virtual Platform::HRESULT get_IsSystemField(Platform::VARIANT_BOOL* system) = 0;
    // A second name beside get_Name. Unlike the name it can be changed later, and IFields::Add
    // takes both.
    virtual Platform::HRESULT get_METAName(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT put_METAName(Platform::BSTR name) = 0;
    virtual Platform::HRESULT get_Description(Platform::BSTR* description) = 0;
    virtual Platform::HRESULT put_Description(Platform::BSTR description) = 0;
    // The type travels as text, not as an enumeration value, so the compiler can't catch a
    // misspelt one.
    virtual Platform::HRESULT get_Type(Platform::BSTR* type) = 0;
    virtual Platform::HRESULT put_Type(Platform::BSTR type) = 0;
    virtual Platform::HRESULT get_DefaultValue(Platform::BSTR* value) = 0;
    virtual Platform::HRESULT put_DefaultValue(Platform::BSTR value) = 0;
    virtual Platform::HRESULT get_IncludeInQuery(Platform::VARIANT_BOOL* include) = 0;
    virtual Platform::HRESULT put_IncludeInQuery(Platform::VARIANT_BOOL include) = 0;
    virtual Platform::HRESULT get_IncludeInResults(Platform::VARIANT_BOOL* include) = 0;
    virtual Platform::HRESULT put_IncludeInResults(Platform::VARIANT_BOOL include) = 0;
    // Read together with get_CanBeMergedWithLexicon, which is a separate read-only property: this
    // one is the setting, that one tells whether merging is possible for the field.
    virtual Platform::HRESULT get_MergeWithLexicon(Platform::VARIANT_BOOL* merge) = 0;
    virtual Platform::HRESULT put_MergeWithLexicon(Platform::VARIANT_BOOL merge) = 0;
    virtual Platform::HRESULT get_CanBeMergedWithLexicon(Platform::VARIANT_BOOL* can) = 0;
    virtual Platform::HRESULT get_DateFormat(Platform::BSTR* format) = 0;
    virtual Platform::HRESULT put_DateFormat(Platform::BSTR format) = 0;
    // A field offers the default of an advanced property but, unlike IPhysicalIndex, no
    // GetAdvancedProperty or SetAdvancedProperty.
    virtual Platform::HRESULT GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) = 0;

protected:
    ~IField() = default;
};

// The custom fields of one source. The slots follow the same order as in IPhysicalIndexes, with
// get_ItemByName in slot 9 and get_Count in slot 10; IHighlightTags differs, so the collection
// interfaces are not interchangeable by layout.
struct KYTOADMIN_EXPORT IFields : Platform::IDispatch {
    // {5A1C7E07-2D3B-4F6A-8B9C-0D1E2F3A4B07}
    static constexpr Platform::IID uuid = {0x5A1C7E07, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x07}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    // Both arguments are BSTRs, so swapping them compiles without complaint: the field's own name
    // comes first, the META name second.
    virtual Platform::HRESULT Add(Platform::BSTR name, Platform::BSTR metaName, IField** field) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;

protected:
    ~IFields() = default;
};

// The settings of the "QueryHighlighter" section.
struct KYTOADMIN_EXPORT IQueryHighlighterConfig : Platform::IDispatch {
    // {5A1C7E03-2D3B-4F6A-8B9C-0D1E2F3A4B03}
    static constexpr Platform::IID uuid = {0x5A1C7E03, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x03}};

    virtual Platform::HRESULT get_UseStemming(Platform::VARIANT_BOOL* use) = 0;
    virtual Platform::HRESULT put_UseStemming(Platform::VARIANT_BOOL use) = 0;
    virtual Platform::HRESULT get_UseStopWords(Platform::VARIANT_BOOL* use) = 0;
    virtual Platform::HRESULT put_UseStopWords(Platform::VARIANT_BOOL use) = 0;
    virtual Platform::HRESULT get_IgnoreAccents(Platform::VARIANT_BOOL* ignore) = 0;
    virtual Platform::HRESULT put_IgnoreAccents(Platform::VARIANT_BOOL ignore) = 0;
    virtual Platform::HRESULT get_ThreadCount(std::int32_t* count) = 0;
    virtual Platform::HRESULT put_ThreadCount(std::int32_t count) = 0;
    virtual Platform::HRESULT get_ResultHeaderFilePath(Platform::BSTR* path) = 0;
    virtual Platform::HRESULT put_ResultHeaderFilePath(Platform::BSTR path) = 0;
    // Returned as IDispatch; query it for IHighlightTags::uuid to reach the typed methods. There
    // is no setter, so tags are changed through the collection and its elements.
    virtual Platform::HRESULT get_HighlightTags(Platform::IDispatch** tags) = 0;

protected:
    ~IQueryHighlighterConfig() = default;
};

// The thesaurus of one physical index, held whole in memory
// (IPhysicalIndex::get_Thesaurus loads it anew on every call): lists are
// arrays of VT_BSTR VARIANTs from 0; Save sends it back whole.
struct KYTOADMIN_EXPORT IThesaurus : Platform::IDispatch {
    // {5A1C7E0A-2D3B-4F6A-8B9C-0D1E2F3A4B0A}
    static constexpr Platform::IID uuid = {0x5A1C7E0A, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x0A}};

    // The starting point for reading the thesaurus: walk this array and pass each text to
    // Synonyms, Replace, Bidirectional and Generated. Three keywords occupy indexes 0 to 2, and an
    // array without elements has the upper bound -1. The caller destroys the array.
    virtual Platform::HRESULT get_Keywords(Platform::SAFEARRAY** keywords) = 0;
    // Takes the keyword as an argument and lacks the get_ prefix, as do the three flag readers
    // below. Nothing here sets synonyms or flags singly; they are supplied together to AddKeyword.
    virtual Platform::HRESULT Synonyms(Platform::BSTR keyword, Platform::SAFEARRAY** synonyms) = 0;
    virtual Platform::HRESULT Replace(Platform::BSTR keyword, Platform::VARIANT_BOOL* replace) = 0;
    virtual Platform::HRESULT Bidirectional(Platform::BSTR keyword, Platform::VARIANT_BOOL* bidirectional) = 0;
    virtual Platform::HRESULT Generated(Platform::BSTR keyword, Platform::VARIANT_BOOL* generated) = 0;
    // The list comes in as a VARIANT, whereas Synonyms gives a bare SAFEARRAY, so an array read
    // from there must first be wrapped as VT_ARRAY | VT_VARIANT. The two flags have the same type:
    // `replace` comes before `bidirectional`, and swapping them compiles. The Generated flag can't
    // be supplied.
    virtual Platform::HRESULT AddKeyword(Platform::BSTR keyword, Platform::VARIANT synonyms, Platform::VARIANT_BOOL replace,
                                         Platform::VARIANT_BOOL bidirectional) = 0;
    virtual Platform::HRESULT RemoveKeyword(Platform::BSTR keyword) = 0;
    // Until this is called, added and removed keywords exist only in this object; releasing it
    // earlier loses them.
    virtual Platform::HRESULT Save() = 0;

protected:
    ~IThesaurus() = default;
};

// One highlight tag: the texts written before and after a highlighted word.
struct KYTOADMIN_EXPORT IHighlightTag : Platform::IDispatch {
    // {5A1C7E09-2D3B-4F6A-8B9C-0D1E2F3A4B09}
    static constexpr Platform::IID uuid = {0x5A1C7E09, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x09}};

    virtual Platform::HRESULT get_ID(std::int32_t* id) = 0;
    // Start and End are set by separate calls, so a tag holds a mixed pair between the two. With
    // "[" as Start and "]" as End, the word index comes out as [index].
    virtual Platform::HRESULT get_Start(Platform::BSTR* start) = 0;
    virtual Platform::HRESULT put_Start(Platform::BSTR start) = 0;
    virtual Platform::HRESULT get_End(Platform::BSTR* end) = 0;
    virtual Platform::HRESULT put_End(Platform::BSTR end) = 0;

protected:
    ~IHighlightTag() = default;
};

// The highlight tags of the "QueryHighlighter" section, in the order of
// their numbers (IQueryHighlighterConfig::get_HighlightTags).
struct KYTOADMIN_EXPORT IHighlightTags : Platform::IDispatch {
    // {5A1C7E08-2D3B-4F6A-8B9C-0D1E2F3A4B08}
    static constexpr Platform::IID uuid = {0x5A1C7E08, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x08}};

    virtual Platform::HRESULT get__NewEnum(Platform::IUnknown** enumerator) = 0;
    virtual Platform::HRESULT get_Item(std::int32_t id, Platform::VARIANT* item) = 0;
    virtual Platform::HRESULT get_Count(std::int32_t* count) = 0;
    virtual Platform::HRESULT Add(Platform::BSTR start, Platform::BSTR end, IHighlightTag** tag) = 0;
    virtual Platform::HRESULT Remove(std::int32_t id) = 0;
    virtual Platform::HRESULT RemoveAll() = 0;
    // Stands last, in slot 13, not next to get_Item as in IPhysicalIndexes and IFields. Moving it
    // there for tidiness would shift get_Count and everything after it by one slot.
    virtual Platform::HRESULT get_ItemByName(Platform::BSTR name, Platform::VARIANT* item) = 0;

protected:
    ~IHighlightTags() = default;
};

// The index statistics as the instance answered them (code 12): for the
// whole instance, one physical index or one collection of one index (the
// low 16 bits of each ID count). Counts are the unsigned 32-bit figures as
// they stand, sizes bytes.
struct KYTOADMIN_EXPORT IStatistics : Platform::IDispatch {
    // {5A1C7E04-2D3B-4F6A-8B9C-0D1E2F3A4B04}
    static constexpr Platform::IID uuid = {0x5A1C7E04, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x04}};

    // The signed type only carries the unsigned figure, because automation clients deal in signed
    // integers. Above 2,147,483,647 it reads as negative: 3,000,000,000 documents arrive as
    // -1,294,967,296, and converting to std::uint32_t restores the count.
    virtual Platform::HRESULT get_NumberOfDocuments(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfDeletedDocuments(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfPendingDocumentsToAdd(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfPendingDocumentsToDelete(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfPendingDocumentsToConvert(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfPendingDocumentsToIndex(std::int32_t* count) = 0;
    // Pending transactions and disk space are given for the whole instance alone; the other eight
    // figures of this group return below, per collection and per physical index.
    virtual Platform::HRESULT get_NumberOfPendingTransactions(std::int32_t* count) = 0;
    // A double holds whole byte counts exactly up to 2 to the power 53, where a 32-bit integer
    // would overflow at a few gigabytes.
    virtual Platform::HRESULT get_OriginalDocumentsSize(double* size) = 0;
    virtual Platform::HRESULT get_DeletedOriginalDocumentsSize(double* size) = 0;
    virtual Platform::HRESULT get_DiskSpaceUsed(double* size) = 0;
    // The physical index comes first and the collection second; both are 32-bit integers, so a
    // swap compiles and asks about the wrong pair. With only the low 16 bits counting, an ID of
    // 70000 selects the same entry as 4464.
    virtual Platform::HRESULT get_CollectionNumberOfDocuments(std::int32_t index, std::int32_t collection,
                                                              std::int32_t* count) = 0;
    virtual Platform::HRESULT get_CollectionNumberOfDeletedDocuments(std::int32_t index, std::int32_t collection,
                                                                     std::int32_t* count) = 0;
    virtual Platform::HRESULT get_CollectionNumberOfPendingDocumentsToAdd(std::int32_t index, std::int32_t collection,
                                                                          std::int32_t* count) = 0;
    virtual Platform::HRESULT get_CollectionNumberOfPendingDocumentsToDelete(std::int32_t index, std::int32_t collection,
                                                                             std::int32_t* count) = 0;
    virtual Platform::HRESULT get_CollectionNumberOfPendingDocumentsToConvert(std::int32_t index, std::int32_t collection,
                                                                              std::int32_t* count) = 0;
    virtual Platform::HRESULT get_CollectionNumberOfPendingDocumentsToIndex(std::int32_t index, std::int32_t collection,
                                                                            std::int32_t* count) = 0;
    virtual Platform::HRESULT get_CollectionOriginalDocumentsSize(std::int32_t index, std::int32_t collection,
                                                                  double* size) = 0;
    virtual Platform::HRESULT get_CollectionDeletedOriginalDocumentsSize(std::int32_t index, std::int32_t collection,
                                                                         double* size) = 0;
    // The same eight figures as the collection group and in the same order, for a whole physical
    // index. Keep the two groups in step when adding a figure, but append new methods at the end
    // of the interface.
    virtual Platform::HRESULT get_PhysicalIndexNumberOfDocuments(std::int32_t index, std::int32_t* count) = 0;
    virtual Platform::HRESULT get_PhysicalIndexNumberOfDeletedDocuments(std::int32_t index, std::int32_t* count) = 0;
    virtual Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToAdd(std::int32_t index, std::int32_t* count) = 0;
    virtual Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToDelete(std::int32_t index,
                                                                                std::int32_t* count) = 0;
    virtual Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToConvert(std::int32_t index,
                                                                                 std::int32_t* count) = 0;
    virtual Platform::HRESULT get_PhysicalIndexNumberOfPendingDocumentsToIndex(std::int32_t index,
                                                                               std::int32_t* count) = 0;
    virtual Platform::HRESULT get_PhysicalIndexOriginalDocumentsSize(std::int32_t index, double* size) = 0;
    virtual Platform::HRESULT get_PhysicalIndexDeletedOriginalDocumentsSize(std::int32_t index, double* size) = 0;
    // -1 when none runs.
    virtual Platform::HRESULT get_ShrinkCompletionPct(std::int32_t* percent) = 0;
    virtual Platform::HRESULT get_CommitCompletionPct(std::int32_t* percent) = 0;
    // A DATE in UTC.
    virtual Platform::HRESULT get_StatisticsDateTime(Platform::DATE* date) = 0;
    virtual Platform::HRESULT get_CachedStatistics(Platform::VARIANT_BOOL* cached) = 0;

protected:
    ~IStatistics() = default;
};

// One of the most searched keywords of a period, with its measure.
struct KYTOADMIN_EXPORT ITopKeyword : Platform::IDispatch {
    // {5A1C7E0B-2D3B-4F6A-8B9C-0D1E2F3A4B0B}
    static constexpr Platform::IID uuid = {0x5A1C7E0B, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x0B}};

    virtual Platform::HRESULT get_Keyword(Platform::BSTR* keyword) = 0;
    virtual Platform::HRESULT get_Value(double* value) = 0;

protected:
    ~ITopKeyword() = default;
};

// One of the most searched collections of a period, with its measure.
struct KYTOADMIN_EXPORT ITopCollection : Platform::IDispatch {
    // {5A1C7E0C-2D3B-4F6A-8B9C-0D1E2F3A4B0C}
    static constexpr Platform::IID uuid = {0x5A1C7E0C, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x0C}};

    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT get_Value(double* value) = 0;

protected:
    ~ITopCollection() = default;
};

// The query statistics of a period as the instance answered them (code
// 25); the top lists are arrays of new item objects on every read.
struct KYTOADMIN_EXPORT IQueryStatistics : Platform::IDispatch {
    // {5A1C7E05-2D3B-4F6A-8B9C-0D1E2F3A4B05}
    static constexpr Platform::IID uuid = {0x5A1C7E05, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x05}};

    virtual Platform::HRESULT get_NumberOfQueries(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfCorrectedQueries(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfErroneousQueries(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_NumberOfUnsuccessfulQueries(std::int32_t* count) = 0;
    virtual Platform::HRESULT get_AverageQueriesPerDay(double* average) = 0;
    virtual Platform::HRESULT get_AverageResponseTime(double* average) = 0;
    virtual Platform::HRESULT get_AverageKeywordCount(double* average) = 0;
    virtual Platform::HRESULT get_AverageResultCount(double* average) = 0;
    // Two reads give two arrays of distinct objects, so read once and keep the array when
    // comparing items. The caller destroys it, which also releases the items it holds.
    virtual Platform::HRESULT get_TopKeywords(Platform::SAFEARRAY** keywords) = 0;
    virtual Platform::HRESULT get_TopCollections(Platform::SAFEARRAY** collections) = 0;

protected:
    ~IQueryStatistics() = default;
};

// The classes (not registered).
struct KYTOADMIN_EXPORT PhysicalIndexes {
    // {5A1C7E11-2D3B-4F6A-8B9C-0D1E2F3A4B11}
    static constexpr Platform::CLSID uuid = {0x5A1C7E11, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x11}};
};
// The numbers cross for this pair: the element's interface ends in 01 but its class in 12, while
// the collection's interface ends in 02 and its class in 11. Don't derive one from the other here.
struct KYTOADMIN_EXPORT PhysicalIndex {
    // {5A1C7E12-2D3B-4F6A-8B9C-0D1E2F3A4B12}
    static constexpr Platform::CLSID uuid = {0x5A1C7E12, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x12}};
};
// From here on, a class id is its interface id with hexadecimal 10 added in both places where the
// number appears: 03 becomes 13, and 0A becomes 1A for the thesaurus.
struct KYTOADMIN_EXPORT QueryHighlighterConfig {
    // {5A1C7E13-2D3B-4F6A-8B9C-0D1E2F3A4B13}
    static constexpr Platform::CLSID uuid = {0x5A1C7E13, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x13}};
};
struct KYTOADMIN_EXPORT Statistics {
    // {5A1C7E14-2D3B-4F6A-8B9C-0D1E2F3A4B14}
    static constexpr Platform::CLSID uuid = {0x5A1C7E14, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x14}};
};
struct KYTOADMIN_EXPORT Field {
    // {5A1C7E16-2D3B-4F6A-8B9C-0D1E2F3A4B16}
    static constexpr Platform::CLSID uuid = {0x5A1C7E16, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x16}};
};
struct KYTOADMIN_EXPORT Fields {
    // {5A1C7E17-2D3B-4F6A-8B9C-0D1E2F3A4B17}
    static constexpr Platform::CLSID uuid = {0x5A1C7E17, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x17}};
};
struct KYTOADMIN_EXPORT Thesaurus {
    // {5A1C7E1A-2D3B-4F6A-8B9C-0D1E2F3A4B1A}
    static constexpr Platform::CLSID uuid = {0x5A1C7E1A, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x1A}};
};
struct KYTOADMIN_EXPORT TopKeyword {
    // {5A1C7E1B-2D3B-4F6A-8B9C-0D1E2F3A4B1B}
    static constexpr Platform::CLSID uuid = {0x5A1C7E1B, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x1B}};
};
struct KYTOADMIN_EXPORT TopCollection {
    // {5A1C7E1C-2D3B-4F6A-8B9C-0D1E2F3A4B1C}
    static constexpr Platform::CLSID uuid = {0x5A1C7E1C, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x1C}};
};
// Declared out of numerical order. The classes of this header use 11 to 1C without a gap and the
// interfaces 01 to 0C, so a new pair must take numbers beyond those.
struct KYTOADMIN_EXPORT HighlightTags {
    // {5A1C7E18-2D3B-4F6A-8B9C-0D1E2F3A4B18}
    static constexpr Platform::CLSID uuid = {0x5A1C7E18, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x18}};
};
struct KYTOADMIN_EXPORT HighlightTag {
    // {5A1C7E19-2D3B-4F6A-8B9C-0D1E2F3A4B19}
    static constexpr Platform::CLSID uuid = {0x5A1C7E19, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x19}};
};
struct KYTOADMIN_EXPORT QueryStatistics {
    // {5A1C7E15-2D3B-4F6A-8B9C-0D1E2F3A4B15}
    static constexpr Platform::CLSID uuid = {0x5A1C7E15, 0x2D3B, 0x4F6A, {0x8B, 0x9C, 0x0D, 0x1E, 0x2F, 0x3A, 0x4B, 0x15}};
};

} // namespace KytoAdmin
