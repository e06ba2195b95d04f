// The custom converter: the administrator's script, its items and verdict,
// the conversion of the intermediate document it writes, and how the
// script host's failures are reported.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "ConvertersTestDevices.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoCustomConverter.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <VorskCOM/VorskCOMMutex.h>
#include <VorskCOMHelper/VorskActiveScriptEngine.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskCOMObject.h>

#include <Platform/ComString.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

namespace CustomConverterTests {

using namespace ZorvoConverters::Testing;
using Vorsk::Testing::Utf8;
using ZorvoConvertersNS::ConvertersFactory;
using ZorvoConvertersNS::DocumentInfo;

// ---- An engine whose errors the test chooses -------------------------------------

// Reports an error at line 3 (the engine counts from 0), column 5.
class PositionedError final : public VorskCOM::IActiveScriptError {
public:
    // Only the pointer is kept, so the text must outlive the object; ParseScriptText passes string
    // literals, which do.
    explicit PositionedError(const char16_t* description) : m_Description(description) {}
    // AddRef and Release count nothing because the object lives on the stack of ParseScriptText.
    // It is valid only during the OnScriptError call, so a site must copy what it needs before
    // returning.
    Platform::HRESULT QueryInterface(Platform::REFIID, void**) override { return Platform::E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    // The whole structure is cleared first, so the fields not set here read as zero or null. The
    // strings come from SysAllocString and, by COM custom, belong to the caller, who frees them.
    Platform::HRESULT GetExceptionInfo(Platform::EXCEPINFO* info) override
    {
        *info = {};
        info->bstrSource = Platform::SysAllocString(u"Test engine");
        // An empty description is handed over as a null string, which is how the "textless" code
        // makes the host fall back on its own failure text.
        info->bstrDescription = *m_Description != 0 ? Platform::SysAllocString(m_Description) : nullptr;
        return Platform::S_OK;
    }
    // ScriptErrorsNameTheScript depends on these numbers: its expected message ends in "(line: 3,
    // column: 5)", so one is added to the line on the way while the column passes unchanged.
    Platform::HRESULT GetSourcePosition(std::uint32_t* context, std::uint32_t* line, std::int32_t* column) override
    {
        *context = 0;
        *line = 2;
        *column = 5;
        return Platform::S_OK;
    }
    // The message expected for the "error" code contains nothing of this line, only the source,
    // the description and the position.
    Platform::HRESULT GetSourceLineText(Platform::BSTR* text) override
    {
        *text = Platform::SysAllocString(u"the third line");
        return Platform::S_OK;
    }

private:
    const char16_t* m_Description;
};

// Holds the class id that ErrorEngine and its registration share; both must name the same one for
// the engine to be created from its script language.
struct ErrorEngineClass {
    static constexpr Platform::GUID uuid = {0x7C3A9E15, 0x2B4D, 0x4E6F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};
};

// Code "error" reports a script error with a text, "textless" one without
// (the host's own failure text follows), "fail" fails without a report,
// and "throw" fails with a host exception that carries no text.
class ErrorEngine : public VorskCOM::Object<ErrorEngine, ErrorEngineClass, VorskCOM::IActiveScript>,
                    public VorskCOM::IActiveScriptParse {
public:
    using InterfaceFaces = VorskCOM::Faces<VorskCOM::IActiveScript, VorskCOM::IActiveScriptParse>;
    // The three IUnknown methods are declared once more as pure, so that one set of them overrides
    // those of both interface bases. The class therefore stays abstract, and the type that is
    // finally created must supply them.
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;
    Platform::HRESULT SetScriptSite(VorskCOM::IActiveScriptSite* site) override
    {
        // Stored without AddRef, so the site must outlive every ParseScriptText call that reports
        // an error. It must also be set before such a call, which uses the pointer unchecked.
        m_Site = site;
        return Platform::S_OK;
    }
    // This and the next few methods accept whatever the host asks and do nothing, because the
    // engine acts only in ParseScriptText. Named items are dropped too, so code for this engine
    // cannot reach the document or the output.
    Platform::HRESULT SetScriptState(std::uint32_t) override { return Platform::S_OK; }
    Platform::HRESULT Close() override { return Platform::S_OK; }
    Platform::HRESULT AddNamedItem(const char16_t*, std::uint32_t) override { return Platform::S_OK; }
    Platform::HRESULT InitNew() override { return Platform::S_OK; }
    Platform::HRESULT ParseScriptText(const char16_t* code, const char16_t*, Platform::IUnknown*, const char16_t*,
                                      std::uint64_t, std::uint32_t, std::uint32_t, Platform::VARIANT*,
                                      Platform::EXCEPINFO*) override
    {
        // The code is matched by its first word only; whatever follows is ignored, and code with
        // none of the known beginnings fails as "fail" does.
        const std::u16string text(code);
        if (text.starts_with(u"error") || text.starts_with(u"textless")) {
            // The site is told first and the result code follows: SCRIPT_E_REPORTED tells the host
            // that the details have already arrived through OnScriptError, while the E_FAIL below
            // comes without any.
            PositionedError error(text.starts_with(u"error") ? u"it went wrong" : u"");
            m_Site->OnScriptError(&error);
            return Platform::SCRIPT_E_REPORTED;
        }
        // The exception leaves through an interface method that normally returns result codes. The
        // test expects it to be reported as CUSTOM_SCRIPT_ERROR, whose text ends in just "an
        // error."
        if (text.starts_with(u"throw"))
            throw VorskCOM::ActiveScriptsException();
        return Platform::E_FAIL;
    }

private:
    VorskCOM::IActiveScriptSite* m_Site = nullptr;
};

// Class-object function that the registrar below ties to the class id; it hands the request on to
// the library's template for ErrorEngine.
Platform::HRESULT GetErrorEngineClass(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<ErrorEngine>(clsid, iid, object);
}

// A namespace-scope object, so it is constructed before the tests run. The name given here is the
// one the tests pass as the script's language to get this engine instead of a real one.
const VorskCOM::ClassRegistrar ERROR_ENGINE_REGISTRAR({&ErrorEngineClass::uuid, u"CustomTestScript", nullptr, nullptr,
                                                       nullptr},
                                                      &GetErrorEngineClass);

// ---- Fixture ---------------------------------------------------------------------

// Copies the document's bytes to the intermediate document.
const char COPY_SCRIPT[] = "var input = PreConversion.InputData;\n"
                           "PreConversion.OutputData.PutBytes(new VBArray(input.GetBytes(input.GetSize())).toArray());\n";

// Writes `bytes` as the intermediate document (charset 0: a byte per unit).
std::string WriteBytesScript(const std::string& bytes)
{
    // Each byte becomes a percent sign and two hex digits, so "<p>" turns into "%3C%70%3E". The
    // script's unescape makes one unit of each, and quotes or line breaks in the document cannot
    // end the string literal early.
    std::string escaped;
    // The byte must be unsigned: a negative char would be widened with its sign, and 0xE9 would be
    // printed as FFFFFFE9 and cut to "%FF" by the buffer.
    for (const unsigned char byte : bytes) {
        // Room for the percent sign, two digits and the closing null.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", byte);
        escaped += hex;
    }
    return "PreConversion.OutputData.PutText(unescape('" + escaped + "'), 0);\n";
}

// Some tests depend on the wording: SecondScriptRunsOnTheInnerConversion takes the first ten
// units, "The custom", as a title, and ScriptSeesTheDocumentAndSetsItsInformation expects the
// whole line in capitals. Change them together.
const std::string PAGE_TEXT = "The custom conversion of this document went through its script.\n";

// Gives each test its own scratch directory, factory, output and device. Tests that convert more
// than once make a fresh device for each run, so that the events and document information of one
// run do not mix with those of the next.
class CustomConversion : public testing::Test {
protected:
    // The members are constructed before SetUp runs, so the scratch directory already exists. The
    // variable holds for the whole process until TearDown removes it.
    void SetUp() override { setenv("KYTO_RUNTIME_DIR", m_Scratch.Path().c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_RUNTIME_DIR"); }

    // A script file with `code` in `language`.
    VorskCOM::ScriptFile Script(const std::string& code, const std::u16string& language = u"JScript")
    {
        // The counter gives custom1.js, custom2.js and so on, so a test can hold several scripts
        // at once without one overwriting the file of another.
        const std::string path = m_Scratch.Create("custom" + std::to_string(++m_Scripts) + ".js", code);
        return VorskCOM::ScriptFile(Platform::WidenUtf8(path), language);
    }

    // Without `post` the default, empty ScriptFile is passed, which stands for no second script.
    Vorsk::SmartPtrToConst<ZorvoConvertersNS::BaseConverter> Converter(
        const VorskCOM::ScriptFile& script, const VorskCOM::ScriptFile& post = VorskCOM::ScriptFile()) const
    {
        return m_Factory->CreateConverter(script, post);
    }

    // The converter's failure of class E, with the message id it carries.
    template <class E>
    std::string Failure(const ZorvoConvertersNS::BaseConverter& converter, Conversion& conversion,
                        std::int32_t messageId)
    {
        // Only E is caught; an exception of another type passes on and fails the test. A
        // conversion that ends without an exception is recorded as a failure and gives an empty
        // string.
        try {
            conversion.Run(converter);
            ADD_FAILURE() << "no error";
        } catch (const E& error) {
            // A negative id, such as the -1 of RejectionKeepsTheScriptsChanges, skips the check of
            // the message.
            if (messageId >= 0) {
                // The ASSERT macros need a function that returns void, so the null check is an
                // EXPECT, and the condition is tested again before the message is used.
                EXPECT_FALSE(error.GetMessageInfo().IsNull());
                if (!error.GetMessageInfo().IsNull()) {
                    EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), messageId);
                }
            }
            return Utf8(error.What());
        }
        return std::string();
    }

