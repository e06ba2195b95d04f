#pragma once
// Document filters: the text and values of a document, chunk by chunk.
//
// The platform's filter components do not exist here; this is our own
// interface in their shape (Init, GetChunk, GetText, GetValue with their
// chunk, property-identifier and property-value records) and a
// registry of filters by lower-case file extension. The library registers
// a plain-text filter (".txt"); the project's converters register theirs
// with RegisterFilter. A file type without a filter is the null-filter
// case: LoadIFilter answers E_FAIL.

#include <VorskCOM/VorskCOMExport.h>

#include <Platform/ComInterfaces.h>
#include <Platform/OleTime.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <functional>
#include <string>

namespace VorskCOM {

// Init flags.
inline constexpr std::uint32_t IFILTER_INIT_CANON_PARAGRAPHS = 0x1;
inline constexpr std::uint32_t IFILTER_INIT_APPLY_INDEX_ATTRIBUTES = 0x10;
inline constexpr std::uint32_t IFILTER_INIT_APPLY_OTHER_ATTRIBUTES = 0x20;
inline constexpr std::uint32_t IFILTER_INIT_APPLY_CRAWL_ATTRIBUTES = 0x100;
inline constexpr std::uint32_t IFILTER_INIT_FILTER_OWNED_VALUE_OK = 0x200;
// What Init answers in its flags: the caller should read the OLE properties.
inline constexpr std::uint32_t IFILTER_FLAGS_OLE_PROPERTIES = 0x1;

// Chunk kinds.
inline constexpr std::uint32_t CHUNK_TEXT = 0x1;
inline constexpr std::uint32_t CHUNK_VALUE = 0x2;

// Answers of the filter methods.
inline constexpr Platform::HRESULT FILTER_E_END_OF_CHUNKS = static_cast<Platform::HRESULT>(0x80041700);
inline constexpr Platform::HRESULT FILTER_E_NO_MORE_TEXT = static_cast<Platform::HRESULT>(0x80041701);
inline constexpr Platform::HRESULT FILTER_E_NO_MORE_VALUES = static_cast<Platform::HRESULT>(0x80041702);
inline constexpr Platform::HRESULT FILTER_E_ACCESS = static_cast<Platform::HRESULT>(0x80041703);
inline constexpr Platform::HRESULT FILTER_E_EMBEDDING_UNAVAILABLE = static_cast<Platform::HRESULT>(0x80041707);
inline constexpr Platform::HRESULT FILTER_E_LINK_UNAVAILABLE = static_cast<Platform::HRESULT>(0x80041708);
inline constexpr Platform::HRESULT FILTER_S_LAST_TEXT = 0x00041709;
inline constexpr Platform::HRESULT FILTER_E_PASSWORD = static_cast<Platform::HRESULT>(0x8004170B);

// {F29F85E0-4FF9-1068-AB91-08002B27B3D9}: the summary information set.
inline constexpr Platform::GUID FMTID_SummaryInformation = {0xF29F85E0, 0x4FF9, 0x1068,
                                                            {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};

inline constexpr std::uint32_t PRSPEC_LPWSTR = 0;
inline constexpr std::uint32_t PRSPEC_PROPID = 1;

struct VORSKCOM_EXPORT PROPSPEC {
    std::uint32_t ulKind; // PRSPEC_LPWSTR or PRSPEC_PROPID
    union {
        std::uint32_t propid;
        char16_t* lpwstr;
    };
};

struct VORSKCOM_EXPORT FULLPROPSPEC {
    Platform::GUID guidPropSet;
    PROPSPEC psProperty;
};

struct VORSKCOM_EXPORT STAT_CHUNK {
    std::uint32_t idChunk;
    std::uint32_t breakType;
    std::uint32_t flags; // CHUNK_TEXT or CHUNK_VALUE
    std::uint32_t locale;
    FULLPROPSPEC attribute;
    std::uint32_t idChunkSource;
    std::uint32_t cwcStartSource;
    std::uint32_t cwcLenSource;
};

// A filter value: the VT numbers of VARIANT, plus the narrow and wide
// strings and file times of property values. Strings (and BSTRs) are the
// receiver's to free with PropVariantClear.
struct VORSKCOM_EXPORT PROPVARIANT {
    Platform::VARTYPE vt;
    std::uint16_t wReserved1;
    std::uint16_t wReserved2;
    std::uint16_t wReserved3;
    union {
        std::int16_t iVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int64_t hVal;
        float fltVal;
        double dblVal;
        Platform::DATE date;
        Platform::VARIANT_BOOL boolVal;
        Platform::BSTR bstrVal;
        char* pszVal;
        char16_t* pwszVal;
        Platform::FILETIME filetime;
    };
};

// Frees what the value holds (BSTR, or narrow and wide strings allocated
// with CoTaskMemAlloc) and empties it.
VORSKCOM_EXPORT Platform::HRESULT PropVariantClear(PROPVARIANT* value) noexcept;

struct VORSKCOM_EXPORT IFilter : Platform::IUnknown {
    // {89BCB740-6119-101A-BCB7-00DD010655AF}
    static constexpr Platform::IID uuid = {0x89BCB740, 0x6119, 0x101A, {0xBC, 0xB7, 0x00, 0xDD, 0x01, 0x06, 0x55, 0xAF}};
    virtual Platform::HRESULT Init(std::uint32_t flags, std::uint32_t attributeCount, const FULLPROPSPEC* attributes,
                                   std::uint32_t* resultFlags) = 0;
    virtual Platform::HRESULT GetChunk(STAT_CHUNK* chunk) = 0;
    // `count`: in, the room of `buffer` in units; out, the units given.
    virtual Platform::HRESULT GetText(std::uint32_t* count, char16_t* buffer) = 0;
    // A new value (CoTaskMemAlloc) for the caller to clear and free.
    virtual Platform::HRESULT GetValue(PROPVARIANT** value) = 0;

protected:
    ~IFilter() = default;
};

// Makes a filter for the file at `path` (UTF-8).
using FilterFactory = std::function<Platform::HRESULT(const std::string& path, IFilter** filter)>;

// Registers `factory` for an extension (with or without its dot, any case);
// an empty factory removes the registration. Safe from any thread.
VORSKCOM_EXPORT void RegisterFilter(const std::string& extension, FilterFactory factory);
// The filter of the file's extension: E_FAIL when none is registered (the
// null filter's case), else what the factory answers.
VORSKCOM_EXPORT Platform::HRESULT LoadIFilter(const std::string& path, IFilter** filter) noexcept;

} // namespace VorskCOM
