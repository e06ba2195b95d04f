#pragma once
// The value types of the platform mail library: property tags and values,
// tag arrays, table rows, entry identifiers, restrictions, names of named
// properties, notifications and the initialisation record, with the
// platform's field names, numbers and flags.
//
// Arrays that the library hands out (value arrays, row sets, tag arrays,
// name records) come from MAPIAllocateBuffer, their parts from
// MAPIAllocateMore, and go back with one MAPIFreeBuffer of the first block
// (row sets with FreeProws). Variable-length records (SPropTagArray,
// SRowSet, ENTRYID) end in an array declared with one element that runs on
// past the record's end.

#include <PlatformMAPI/PlatformMAPIExport.h>

#include <Platform/ComGuid.h>
#include <Platform/ComResult.h>
#include <Platform/ComStream.h>
#include <Platform/OleTime.h>

#include <cstddef>
#include <cstdint>

namespace Platform {

// ---- Property tags ----------------------------------------------------------
// A tag is the property identifier in the high 16 bits and the type in the
// low 16 bits; the type bit MV_FLAG marks a multi-valued property.

inline constexpr std::uint32_t PT_UNSPECIFIED = 0x0000;
inline constexpr std::uint32_t PT_NULL = 0x0001;
inline constexpr std::uint32_t PT_I2 = 0x0002;
inline constexpr std::uint32_t PT_LONG = 0x0003;
inline constexpr std::uint32_t PT_R4 = 0x0004;
inline constexpr std::uint32_t PT_DOUBLE = 0x0005;
inline constexpr std::uint32_t PT_CURRENCY = 0x0006;
inline constexpr std::uint32_t PT_APPTIME = 0x0007;
inline constexpr std::uint32_t PT_ERROR = 0x000A;
inline constexpr std::uint32_t PT_BOOLEAN = 0x000B;
inline constexpr std::uint32_t PT_OBJECT = 0x000D;
inline constexpr std::uint32_t PT_I8 = 0x0014;
inline constexpr std::uint32_t PT_STRING8 = 0x001E;
inline constexpr std::uint32_t PT_UNICODE = 0x001F;
inline constexpr std::uint32_t PT_SYSTIME = 0x0040;
inline constexpr std::uint32_t PT_CLSID = 0x0048;
inline constexpr std::uint32_t PT_BINARY = 0x0102;
inline constexpr std::uint32_t MV_FLAG = 0x1000;
inline constexpr std::uint32_t PT_MV_I2 = MV_FLAG | PT_I2;
inline constexpr std::uint32_t PT_MV_LONG = MV_FLAG | PT_LONG;
inline constexpr std::uint32_t PT_MV_R4 = MV_FLAG | PT_R4;
inline constexpr std::uint32_t PT_MV_DOUBLE = MV_FLAG | PT_DOUBLE;
inline constexpr std::uint32_t PT_MV_APPTIME = MV_FLAG | PT_APPTIME;
inline constexpr std::uint32_t PT_MV_BOOLEAN = MV_FLAG | PT_BOOLEAN;
inline constexpr std::uint32_t PT_MV_I8 = MV_FLAG | PT_I8;
inline constexpr std::uint32_t PT_MV_STRING8 = MV_FLAG | PT_STRING8;
inline constexpr std::uint32_t PT_MV_UNICODE = MV_FLAG | PT_UNICODE;
inline constexpr std::uint32_t PT_MV_SYSTIME = MV_FLAG | PT_SYSTIME;
inline constexpr std::uint32_t PT_MV_CLSID = MV_FLAG | PT_CLSID;
inline constexpr std::uint32_t PT_MV_BINARY = MV_FLAG | PT_BINARY;

constexpr std::uint32_t PROP_TAG(std::uint32_t type, std::uint32_t id) { return (id << 16) | (type & 0xFFFF); }
constexpr std::uint32_t PROP_TYPE(std::uint32_t tag) { return tag & 0xFFFF; }
constexpr std::uint32_t PROP_ID(std::uint32_t tag) { return tag >> 16; }
constexpr std::uint32_t CHANGE_PROP_TYPE(std::uint32_t tag, std::uint32_t type)
{
    return (tag & 0xFFFF0000u) | (type & 0xFFFF);
}

// ---- Property values ---------------------------------------------------------

struct PLATFORMMAPI_EXPORT SBinary {
    std::uint32_t cb;
    std::uint8_t* lpb;
};

union CURRENCY {
    struct {
        std::uint32_t Lo;
        std::int32_t Hi;
    };
    std::int64_t int64;
};

struct PLATFORMMAPI_EXPORT SShortArray {
    std::uint32_t cValues;
    std::int16_t* lpi;
};
struct PLATFORMMAPI_EXPORT SLongArray {
    std::uint32_t cValues;
    std::int32_t* lpl;
};
struct PLATFORMMAPI_EXPORT SRealArray {
    std::uint32_t cValues;
    float* lpflt;
};
struct PLATFORMMAPI_EXPORT SDoubleArray {
    std::uint32_t cValues;
    double* lpdbl;
};
struct PLATFORMMAPI_EXPORT SCurrencyArray {
    std::uint32_t cValues;
    CURRENCY* lpcur;
};
struct PLATFORMMAPI_EXPORT SAppTimeArray {
    std::uint32_t cValues;
    double* lpat;
};
struct PLATFORMMAPI_EXPORT SDateTimeArray {
    std::uint32_t cValues;
    FILETIME* lpft;
};
struct PLATFORMMAPI_EXPORT SBinaryArray {
    std::uint32_t cValues;
    SBinary* lpbin;
};
struct PLATFORMMAPI_EXPORT SLPSTRArray {
    std::uint32_t cValues;
    char** lppszA;
};
struct PLATFORMMAPI_EXPORT SWStringArray {
    std::uint32_t cValues;
    char16_t** lppszW;
};
struct PLATFORMMAPI_EXPORT SGuidArray {
    std::uint32_t cValues;
    GUID* lpguid;
};
struct PLATFORMMAPI_EXPORT SLargeIntegerArray {
    std::uint32_t cValues;
    LARGE_INTEGER* lpli;
};

union PV {
    std::int16_t i;      // PT_I2
    std::int32_t l;      // PT_LONG
    std::uint32_t ul;
    float flt;           // PT_R4
    double dbl;          // PT_DOUBLE
    std::uint16_t b;     // PT_BOOLEAN
    CURRENCY cur;        // PT_CURRENCY
    double at;           // PT_APPTIME
    FILETIME ft;         // PT_SYSTIME
    char* lpszA;         // PT_STRING8
    SBinary bin;         // PT_BINARY
    char16_t* lpszW;     // PT_UNICODE
    GUID* lpguid;        // PT_CLSID
    LARGE_INTEGER li;    // PT_I8
    SShortArray MVi;
    SLongArray MVl;
    SRealArray MVflt;
    SDoubleArray MVdbl;
    SCurrencyArray MVcur;
    SAppTimeArray MVat;
    SDateTimeArray MVft;
    SBinaryArray MVbin;
    SLPSTRArray MVszA;
    SWStringArray MVszW;
    SGuidArray MVguid;
    SLargeIntegerArray MVli;
    SCODE err;           // PT_ERROR
    std::int32_t x;      // PT_NULL, PT_OBJECT
};

struct PLATFORMMAPI_EXPORT SPropValue {
    std::uint32_t ulPropTag;
    std::uint32_t dwAlignPad;
    PV Value;
};

// ---- Tag arrays and rows ------------------------------------------------------

struct PLATFORMMAPI_EXPORT SPropTagArray {
    std::uint32_t cValues;
    std::uint32_t aulPropTag[1];
};

constexpr std::size_t CbNewSPropTagArray(std::uint32_t count)
{
    return offsetof(SPropTagArray, aulPropTag) + count * sizeof(std::uint32_t);
}

struct PLATFORMMAPI_EXPORT SRow {
    std::uint32_t ulAdrEntryPad;
    std::uint32_t cValues;
    SPropValue* lpProps;
};

struct PLATFORMMAPI_EXPORT SRowSet {
    std::uint32_t cRows;
    SRow aRow[1];
};

constexpr std::size_t CbNewSRowSet(std::uint32_t count) { return offsetof(SRowSet, aRow) + count * sizeof(SRow); }

struct PLATFORMMAPI_EXPORT SSortOrder {
    std::uint32_t ulPropTag;
    std::uint32_t ulOrder;
};

struct PLATFORMMAPI_EXPORT SSortOrderSet {
    std::uint32_t cSorts;
    std::uint32_t cCategories;
    std::uint32_t cExpanded;
    SSortOrder aSort[1];
};

// ---- Entry identifiers ----------------------------------------------------------
// An entry identifier is a byte string whose first four bytes are flags;
// the first byte's high bits say how long the identifier stays valid.

struct PLATFORMMAPI_EXPORT ENTRYID {
    std::uint8_t abFlags[4];
    std::uint8_t ab[1];
};

inline constexpr std::uint8_t MAPI_SHORTTERM = 0x80;
inline constexpr std::uint8_t MAPI_NOTRECIP = 0x40;
inline constexpr std::uint8_t MAPI_THISSESSION = 0x20;
inline constexpr std::uint8_t MAPI_NOW = 0x10;
inline constexpr std::uint8_t MAPI_NOTRESERVED = 0x08;

// A provider or section identifier.
struct PLATFORMMAPI_EXPORT MAPIUID {
    std::uint8_t ab[16];
};

// The profile's global section.
inline constexpr MAPIUID pbGlobalProfileSectionGuid = {
    {0x13, 0xDB, 0xB0, 0xC8, 0xAA, 0x05, 0x10, 0x1A, 0x9B, 0xB0, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A}};

// ---- Restrictions ------------------------------------------------------------------

inline constexpr std::uint32_t RES_AND = 0;
inline constexpr std::uint32_t RES_OR = 1;
inline constexpr std::uint32_t RES_NOT = 2;
inline constexpr std::uint32_t RES_PROPERTY = 4;
inline constexpr std::uint32_t RES_BITMASK = 6;
inline constexpr std::uint32_t RES_EXIST = 8;

inline constexpr std::uint32_t RELOP_LT = 0;
inline constexpr std::uint32_t RELOP_LE = 1;
inline constexpr std::uint32_t RELOP_GT = 2;
inline constexpr std::uint32_t RELOP_GE = 3;
inline constexpr std::uint32_t RELOP_EQ = 4;
inline constexpr std::uint32_t RELOP_NE = 5;

inline constexpr std::uint32_t BMR_EQZ = 0;
inline constexpr std::uint32_t BMR_NEZ = 1;

struct SRestriction;

struct PLATFORMMAPI_EXPORT SAndRestriction {
    std::uint32_t cRes;
    SRestriction* lpRes;
};
struct PLATFORMMAPI_EXPORT SOrRestriction {
    std::uint32_t cRes;
    SRestriction* lpRes;
};
struct PLATFORMMAPI_EXPORT SNotRestriction {
    std::uint32_t ulReserved;
    SRestriction* lpRes;
};
struct PLATFORMMAPI_EXPORT SPropertyRestriction {
    std::uint32_t relop;
    std::uint32_t ulPropTag;
    SPropValue* lpProp;
};
struct PLATFORMMAPI_EXPORT SBitMaskRestriction {
    std::uint32_t relBMR;
    std::uint32_t ulPropTag;
    std::uint32_t ulMask;
};
struct PLATFORMMAPI_EXPORT SExistRestriction {
    std::uint32_t ulReserved1;
    std::uint32_t ulPropTag;
    std::uint32_t ulReserved2;
};

struct PLATFORMMAPI_EXPORT SRestriction {
    std::uint32_t rt;
    union {
        SAndRestriction resAnd;
        SOrRestriction resOr;
        SNotRestriction resNot;
        SPropertyRestriction resProperty;
        SBitMaskRestriction resBitMask;
        SExistRestriction resExist;
    } res;
};

// ---- Tables ---------------------------------------------------------------------------

using BOOKMARK = std::uint32_t;
inline constexpr BOOKMARK BOOKMARK_BEGINNING = 0;
inline constexpr BOOKMARK BOOKMARK_CURRENT = 1;
inline constexpr BOOKMARK BOOKMARK_END = 2;

inline constexpr std::uint32_t TBL_ALL_COLUMNS = 0x00000001;
inline constexpr std::uint32_t TBL_NOADVANCE = 0x00000001;

// ---- Named properties ------------------------------------------------------------------

inline constexpr std::uint32_t MNID_ID = 0;
inline constexpr std::uint32_t MNID_STRING = 1;

struct PLATFORMMAPI_EXPORT MAPINAMEID {
    GUID* lpguid;
    std::uint32_t ulKind;
    union {
        std::int32_t lID;
        char16_t* lpwstrName;
    } Kind;
};

// ---- Notifications ------------------------------------------------------------------------

inline constexpr std::uint32_t fnevCriticalError = 0x00000001;
inline constexpr std::uint32_t fnevNewMail = 0x00000002;
inline constexpr std::uint32_t fnevObjectCreated = 0x00000004;
inline constexpr std::uint32_t fnevObjectDeleted = 0x00000008;
inline constexpr std::uint32_t fnevObjectModified = 0x00000010;
inline constexpr std::uint32_t fnevObjectMoved = 0x00000020;
inline constexpr std::uint32_t fnevObjectCopied = 0x00000040;
inline constexpr std::uint32_t fnevTableModified = 0x00000100;

struct PLATFORMMAPI_EXPORT ERROR_NOTIFICATION {
    std::uint32_t cbEntryID;
    ENTRYID* lpEntryID;
    SCODE scode;
    std::uint32_t ulFlags;
    void* lpMAPIError;
};

struct PLATFORMMAPI_EXPORT NEWMAIL_NOTIFICATION {
    std::uint32_t cbEntryID;
    ENTRYID* lpEntryID;
    std::uint32_t cbParentID;
    ENTRYID* lpParentID;
    std::uint32_t ulFlags;
    void* lpszMessageClass;  // char16_t* with MAPI_UNICODE in ulFlags, else char*
    std::uint32_t ulMessageFlags;
};

struct PLATFORMMAPI_EXPORT OBJECT_NOTIFICATION {
    std::uint32_t cbEntryID;
    ENTRYID* lpEntryID;
    std::uint32_t ulObjType;
    std::uint32_t cbParentID;
    ENTRYID* lpParentID;
    std::uint32_t cbOldID;
    ENTRYID* lpOldID;
    std::uint32_t cbOldParentID;
    ENTRYID* lpOldParentID;
    SPropTagArray* lpPropTagArray;
};

struct PLATFORMMAPI_EXPORT NOTIFICATION {
    std::uint32_t ulEventType;
    std::uint32_t ulAlignPad;
    union {
        ERROR_NOTIFICATION err;
        NEWMAIL_NOTIFICATION newmail;
        OBJECT_NOTIFICATION obj;
    } info;
};

// ---- Object types --------------------------------------------------------------------------

inline constexpr std::uint32_t MAPI_STORE = 1;
inline constexpr std::uint32_t MAPI_ADDRBOOK = 2;
inline constexpr std::uint32_t MAPI_FOLDER = 3;
inline constexpr std::uint32_t MAPI_ABCONT = 4;
inline constexpr std::uint32_t MAPI_MESSAGE = 5;
inline constexpr std::uint32_t MAPI_MAILUSER = 6;
inline constexpr std::uint32_t MAPI_ATTACH = 7;
inline constexpr std::uint32_t MAPI_DISTLIST = 8;
inline constexpr std::uint32_t MAPI_PROFSECT = 9;

// ---- Flags ------------------------------------------------------------------------------------

inline constexpr std::uint32_t MAPI_UNICODE = 0x80000000;
inline constexpr std::uint32_t MAPI_BEST_ACCESS = 0x00000010;
inline constexpr std::uint32_t MAPI_MODIFY = 0x00000001;
inline constexpr std::uint32_t MAPI_CREATE = 0x00000002;
inline constexpr std::uint32_t MAPI_DEFERRED_ERRORS = 0x00000008;

// MAPIInitialize.
inline constexpr std::uint32_t MAPI_INIT_VERSION = 0;
inline constexpr std::uint32_t MAPI_MULTITHREAD_NOTIFICATIONS = 0x00000001;
inline constexpr std::uint32_t MAPI_NO_COINIT = 0x00000008;
inline constexpr std::uint32_t MAPI_NT_SERVICE = 0x00010000;

struct PLATFORMMAPI_EXPORT MAPIINIT_0 {
    std::uint32_t ulVersion;
    std::uint32_t ulFlags;
};

// MAPILogonEx.
inline constexpr std::uint32_t MAPI_LOGON_UI = 0x00000001;
inline constexpr std::uint32_t MAPI_NEW_SESSION = 0x00000002;
inline constexpr std::uint32_t MAPI_EXTENDED = 0x00000020;
inline constexpr std::uint32_t MAPI_NO_MAIL = 0x00008000;
inline constexpr std::uint32_t MAPI_EXPLICIT_PROFILE = 0x00000010;

// OpenMsgStore and OpenAddressBook.
inline constexpr std::uint32_t MDB_NO_DIALOG = 0x00000001;
inline constexpr std::uint32_t MDB_NO_MAIL = 0x00000080;
inline constexpr std::uint32_t AB_NO_DIALOG = 0x00000001;

// PR_RESOURCE_FLAGS of a store row.
inline constexpr std::uint32_t STATUS_DEFAULT_STORE = 0x00000002;

// PR_STORE_SUPPORT_MASK.
inline constexpr std::uint32_t STORE_RTF_OK = 0x00000800;

// PR_ATTACH_METHOD.
inline constexpr std::uint32_t NO_ATTACHMENT = 0;
inline constexpr std::uint32_t ATTACH_BY_VALUE = 1;
inline constexpr std::uint32_t ATTACH_BY_REFERENCE = 2;
inline constexpr std::uint32_t ATTACH_BY_REF_RESOLVE = 3;
inline constexpr std::uint32_t ATTACH_BY_REF_ONLY = 4;
inline constexpr std::uint32_t ATTACH_EMBEDDED_MSG = 5;
inline constexpr std::uint32_t ATTACH_OLE = 6;

// Rights of a permission table member (PR_MEMBER_RIGHTS).
inline constexpr std::uint32_t frightsReadAny = 0x0001;
inline constexpr std::uint32_t frightsCreate = 0x0002;
inline constexpr std::uint32_t frightsEditOwned = 0x0008;
inline constexpr std::uint32_t frightsDeleteOwned = 0x0010;
inline constexpr std::uint32_t frightsEditAny = 0x0020;
inline constexpr std::uint32_t frightsDeleteAny = 0x0040;
inline constexpr std::uint32_t frightsCreateSubfolder = 0x0080;
inline constexpr std::uint32_t frightsOwner = 0x0100;
inline constexpr std::uint32_t frightsContact = 0x0200;
inline constexpr std::uint32_t frightsVisible = 0x0400;
inline constexpr std::uint32_t rightsAll = 0x07FB;

// WrapCompressedRTFStream.
inline constexpr std::uint32_t STORE_UNCOMPRESSED_RTF = 0x00008000;

} // namespace Platform