    // Must stay declared ahead of the factory, whose initialiser reads its path; members are
    // constructed in the order of declaration. It is also destroyed after the factory.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    int m_Scripts = 0;
    Vorsk::SmartPtr<ConvertersFactory> m_Factory{new ConvertersFactory(m_Scratch.Path(), nullptr)};
    // Declared before the device, which is constructed on it.
    Vorsk::ByteStreamBuf m_Output;
    RecordingDevice m_Device{m_Output};
};

TEST_F(CustomConversion, FactoryMakesTheCustomConverter)
{
    const VorskCOM::ScriptFile script = Script(COPY_SCRIPT);
    const VorskCOM::ScriptFile post = Script("DocumentInfo.Author = 'post';\n");
    const auto converter = Converter(script, post);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_CUSTOM);
    EXPECT_TRUE(converter->FileType().empty());
    EXPECT_FALSE(converter->SummaryStep());
    EXPECT_FALSE(converter->LanguageDetection());
    EXPECT_FALSE(converter->ExcerptStep());
    EXPECT_FALSE(converter->ShingleExtraction());
    EXPECT_TRUE(converter->InputDecompression());
    EXPECT_TRUE(converter->InterruptibleInput());
    // Off although a second script is given: that script runs within the conversion of the
    // intermediate document, as SecondScriptRunsOnTheInnerConversion shows, and not as a step of
    // this converter.
    EXPECT_FALSE(converter->PostConversionStep());
    // A cast to a reference throws when the type differs, so a wrong converter fails the test here
    // before its scripts are compared.
    const auto& custom = dynamic_cast<const ZorvoConvertersNS::CustomConverter&>(*converter);
    EXPECT_EQ(custom.Script(), script);
    EXPECT_EQ(custom.PostConversionScript(), post);
    // The type alone never makes one.
    EXPECT_TRUE(m_Factory->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_CUSTOM).IsNull());
}

