/*
 * Runs JavaScript in an embedded duktape heap behind the Active Scripting interfaces and lets
 * scripts use automation objects. A host sets the site, calls InitNew and then passes code to
 * ParseScriptText, which first makes the named items globals, then compiles and runs the code.
 * Automation objects appear in the script as proxies: reading, writing or calling a member
 * converts the script values to VARIANTs, goes through IDispatch::Invoke and converts the answer
 * back. A failed call becomes a script Error, and one that the script does not catch is reported
 * to the site as a ScriptError.
 */
#include <VorskCOMHelper/VorskDuktapeEngine.h>

#include <VorskCOMHelper/VorskActiveScriptEngine.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <Platform/ComResultText.h>
#include <Platform/ComSafeArray.h>

#include <duktape.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Bridge rule: a duktape error unwinds with longjmp, which must not pass
// C++ frames holding objects with destructors, and no C++ exception may
// pass duktape's C frames. So every C function given to duktape does its
// C++ work in an inner scope that catches everything and keeps only plain
// data (HRESULTs, VARIANTs, texts duktape owns), and raises the script
// error only after that scope has ended.

namespace VorskCOM {

namespace DuktapeDetail {

// The default is 64 MiB. An engine copies the value when it is constructed, so a later change
// affects only engines made after it. It is atomic because hosts may set it while other threads
// create engines.
std::atomic<std::size_t> g_HeapLimit{64u * 1024u * 1024u};

// ---- Allocation under a cap ------------------------------------------------

struct HeapAccount {
    std::size_t limit;
    // Sum of the sizes duktape asked for. The headers in front of the blocks are not counted.
    std::size_t used = 0;
};

// Each block starts with its size, since duktape does not pass one when it frees or resizes. The
// header has the strictest basic alignment, so the address behind it is aligned as well as the
// block itself.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* HeapAlloc(void* udata, duk_size_t size)
{
    auto* account = static_cast<HeapAccount*>(udata);
    // Written without adding used and size, which could wrap round. With a limit of 100 and 70 in
    // use, 30 bytes pass because 70 is not above 70, and 31 are refused because 70 is above 69. On
    // null, duktape collects garbage, tries again and finally raises an error in the script.
    if (size > account->limit || account->used > account->limit - size)
        return nullptr;
    auto* block = static_cast<char*>(std::malloc(size + HEADER));
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    account->used += size;
    return block + HEADER;
}

void HeapFree(void* udata, void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* account = static_cast<HeapAccount*>(udata);
    // Steps back from the address duktape knows to the start of the block, where the size lies and
    // which is what free needs.
    char* block = static_cast<char*>(pointer) - HEADER;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    account->used -= size;
    std::free(block);
}

void* HeapRealloc(void* udata, void* pointer, duk_size_t size)
{
    // The two special cases follow the contract duktape sets for its allocators: null means a
    // fresh allocation, and size 0 frees the block and returns null.
    if (pointer == nullptr)
        return HeapAlloc(udata, size);
    if (size == 0) {
        HeapFree(udata, pointer);
        return nullptr;
    }
    auto* account = static_cast<HeapAccount*>(udata);
    char* block = static_cast<char*>(pointer) - HEADER;
    std::size_t old;
    std::memcpy(&old, block, sizeof old);
    // Only growth is held against the limit. Growing from 40 to 100 bytes needs room for 60 more,
    // while shrinking passes even when the account is full.
    if (size > old && (size - old > account->limit || account->used > account->limit - (size - old)))
        return nullptr;
    // When realloc fails, the old block is still valid and neither its header nor the account has
    // changed, so duktape can go on using it.
    auto* grown = static_cast<char*>(std::realloc(block, size + HEADER));
    if (grown == nullptr)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    account->used = account->used - old + size;
    return grown + HEADER;
}

// Errors outside protected calls cannot be survived: every call into the
// engine is protected, so this only reports a broken invariant.
void HeapFatal(void*, const char* message)
{
    std::fprintf(stderr, "JavaScript engine fatal error: %s\n", message != nullptr ? message : "");
    // Duktape does not allow its fatal handler to return, because its state can no longer be
    // relied on.
    std::abort();
}

// ---- Texts -------------------------------------------------------------------

// Pushes UTF-16 units as duktape's internal text (CESU-8: every unit,
// lone surrogates included, on its own).
void PushText(duk_context* ctx, const char16_t* units, std::size_t length)
{
    // The first pass counts the bytes, as a fixed buffer cannot grow later. "A" takes 1 byte,
    // U+00E9 takes 2 (C3 A9) and U+20AC takes 3 (E2 82 AC). A character outside the basic plane is
    // two surrogates and so takes 6.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < length; ++i)
        bytes += units[i] < 0x80 ? 1 : units[i] < 0x800 ? 2 : 3;
    // The buffer belongs to duktape, so nothing is lost if a later step raises a script error.
    auto* out = static_cast<unsigned char*>(duk_push_fixed_buffer(ctx, bytes));
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned c = units[i];
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    duk_buffer_to_string(ctx, -1);
}

void PushText(duk_context* ctx, const std::u16string& text)
{
    PushText(ctx, text.data(), text.size());
}

// Duktape's internal text as UTF-16 units.
std::u16string ReadText(const char* bytes, std::size_t length)
{
    std::u16string text;
    // No sequence gives more units than it has bytes, so this is enough space and the text does
    // not need to grow.
    text.reserve(length);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    const auto* end = p + length;
    while (p < end) {
        unsigned c = *p++;
        // The lead byte tells how many bytes follow, and the mask strips its length bits. For E2
        // 82 AC, two follow: E2 leaves 2, then 82 makes it 0x82, and AC makes it 0x20AC.
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        if (extra > 0)
            c &= 0x3F >> extra;
        // The end is checked for each byte, so a sequence cut off at the end of the text is not
        // read past it.
        for (int i = 0; i < extra && p < end; ++i)
            c = (c << 6) | (*p++ & 0x3F);
        // Surrogates kept in CESU-8 come through one by one below, but four-byte UTF-8 has to be
        // split into a pair. U+1F600 leaves 0xF600 after the subtraction and becomes D83D DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            text.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            text.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        } else {
            text.push_back(static_cast<char16_t>(c));
        }
    }
    return text;
}

std::u16string TextAt(duk_context* ctx, duk_idx_t index)
{
    duk_size_t length = 0;
    // A value that is not a string gives null here and is not converted, so the result is then
    // empty text.
    const char* bytes = duk_get_lstring(ctx, index, &length);
    return bytes != nullptr ? ReadText(bytes, length) : std::u16string();
}

// ---- Values ------------------------------------------------------------------

constexpr double OLE_EPOCH_DAYS = 25569.0; // 1970-01-01 as an OLE date
// OLE dates count days with the time of day as the fraction, so the conversions divide or multiply
// by this.
constexpr double MS_PER_DAY = 86400000.0;

// OLE dates are wall-clock times of the local zone, as the platform's
// script engines read them; a script's Date is milliseconds since 1970 UTC.
double OleDateFromScriptTime(double milliseconds)
{
    // An invalid Date has NaN as its time. It is passed through, since it cannot be turned into a
    // time_t.
    if (!std::isfinite(milliseconds))
        return milliseconds;
    // Rounds down, also before 1970: -1500 ms belongs to second -2, not -1.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(milliseconds / 1000.0));
    std::tm local{};
    // The zone's offset at that very moment, daylight saving included, is added to get local
    // wall-clock time. In a zone one hour ahead of UTC, time 0 becomes 3600000 ms and so the OLE
    // date 25569.0417.
    const double offset = localtime_r(&seconds, &local) != nullptr ? local.tm_gmtoff * 1000.0 : 0.0;
    return (milliseconds + offset) / MS_PER_DAY + OLE_EPOCH_DAYS;
}

double ScriptTimeFromOleDate(double date)
{
    // A day fraction is seldom exact in binary, so the time is rounded to whole milliseconds.
    const double wallClock = std::round((date - OLE_EPOCH_DAYS) * MS_PER_DAY);
    // A script's Date reaches 8.64e15 ms to either side of 1970. Values beyond that are returned
    // as they are, which makes Date invalid and keeps them away from the time_t cast below.
    if (!std::isfinite(wallClock) || std::fabs(wallClock) > 8.64e15)
        return wallClock;
    // The wall-clock fields, read back in the local zone.
    const std::time_t fieldSeconds = static_cast<std::time_t>(std::floor(wallClock / 1000.0));
    // gmtime_r only splits the number into calendar fields, without applying a zone. mktime then
    // reads the same fields as local time, which gives the real UTC time.
    std::tm fields{};
    if (gmtime_r(&fieldSeconds, &fields) == nullptr)
        return wallClock;
    // Makes mktime work out for itself whether daylight saving applies on that date.
    fields.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&fields);
    if (seconds == static_cast<std::time_t>(-1))
        return wallClock;
    // mktime works in whole seconds, so the milliseconds are added back. In a zone one hour ahead
    // of UTC, 25569.5 is 43200 s on the wall clock, mktime gives 39600, and the script sees
    // 39600000.
    return static_cast<double>(seconds) * 1000.0 + (wallClock - static_cast<double>(fieldSeconds) * 1000.0);
}

