// The plain entry points: ConvertDocument over memory streams of our own,
// SetConversionParameter and what later conversions see of it, and the
// document-information array.

#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConversionEntryPoints.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoDocumentInfoArray.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskStreamHelpers.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskVariant.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

namespace ConversionEntryPointsTests {

using Vorsk::Testing::Utf8;
namespace Zorvo = ZorvoConvertersNS;

// ---- Streams and values of the caller ----------------------------------------------

// A readable stream over `bytes`.
Vorsk::SmartPtr<Platform::IStream> InputStream(const std::string& bytes)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> buffer(
        new VorskFile::MemoryBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return Vorsk::SmartPtr<Platform::IStream>(new VorskCOM::ISSHelper(buffer.Get(), VorskCOM::ISSHelper::READABLE, true));
}

// A writable stream that collects what it is given.
struct OutputStream {
    OutputStream() : stream(new VorskCOM::ISSHelper(&bytes, VorskCOM::ISSHelper::WRITABLE, false)) {}
    Platform::IUnknown* Get() const { return stream.Get(); }
    std::u16string Units() const
    {
        // Takes the bytes as UTF-16 units in the machine's own order, which fits the UCS2LE output
        // on a little-endian machine. An odd last byte is dropped: 5 bytes give 2 units.
        return std::u16string(reinterpret_cast<const char16_t*>(bytes.Bytes().data()), bytes.Bytes().size() / 2);
    }

    // Stays ahead of `stream`: members are built in the order of declaration and destroyed in
    // reverse, so the buffer exists before the stream takes its address and is still there when
    // this struct lets the stream go.
    Vorsk::ByteStreamBuf bytes;
    Vorsk::SmartPtr<Platform::IStream> stream;
};

// An object that is no stream.
class NotAStream final : public Platform::IUnknown {
public:
    // Answers for IUnknown alone. Asked for a stream interface, it sets the result to null and
    // returns E_NOINTERFACE. Success needs no AddRef, as the counts below are constant.
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override
    {
        *object = iid == Platform::IID_IUnknown ? this : nullptr;
        return *object != nullptr ? Platform::S_OK : Platform::E_NOINTERFACE;
    }
    // The count is fixed at 1 and Release deletes nothing, because the tests keep these objects on
    // the stack.
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
};

// Makes a new BSTR that belongs to whoever holds the VARIANT; Set frees it after the call. Passed
// anywhere else, it needs a VariantClear.
Platform::VARIANT Text(const std::u16string& text)
{
    Platform::VARIANT value;
    Platform::VariantInit(&value);
    value.vt = Platform::VT_BSTR;
    value.bstrVal = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    return value;
}

Platform::VARIANT Number(std::int32_t number)
{
    Platform::VARIANT value;
    Platform::VariantInit(&value);
    value.vt = Platform::VT_I4;
    value.lVal = number;
    return value;
}

// Borrows the pointer without AddRef, so the VARIANT must not go through VariantClear, which would
// release a reference it never took. The caller keeps the object alive while the value is in use.
Platform::VARIANT Object(Platform::IUnknown* object)
{
    Platform::VARIANT value;
    Platform::VariantInit(&value);
    value.vt = Platform::VT_UNKNOWN;
    value.punkVal = object;
    return value;
}

Platform::VARIANT Empty()
{
    Platform::VARIANT value;
    Platform::VariantInit(&value);
    return value;
}

// SetConversionParameter with a value the test still owns.
Platform::HRESULT Set(const char16_t* name, Platform::VARIANT value)
{
    const Platform::HRESULT result = SetConversionParameter(name, value);
    // Only a BSTR was allocated for this call. Object borrows its pointer, Number and Empty hold
    // nothing to free, and the array the style sheet test passes is cleared there. Since `value`
    // is a copy, a caller that kept its own BSTR VARIANT would be left with a freed pointer.
    if (value.vt == Platform::VT_BSTR)
        Platform::VariantClear(&value);
    return result;
}

// The rows of a document-information array, name and value text.
std::vector<std::pair<std::string, std::string>> Rows(Platform::SAFEARRAY* array)
{
    std::vector<std::pair<std::string, std::string>> rows;
    std::int32_t last = -1;
    // Rows are dimension 2 and columns dimension 1, yet the index vectors below hold the row
    // first: SafeArray index vectors start with the rightmost dimension. So {i, 0} is the name of
    // row i and {i, 1} its value.
    Platform::SafeArrayGetUBound(array, 2, &last);
    for (std::int32_t i = 0; i <= last; ++i) {
        Platform::VARIANT name;
        Platform::VARIANT value;
        Platform::VariantInit(&name);
        Platform::VariantInit(&value);
        const std::int32_t nameAt[2] = {i, 0};
        const std::int32_t valueAt[2] = {i, 1};
        // EXPECT and not ASSERT, which needs a function returning void. After a failed read the
        // VARIANT is still the empty one from VariantInit, which can be cleared like the others.
        EXPECT_EQ(Platform::SafeArrayGetElement(array, nameAt, &name), Platform::S_OK);
        EXPECT_EQ(Platform::SafeArrayGetElement(array, valueAt, &value), Platform::S_OK);
        EXPECT_EQ(name.vt, Platform::VT_BSTR);
        rows.emplace_back(Utf8(Vorsk::Variant(name).AsWString()), Vorsk::Variant(value).AsString());
        Platform::VariantClear(&name);
        Platform::VariantClear(&value);
    }
    return rows;
}

// ASCII alone, 61 bytes with both line ends, so its UTF-16 form is exactly twice as long: 122
// bytes. The size checks of the tests count on that.
const std::string PLAIN_TEXT = "A plain text document for the entry points.\nIts second line.\n";

// ---- Fixture -----------------------------------------------------------------------

class EntryPoints : public testing::Test {
protected:
    // The store is the process's: every test leaves it at its defaults.
    void TearDown() override
    {
        // Zero lifts a limit. EXPECT lets the later resets run even when one fails, so that a
        // single failure doesn't carry the other parameters into the next test.
        EXPECT_EQ(Set(u"TextMaximumOutputSize", Number(0)), Platform::S_OK);
        EXPECT_EQ(Set(u"HtmlMaximumOutputSize", Number(0)), Platform::S_OK);
        EXPECT_EQ(Set(u"HtmlExportStyleSheet", Empty()), Platform::S_OK);
        // A folder set by a test may lie in m_Scratch and be gone afterwards. TearDown runs before
        // the fixture's members are destroyed, so the store moves off it while m_Scratch still
        // exists.
        EXPECT_EQ(Set(u"TemporaryDirectory", Text(u"/tmp")), Platform::S_OK);
    }

