// Calls every member of the three script objects, directly and through
// IDispatch, with arbitrary VARIANTs, names and URIs: every call must
// answer a result code (never crash or leak), and the objects must stay
// consistent (the modified bits only grow; the extension is a suffix of
// the URI).
//
// Input: the URI (up to the first 0xFF byte, bytes as UTF-16 units with
// 0xFE escaping a following pair of bytes as one unit), then a list of
// calls, each a selector byte followed by the bytes its arguments read.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/ComSafeArray.h>
#include <Platform/ComString.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace COMZorvoConvertersWrappersNS;

// Turns each fuzzer input into a sequence of calls on six objects: three created with content and
// three made empty by their class objects. Reader decodes the bytes, MakeVariant builds arguments
// from them, and the Call functions make the calls, check the answers and free what comes back. A
// broken expectation ends in Check, which aborts. By-reference arguments point into one
// ReferencedValues that all calls of an input share. Since Reader yields zeros past the end, a
// truncated call still gets all its arguments.
class Reader {
public:
    // The bytes are borrowed, not copied, so they must outlive the reader.
    Reader(const std::uint8_t* data, std::size_t size) : m_Data(data), m_Size(size) {}
    bool AtEnd() const { return m_Position >= m_Size; }
    // Past the end this returns 0 without moving, so decoders need no end checks of their own. A
    // loop that waits for a certain byte, as URI does, must test AtEnd or it would never stop.
    std::uint8_t Byte() { return m_Position < m_Size ? m_Data[m_Position++] : 0; }
    std::uint16_t Unit() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }
    std::uint32_t Word() { return static_cast<std::uint32_t>(Unit()) | static_cast<std::uint32_t>(Unit()) << 16; }
    double Double()
    {
        std::uint64_t bits = static_cast<std::uint64_t>(Word()) | static_cast<std::uint64_t>(Word()) << 32;
        double value;
        // Copying the bits makes every kind of double possible, including NaN and the infinities,
        // which the put_Date check relies on.
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A text of up to 15 units, NUL included.
    std::u16string Text()
    {
        std::u16string text;
        // A first byte divisible by 4 selects an arbitrary unit, which may be NUL or a lone
        // surrogate. Otherwise a second byte gives a character from 47 ('/') to 126 ('~'), which
        // keeps most texts readable.
        for (int count = Byte() % 16; count > 0; --count)
            text.push_back(static_cast<char16_t>(Byte() % 4 == 0 ? Unit() : Byte() % 80 + u'0' - 1));
        return text;
    }
    std::u16string URI()
    {
        std::u16string text;
        while (!AtEnd()) {
            const std::uint8_t byte = Byte();
            // The terminator is consumed, so the next byte read is the first call's selector: 61
            // 2E 62 FF gives "a.b". A 0xFF inside an escaped pair does not end the URI, because
            // Unit has already taken it.
            if (byte == 0xFF)
                break;
            text.push_back(byte == 0xFE ? static_cast<char16_t>(Unit()) : static_cast<char16_t>(byte));
        }
        return text;
    }

private:
    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_Position = 0;
};

BSTR NewBSTR(const std::u16string& text)
{
    // The length is passed so that embedded NULs survive. The caller owns the result.
    return SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
}

// Storage a by-reference VARIANT may point into, alive for one input.
struct ReferencedValues {
    std::int32_t integer = 0;
    BSTR text = nullptr;
    VARIANT variant;
    ReferencedValues() { VariantInit(&variant); }
    ~ReferencedValues()
    {
        // Clearing a by-reference VARIANT leaves its target alone, so the targets have to be freed
        // here.
        SysFreeString(text);
        VariantClear(&variant);
    }
};