void PushValue(duk_context* ctx, const Platform::VARIANT& value);
void PushDispatch(duk_context* ctx, Platform::IDispatch* dispatch);

// Pushes an array of variants as a VBArray-style object (first dimension).
void PushArray(duk_context* ctx, Platform::SAFEARRAY* array)
{
    // These starting bounds describe an empty array, so the loop does not run if the bounds cannot
    // be read.
    std::int32_t lower = 0;
    std::int32_t upper = -1;
    Platform::SafeArrayGetLBound(array, 1, &lower);
    Platform::SafeArrayGetUBound(array, 1, &upper);
    Platform::VARTYPE type = Platform::VT_EMPTY;
    Platform::SafeArrayGetVartype(array, &type);
    duk_push_heap_stash(ctx);
    // The maker function has to lie on the stack below its arguments for duk_call. It is kept in
    // the heap stash, where scripts cannot reach or replace it.
    duk_get_prop_string(ctx, -1, "makeVBArray");
    duk_remove(ctx, -2);
    const duk_idx_t items = duk_push_array(ctx);
    for (std::int32_t i = lower; i <= upper; ++i) {
        Platform::VARIANT element;
        Platform::VariantInit(&element);
        const std::int32_t index = i;
        // For an array of VARIANTs, the element read is itself a complete VARIANT. For other types
        // only the bare value is read, so a VARIANT is put together around it.
        if (type == Platform::VT_VARIANT) {
            Platform::SafeArrayGetElement(array, &index, &element);
        } else {
            Platform::VARIANT typed;
            Platform::VariantInit(&typed);
            typed.vt = type;
            // The fields of the union share one address, so the element can be written there
            // whatever its type. The type set above then says which field to read.
            if (Platform::SUCCEEDED(Platform::SafeArrayGetElement(array, &index, &typed.llVal)))
                element = typed;
        }
        PushValue(ctx, element);
        Platform::VariantClear(&element);
        // Script arrays start at 0, so the lower bound is subtracted. For bounds 1 to 3 the items
        // go to 0 to 2, and the bound passed to the maker lets getItem(1) find the first one.
        duk_put_prop_index(ctx, items, static_cast<duk_uarridx_t>(i - lower));
    }
    duk_push_int(ctx, lower);
    duk_call(ctx, 2);
}