TEST_F(CustomConversion, ScriptWithoutLanguageOrCodeFailsBeforeRunning)
{
    // This code would run if the missing language were overlooked, and it would set a title; the
    // check for an empty title at the end of the loop shows that it never started.
    const VorskCOM::ScriptFile noLanguage = Script("DocumentInfo.Title = 'ran';\n" + std::string(COPY_SCRIPT), u"");
    // The path is named but the file is never written, so there is a language but no code.
    const VorskCOM::ScriptFile noCode(Platform::WidenUtf8(m_Scratch.File("missing.js")), u"JScript");
    for (const VorskCOM::ScriptFile& script : {noLanguage, noCode}) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, PAGE_TEXT);
        // Both causes share one exception, message id and text; only the path in the text differs.
        const std::string what = Failure<ZorvoConvertersNS::InvalidCustomConverterException>(
            *Converter(script), conversion, ZorvoConvertersNS::Messages::INVALID_CUSTOM_CONVERTER_SCRIPT);
        EXPECT_EQ(what, "The custom converter script file path is invalid or the file is empty: " +
                            Utf8(script.GetPath()));
        EXPECT_TRUE(device.events.empty());
        EXPECT_TRUE(device.GetDocumentInfo()->Title().empty());
    }
}

// What the custom converter gives equals the conversion of the script's
// intermediate document by the converter of its kind (or both find none).
TEST_F(CustomConversion, IntermediateDocumentIsConvertedByItsConverter)
{
    struct Case {
        const char* name;
        std::string intermediate;
    } const cases[] = {
        {"plain text", PAGE_TEXT},
        {"HTML page", "<html><head><title>Converted page</title></head><body><p>" + PAGE_TEXT + "</p></body></html>"},
        {"XML", "<?xml version=\"1.0\"?><records><record>" + PAGE_TEXT + "</record></records>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vorsk::ByteStreamBuf direct;
        RecordingDevice directDevice(direct);
        // The reference run: the same bytes go straight to the converter that detection picks for
        // them, and its output, events and title become the expected values.
        Conversion directConversion(directDevice, c.intermediate);
        bool usedCopy = false;
        const auto expected = m_Factory->CreateConverter(directConversion.input, false, nullptr, usedCopy);

        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        // The input differs from the intermediate document on purpose. If the converter read the
        // original bytes instead of the script's output, the texts would not match.
        Conversion conversion(device, "original bytes the script does not read");
        // The extension does not fit any of the documents in the table, so the file type "doc"
        // checked below can only come from the URI and not from the detected format.
        conversion.uri = u"file:///docs/report.doc";
        const auto converter = Converter(Script(WriteBytesScript(c.intermediate)));
        // When detection finds no converter for the bytes, the custom converter must fail too, and
        // before anything reaches the device.
        if (expected.IsNull()) {
            Failure<ZorvoConvertersNS::InvalidFormatCustomConversionException>(
                *converter, conversion, ZorvoConvertersNS::Messages::INVALID_CUSTOM_CONVERSION_OUTPUT);
            EXPECT_TRUE(device.events.empty());
            continue;
        }
        // CreateConverter was given this same stream to detect the format, so it is rewound for
        // the conversion to start at the first byte.
        directConversion.input.SeekG(0);
        directConversion.Run(*expected);
        conversion.Run(*converter);
        EXPECT_EQ(Units(output), Units(direct));
        EXPECT_EQ(device.events, directDevice.events);
        const DocumentInfo& info = *device.GetDocumentInfo();
        EXPECT_EQ(info.Title(), directDevice.GetDocumentInfo()->Title());
        EXPECT_EQ(info.URI(), conversion.uri);
        EXPECT_EQ(info.FileType(), u"doc");
    }
}

TEST_F(CustomConversion, FileTypeComesFromTheLastNameOfTheURI)
{
    // Only the last name counts, after the query is cut off: in "page.ASP?id=1.5" the dot of 1.5
    // is ignored and the case of ASP is kept. The dots in "a.b" and "folder.x" belong to earlier
    // parts, a backslash separates names as a slash does, and "archive.tar.gz" gives just "gz".
    struct Case {
        std::u16string uri;
        std::u16string fileType;
    } const cases[] = {
        {u"file:///docs/report.doc", u"doc"},
        {u"http://a.b/page", u""},
        {u"http://host.example/dir.d/page.ASP?id=1.5", u"ASP"},
        {u"C:\\folder.x\\name", u""},
        {u"file:///docs/archive.tar.gz", u"gz"},
    };
    const auto converter = Converter(Script(COPY_SCRIPT));
    for (const Case& c : cases) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, PAGE_TEXT);
        conversion.uri = c.uri;
        conversion.Run(*converter);
        EXPECT_EQ(device.GetDocumentInfo()->FileType(), c.fileType) << Utf8(c.uri);
        EXPECT_EQ(Units(output), Platform::WidenUtf8(PAGE_TEXT));
    }
}