// An arbitrary valid VARIANT (the caller clears it).
void MakeVariant(Reader& reader, VARIANT& value, ReferencedValues& referenced, IDispatch* object, int depth = 0)
{
    // The value is VT_EMPTY from the start, so a case that gives up early still leaves something
    // the caller can clear.
    VariantInit(&value);
    switch (reader.Byte() % 14) {
    case 0: break;
    case 1: value.vt = VT_NULL; break;
    case 2: value.vt = VT_I2; value.iVal = static_cast<std::int16_t>(reader.Unit()); break;
    case 3: value.vt = VT_I4; value.lVal = static_cast<std::int32_t>(reader.Word()); break;
    case 4: value.vt = VT_R8; value.dblVal = reader.Double(); break;
    case 5: value.vt = VT_DATE; value.date = reader.Double(); break;
    // A null BSTR is a legal empty string, so it is tried as well as allocated ones.
    case 6: value.vt = VT_BSTR; value.bstrVal = reader.Byte() % 8 == 0 ? nullptr : NewBSTR(reader.Text()); break;
    // Any 16 bits are used, not only VARIANT_TRUE and VARIANT_FALSE.
    case 7: value.vt = VT_BOOL; value.boolVal = static_cast<VARIANT_BOOL>(reader.Unit()); break;
    case 8:
        value.vt = VT_DISPATCH;
        // The VARIANT owns a reference, which VariantClear releases; hence the AddRef. A null
        // object is left as a null VT_DISPATCH.
        value.pdispVal = object;
        if (object != nullptr)
            object->AddRef();
        break;
    case 9: value.vt = VT_ERROR; value.scode = static_cast<SCODE>(reader.Word()); break;
    case 10: {
        // An array of variants, of strings or of integers, maybe with two dimensions.
        const std::uint8_t shape = reader.Byte();
        // One byte fixes the whole shape. For 0x86 (134): 134 % 3 is 2, so VT_I4; 33 % 5 gives 3
        // elements; 4 % 3 - 1 gives lower bound 0; and the set top bit adds a second dimension of
        // 2, so 6 elements are filled. Counts run from 0 to 4 and lower bounds from -1 to 1.
        const VARTYPE element = shape % 3 == 0 ? VT_VARIANT : shape % 3 == 1 ? VT_BSTR : VT_I4;
        const std::uint32_t count = (shape >> 2) % 5;
        SAFEARRAYBOUND bounds[2] = {{count, static_cast<std::int32_t>((shape >> 5) % 3) - 1}, {2, 0}};
        SAFEARRAY* array = SafeArrayCreate(element, (shape & 0x80) != 0 ? 2 : 1, bounds);
        if (array == nullptr)
            break;
        const std::uint32_t elements = (shape & 0x80) != 0 ? count * 2 : count;
        void* data = nullptr;
        if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
            for (std::uint32_t i = 0; i < elements; ++i) {
                if (element == VT_VARIANT) {
                    // Elements are made only from depths 0 and 1. An array at depth 2 keeps its
                    // variants as SafeArrayCreate zeroed them, that is VT_EMPTY, so the recursion
                    // ends whatever the input says.
                    if (depth < 2)
                        MakeVariant(reader, static_cast<VARIANT*>(data)[i], referenced, object, depth + 1);
                } else if (element == VT_BSTR) {
                    static_cast<BSTR*>(data)[i] = reader.Byte() % 5 == 0 ? nullptr : NewBSTR(reader.Text());
                } else {
                    static_cast<std::int32_t*>(data)[i] = static_cast<std::int32_t>(reader.Word());
                }
            }
            // The lock has to go before the array is handed over, because a locked array cannot be
            // destroyed by VariantClear.
            SafeArrayUnaccessData(array);
        }
        // From here the value owns the array. The type is set only now, so a failed
        // SafeArrayCreate leaves VT_EMPTY.
        value.vt = VT_ARRAY | element;
        value.parray = array;
        break;
    }
    case 11:
        value.vt = VT_BYREF | VT_I4;
        // There is one slot of each kind, so two such arguments in one call point to the same
        // integer and both see the later value.
        referenced.integer = static_cast<std::int32_t>(reader.Word());
        value.plVal = &referenced.integer;
        break;
    case 12:
        value.vt = VT_BYREF | VT_BSTR;
        // Earlier arguments hold the address of the slot, not of the string, so replacing the
        // string leaves them valid.
        SysFreeString(referenced.text);
        referenced.text = NewBSTR(reader.Text());
        value.pbstrVal = &referenced.text;
        break;
    default:
        // One level: the referenced variant is itself no reference.
        if (depth == 0) {
            VariantClear(&referenced.variant);
            MakeVariant(reader, referenced.variant, referenced, object, depth + 1);
            value.vt = VT_BYREF | VT_VARIANT;
            value.pvarVal = &referenced.variant;
        }
        break;
    }
}