// Leaves exactly one script value on the stack. The VARIANT stays with the caller, who may clear
// it afterwards, because texts are copied and objects get a reference of their own.
void PushValue(duk_context* ctx, const Platform::VARIANT& given)
{
    const Platform::VARIANT* value = &given;
    // Follows one level of reference to another VARIANT. References to arrays are handled just
    // below.
    if (value->vt == (Platform::VT_BYREF | Platform::VT_VARIANT) && value->pvarVal != nullptr)
        value = value->pvarVal;
    if ((value->vt & Platform::VT_ARRAY) != 0) {
        Platform::SAFEARRAY* array = (value->vt & Platform::VT_BYREF) != 0 ? *value->pparray : value->parray;
        if (array == nullptr || Platform::SafeArrayGetDim(array) == 0)
            duk_push_null(ctx);
        else
            PushArray(ctx, array);
        return;
    }
    // Empty and error values both become undefined, so a parameter marked as missing looks to a
    // script like one that was not passed.
    switch (value->vt) {
    case Platform::VT_EMPTY: case Platform::VT_ERROR: duk_push_undefined(ctx); return;
    case Platform::VT_NULL: duk_push_null(ctx); return;
    case Platform::VT_BOOL: duk_push_boolean(ctx, value->boolVal != 0); return;
    case Platform::VT_BSTR: PushText(ctx, value->bstrVal != nullptr ? value->bstrVal : u"", Platform::SysStringLen(value->bstrVal)); return;
    case Platform::VT_I4: case Platform::VT_INT: duk_push_int(ctx, value->lVal); return;
    case Platform::VT_R8: duk_push_number(ctx, value->dblVal); return;
    // Calls the script's own Date constructor, so that the result is an ordinary Date object with
    // all its methods.
    case Platform::VT_DATE:
        duk_get_global_string(ctx, "Date");
        duk_push_number(ctx, ScriptTimeFromOleDate(value->date));
        duk_new(ctx, 1);
        return;
    case Platform::VT_DISPATCH: PushDispatch(ctx, value->pdispVal); return;
    // An object known only as IUnknown is usable from a script only if it also offers IDispatch.
    // The proxy takes its own reference, so the one from QueryInterface is released again.
    case Platform::VT_UNKNOWN: {
        Platform::IDispatch* dispatch = nullptr;
        if (value->punkVal != nullptr &&
            Platform::SUCCEEDED(value->punkVal->QueryInterface(Platform::IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
            PushDispatch(ctx, dispatch);
            dispatch->Release();
        } else {
            duk_push_null(ctx);
        }
        return;
    }
    // The remaining types, such as the other integer sizes and currency, are turned into a double,
    // the only number type a script has. What cannot be converted becomes undefined.
    default: {
        Platform::VARIANT number;
        Platform::VariantInit(&number);
        if (Platform::SUCCEEDED(Platform::VariantChangeType(&number, value, 0, Platform::VT_R8)))
            duk_push_number(ctx, number.dblVal);
        else
            duk_push_undefined(ctx);
        return;
    }
    }
}

// The dispatch interface behind a proxy or method function, or null.
Platform::IDispatch* DispatchOf(duk_context* ctx, duk_idx_t index)
{
    if (!duk_is_object(ctx, index))
        return nullptr;
    // Duktape lets hidden keys pass a proxy's traps and go straight to its target, so this works
    // on the proxy, its target and member functions alike. The pointer is borrowed: callers that
    // keep it add a reference.
    duk_get_prop_string(ctx, index, DUK_HIDDEN_SYMBOL("dispatch"));
    auto* dispatch = static_cast<Platform::IDispatch*>(duk_get_pointer(ctx, -1));
    duk_pop(ctx);
    return dispatch;
}

// The script value at `index` as a new VARIANT the caller clears.
Platform::VARIANT ValueAt(duk_context* ctx, duk_idx_t index);

// Copies the items into a zero-based array of VARIANTs owned by the caller. Nested arrays become
// nested SAFEARRAYs, as ValueAt comes back here for them, and holes become empty values.
Platform::SAFEARRAY* ArrayOf(duk_context* ctx, duk_idx_t index)
{
    const std::uint32_t length = static_cast<std::uint32_t>(duk_get_length(ctx, index));
    Platform::SAFEARRAY* array = Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, length);
    if (array == nullptr)
        return nullptr;
    auto* elements = static_cast<Platform::VARIANT*>(array->pvData);
    for (std::uint32_t i = 0; i < length; ++i) {
        duk_get_prop_index(ctx, index, i);
        // The converted value is moved into the array, which releases it when it is destroyed, so
        // it is not cleared here.
        elements[i] = ValueAt(ctx, -1);
        duk_pop(ctx);
    }
    return array;
}

Platform::VARIANT ValueAt(duk_context* ctx, duk_idx_t index)
{
    // A relative index would point elsewhere as soon as something is pushed, so it is made
    // absolute first.
    index = duk_normalize_index(ctx, index);
    Platform::VARIANT value;
    Platform::VariantInit(&value);
    // Types without a case here, undefined among them, leave the value VT_EMPTY.
    switch (duk_get_type(ctx, index)) {
    case DUK_TYPE_NULL:
        value.vt = Platform::VT_NULL;
        return value;
    case DUK_TYPE_BOOLEAN:
        value.vt = Platform::VT_BOOL;
        value.boolVal = duk_get_boolean(ctx, index) ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return value;
    case DUK_TYPE_NUMBER: {
        const double number = duk_get_number(ctx, index);
        // Whole numbers that fit 32 bits go out as VT_I4, since many automation members expect
        // integers: 3 becomes VT_I4, while 3.5 and 2147483648 stay VT_R8. NaN is not equal to
        // itself and infinity is out of range, so both stay doubles too.
        if (std::trunc(number) == number && number >= -2147483648.0 && number <= 2147483647.0) {
            value.vt = Platform::VT_I4;
            value.lVal = static_cast<std::int32_t>(number);
        } else {
            value.vt = Platform::VT_R8;
            value.dblVal = number;
        }
        return value;
    }
    case DUK_TYPE_STRING: {
        duk_size_t length = 0;
        const char* bytes = duk_get_lstring(ctx, index, &length);
        const std::u16string text = ReadText(bytes, length);
        value.vt = Platform::VT_BSTR;
        value.bstrVal = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
        return value;
    }
    case DUK_TYPE_OBJECT: {
        // Comes first, so that a proxy goes back as the automation object behind it without its
        // members being called. The added reference belongs to the returned VARIANT.
        if (Platform::IDispatch* dispatch = DispatchOf(ctx, index)) {
            dispatch->AddRef();
            value.vt = Platform::VT_DISPATCH;
            value.pdispVal = dispatch;
            return value;
        }
        if (duk_is_array(ctx, index)) {
            value.vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
            value.parray = ArrayOf(ctx, index);
            return value;
        }
        // Dates are recognized by the script's own constructor and read with getTime, then turned
        // into local time for the OLE date.
        duk_get_global_string(ctx, "Date");
        const bool isDate = duk_instanceof(ctx, index, -1) != 0;
        duk_pop(ctx);
        if (isDate) {
            duk_get_prop_string(ctx, index, "getTime");
            duk_dup(ctx, index);
            duk_call_method(ctx, 0);
            value.vt = Platform::VT_DATE;
            value.date = OleDateFromScriptTime(duk_get_number(ctx, -1));
            duk_pop(ctx);
            return value;
        }
        // A VBArray-style object goes back as its items.
        duk_get_prop_string(ctx, index, "_items");
        if (duk_is_array(ctx, -1)) {
            value.vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
            value.parray = ArrayOf(ctx, -1);
        }
        // An object that is neither of these kinds has no automation form, and its value stays
        // VT_EMPTY.
        duk_pop(ctx);
        return value;
    }
    default:
        return value;
    }
}

// ---- Calls into automation objects ------------------------------------------

struct CallOutcome {
    // Has no destructor on purpose, so a script error may jump over it. Whoever receives it must
    // therefore release the value and the strings, which FinishCall and PushCallError do.
    Platform::HRESULT result = Platform::S_OK;
    Platform::VARIANT value;
    Platform::EXCEPINFO exception;
};

// Calls member `id` with the script arguments from `first` on; the result
// stays plain data.
void CallMember(duk_context* ctx, Platform::IDispatch* dispatch, Platform::DISPID id, std::uint16_t flags,
                duk_idx_t first, duk_idx_t count, CallOutcome& outcome)
{
    // Value and record are set up before anything can fail, so the outcome can be read and
    // released after the early return as well.
    Platform::VariantInit(&outcome.value);
    std::memset(&outcome.exception, 0, sizeof outcome.exception);
    std::vector<Platform::VARIANT> arguments;
    try {
        arguments.resize(static_cast<std::size_t>(count));
    } catch (...) {
        outcome.result = Platform::E_OUTOFMEMORY;
        return;
    }
    // The argument array holds the last parameter first.
    for (duk_idx_t i = 0; i < count; ++i)
        arguments[static_cast<std::size_t>(count - 1 - i)] = ValueAt(ctx, first + i);
    Platform::DISPID putId = Platform::DISPID_PROPERTYPUT;
    Platform::DISPPARAMS parameters = {arguments.empty() ? nullptr : arguments.data(), nullptr,
                                       static_cast<std::uint32_t>(count), 0};
    // As automation requires, the value of a put is passed as the named argument
    // DISPID_PROPERTYPUT.
    if (flags == Platform::DISPATCH_PROPERTYPUT) {
        parameters.rgdispidNamedArgs = &putId;
        parameters.cNamedArgs = 1;
    }
    try {
        outcome.result = dispatch->Invoke(id, Platform::IID_NULL, Platform::LOCALE_USER_DEFAULT, flags, &parameters,
                                          &outcome.value, &outcome.exception, nullptr);
    } catch (...) {
        outcome.result = Platform::E_UNEXPECTED;
    }
    // The arguments were made for this call and are released whatever its outcome. An object that
    // wants to keep one has to copy it.
    for (Platform::VARIANT& argument : arguments)
        Platform::VariantClear(&argument);
}

// The line of the script code that made the current call: the nearest
// activation below the running C function that has one; 0 when none has.
duk_int_t CallerLine(duk_context* ctx)
{
    // Level -1 is the C function itself, so the search starts with its caller. It goes down to -8,
    // which also gets past native callers in between that have no line.
    for (duk_int_t level = -2; level >= -8; --level) {
        duk_inspect_callstack_entry(ctx, level);
        // Duktape pushes undefined for a level below the bottom of the call stack, so there is
        // nothing further to look at.
        if (!duk_is_object(ctx, -1)) {
            duk_pop(ctx);
            return 0;
        }
        duk_get_prop_string(ctx, -1, "lineNumber");
        const duk_int_t line = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
        duk_pop_2(ctx);
        if (line > 0)
            return line;
    }
    return 0;
}

// Pushes the Error for a failed call: `number` is the failing code (the
// object's own for DISP_E_EXCEPTION), `description` its text. Its line is
// the script's line of the call, not the engine's C line that made it.
void PushCallError(duk_context* ctx, CallOutcome& outcome)
{
    Platform::HRESULT number = outcome.result;
    std::u16string description;
    if (outcome.result == Platform::DISP_E_EXCEPTION) {
        // The object may have put off writing its texts until they are wanted, so the callback has
        // to come before the description is read.
        if (outcome.exception.pfnDeferredFillIn != nullptr)
            outcome.exception.pfnDeferredFillIn(&outcome.exception);
        // A record without a code of its own leaves the number at DISP_E_EXCEPTION.
        if (outcome.exception.scode != 0)
            number = outcome.exception.scode;
        if (outcome.exception.bstrDescription != nullptr)
            description.assign(outcome.exception.bstrDescription, Platform::SysStringLen(outcome.exception.bstrDescription));
    }
    if (description.empty())
        description = Platform::ComResultMessage(number);
    Platform::SysFreeString(outcome.exception.bstrSource);
    Platform::SysFreeString(outcome.exception.bstrDescription);
    Platform::SysFreeString(outcome.exception.bstrHelpFile);
    std::memset(&outcome.exception, 0, sizeof outcome.exception);
    // The error is created with an empty message, and the text is set as a property afterwards.
    // This way it goes through PushText and keeps its UTF-16 characters.
    duk_push_error_object(ctx, DUK_ERR_ERROR, "%s", "");
    PushText(ctx, description);
    duk_dup_top(ctx);
    duk_put_prop_string(ctx, -3, "message");
    duk_put_prop_string(ctx, -2, "description");
    // Scripts see the code as a signed number, so 0x80004005 reads as -2147467259.
    duk_push_int(ctx, number);
    duk_put_prop_string(ctx, -2, "number");
    if (const duk_int_t line = CallerLine(ctx); line > 0) {
        // Defined on the error itself and not merely assigned, so that ReadFailure finds this
        // line. It stays writable and configurable for the script.
        duk_push_string(ctx, "lineNumber");
        duk_push_int(ctx, line);
        duk_def_prop(ctx, -3, DUK_DEFPROP_HAVE_VALUE | DUK_DEFPROP_SET_WRITABLE | DUK_DEFPROP_SET_CONFIGURABLE);
    }
}

// Finishes a call: pushes its value, or throws its error.
duk_ret_t FinishCall(duk_context* ctx, CallOutcome& outcome)
{
    // duk_throw does not come back, so the value and the strings have to be released before it.
    // The return only satisfies the compiler.
    if (Platform::FAILED(outcome.result)) {
        Platform::VariantClear(&outcome.value);
        PushCallError(ctx, outcome);
        return duk_throw(ctx);
    }
    PushValue(ctx, outcome.value);
    Platform::VariantClear(&outcome.value);
    return 1;
}

// Duktape runs this when it collects the object or destroys the heap, and it gives back the
// reference that HoldDispatch took.
duk_ret_t ReleaseFinalizer(duk_context* ctx)
{
    duk_get_prop_string(ctx, 0, DUK_HIDDEN_SYMBOL("dispatch"));
    if (auto* dispatch = static_cast<Platform::IDispatch*>(duk_get_pointer(ctx, -1)))
        dispatch->Release();
    duk_pop(ctx);
    // The pointer is cleared so that a second run releases nothing, and a member function called
    // afterwards finds that its object is gone.
    duk_push_pointer(ctx, nullptr);
    duk_put_prop_string(ctx, 0, DUK_HIDDEN_SYMBOL("dispatch"));
    return 0;
}

// Marks an object as holding one reference to `dispatch`.
void HoldDispatch(duk_context* ctx, duk_idx_t index, Platform::IDispatch* dispatch)
{
    // Made absolute because the pushes below would shift a relative index.
    index = duk_normalize_index(ctx, index);
    // Each holder has its own reference. A member function that a script has kept in a variable
    // therefore works even after the proxy it came from was collected.
    dispatch->AddRef();
    duk_push_pointer(ctx, dispatch);
    duk_put_prop_string(ctx, index, DUK_HIDDEN_SYMBOL("dispatch"));
    duk_push_c_function(ctx, &ReleaseFinalizer, 1);
    duk_set_finalizer(ctx, index);
}

// The object and the id come from the function itself and not from "this", so a method stored in a
// variable can be called without its object.
duk_ret_t MemberFunction(duk_context* ctx)
{
    // Counted before anything else is pushed. The pops below then restore the stack, so the
    // arguments lie at 0 to count - 1 for CallMember.
    const duk_idx_t count = duk_get_top(ctx);
    duk_push_current_function(ctx);
    Platform::IDispatch* dispatch = DispatchOf(ctx, -1);
    duk_get_prop_string(ctx, -1, DUK_HIDDEN_SYMBOL("id"));
    const Platform::DISPID id = duk_get_int(ctx, -1);
    duk_pop_2(ctx);
    if (dispatch == nullptr)
        return duk_error(ctx, DUK_ERR_TYPE_ERROR, "the object is gone");
    CallOutcome outcome;
    // Both flags are set because a script writes a method call and a property with parameters in
    // the same way. The object decides which of them it is.
    CallMember(ctx, dispatch, id, Platform::DISPATCH_METHOD | Platform::DISPATCH_PROPERTYGET, 0, count, outcome);
    return FinishCall(ctx, outcome);
}

void PushMemberFunction(duk_context* ctx, Platform::IDispatch* dispatch, Platform::DISPID id)
{
    // With DUK_VARARGS the stack holds just the arguments that were written, so the object sees
    // the true count and can apply its own defaults.
    duk_push_c_function(ctx, &MemberFunction, DUK_VARARGS);
    HoldDispatch(ctx, -1, dispatch);
    duk_push_int(ctx, id);
    duk_put_prop_string(ctx, -2, DUK_HIDDEN_SYMBOL("id"));
}

// What a proxy knows of a member from the type description.
enum class MemberUse { UNKNOWN, FUNCTION, PROPERTY };

// Looks a member up: its id and how it is used. False when the object
// does not know the name.
bool FindMember(duk_context* ctx, duk_idx_t target, Platform::IDispatch* dispatch, const std::u16string& name,
                Platform::DISPID& id, MemberUse& use)
{
    // The type description, read once per proxy into the target.
    duk_get_prop_string(ctx, target, DUK_HIDDEN_SYMBOL("members"));
    if (duk_is_object(ctx, -1)) {
        // Automation names ignore case but script keys do not, so both sides of the table use
        // lower case. Only A to Z are folded, exactly as AttachMembers does it.
        std::u16string lower = name;
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        PushText(ctx, lower);
        duk_get_prop(ctx, -2);
        if (duk_is_object(ctx, -1)) {
            duk_get_prop_index(ctx, -1, 0);
            id = duk_get_int(ctx, -1);
            duk_get_prop_index(ctx, -2, 1);
            use = duk_get_boolean(ctx, -1) ? MemberUse::FUNCTION : MemberUse::PROPERTY;
            // Removes the table, the entry and the two values read from it, which leaves the stack
            // as it was on entry.
            duk_pop_n(ctx, 4);
            return true;
        }
        duk_pop_2(ctx);
        // When there is a table, it has the last word, and the object is not asked about names
        // that it does not list.
        return false;
    }
    // Without a table the object itself is asked. That gives an id but does not tell a method from
    // a property, so ProxyGet has to find out by trying.
    duk_pop(ctx);
    Platform::OLECHAR* names[1];
    std::u16string copy = name;
    names[0] = copy.data();
    use = MemberUse::UNKNOWN;
    return Platform::SUCCEEDED(dispatch->GetIDsOfNames(Platform::IID_NULL, names, 1, Platform::LOCALE_USER_DEFAULT, &id));
}

// Reads the type description into a table: lower-case name -> [id, is a function].
void AttachMembers(duk_context* ctx, duk_idx_t target, Platform::IDispatch* dispatch)
{
    Platform::ITypeInfo* info = nullptr;
    std::uint32_t count = 0;
    // Many objects have no type description. They are left without a table, and FindMember then
    // asks them name by name.
    if (Platform::FAILED(dispatch->GetTypeInfo(0, Platform::LOCALE_USER_DEFAULT, &info)) || info == nullptr)
        return;
    if (Platform::FAILED(info->GetMemberCount(&count))) {
        info->Release();
        return;
    }
    duk_push_object(ctx);
    for (std::uint32_t i = 0; i < count; ++i) {
        Platform::MEMBERDESC description;
        Platform::BSTR name = nullptr;
        if (Platform::FAILED(info->GetMemberDesc(i, &description, &name)))
            continue;
        std::u16string lower(name != nullptr ? name : u"", Platform::SysStringLen(name));
        Platform::SysFreeString(name);
        for (char16_t& c : lower)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c - u'A' + u'a');
        // A property with parameters is treated as a function, since reading it takes arguments:
        // obj.Item becomes a function and obj.Item(1) calls it. A get without parameters is read
        // at once.
        const bool function = description.invkind == Platform::INVOKE_FUNC ||
                              (description.invkind == Platform::INVOKE_PROPERTYGET && description.cParams > 0);
        if (description.invkind == Platform::INVOKE_PROPERTYPUT || description.invkind == Platform::INVOKE_PROPERTYPUTREF) {
            // Puts share the get's entry; a put-only property is a property.
            PushText(ctx, lower);
            // A put that comes after its get changes nothing. In the other order the get replaces
            // the put's entry, so what the get says counts either way. The test also takes the
            // name off the stack, which is why it is pushed again below.
            if (duk_has_prop(ctx, -2))
                continue;
        }
        PushText(ctx, lower);
        duk_push_array(ctx);
        duk_push_int(ctx, description.memid);
        duk_put_prop_index(ctx, -2, 0);
        duk_push_boolean(ctx, function);
        duk_put_prop_index(ctx, -2, 1);
        duk_put_prop(ctx, -3);
    }
    info->Release();
    // Stored under a hidden key of the target, so scripts cannot see the table and it goes away
    // together with the proxy.
    duk_put_prop_string(ctx, target, DUK_HIDDEN_SYMBOL("members"));
}