TEST_F(CustomConversion, EmptyIntermediateDocumentIsInvalid)
{
    Conversion conversion(m_Device, PAGE_TEXT);
    // The script succeeds but never writes to OutputData, so the failure comes from the empty
    // document and not from the script.
    const std::string what = Failure<ZorvoConvertersNS::InvalidFormatCustomConversionException>(
        *Converter(Script("DocumentInfo.Title = 'set';\n")), conversion,
        ZorvoConvertersNS::Messages::INVALID_CUSTOM_CONVERSION_OUTPUT);
    EXPECT_EQ(what, "The intermediate document generated by the custom converter is invalid.");
    EXPECT_TRUE(m_Device.events.empty());
    // The script's changes reached the information before the detection.
    EXPECT_EQ(m_Device.GetDocumentInfo()->Title(), u"set");
}

TEST_F(CustomConversion, RejectionKeepsTheScriptsChanges)
{
    Conversion conversion(m_Device, PAGE_TEXT);
    // The copy leaves a valid intermediate document behind, so it is the verdict alone that stops
    // the conversion.
    const auto converter = Converter(Script(std::string(COPY_SCRIPT) +
                                            "DocumentInfo.Title = 'Rejected title';\n"
                                            "DocumentInfo.Author = 'Rejecting script';\n"
                                            "DocumentInfo.Accepted = false;\n"));
    // The rejection is told by the exception's type only; its text is empty, hence no message id
    // to check.
    const std::string what = Failure<ZorvoConvertersNS::CorruptedDocumentException>(*converter, conversion, -1);
    EXPECT_EQ(what, "");
    EXPECT_TRUE(m_Device.events.empty());
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    EXPECT_EQ(info.Title(), u"Rejected title");
    EXPECT_EQ(info.Author(), u"Rejecting script");
    EXPECT_TRUE(Units(m_Output).empty());
}