    // Converts `bytes` of `contentType` to text and HTML.
    Platform::HRESULT Convert(const char16_t* contentType, const std::string& bytes, bool text = true,
                              bool html = true, Platform::SAFEARRAY** info = nullptr,
                              const std::atomic<bool>* stop = nullptr)
    {
        const auto input = InputStream(bytes);
        // An output that isn't wanted goes in as null, but its charset pointer is passed all the
        // same. Repeated calls in one test write to the same two streams, so tests that compare
        // the bytes of several conversions give the further ones streams of their own.
        return ConvertDocument(contentType, input.Get(), stop, text ? m_Text.Get() : nullptr, &m_TextCharset,
                               html ? m_Html.Get() : nullptr, &m_HtmlCharset, info);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    OutputStream m_Text;
    OutputStream m_Html;
    // -7 is a mark: a test that still finds it after a call knows that the charset wasn't written.
    Vorsk::CHARSET m_TextCharset = -7;
    Vorsk::CHARSET m_HtmlCharset = -7;
};

TEST_F(EntryPoints, ConvertsTextToUtf16AndHtmlToUtf8)
{
    Platform::SAFEARRAY* info = nullptr;
    ASSERT_EQ(Convert(u"text/text", PLAIN_TEXT, true, true, &info), Platform::S_OK);
    EXPECT_EQ(m_Text.Units(), Platform::WidenUtf8(PLAIN_TEXT));
    EXPECT_EQ(m_TextCharset, Vorsk::CHARSET_UCS2LE);
    EXPECT_EQ(m_HtmlCharset, Vorsk::CHARSET_UTF8);
    const std::string& page = m_Html.bytes.Bytes();
    EXPECT_NE(page.find("<html"), std::string::npos) << page;
    EXPECT_NE(page.find("A plain text document for the entry points."), std::string::npos) << page;

    ASSERT_NE(info, nullptr);
    EXPECT_EQ(Platform::SafeArrayGetDim(info), 2u);
    std::int32_t lower = -1, upper = -1;
    Platform::SafeArrayGetLBound(info, 1, &lower);
    Platform::SafeArrayGetUBound(info, 1, &upper);
    EXPECT_EQ(lower, 0);
    EXPECT_EQ(upper, 1);
    // Nothing was found to say about this plain text, and still there is one row: the
    // copy-protection flag is given even when it is false.
    EXPECT_EQ(Rows(info), (std::vector<std::pair<std::string, std::string>>{{"IsCopyProtected", "false"}}));
    EXPECT_EQ(Platform::SafeArrayDestroy(info), Platform::S_OK);

    // Either output alone.
    OutputStream textOnly;
    Vorsk::CHARSET charset = 0;
    EXPECT_EQ(ConvertDocument(u"text/text", InputStream(PLAIN_TEXT).Get(), nullptr, textOnly.Get(), &charset, nullptr,
                              nullptr, nullptr),
              Platform::S_OK);
    EXPECT_EQ(textOnly.Units(), Platform::WidenUtf8(PLAIN_TEXT));
    OutputStream htmlOnly;
    EXPECT_EQ(ConvertDocument(u"text/text", InputStream(PLAIN_TEXT).Get(), nullptr, nullptr, nullptr, htmlOnly.Get(),
                              nullptr, nullptr),
              Platform::S_OK);
    EXPECT_EQ(htmlOnly.bytes.Bytes(), page);
}

TEST_F(EntryPoints, MissingOrWrongArguments)
{
    NotAStream notAStream;
    const auto input = InputStream(PLAIN_TEXT);
    OutputStream text, html;
    struct Case {
        const char* name;
        const char16_t* contentType;
        Platform::IUnknown* input;
        Platform::IUnknown* text;
        Platform::IUnknown* html;
        Platform::HRESULT expected;
    } const cases[] = {
        {"no content type", nullptr, input.Get(), text.Get(), html.Get(), Platform::E_POINTER},
        {"no input", u"text/text", nullptr, text.Get(), html.Get(), Platform::E_POINTER},
        {"no output", u"text/text", input.Get(), nullptr, nullptr, Platform::E_POINTER},
        {"input no stream", u"text/text", &notAStream, text.Get(), html.Get(), Platform::E_INVALIDARG},
        {"text no stream", u"text/text", input.Get(), &notAStream, html.Get(), Platform::E_INVALIDARG},
        {"html no stream", u"text/text", input.Get(), text.Get(), &notAStream, Platform::E_INVALIDARG},
    };
    for (const Case& c : cases) {
        Vorsk::CHARSET textCharset = -7, htmlCharset = -7;
        Platform::SAFEARRAY* info = nullptr;
        EXPECT_EQ(ConvertDocument(c.contentType, c.input, nullptr, c.text, &textCharset, c.html, &htmlCharset, &info),
                  c.expected)
            << c.name;
        EXPECT_EQ(textCharset, -7) << c.name;
        EXPECT_EQ(htmlCharset, -7) << c.name;
        EXPECT_EQ(info, nullptr) << c.name;
    }
    // In the last two cases one output is good and the other isn't. The good one stays empty too,
    // so both are looked at before the first byte is written.
    EXPECT_TRUE(text.bytes.Bytes().empty());
    EXPECT_TRUE(html.bytes.Bytes().empty());
    EXPECT_EQ(SetConversionParameter(nullptr, Number(1)), Platform::E_POINTER);
}

TEST_F(EntryPoints, ContentTypesWithoutConverter)
{
    // The comparison is exact, in case and in blanks: "text/text" with a blank at its end is
    // refused where "text/text" converts. The refusal comes before text or charset is written.
    for (const char16_t* type : {u"APPLICATION/PDF", u"application/postscript", u"message/rfc822",
                                 u"application/lotus-123", u"text/plain", u"", u"text/text "}) {
        EXPECT_EQ(Convert(type, PLAIN_TEXT), Zorvo::CONVERSION_E_NO_CONVERTER) << Utf8(type);
        EXPECT_EQ(m_TextCharset, -7);
    }
    EXPECT_TRUE(m_Text.bytes.Bytes().empty());
}

// Each row of the table reaches the converter of its document type: the
// text is what that converter gives for the same bytes.
TEST_F(EntryPoints, EachContentTypeReachesItsConverter)
{
    struct Row {
        const char16_t* contentType;
        VorskDetection::DocumentTypes type;
        std::string document;
    } const rows[] = {
        {u"text/text", VorskDetection::DOC_TEXT, PLAIN_TEXT},
        {u"application/msword", VorskDetection::DOC_WORD, Vorsk::Testing::ReadFile(VORSK_FILE_TEST_DATA "/memo.doc")},
        {u"application/vnd.ms-excel", VorskDetection::DOC_EXCEL, PLAIN_TEXT},
        {u"application/vnd.ms-powerpoint", VorskDetection::DOC_POWERPOINT, PLAIN_TEXT},
        {u"text/html", VorskDetection::DOC_HTML, "<html><head><title>T</title></head><body><p>Page</p></body></html>"},
        {u"application/rtf", VorskDetection::DOC_RTF, "{\\rtf1\\ansi Rich text.\\par}"},
        {u"application/wordperfect", VorskDetection::DOC_WORDPERFECT, PLAIN_TEXT},
        {u"application/zip", VorskDetection::DOC_ZIP, PLAIN_TEXT},
        {u"text/xml", VorskDetection::DOC_XML, "<?xml version=\"1.0\"?><a>Record</a>"},
        {u"application/pdf", VorskDetection::DOC_PDF, "%PDF-1.4\n%%EOF\n"},
    };
    const Vorsk::SmartPtr<Zorvo::ConvertersFactory> factory(new Zorvo::ConvertersFactory(m_Scratch.Path(), nullptr));
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf8(row.contentType));
        // Whether a type has a converter is asked of the factory and not written in the table, so
        // a type the library can't convert is checked for the right refusal instead of failing the
        // test.
        const auto converter = factory->CreateConverter(row.type);
        OutputStream text;
        Vorsk::CHARSET charset = -7;
        const Platform::HRESULT result = ConvertDocument(row.contentType, InputStream(row.document).Get(), nullptr,
                                                         text.Get(), &charset, nullptr, nullptr, nullptr);
        if (converter.IsNull()) {
            EXPECT_EQ(result, Zorvo::CONVERSION_E_NO_CONVERTER);
            continue;
        }
        // The same conversion, directly.
        Vorsk::ByteStreamBuf expected;
        Zorvo::TextOutputDevice device(&expected, m_Scratch.Path(), 1, 0);
        VorskFile::MemoryBuffer input(row.document.data(), static_cast<std::uint32_t>(row.document.size()));
        const std::atomic<bool> stop{false};
        Platform::HRESULT direct = Platform::S_OK;
        // The converter reports failure by throwing, ConvertDocument by its result. Only the
        // library's own exceptions are turned into a code; another kind ends the test as a
        // failure.
        try {
            converter->Convert(Zorvo::BaseConverter::ConvertParams(
                u"about:blank", input, false, 3, stop, device,
                Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry()),
                Zorvo::BaseConverter::DEFAULT_STEMMING_TYPE, Zorvo::BaseConverter::NO_SUMMARY,
                Zorvo::BaseConverter::DEFAULT_STOP_WORDS, Zorvo::BaseConverter::NO_SHINGLE,
                Zorvo::BaseConverter::NO_SHINGLE, Zorvo::BaseConverter::EMPTY_SCRIPT));
        } catch (const Zorvo::Exception&) {
            direct = Zorvo::CONVERSION_E_FAILED; // its own code is checked by the failure tests
        }
        // Several rows pass plain text to a converter of another format. When the direct
        // conversion fails, the entry point has to fail as well; with which code is left open
        // here.
        if (direct != Platform::S_OK) {
            EXPECT_NE(result, Platform::S_OK);
            continue;
        }
        ASSERT_EQ(result, Platform::S_OK);
        EXPECT_EQ(text.bytes.Bytes(), expected.Bytes());
        EXPECT_EQ(charset, Vorsk::CHARSET_UCS2LE);
    }
}