// The trap behind each read of a property. Depending on the member it returns a value read from
// the object or a function that calls it later.
duk_ret_t ProxyGet(duk_context* ctx)
{
    // target, key, receiver
    if (!duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
        duk_push_undefined(ctx);
        return 1;
    }
    // A property the script defined on the object itself with
    // Object.defineProperty (kept by the proxy, which has no trap for it)
    // comes before the object's members of that name.
    duk_dup(ctx, 1);
    duk_get_prop_desc(ctx, 2, 0);
    if (duk_is_object(ctx, -1)) {
        // An accessor is called with the proxy as "this", just as for an ordinary object.
        // Otherwise the descriptor's value is the answer.
        if (duk_get_prop_string(ctx, -1, "get") && duk_is_function(ctx, -1)) {
            duk_dup(ctx, 2);
            duk_call_method(ctx, 0);
            return 1;
        }
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "value");
        return 1;
    }
    duk_pop(ctx);
    Platform::IDispatch* dispatch = DispatchOf(ctx, 0);
    if (dispatch == nullptr) {
        duk_push_undefined(ctx);
        return 1;
    }
    Platform::DISPID id = 0;
    MemberUse use = MemberUse::UNKNOWN;
    bool found = false;
    {
        std::u16string name;
        try {
            // If the name cannot be copied for lack of memory, it stays empty and is looked up
            // like that. The exception itself must not travel on into duktape.
            name = TextAt(ctx, 1);
        } catch (...) {
        }
        found = FindMember(ctx, 0, dispatch, name, id, use);
    }
    // An unknown name reads as undefined, as with any script object, so scripts can test whether a
    // member exists. Writing to one is an error, as ProxySet shows.
    if (!found) {
        duk_push_undefined(ctx);
        return 1;
    }
    if (use == MemberUse::FUNCTION) {
        // One function per member and proxy, made on first use.
        duk_get_prop_string(ctx, 0, DUK_HIDDEN_SYMBOL("functions"));
        // Keeping the functions makes obj.Run === obj.Run true for one proxy and avoids a new
        // function, with its own reference, on each read.
        if (!duk_is_object(ctx, -1)) {
            duk_pop(ctx);
            duk_push_object(ctx);
            duk_dup_top(ctx);
            duk_put_prop_string(ctx, 0, DUK_HIDDEN_SYMBOL("functions"));
        }
        duk_push_int(ctx, id);
        // duk_get_prop replaces the id on the stack by the stored function, so on a hit that
        // function is already on top to be returned.
        if (duk_get_prop(ctx, -2))
            return 1;
        duk_pop(ctx);
        PushMemberFunction(ctx, dispatch, id);
        duk_push_int(ctx, id);
        duk_dup(ctx, -2);
        // The stack holds the store, the function, the id and a second copy of the function. The
        // last two are consumed here, which leaves the function on top as the result.
        duk_put_prop(ctx, -4);
        return 1;
    }
    CallOutcome outcome;
    // The member is a property, or its kind is not known, so it is read without arguments.
    CallMember(ctx, dispatch, id, Platform::DISPATCH_PROPERTYGET, 0, 0, outcome);
    // These codes say that the member needs arguments or cannot be read as a property. If its kind
    // was unknown, it is taken for a method and a function is returned. Other failures are real
    // errors and are thrown.
    if (use == MemberUse::UNKNOWN && Platform::FAILED(outcome.result) &&
        (outcome.result == Platform::DISP_E_BADPARAMCOUNT || outcome.result == Platform::DISP_E_PARAMNOTOPTIONAL ||
         outcome.result == Platform::DISP_E_MEMBERNOTFOUND)) {
        Platform::VariantClear(&outcome.value);
        PushMemberFunction(ctx, dispatch, id);
        return 1;
    }
    return FinishCall(ctx, outcome);
}