TEST_F(CustomConversion, ScriptSeesTheDocumentAndSetsItsInformation)
{
    Conversion conversion(m_Device, PAGE_TEXT);
    conversion.uri = u"http://host/docs/page.asp?id=3";
    // The script checks what it sees by throwing: a wrong value becomes a script error, and the
    // exception from Run fails the test with the name of the value in its text.
    const auto converter = Converter(Script(
        "if (DocumentInfo.URI !== 'http://host/docs/page.asp?id=3') throw new Error('uri ' + DocumentInfo.URI);\n"
        "if (DocumentInfo.FileExtension !== 'asp') throw new Error('extension');\n"
        "if (DocumentInfo.Title !== '' || DocumentInfo.Author !== '') throw new Error('not empty');\n"
        "if (DocumentInfo.Accepted !== true) throw new Error('not accepted');\n"
        "var text = PreConversion.InputData.GetText(PreConversion.InputData.GetSize(), 2);\n"
        "PreConversion.OutputData.PutText(text.toUpperCase(), 2);\n"
        "DocumentInfo.Title = 'Upper';\n"
        "DocumentInfo.Author = 'Script';\n"
        "DocumentInfo.Concepts = ['custom conversion'];\n"));
    conversion.Run(*converter);
    EXPECT_EQ(Utf8(Units(m_Output)), "THE CUSTOM CONVERSION OF THIS DOCUMENT WENT THROUGH ITS SCRIPT.\n");
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    EXPECT_EQ(info.Title(), u"Upper");
    EXPECT_EQ(info.Author(), u"Script");
    EXPECT_EQ(info.Concepts(), std::vector<std::u16string>{u"custom conversion"});
    EXPECT_EQ(info.FileType(), u"asp");
}