TEST_F(EntryPoints, EmptyInputLeavesTheOutputsUntouched)
{
    Platform::SAFEARRAY* info = nullptr;
    // Empty input has a code of its own and isn't treated as an empty document: even the HTML
    // output, which would have its page frame to write, gets nothing, and no information array is
    // made.
    EXPECT_EQ(Convert(u"text/text", "", true, true, &info), Zorvo::CONVERSION_E_EMPTY_INPUT);
    EXPECT_TRUE(m_Text.bytes.Bytes().empty());
    EXPECT_TRUE(m_Html.bytes.Bytes().empty());
    EXPECT_EQ(m_TextCharset, -7);
    EXPECT_EQ(m_HtmlCharset, -7);
    EXPECT_EQ(info, nullptr);
}

TEST_F(EntryPoints, StoppedConversion)
{
    // Stopped before it starts.
    const std::atomic<bool> stop{true};
    // S_FALSE counts as success under COM's usual SUCCEEDED test, so a caller that must know
    // whether the output is whole has to compare with S_OK.
    EXPECT_EQ(Convert(u"text/text", PLAIN_TEXT, true, true, nullptr, &stop), Platform::S_FALSE);
}

TEST_F(EntryPoints, OutputSizeLimits)
{
    // The plain-text converter writes a string per pass: a full device
    // keeps the first and takes no more.
    std::string large;
    while (large.size() < Zorvo::TXTConverter::PASS_SIZE + 20000)
        large += PLAIN_TEXT;
    EXPECT_EQ(Set(u"TextMaximumOutputSize", Number(1000)), Platform::S_OK);
    EXPECT_EQ(Set(u"HtmlMaximumOutputSize", Number(2000)), Platform::S_OK);
    ASSERT_EQ(Convert(u"text/text", large), Platform::S_OK);
    // The limit of 1000 bytes is not a cut. The device is still empty when the first string comes,
    // takes all PASS_SIZE characters of it at two bytes each, and is full for what follows.
    EXPECT_EQ(m_Text.bytes.Bytes().size(), 2 * Zorvo::TXTConverter::PASS_SIZE);
    // HTML is UTF-8, one byte for each of these characters, so the first pass takes about
    // PASS_SIZE bytes and the rest of the page has 10000 to spare. A page with the whole text
    // would have at least PASS_SIZE + 20000.
    EXPECT_LT(m_Html.bytes.Bytes().size(), Zorvo::TXTConverter::PASS_SIZE + 10000);

    // Refused changes keep the limits.
    EXPECT_EQ(Set(u"textmaximumoutputsize", Number(0)), Zorvo::CONVERSION_E_UNKNOWN_PARAMETER);
    // An empty VARIANT commonly converts to 0, and 0 would lift the limit. It is refused instead,
    // so a limit goes only by a number, given as such or as text.
    EXPECT_EQ(Set(u"TextMaximumOutputSize", Empty()), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    EXPECT_EQ(Set(u"HtmlMaximumOutputSize", Empty()), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    OutputStream text, html;
    ASSERT_EQ(ConvertDocument(u"text/text", InputStream(large).Get(), nullptr, text.Get(), nullptr, html.Get(),
                              nullptr, nullptr),
              Platform::S_OK);
    EXPECT_EQ(text.bytes.Bytes(), m_Text.bytes.Bytes());
    EXPECT_EQ(html.bytes.Bytes(), m_Html.bytes.Bytes());

    // A number given as text is taken.
    EXPECT_EQ(Set(u"TextMaximumOutputSize", Text(u"0")), Platform::S_OK);
    OutputStream whole;
    ASSERT_EQ(ConvertDocument(u"text/text", InputStream(large).Get(), nullptr, whole.Get(), nullptr, nullptr, nullptr,
                              nullptr),
              Platform::S_OK);
    EXPECT_EQ(whole.Units(), Platform::WidenUtf8(large));
}

TEST_F(EntryPoints, TemporaryDirectoryMustExist)
{
    const std::string folder = m_Scratch.File("staging");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string file = m_Scratch.Create("plain-file", "x");
    EXPECT_EQ(Set(u"TemporaryDirectory", Text(Platform::WidenUtf8(folder))), Platform::S_OK);
    // An existing path isn't enough, it has to be a directory. The number two lines below gets
    // this code too, not the one for a wrong type.
    EXPECT_EQ(Set(u"TemporaryDirectory", Text(Platform::WidenUtf8(file))), Zorvo::CONVERSION_E_NO_DIRECTORY);
    EXPECT_EQ(Set(u"TemporaryDirectory", Text(u"")), Zorvo::CONVERSION_E_NO_DIRECTORY);
    EXPECT_EQ(Set(u"TemporaryDirectory", Number(3)), Zorvo::CONVERSION_E_NO_DIRECTORY);

    // The staging folder is still the one set: a document larger than the
    // memory window spills there, and fails once the folder is gone.
    std::string large;
    // 0x140000 is 1310720 bytes; 21488 copies of the 61-byte text make 1310768, the first length
    // that reaches it.
    while (large.size() < 0x140000)
        large += PLAIN_TEXT;
    EXPECT_EQ(Convert(u"text/text", large, true, false), Platform::S_OK);
    // rmdir takes only an empty directory, so this also shows that the conversion left no file
    // behind.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    // The folder is checked when the parameter is set and not again when a conversion starts. Its
    // loss shows up only when a document has to spill, as a failed conversion.
    EXPECT_EQ(Convert(u"text/text", large, true, false), Zorvo::CONVERSION_E_FAILED);
    // Small documents never touch it.
    EXPECT_EQ(Convert(u"text/text", PLAIN_TEXT, true, false), Platform::S_OK);
}

TEST_F(EntryPoints, StyleSheetFromAFileAStreamOrTheDefaults)
{
    const std::string css = ".kyto-entry-test { color: red; }\n";
    const auto convertHtml = [&] {
        OutputStream html;
        EXPECT_EQ(ConvertDocument(u"text/text", InputStream(PLAIN_TEXT).Get(), nullptr, nullptr, nullptr, html.Get(),
                                  nullptr, nullptr),
                  Platform::S_OK);
        return html.bytes.Bytes();
    };
    // Taken before the first change, which relies on the store being at its defaults when the test
    // starts. The last line compares with it.
    const std::string defaults = convertHtml();

    // A path: the pages link to the file.
    const std::string path = m_Scratch.Create("linked.css", css);
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Text(Platform::WidenUtf8(path))), Platform::S_OK);
    const std::string linked = convertHtml();
    EXPECT_NE(linked.find(path), std::string::npos) << linked;
    EXPECT_EQ(linked.find("kyto-entry-test"), std::string::npos);

    // A stream: its text is the sheet.
    const auto stream = InputStream(css);
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Object(stream.Get())), Platform::S_OK);
    const std::string merged = convertHtml();
    EXPECT_NE(merged.find("kyto-entry-test"), std::string::npos) << merged;

    // Refusals keep the sheet.
    const auto empty = InputStream("");
    NotAStream notAStream;
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Object(empty.Get())), Zorvo::CONVERSION_E_EMPTY_STYLE_SHEET);
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Object(&notAStream)), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Object(nullptr)), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Number(1)), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    Platform::IUnknown* streamPointer = stream.Get();
    Platform::VARIANT byReference = Empty();
    // The pointer leads to the good stream from above, so it is the by-reference form alone that
    // is refused.
    byReference.vt = Platform::VT_UNKNOWN | Platform::VT_BYREF;
    byReference.ppunkVal = &streamPointer;
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", byReference), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    Platform::VARIANT array = Empty();
    array.vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
    array.parray = Platform::SafeArrayCreateVector(Platform::VT_VARIANT, 0, 1);
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", array), Zorvo::CONVERSION_E_PARAMETER_TYPE);
    Platform::VariantClear(&array);
    // With the right spelling this would bring the defaults back, and the comparison on the next
    // line would fail.
    EXPECT_EQ(Set(u"htmlexportstylesheet", Empty()), Zorvo::CONVERSION_E_UNKNOWN_PARAMETER);
    EXPECT_EQ(convertHtml(), merged);

    // Empty: the defaults again.
    EXPECT_EQ(Set(u"HtmlExportStyleSheet", Empty()), Platform::S_OK);
    EXPECT_EQ(convertHtml(), defaults);
}