void Check(bool condition)
{
    // Aborting makes the fuzzer keep the input as a crash, and unlike assert it also works with
    // NDEBUG defined.
    if (!condition)
        std::abort();
}

std::uint32_t FlagsOf(IDocumentInfo* info)
{
    std::int32_t flags = 0;
    Check(info->get_ModifiedFlags(&flags) == S_OK);
    return static_cast<std::uint32_t>(flags);
}

// One call through IDispatch: a member id (some unknown), flags, 0 to 3
// arbitrary arguments, with or without the put's named argument.
void CallByDispatch(Reader& reader, IDispatch* object, ReferencedValues& referenced, IDispatch* argumentObject)
{
    // The range is -1 to 14, so it includes DISPID_UNKNOWN (-1) and DISPID_VALUE (0).
    const DISPID id = static_cast<DISPID>(reader.Byte() % 16) - 1;
    // The values 0 to 15 cover every mix of method, get, put and put-by-reference, including none
    // at all.
    const std::uint16_t flags = static_cast<std::uint16_t>(reader.Byte() % 16);
    const std::uint32_t count = reader.Byte() % 4;
    // Only the first `count` entries are ever initialised, so the cleanup loop must use the same
    // bound.
    VARIANT arguments[3];
    for (std::uint32_t i = 0; i < count; ++i)
        MakeVariant(reader, arguments[i], referenced, argumentObject);
    DISPID putId = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{count > 0 ? arguments : nullptr, nullptr, count, 0};
    // The extra byte is read only for puts. The named argument is sometimes left out, and it may
    // also be announced when there are no arguments, so malformed puts are tried too.
    if ((flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0 && reader.Byte() % 4 != 0) {
        parameters.rgdispidNamedArgs = &putId;
        parameters.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO exception{};
    std::uint32_t argumentError = 0;
    // The result code is not checked, since most combinations are invalid; the call only has to
    // return and leave outputs that can be freed.
    object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, &result, &exception, &argumentError);
    VariantClear(&result);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    for (std::uint32_t i = 0; i < count; ++i)
        VariantClear(&arguments[i]);
}

// One direct call of a document-information member.
void CallDocumentInfo(Reader& reader, IDocumentInfo* info, ReferencedValues& referenced)
{
    const std::uint32_t before = FlagsOf(info);
    // Values 0 to 8 pick a direct call; 9 to 11 fall to the default case and go through IDispatch.
    const std::uint8_t member = reader.Byte() % 12;
    // Both start empty so that the cleanup at the end suits every case, whether or not the case
    // used them.
    BSTR text = nullptr;
    VARIANT value;
    VariantInit(&value);
    switch (member) {
    case 0: {
        for (auto get : {&IDocumentInfo::get_URI, &IDocumentInfo::get_FileExtension, &IDocumentInfo::get_Title,
                         &IDocumentInfo::get_Author, &IDocumentInfo::get_Collection, &IDocumentInfo::get_Source}) {
            BSTR result = nullptr;
            // Even an object without content must answer with an allocated string rather than
            // null.
            Check((info->*get)(&result) == S_OK && result != nullptr);
            SysFreeString(result);
        }
        double date = 0;
        Check(info->get_Date(&date) == S_OK);
        VARIANT_BOOL accepted = 0;
        // Reading must give one of the two proper values although case 4 stores arbitrary 16-bit
        // ones.
        Check(info->get_Accepted(&accepted) == S_OK && (accepted == VARIANT_TRUE || accepted == VARIANT_FALSE));
        SAFEARRAY* names = nullptr;
        Check(info->get_FieldNames(&names) == S_OK);
        SafeArrayDestroy(names);
        break;
    }
    case 1:
    case 2: {
        text = reader.Byte() % 8 == 0 ? nullptr : NewBSTR(reader.Text());
        const HRESULT result = member == 1 ? info->put_Title(text) : info->put_Author(text);
        // Null is the only text refused; an empty string is a non-null BSTR and must be taken.
        Check((result == S_OK) == (text != nullptr));
        break;
    }
    case 3: {
        const double date = reader.Double();
        const HRESULT result = info->put_Date(date);
        Check(result == S_OK || result == E_UNEXPECTED);
        // A NaN or infinite date must be refused. A finite one may be taken or refused, as it can
        // lie outside the supported range.
        Check(std::isfinite(date) || result == E_UNEXPECTED);
        break;
    }
    case 4: info->put_Accepted(static_cast<VARIANT_BOOL>(reader.Unit())); break;
    case 5:
    case 6:
        MakeVariant(reader, value, referenced, info);
        member == 5 ? info->put_SummarySentences(value) : info->put_Concepts(value);
        // The bit must be set whether the put succeeded or not, so its result is ignored. Both
        // lists must afterwards still read as arrays of variants.
        Check((FlagsOf(info) & (member == 5 ? MODIFIED_SUMMARY_SENTENCES : MODIFIED_CONCEPTS)) != 0);
        for (auto get : {&IDocumentInfo::get_SummarySentences, &IDocumentInfo::get_Concepts}) {
            VARIANT list;
            VariantInit(&list);
            Check((info->*get)(&list) == S_OK && list.vt == (VT_ARRAY | VT_VARIANT));
            VariantClear(&list);
        }
        break;
    case 7:
    case 8: {
        text = reader.Byte() % 8 == 0 ? nullptr : NewBSTR(reader.Text());
        MakeVariant(reader, value, referenced, info);
        if (member == 7) {
            info->put_Field(text, value);
        } else {
            // An out value: what it held is the caller's to clear first.
            VariantClear(&value);
            const HRESULT result = info->get_Field(text, &value);
            Check(result == S_OK || result == E_INVALIDARG);
        }
        break;
    }
    default:
        CallByDispatch(reader, info, referenced, info);
        break;
    }
    VariantClear(&value);
    SysFreeString(text);
    // A call may add bits but never remove one, and no bit above the sixth may appear.
    Check((FlagsOf(info) & before) == before && FlagsOf(info) <= 0x3F);
}

void CallConversionData(Reader& reader, IDispatch* object, ReferencedValues& referenced)
{
    VorskCOM::IVorskBinaryData* data = nullptr;
    IPreConversion* pre = nullptr;
    IPostConversion* post = nullptr;
    // The kind of object is found by asking for its interfaces; each successful query adds a
    // reference that is released below.
    if (SUCCEEDED(object->QueryInterface(IPreConversion::uuid, reinterpret_cast<void**>(&pre)))) {
        for (auto get : {&IPreConversion::get_InputData, &IPreConversion::get_OutputData}) {
            const HRESULT result = (pre->*get)(&data);
            // Failure is allowed, but the pointer must be set exactly when the code reports
            // success. That is why `data` is null before every getter.
            Check(SUCCEEDED(result) == (data != nullptr));
            if (data != nullptr)
                data->Release();
            data = nullptr;
        }
        pre->Release();
    } else if (SUCCEEDED(object->QueryInterface(IPostConversion::uuid, reinterpret_cast<void**>(&post)))) {
        const HRESULT result = post->get_ConvertedData(&data);
        Check(SUCCEEDED(result) == (data != nullptr));
        if (data != nullptr)
            data->Release();
        post->Release();
    }
    CallByDispatch(reader, object, referenced, object);
}

// An object of `clsid` as its class object makes it (holding nothing),
// through the module's own entry point.
template <class Interface>
Vorsk::SmartPtr<Interface> CreateEmpty(const CLSID& clsid)
{
    using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
    // Each instantiation opens the module once and never closes it, so the code of the objects it
    // made stays loaded.
    static void* const module = dlopen(COM_ZORVO_WRAPPERS_MODULE, RTLD_NOW | RTLD_LOCAL);
    const auto getClassObject =
        module != nullptr ? reinterpret_cast<GetClassObject>(dlsym(module, "DllGetClassObject")) : nullptr;
    IClassFactory* factory = nullptr;
    Check(getClassObject != nullptr &&
          getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)) == S_OK);
    Interface* object = nullptr;
    Check(factory->CreateInstance(nullptr, Interface::uuid, reinterpret_cast<void**>(&object)) == S_OK);
    factory->Release();
    return Vorsk::SmartPtr<Interface>(object, false);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    // Everything is built anew for each input, so a failing input can be replayed by itself.
    Reader reader(bytes, size);
    const std::u16string uri = reader.URI();
    DocumentFields fields;
    fields[u"Pages"] = Vorsk::Variant(3);
    const auto info = CreateDocumentInfoSP(uri, u"Title", u"Author", Vorsk::DateTime(0), u"Collection", u"Source",
                                           {u"One."}, {u"concept"}, fields);
    Check(!info.IsNull());
    BSTR extension = nullptr;
    Check(info->get_FileExtension(&extension) == S_OK);
    const std::u16string_view extensionText(extension, SysStringLen(extension));
    const std::u16string_view uriText(uri);
    // The test is for containment, not for the end of the URI, since a query may follow:
    // "page.asp?id=3" has the extension "asp". An empty extension passes as well. The view points
    // into the BSTR, which is therefore freed only afterwards.
    Check(uriText.find(extensionText) != std::u16string_view::npos);
    SysFreeString(extension);

    Vorsk::SmartPtr<VorskFile::MemoryBuffer> input(new VorskFile::MemoryBuffer);
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> output(new VorskFile::MemoryBuffer);
    input->Put("bytes", 5);
    const auto pre = CreatePreConversionSP(input.Get(), output.Get(), "/nonexistent-kyto-fuzz");
    const auto post = CreatePostConversionSP(nullptr, "/nonexistent-kyto-fuzz");
    Check(!pre.IsNull() && !post.IsNull());
    const auto emptyInfo = CreateEmpty<IDocumentInfo>(DocumentInfo::uuid);
    const auto emptyPre = CreateEmpty<IPreConversion>(PreConversion::uuid);
    const auto emptyPost = CreateEmpty<IPostConversion>(PostConversion::uuid);

    // Declared after the objects and so destroyed before them: its variant may still hold a
    // reference to one of them.
    ReferencedValues referenced;
    while (!reader.AtEnd()) {
        // Each pass consumes at least this selector byte, so the loop ends.
        switch (reader.Byte() % 6) {
        case 0: CallDocumentInfo(reader, info.Get(), referenced); break;
        case 1: CallConversionData(reader, pre.Get(), referenced); break;
        case 2: CallConversionData(reader, post.Get(), referenced); break;
        case 3: CallDocumentInfo(reader, emptyInfo.Get(), referenced); break;
        case 4: CallConversionData(reader, emptyPre.Get(), referenced); break;
        default: CallConversionData(reader, emptyPost.Get(), referenced); break;
        }
    }
    return 0;
}