duk_ret_t ProxySet(duk_context* ctx)
{
    // target, key, value, receiver
    Platform::IDispatch* dispatch = DispatchOf(ctx, 0);
    // Returning false tells duktape that the write was refused, which strict code sees as a
    // TypeError.
    if (dispatch == nullptr || !duk_is_string(ctx, 1) || duk_is_symbol(ctx, 1)) {
        duk_push_false(ctx);
        return 1;
    }
    Platform::DISPID id = 0;
    MemberUse use = MemberUse::UNKNOWN;
    bool found = false;
    {
        std::u16string name;
        try {
            name = TextAt(ctx, 1);
        } catch (...) {
        }
        found = FindMember(ctx, 0, dispatch, name, id, use);
    }
    CallOutcome outcome;
    // An unknown name is put into the same form as a failed call, so both are thrown in the same
    // way, with number and description.
    if (!found) {
        outcome.result = Platform::DISP_E_MEMBERNOTFOUND;
        Platform::VariantInit(&outcome.value);
        std::memset(&outcome.exception, 0, sizeof outcome.exception);
    } else {
        // The new value is at stack index 2 and is the only argument.
        CallMember(ctx, dispatch, id, Platform::DISPATCH_PROPERTYPUT, 2, 1, outcome);
    }
    if (Platform::FAILED(outcome.result)) {
        Platform::VariantClear(&outcome.value);
        PushCallError(ctx, outcome);
        return duk_throw(ctx);
    }
    Platform::VariantClear(&outcome.value);
    // A set trap has to answer true for the assignment to count as done.
    duk_push_true(ctx);
    return 1;
}