TEST(DocumentInfoArray, StandardRowsWinAndNamesAreInCaseInsensitiveOrder)
{
    Zorvo::DocumentInfo info;
    info.Title(u"The title");
    info.Author(u"Ann");
    info.Date(Vorsk::DateTime(86400));
    // Differs from the standard Title in case alone and so counts as the same name. The row keeps
    // "The title", and this value is dropped.
    info.Field("title", Vorsk::Variant(u"field title"));
    info.Field("zeta", Vorsk::Variant(7));
    info.Field("Beta", Vorsk::Variant(u"second"));
    info.Field("\xC3\xA9t\xC3\xA9", Vorsk::Variant(u"summer")); // UTF-8 name
    Platform::SAFEARRAY* array = nullptr;
    ASSERT_EQ(Zorvo::CreateDocumentInfoArray(info, &array), Platform::S_OK);
    std::int32_t bound = -1;
    Platform::SafeArrayGetUBound(array, 1, &bound);
    EXPECT_EQ(bound, 1);
    // Seven rows: title, author, date and the flag, then the three fields whose names are new.
    const auto rows = Rows(array);
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.first);
    // Bytes above 0x7F order before ASCII, as the library's comparison does.
    EXPECT_EQ(names, (std::vector<std::string>{"\xC3\xA9t\xC3\xA9", "Author", "Beta", "Date", "IsCopyProtected",
                                               "Title", "zeta"}));
    EXPECT_EQ(rows[5].second, "The title");
    EXPECT_EQ(rows[6].second, "7");
    Platform::VARIANT date;
    Platform::VariantInit(&date);
    // Row 3, column 1: the value beside "Date". Rows turned it into text, so the element is read
    // again to see that it is stored as VT_DATE.
    const std::int32_t dateAt[2] = {3, 1};
    ASSERT_EQ(Platform::SafeArrayGetElement(array, dateAt, &date), Platform::S_OK);
    EXPECT_EQ(date.vt, Platform::VT_DATE);
    EXPECT_EQ(Vorsk::Variant(date).AsDateTime(), Vorsk::DateTime(86400));
    Platform::VariantClear(&date);
    EXPECT_EQ(Platform::SafeArrayDestroy(array), Platform::S_OK);

    // A copy-protected document without title: the flag alone, true.
    Zorvo::DocumentInfo protectedInfo;
    protectedInfo.DocumentCopyProtected(true);
    ASSERT_EQ(Zorvo::CreateDocumentInfoArray(protectedInfo, &array), Platform::S_OK);
    Platform::VARIANT flag;
    Platform::VariantInit(&flag);
    // Title, author and date that were not given have no rows, which leaves the flag at row 0.
    const std::int32_t flagAt[2] = {0, 1};
    ASSERT_EQ(Platform::SafeArrayGetElement(array, flagAt, &flag), Platform::S_OK);
    EXPECT_EQ(flag.vt, Platform::VT_BOOL);
    // VARIANT_TRUE is -1, not 1, hence the comparison with the constant. A VT_BOOL owns nothing,
    // so no VariantClear follows.
    EXPECT_EQ(flag.boolVal, Platform::VARIANT_TRUE);
    Platform::SafeArrayDestroy(array);
}