TEST_F(CustomConversion, ScriptErrorsNameTheScript)
{
    // The host's own failure text already ends in a full stop and the message adds another, hence
    // the two dots in two of the cases. The JavaScript case leaves `expected` empty, because part
    // of its text is the engine's own wording.
    struct Case {
        const char* name;
        std::string code;
        std::u16string language;
        std::int32_t message;
        std::string expected; // after "The <path> custom conversion script generated "
    } const cases[] = {
        {"positioned error", "error", u"CustomTestScript", ZorvoConvertersNS::Messages::CUSTOM_SCRIPT_ERROR_AT,
         "the following error: Test engine - it went wrong (line: 3, column: 5)."},
        {"error without description", "textless", u"CustomTestScript",
         ZorvoConvertersNS::Messages::CUSTOM_SCRIPT_ERROR_TEXT,
         "the following error: An error occured while executing a script.."},
        {"failure without report", "fail", u"CustomTestScript", ZorvoConvertersNS::Messages::CUSTOM_SCRIPT_ERROR_TEXT,
         "the following error: An error occured while executing a script.."},
        {"host failure without text", "throw", u"CustomTestScript", ZorvoConvertersNS::Messages::CUSTOM_SCRIPT_ERROR,
         "an error."},
        {"JavaScript error", "var a = 1;\nvar b = 2;\nthrow new Error('broken here');\n", u"JScript",
         ZorvoConvertersNS::Messages::CUSTOM_SCRIPT_ERROR_AT, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, PAGE_TEXT);
        const VorskCOM::ScriptFile script = Script(c.code, c.language);
        const std::string what =
            Failure<ZorvoConvertersNS::InvalidCustomConverterException>(*Converter(script), conversion, c.message);
        const std::string start = "The " + Utf8(script.GetPath()) + " custom conversion script generated ";
        // Searching backwards from position 0 can match only at the start, so the result is 0
        // exactly when the message begins with `start`.
        EXPECT_EQ(what.rfind(start, 0), 0u) << what;
        // The smaller of the two lengths keeps substr from throwing when the message is shorter
        // than its expected beginning; the comparison then fails normally.
        if (!c.expected.empty())
            EXPECT_EQ(what.substr(std::min(start.size(), what.size())), c.expected);
        else {
            EXPECT_NE(what.find("broken here"), std::string::npos) << what;
            // The throw stands on the third line of the script, and this engine's position is
            // reported with column 0.
            EXPECT_NE(what.find("(line: 3, column: 0)."), std::string::npos) << what;
        }
        EXPECT_TRUE(device.events.empty());
    }
}

TEST_F(CustomConversion, UnknownLanguageFailsAsTheScriptHostSays)
{
    Conversion conversion(m_Device, PAGE_TEXT);
    // No engine answers to this language, so the failure arises before any code runs. Unlike a
    // script's own errors it must arrive as the host's exception, not turned into
    // InvalidCustomConverterException.
    const auto converter = Converter(Script("x = 1\n", u"VBScript"));
    try {
        conversion.Run(*converter);
        ADD_FAILURE() << "no error";
    } catch (const ZorvoConvertersNS::InvalidCustomConverterException& error) {
        ADD_FAILURE() << "translated: " << Utf8(error.What());
    } catch (const VorskCOM::ActiveScriptsException& error) {
        EXPECT_NE(Utf8(error.What()).find("does not exist"), std::string::npos) << Utf8(error.What());
    }
    EXPECT_TRUE(m_Device.events.empty());
}

TEST_F(CustomConversion, SecondScriptRunsOnTheInnerConversion)
{
    Conversion conversion(m_Device, PAGE_TEXT);
    // A post-conversion script of the caller, set next to the converter's own second script. The
    // second one throws if it finds the author "caller", and the author "second" at the end shows
    // that the caller's did not run after it either.
    conversion.script = Script("DocumentInfo.Author = 'caller';\n");
    const auto converter =
        Converter(Script(COPY_SCRIPT),
                  Script("var text = PostConversion.ConvertedData;\n"
                         "DocumentInfo.Title = text.GetUnicodeText(10);\n"
                         "if (DocumentInfo.Author === 'caller') throw new Error('caller script ran first');\n"
                         "DocumentInfo.Author = 'second';\n"));
    conversion.Run(*converter);
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    EXPECT_EQ(info.Author(), u"second");
    EXPECT_EQ(info.Title(), u"The custom");
    EXPECT_EQ(Units(m_Output), Platform::WidenUtf8(PAGE_TEXT));

    // A rejection by the second script is the inner pipeline's.
    Vorsk::ByteStreamBuf output;
    // A new device and output, since m_Device already holds the results of the accepted
    // conversion.
    RecordingDevice device(output);
    Conversion rejected(device, PAGE_TEXT);
    const auto rejecting = Converter(Script(COPY_SCRIPT), Script("DocumentInfo.Accepted = false;\n"));
    // The exception is the one for post-conversion scripts, unlike the CorruptedDocumentException
    // that a rejection by the first script gives.
    Failure<ZorvoConvertersNS::RejectedPostConversionException>(*rejecting, rejected,
                                                                ZorvoConvertersNS::Messages::POST_CONVERSION_REJECTED);
}