// A new proxy is made each time, so two reads that give the same object are not equal under === in
// the script. The reference and the member table sit on the target, and the handler only holds the
// two traps.
void PushDispatch(duk_context* ctx, Platform::IDispatch* dispatch)
{
    if (dispatch == nullptr) {
        duk_push_null(ctx);
        return;
    }
    const duk_idx_t target = duk_push_object(ctx);
    HoldDispatch(ctx, target, dispatch);
    AttachMembers(ctx, target, dispatch);
    duk_push_object(ctx);
    duk_push_c_function(ctx, &ProxyGet, 3);
    duk_put_prop_string(ctx, -2, "get");
    duk_push_c_function(ctx, &ProxySet, 4);
    duk_put_prop_string(ctx, -2, "set");
    // Takes the target and the handler off the stack and leaves the proxy in their place.
    duk_push_proxy(ctx, 0);
}

// The items of an automation collection as its enumerator (_NewEnum)
// hands them out, in a script array: undefined for an object without an
// enumerator, whose items the caller counts out by position instead.
duk_ret_t EnumerateItems(duk_context* ctx)
{
    Platform::IDispatch* dispatch = DispatchOf(ctx, 0);
    if (dispatch == nullptr) {
        duk_push_undefined(ctx);
        return 1;
    }
    CallOutcome outcome;
    CallMember(ctx, dispatch, Platform::DISPID_NEWENUM, Platform::DISPATCH_METHOD | Platform::DISPATCH_PROPERTYGET, 0,
               0, outcome);
    // Only these two answers mean that the object has no enumerator. Any other failure is thrown,
    // so an error in a real collection is not mistaken for a missing enumerator.
    if (outcome.result == Platform::DISP_E_MEMBERNOTFOUND || outcome.result == Platform::DISP_E_UNKNOWNNAME) {
        Platform::VariantClear(&outcome.value);
        duk_push_undefined(ctx);
        return 1;
    }
    if (Platform::FAILED(outcome.result))
        return FinishCall(ctx, outcome);
    // Collections return the enumerator as either kind of object. A result of another type counts
    // as having none.
    Platform::IUnknown* unknown = outcome.value.vt == Platform::VT_UNKNOWN    ? outcome.value.punkVal
                                  : outcome.value.vt == Platform::VT_DISPATCH ? outcome.value.pdispVal
                                                                              : nullptr;
    Platform::IEnumVARIANT* enumerator = nullptr;
    if (unknown == nullptr ||
        Platform::FAILED(unknown->QueryInterface(Platform::IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator)))) {
        Platform::VariantClear(&outcome.value);
        duk_push_undefined(ctx);
        return 1;
    }
    // The enumerator has its own reference by now, so the result it came from can be released.
    Platform::VariantClear(&outcome.value);
    const duk_idx_t items = duk_push_array(ctx);
    duk_uarridx_t count = 0;
    for (;;) {
        Platform::VARIANT item;
        Platform::VariantInit(&item);
        std::uint32_t fetched = 0;
        Platform::HRESULT next = Platform::E_UNEXPECTED;
        try {
            next = enumerator->Next(1, &item, &fetched);
        } catch (...) {
        }
        // Items are fetched one at a time, and S_FALSE is the normal end. The enumerator is
        // released before an error can be thrown, because the throw would jump over it.
        if (next != Platform::S_OK || fetched != 1) {
            Platform::VariantClear(&item);
            enumerator->Release();
            if (Platform::FAILED(next)) {
                // The items gathered so far are dropped, so the script gets either the whole
                // collection or an error.
                duk_pop(ctx);
                CallOutcome failed;
                Platform::VariantInit(&failed.value);
                std::memset(&failed.exception, 0, sizeof failed.exception);
                failed.result = next;
                return FinishCall(ctx, failed);
            }
            break;
        }
        PushValue(ctx, item);
        Platform::VariantClear(&item);
        duk_put_prop_index(ctx, items, count++);
    }
    return 1;
}

// The helpers every heap starts with: a function of the global object and
// the native enumeration that answers the VBArray maker.
constexpr char PRELUDE[] = R"JS((function (global, enumerate) {
    function VBArrayObject(items, lower) { this._items = items; this._lower = lower; }
    VBArrayObject.prototype.toArray = function () { return this._items.slice(); };
    VBArrayObject.prototype.lbound = function () { return this._lower; };
    VBArrayObject.prototype.ubound = function () { return this._lower + this._items.length - 1; };
    VBArrayObject.prototype.getItem = function (i) { return this._items[i - this._lower]; };
    VBArrayObject.prototype.dimensions = function () { return 1; };
    global.VBArray = function VBArray(value) {
        if (value instanceof VBArrayObject) return value;
        throw new TypeError('VBArray expected');
    };
    global.VBArray.prototype = VBArrayObject.prototype;
    function Enumerator(collection) {
        var items = [];
        if (collection === undefined || collection === null) items = [];
        else if (typeof collection.toArray === 'function') items = collection.toArray();
        else if (Array.isArray(collection)) items = collection.slice();
        else {
            // An automation collection: what its enumerator hands out (its
            // Item may be keyed by IDs), else its items by position.
            items = enumerate(collection);
            if (items === undefined) {
                items = [];
                var n = collection.Count;
                for (var i = 1; i <= n; i++) items.push(collection.Item(i));
            }
        }
        this._items = items; this._index = 0;
    }
    Enumerator.prototype.atEnd = function () { return this._index >= this._items.length; };
    Enumerator.prototype.item = function () { return this._items[this._index]; };
    Enumerator.prototype.moveNext = function () { this._index++; };
    Enumerator.prototype.moveFirst = function () { this._index = 0; };
    global.Enumerator = Enumerator;
    return function (items, lower) { return new VBArrayObject(items, lower); };
}))JS";

// What a failed run reports.
struct ScriptFailure {
    std::u16string message;
    std::int32_t line = 0;
    // The `number` of an error that has one (a failed call's code), else 0.
    Platform::HRESULT number = 0;
};