// Conversions on eight threads while another changes every parameter:
// each conversion sees one whole configuration (ThreadSanitizer checks the
// rest).
TEST_F(EntryPoints, ConversionsRunWhileParametersChange)
{
    std::string document;
    // 66 copies of 61 bytes, 4026 in all, so the whole text is 8052 bytes of UTF-16.
    while (document.size() < 4000)
        document += PLAIN_TEXT;
    std::atomic<bool> done{false};
    std::thread changer([&] {
        const auto sheet = InputStream(".kyto-thread-test { color: blue; }\n");
        for (int round = 0; !done.load(); ++round) {
            // The periods of 2 and 3 differ, so each limit is met on and off with the other:
            // rounds 0 to 3 give 0/0, 1000/3000, 0/3000 and 1000/0 for text and HTML.
            Set(u"TextMaximumOutputSize", Number(round % 2 == 0 ? 0 : 1000));
            Set(u"HtmlMaximumOutputSize", Number(round % 3 == 0 ? 0 : 3000));
            Set(u"HtmlExportStyleSheet", round % 2 == 0 ? Empty() : Object(sheet.Get()));
            Set(u"TemporaryDirectory", Text(u"/tmp"));
            std::this_thread::yield();
        }
    });
    std::vector<std::thread> converters;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        converters.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                OutputStream text, html;
                Platform::SAFEARRAY* info = nullptr;
                const Platform::HRESULT result = ConvertDocument(u"text/text", InputStream(document).Get(), nullptr,
                                                                 text.Get(), nullptr, html.Get(), nullptr, &info);
                const std::size_t size = text.bytes.Bytes().size();
                // Accepted are the whole text, 8052 bytes, or one of at most 1100. A length in
                // between, an error or a missing array counts as a failure. The threads only
                // count; the one check is made after they have ended.
                if (result != Platform::S_OK || (size != document.size() * 2 && size > 1100) || info == nullptr)
                    ++failures;
                Platform::SafeArrayDestroy(info);
            }
        });
    }
    for (std::thread& thread : converters)
        thread.join();
    // The order matters. Parameters go on changing until the last conversion has ended, and the
    // changer is joined before TearDown resets the store, or a late call could undo the reset. The
    // threads also use locals of this test by reference, so they must end before it returns.
    done = true;
    changer.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace ConversionEntryPointsTests