TEST_F(CustomConversion, ScriptExtractsTextThroughTheFilterWrapper)
{
    const std::string text = "Text the document filter extracted,\nline by line.\n";
    Conversion conversion(m_Device, text);
    // The filter wrapper loads from a path, so the script first saves its input to a temporary
    // file; the name ends in .txt to fit the plain text inside.
    const auto converter = Converter(Script("var input = PreConversion.InputData;\n"
                                            "var path = input.GetTemporaryFileName('.txt');\n"
                                            "input.SaveToFile(path);\n"
                                            "IFilterWrapper.LoadDocument(path);\n"
                                            "PreConversion.OutputData.PutText(IFilterWrapper.GetDocumentText(), 2);\n"));
    conversion.Run(*converter);
    EXPECT_EQ(Units(m_Output), Platform::WidenUtf8(text));
}

TEST_F(CustomConversion, CompressedInputReachesTheScriptWhole)
{
    // Lines are added until the text has at least 20000 bytes; numbering them makes each line
    // differ, so a lost or repeated piece would show in the comparison.
    std::string text;
    for (int line = 0; text.size() < 20000; ++line)
        text += "Line " + std::to_string(line) + " of a document larger than the memory window.\n";
    Conversion conversion(m_Device, Deflated(text));
    conversion.compressed = true;
    // The length before compression is written into the script as a number. GetSize must give that
    // and not the size of the deflated bytes, or the script throws and the run fails.
    const auto converter =
        Converter(Script("if (PreConversion.InputData.GetSize() !== " + std::to_string(text.size()) +
                         ") throw new Error('size ' + PreConversion.InputData.GetSize());\n" + COPY_SCRIPT));
    conversion.Run(*converter);
    EXPECT_EQ(Units(m_Output), Platform::WidenUtf8(text));
}

TEST_F(CustomConversion, ScriptsSerialiseOnTheMutexItem)
{
    // The test holds the name the scripts lock: no conversion gets through
    // its marked section until the test lets it go.
    const Vorsk::SmartPtr<VorskCOM::IVorskMutex> held = VorskCOM::CreateCOMMutex();
    // Must be the very name the scripts pass to Mutex.Lock, or they would not wait for the test.
    // The test owns the string and frees it once the lock is taken.
    Platform::BSTR name = Platform::SysAllocString(u"kyto-custom-converter-test");
    ASSERT_EQ(held->Lock(name), Platform::S_OK);
    Platform::SysFreeString(name);

    const auto converter = Converter(Script("Mutex.Lock('kyto-custom-converter-test');\n"
                                            "PreConversion.OutputData.PutText('inside the marked section', 2);\n"
                                            "Mutex.Unlock();\n"));
    // Each call has its own output, device and conversion; the converter alone is shared, so the
    // two threads also run one converter at the same time.
    auto convert = [&] {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, PAGE_TEXT);
        conversion.Run(*converter);
        return Utf8(Units(output));
    };
    // The launch policy is needed: a deferred task would not start until get(), and wait_for would
    // return deferred instead of timeout.
    std::future<std::string> first = std::async(std::launch::async, convert);
    std::future<std::string> second = std::async(std::launch::async, convert);
    EXPECT_EQ(first.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // No further wait is needed, as the second conversion has had the same 200 milliseconds to get
    // through.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    // Has to come before the calls of get(), which would otherwise wait for conversions that
    // cannot go on.
    ASSERT_EQ(held->Unlock(), Platform::S_OK);
    // Either conversion may take the lock first; both write the same text, so the checks do not
    // depend on the order.
    EXPECT_EQ(first.get(), "inside the marked section");
    EXPECT_EQ(second.get(), "inside the marked section");
}

} // namespace CustomConverterTests