// Runs as a protected call because reading a property of the error may run script code, which can
// itself throw. Whatever was read up to then stays in the failure record.
duk_ret_t ReadFailure(duk_context* ctx, void* udata)
{
    auto* failure = static_cast<ScriptFailure*>(udata);
    // The error is at index 0.
    if (duk_is_object(ctx, 0)) {
        duk_get_prop_string(ctx, 0, "lineNumber");
        if (duk_is_number(ctx, -1))
            failure->line = duk_get_int(ctx, -1);
        duk_pop(ctx);
        duk_get_prop_string(ctx, 0, "number");
        if (duk_is_number(ctx, -1))
            failure->number = static_cast<Platform::HRESULT>(duk_get_int(ctx, -1));
        duk_pop(ctx);
        // "description" comes first and "message" is the fallback. Errors from automation calls
        // have both with the same text.
        duk_get_prop_string(ctx, 0, "description");
        if (!duk_is_string(ctx, -1)) {
            duk_pop(ctx);
            duk_get_prop_string(ctx, 0, "message");
        }
        if (duk_is_string(ctx, -1)) {
            duk_size_t length = 0;
            const char* bytes = duk_get_lstring(ctx, -1, &length);
            failure->message = ReadText(bytes, length);
            return 0;
        }
        duk_pop(ctx);
    }
    duk_size_t length = 0;
    // Reached when something other than an error was thrown, such as a plain string, or when the
    // object has no text. This conversion gives a text even if the value's own toString throws.
    const char* bytes = duk_safe_to_lstring(ctx, 0, &length);
    failure->message = ReadText(bytes, length);
    return 0;
}

// The error a run reports to the site.
class ScriptError final : public LightObject<ScriptError, IActiveScriptError> {
public:
    ScriptError(std::u16string source, std::u16string description, std::uint32_t line, std::u16string lineText,
                Platform::HRESULT code)
        : m_Source(std::move(source)), m_Description(std::move(description)), m_Line(line),
          m_LineText(std::move(lineText)), m_Code(code)
    {
    }
    // Creates new strings on each call, and the receiver of the record frees them. Errors that did
    // not come from a failed call have no code and are given E_FAIL.
    Platform::HRESULT GetExceptionInfo(Platform::EXCEPINFO* info) override
    {
        if (info == nullptr)
            return Platform::E_POINTER;
        std::memset(info, 0, sizeof *info);
        // The code of the failed call the error came from, if any.
        info->scode = m_Code != 0 ? m_Code : Platform::E_FAIL;
        info->bstrSource = Platform::SysAllocStringLen(m_Source.data(), static_cast<std::uint32_t>(m_Source.size()));
        info->bstrDescription =
            Platform::SysAllocStringLen(m_Description.data(), static_cast<std::uint32_t>(m_Description.size()));
        return Platform::S_OK;
    }
    Platform::HRESULT GetSourcePosition(std::uint32_t* context, std::uint32_t* line, std::int32_t* column) override
    {
        if (context != nullptr)
            *context = 0;
        if (line != nullptr)
            *line = m_Line;
        if (column != nullptr)
            *column = 0; // the engine keeps no columns
        return Platform::S_OK;
    }
    Platform::HRESULT GetSourceLineText(Platform::BSTR* text) override
    {
        if (text == nullptr)
            return Platform::E_POINTER;
        *text = Platform::SysAllocStringLen(m_LineText.data(), static_cast<std::uint32_t>(m_LineText.size()));
        return *text != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
    }

private:
    friend class LightObject<ScriptError, IActiveScriptError>;
    // Private, so the object can only go away through the reference counting of LightObject, which
    // is a friend for this reason.
    ~ScriptError() = default;

    std::u16string m_Source;
    std::u16string m_Description;
    // Counted from 0 as the scripting interface expects, while duktape counts from 1. Run does the
    // subtraction.
    std::uint32_t m_Line;
    std::u16string m_LineText;
    Platform::HRESULT m_Code;
};

// Line `line` (1-based) of `code`.
std::u16string LineOf(const std::u16string& code, std::int32_t line)
{
    std::size_t start = 0;
    for (std::int32_t i = 1; i < line; ++i) {
        start = code.find(u'\n', start);
        if (start == std::u16string::npos)
            return {};
        ++start;
    }
    const std::size_t end = code.find(u'\n', start);
    std::u16string text = code.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    // Code with Windows line ends leaves the '\r' at the end of the line, and it is dropped for
    // display.
    if (!text.empty() && text.back() == u'\r')
        text.pop_back();
    return text;
}

} // namespace DuktapeDetail

// The engine: one heap, the site, the named items. Engines share nothing
// (duktape keeps no state outside its heaps), so they run side by side in
// any number of threads and processes; what one engine cannot do twice at
// once is run two calls in its heap, which its heap lock serialises (held
// again by a call that re-enters from the script's own thread).
class DuktapeEngine : public Object<DuktapeEngine, DuktapeEngineClass, IActiveScript>, public IActiveScriptParse {
public:
    using InterfaceFaces = Faces<IActiveScript, IActiveScriptParse>;

    DuktapeEngine() { m_Account.limit = DuktapeDetail::g_HeapLimit.load(); }
    // The heap has to go while the members still exist, because duktape frees its blocks through
    // m_Account.
    ~DuktapeEngine() { DestroyHeap(); }

    // Both interfaces bring these three methods along. Declaring them once here gives them a
    // common overrider, and leaving them pure makes the class that completes the object supply
    // them.
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    Platform::HRESULT SetScriptSite(IActiveScriptSite* site) override
    {
        const std::lock_guard<std::recursive_mutex> held(m_HeapLock);
        m_Site = site;
        return Platform::S_OK;
    }
    // The state is only recorded, as code runs when ParseScriptText is called. It fails before
    // InitNew and after Close, when there is no heap.
    Platform::HRESULT SetScriptState(std::uint32_t state) override
    {
        const std::lock_guard<std::recursive_mutex> held(m_HeapLock);
        if (m_Context == nullptr)
            return Platform::E_UNEXPECTED;
        m_State = state;
        return Platform::S_OK;
    }
    // The heap goes first, so that the automation objects held by the script are released before
    // the engine lets go of the site.
    Platform::HRESULT Close() override
    {
        const std::lock_guard<std::recursive_mutex> held(m_HeapLock);
        DestroyHeap();
        m_Site.Reset();
        m_State = SCRIPTSTATE_CLOSED;
        return Platform::S_OK;
    }
    // Only notes the name. The site is asked for the object at the start of the next run, so a
    // host may add items before InitNew. Adding a name twice before that run has the effect of
    // adding it once.
    Platform::HRESULT AddNamedItem(const char16_t* name, std::uint32_t) override
    {
        if (name == nullptr)
            return Platform::E_INVALIDARG;
        const std::lock_guard<std::recursive_mutex> held(m_HeapLock);
        return RunGuarded([&] {
            const std::u16string item(name);
            if (m_Resolved.count(item) != 0)
                return Platform::E_INVALIDARG; // already known: kept as it was
            m_Pending.insert(item);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT InitNew() override
    {
        const std::lock_guard<std::recursive_mutex> held(m_HeapLock);
        // A second call keeps the existing heap together with the globals that scripts have
        // defined in it.
        if (m_Context != nullptr)
            return Platform::S_OK;
        m_Context = duk_create_heap(&DuktapeDetail::HeapAlloc, &DuktapeDetail::HeapRealloc, &DuktapeDetail::HeapFree,
                                    &m_Account, &DuktapeDetail::HeapFatal);
        // This is also what happens when the heap limit is too small for duktape's own built-in
        // objects.
        if (m_Context == nullptr)
            return Platform::E_OUTOFMEMORY;
        // The helpers: the VBArray maker goes to the heap stash.
        if (duk_peval_string(m_Context, DuktapeDetail::PRELUDE) != 0) {
            DestroyHeap();
            return Platform::E_FAIL;
        }
        // Evaluating the helper code has left a function on the stack. It is called with the
        // global object and the native enumeration, and what it returns is the maker that
        // PushArray uses.
        duk_push_global_object(m_Context);
        duk_push_c_function(m_Context, &DuktapeDetail::EnumerateItems, 1);
        if (duk_pcall(m_Context, 2) != 0) {
            DestroyHeap();
            return Platform::E_FAIL;
        }
        duk_push_heap_stash(m_Context);
        duk_dup(m_Context, -2);
        duk_put_prop_string(m_Context, -2, "makeVBArray");
        // Removes the stash and the maker. Runs are to start from an empty stack.
        duk_pop_2(m_Context);
        m_State = SCRIPTSTATE_INITIALIZED;
        return Platform::S_OK;
    }
    // Compiles and runs the code at once. Errors in the script are not written to the exception
    // parameter but go to the site, and the call then returns SCRIPT_E_REPORTED.
    Platform::HRESULT ParseScriptText(const char16_t* code, const char16_t*, Platform::IUnknown*, const char16_t*,
                                      std::uint64_t, std::uint32_t, std::uint32_t, Platform::VARIANT* result,
                                      Platform::EXCEPINFO*) override
    {
        if (code == nullptr)
            return Platform::E_POINTER;
        const std::lock_guard<std::recursive_mutex> held(m_HeapLock);
        if (m_Context == nullptr)
            return Platform::E_UNEXPECTED;
        return RunGuarded([&] { return Run(std::u16string(code), result); });
    }

private:
    void DestroyHeap() noexcept
    {
        if (m_Context != nullptr) {
            duk_destroy_heap(m_Context); // runs the finalizers: the objects are released
            m_Context = nullptr;
        }
    }

    // Makes the pending named items globals, once each.
    void ResolveItems()
    {
        duk_context* ctx = m_Context;
        for (auto it = m_Pending.begin(); it != m_Pending.end();) {
            const std::u16string name = *it;
            // Taken off the list before the site is asked, so a name the site cannot supply is
            // dropped and not tried again on each run. It is not marked as resolved either, so the
            // host may add it once more.
            it = m_Pending.erase(it);
            Platform::IUnknown* unknown = nullptr;
            if (m_Site.IsNull() ||
                Platform::FAILED(m_Site->GetItemInfo(name.c_str(), SCRIPTINFO_IUNKNOWN, &unknown, nullptr)) ||
                unknown == nullptr)
                continue;
            Platform::IDispatch* dispatch = nullptr;
            unknown->QueryInterface(Platform::IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            unknown->Release();
            if (dispatch == nullptr)
                continue;
            m_Resolved.insert(name);
            duk_push_global_object(ctx);
            DuktapeDetail::PushText(ctx, name);
            DuktapeDetail::PushDispatch(ctx, dispatch);
            // The proxy holds its own reference, so the one from QueryInterface is given back.
            dispatch->Release();
            duk_put_prop(ctx, -3);
            duk_pop(ctx);
        }
    }

    // What the protected run works on.
    struct RunState {
        DuktapeEngine* engine;
        const std::u16string* code;
        Platform::VARIANT* result;
        // Still false after a failure means that the code did not get as far as running, and the
        // error is then reported as a compilation error.
        bool compiled = false;
    };

    // Runs inside duk_safe_call: duktape errors end here, not in C++ frames.
    static duk_ret_t RunProtected(duk_context* ctx, void* udata)
    {
        auto* state = static_cast<RunState*>(udata);
        state->engine->ResolveItems();
        // The text has to stay on the stack until compiling is done, because bytes points into it.
        DuktapeDetail::PushText(ctx, *state->code);
        duk_size_t length = 0;
        const char* bytes = duk_get_lstring(ctx, -1, &length);
        // Without flags the text is compiled as a program, so declarations at its top level become
        // globals that later runs can see, and the call returns the value of the last statement.
        duk_compile_lstring(ctx, 0, bytes, length);
        state->compiled = true;
        duk_remove(ctx, -2); // the source text
        duk_call(ctx, 0);
        if (state->result != nullptr) {
            // The old content is released, so the host has to pass an initialized VARIANT. The new
            // value then belongs to the host.
            Platform::VariantClear(state->result);
            *state->result = DuktapeDetail::ValueAt(ctx, -1);
        }
        return 1;
    }

    Platform::HRESULT Run(const std::u16string& code, Platform::VARIANT* result)
    {
        duk_context* ctx = m_Context;
        RunState state{this, &code, result};
        // Whether it succeeds or fails, this leaves exactly one value on the stack: the script's
        // result, or the error that was thrown.
        if (duk_safe_call(ctx, &RunProtected, &state, 0, 1) == DUK_EXEC_SUCCESS) {
            duk_pop(ctx);
            return Platform::S_OK;
        }
        DuktapeDetail::ScriptFailure failure;
        // Takes the error as its argument and leaves one value in its place, which is then popped.
        // If reading fails halfway, the report is made with what was found.
        duk_safe_call(ctx, &DuktapeDetail::ReadFailure, &failure, 1, 1);
        duk_pop(ctx);
        duk_gc(ctx, 0); // what a failed run left is freed at once
        auto* error = new DuktapeDetail::ScriptError(
            state.compiled ? u"JavaScript runtime error" : u"JavaScript compilation error", failure.message,
            failure.line > 0 ? static_cast<std::uint32_t>(failure.line - 1) : 0,
            DuktapeDetail::LineOf(code, failure.line), failure.number);
        // This reference keeps the error alive while the site handles it. If the site does not
        // take one of its own, the Release below frees it.
        error->AddRef();
        if (!m_Site.IsNull())
            m_Site->OnScriptError(error);
        error->Release();
        // Tells the host that the error was already handed to the site and need not be shown
        // again. Without a site the code is the same and the details are lost.
        return Platform::SCRIPT_E_REPORTED;
    }

    std::recursive_mutex m_HeapLock;
    // The heap keeps the address of this account, so it has to stay in place for as long as the
    // heap exists. The limit is set in the constructor.
    DuktapeDetail::HeapAccount m_Account{0};
    duk_context* m_Context = nullptr;
    Vorsk::SmartPtr<IActiveScriptSite> m_Site;
    std::set<std::u16string> m_Pending;
    // Names that have become globals. AddNamedItem refuses them, so an object the script already
    // uses is not exchanged.
    std::set<std::u16string> m_Resolved;
    std::uint32_t m_State = SCRIPTSTATE_UNINITIALIZED;
};

namespace DuktapeDetail {

// Called through the class registry to get the object that creates engines.
Platform::HRESULT GetEngineClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return GetClassObjectOf<DuktapeEngine>(clsid, iid, object);
}

// The engine joins the class registry under both of its names.
const ClassRegistrar DUKTAPE_ENGINE_REGISTRAR({&DuktapeEngineClass::uuid, u"JScript", u"JavaScript",
                                               u"JavaScript engine", u"Free"},
                                              &GetEngineClassObject);

} // namespace DuktapeDetail

// Engines that already exist keep the limit they were constructed with.
void SetScriptHeapLimit(std::size_t bytes) noexcept
{
    DuktapeDetail::g_HeapLimit = bytes;
}

std::size_t ScriptHeapLimit() noexcept
{
    return DuktapeDetail::g_HeapLimit.load();
}

} // namespace VorskCOM
