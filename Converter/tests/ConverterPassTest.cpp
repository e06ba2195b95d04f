// One conversion pass, in process, over scripted converters: the plain text
// converter (and the void one) of a counting factory, each of which records
// the parameters it was given and then lets the test change what the
// conversion found (information, copy protection, links, attachments).
// The factory per source, the conversion's parameters, the void converter
// of a document by reference, the HTML stored copy, the title and the
// clickable address; then the fields step and the attachments step called
// alone over a device the test fills.

#include "ConverterTestFixtures.h"

#include <Converter/CNVException.h>
#include <Converter/Converter.h>
#include <Converter/ConverterConfig.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/AddressPattern.h>
#include <Tolvan/CachedDocumentCopy.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>

#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>
#include <ZorvoConverters/ZorvoVoidConverter.h>

#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskVariant.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ConverterPassTesting {

using namespace ConverterTesting;

// What one conversion was given.
struct Call {
    // Read from the converter that actually runs, so it tells which of the two scripted classes
    // the factory handed out.
    Z::CONVERTER_TYPE_ENUM type;
    // Filled from the URI of the conversion's parameters. The settings test shows it to be the
    // document's printable address when there is one and its plain URI otherwise.
    std::u16string fileName;
    bool compressed;
    std::uint32_t options;
    std::uint32_t summarySize;
    std::uint32_t shingleSize;
    std::uint32_t maxShingles;
    // This and the two fields below come from the output device's information. They are read
    // before the real converter runs, so they hold what the pass put there, not what the
    // conversion found.
    std::u16string collection;
    std::u16string source;
    Vorsk::DateTime date;
};

// Runs after the conversion, with its parameters.
using Script = std::function<void(const Z::BaseConverter::ConvertParams&)>;

// One recorder is shared by reference between a pass converter, its factory and the converters
// that factory makes, so a test reads the whole history in one place.
struct Recorder {
    // In the order of the conversions, one entry each, so back() is the latest. A later conversion
    // may reallocate the vector, so a reference to an entry must not be kept across one.
    std::vector<Call> calls;
    // Left empty, it is skipped. It stays set for the following conversions of the same converter
    // until the test replaces it.
    Script script;
    // Counts the factories the pass asked for. The counter below counts later calls of Config on
    // such a factory; the configuration handed to the constructor is not among them, since a base
    // constructor cannot reach the derived override.
    int factories = 0;
    int configurations = 0;
};

// Wraps a real converter class: the base does the true conversion, and this layer notes the
// parameters before it and runs the script after it.
template <class Base>
class ScriptedConverter : public Base {
public:
    ScriptedConverter(const std::string& folder, Recorder& recorder) : Base(folder), m_Recorder(recorder) {}

protected:
    // The method is const, yet it can add to the recorder, because the member is a reference and
    // constness does not pass through it.
    void vConvert(const Z::BaseConverter::ConvertParams& params) const override
    {
        const Z::DocumentInfo& information = *params.Output.GetDocumentInfo();
        // The entry is made before the conversion, so it is there even when the base converter
        // throws.
        m_Recorder.calls.push_back({this->ConverterType(), params.URI, params.Compressed, params.Options,
                                    params.SummarySize, params.ShingleSize, params.MaxShingles,
                                    information.Collection(), information.Source(), information.Date()});
        // The real conversion comes first so that the script can overwrite what it reported, such
        // as the title or the charset. If it throws, the script does not run.
        Base::vConvert(params);
        if (m_Recorder.script)
            m_Recorder.script(params);
    }

private:
    Recorder& m_Recorder;
};

// Hands out the scripted text and void converters and leaves the other types to the real factory.
// It also counts how often it is given a new configuration.
class ScriptedFactory : public Z::ConvertersFactory {
public:
    ScriptedFactory(const std::string& folder, const Vorsk::SmartPtrToConst<Z::ConvertersFactoryConfig>& config,
                    Recorder& recorder)
        : ConvertersFactory(folder, config), m_Recorder(recorder)
    {
    }

    // Overriding one Config hides the base's other overloads of that name; the using declaration
    // below brings them back for callers.
    void Config(const Vorsk::SmartPtrToConst<Z::ConvertersFactoryConfig>& config) override
    {
        ++m_Recorder.configurations;
        ConvertersFactory::Config(config);
    }
    using ConvertersFactory::Config;

protected:
    // Both scripted converters get the recorder by reference, so it has to outlive each converter
    // made here.
    Vorsk::SmartPtrToConst<Z::BaseConverter> InternalCreateConverter(Z::CONVERTER_TYPE_ENUM type) const override
    {
        if (type == Z::CONVERTER_TYPE_TXT)
            return Vorsk::SmartPtrToConst<Z::BaseConverter>(
                new ScriptedConverter<Z::TXTConverter>(TemporaryPath(), m_Recorder));
        if (type == Z::CONVERTER_TYPE_VOID)
            return Vorsk::SmartPtrToConst<Z::BaseConverter>(
                new ScriptedConverter<Z::VoidConverter>(TemporaryPath(), m_Recorder));
        // The other types get the real converter: such a conversion works, but leaves no entry in
        // calls and runs no script.
        return ConvertersFactory::InternalCreateConverter(type);
    }
    using ConvertersFactory::InternalCreateConverter;

private:
    Recorder& m_Recorder;
};

// A second source, registered by PassConfig next to SOURCE, so that a test can make the pass
// change its configuration between two documents.
const SourceKey OTHER_SOURCE(1, 2, 4);

// The given record is used for SOURCE alone; OTHER_SOURCE gets a plain one. The default argument
// is evaluated at each call, so two configurations made without an argument do not share a record.
ConvertersConfig PassConfig(const ConverterConfigPtr& record = ConverterConfigPtr(new ConverterConfig()))
{
    ConvertersConfig config;
    // Short texts: no language is told, and every one is accepted.
    config.SetLangToleranceSize(0xFFFFFFFF);
    config.AddConverterConfig(SOURCE, record);
    config.AddConverterConfig(OTHER_SOURCE, ConverterConfigPtr(new ConverterConfig()));
    return config;
}

// A converter that runs in process over the scripted factory. The using declarations make the
// fields step and the attachments step callable on their own, without a conversion around them.
class PassConverter : public Converter {
public:
    // The inner parentheses hold a comma expression: TemporaryFolder() is called first and its
    // value dropped, then config alone is passed on. The base is therefore built after that call.
    explicit PassConverter(const ConvertersConfig& config = PassConfig())
        : Converter((TemporaryFolder(), config), VorskThread::ThreadPriority::NORMAL)
    {
    }

    using Converter::AddCustomFields;
    using Converter::ExtractAttachments;

    // Mutable because the factory is created in a const method, which counts itself here and
    // passes the recorder on as writable. It is built after the base class; a virtual call from
    // the base's constructor would not reach the override below, so nothing touches it earlier.
    mutable Recorder recorder;

protected:
    Vorsk::SmartPtr<Z::ConvertersFactory> CreateInProcessFactory(
        const Vorsk::SmartPtrToConst<Z::ConvertersFactoryConfig>& config) const override
    {
        // Counted at creation, so a test can tell a factory that was made anew from one that was
        // only configured again.
        ++recorder.factories;
        return Vorsk::SmartPtr<Z::ConvertersFactory>(new ScriptedFactory(TemporaryFolder(), config, recorder));
    }
};

// A text document of `key` with words and its own settings.
struct TextAttempt : Attempt {
    // With the defaults, a test gets a document of SOURCE with one short sentence. Another key
    // only makes sense if the configuration has a record for it, as PassConfig has for
    // OTHER_SOURCE.
    explicit TextAttempt(const SourceKey& key = SOURCE,
                         const std::string& text = "Words of a plain text document for the pass.\n")
    {
        document->SetSourceKey(key);
        // The text goes in compressed, which is why the settings test expects the compressed flag
        // to be set in each recorded call.
        PutCompressed(*document, text);
    }
};

// The HTML of a stored copy, after checking its header.
std::string StoredHTML(Document& document, std::uint32_t charset)
{
    Vorsk::BinaryStreamBuf& copy = document.DataToStore();
    // The buffer's read position may be anywhere after the conversion, so each reading of the
    // header starts by going back to the beginning.
    copy.SeekG(0);
    std::string header;
    // The header read here is 12 bytes long: 8 fixed bytes, then the charset as a 4-byte number.
    copy.Copy(header, 12);
    // The length 8 is given explicitly, so the comparison covers exactly the fixed bytes and does
    // not depend on where a terminator stands.
    EXPECT_EQ(header.substr(0, 8), std::string("\xBE\xBA\xAF\xDE\x61\x06\xB0\xB0", 8));
    std::uint32_t stored = 0;
    // Copied byte by byte because the character data need not be aligned for a 32-bit number. The
    // value is taken in the byte order of the machine.
    std::memcpy(&stored, header.data() + 8, 4);
    EXPECT_EQ(stored, charset);
    // The same header is now read by the product's own reader, which must agree with the bytes
    // checked by hand. No seek follows it, so the decompressing buffer below is built with the
    // copy standing where ReadHeader left it.
    copy.SeekG(0);
    EXPECT_EQ(static_cast<std::uint32_t>(CachedDocumentCopy::ReadHeader(copy)), charset);
    VorskCompression::ZLib zlib(1, 8, 15);
    // It is given the addresses of the copy and of zlib, so both have to live as long as it does;
    // declared after zlib, it is destroyed before it.
    VorskCompression::ISeekableCompressedBuffer text(&copy, &zlib);
    std::string html;
    text.Copy(html, text.Size());
    return html;
}

// Follows the two counters of the recorder over five documents: a factory is kept from one
// document to the next and is configured again only when the source differs from that of the
// document before.
TEST(ConverterPassTest, OneFactoryServesASourceUntilTheSourceChanges)
{
    PassConverter converter;
    // A reference and not a copy, so the counts read further down include the later conversions.
    const Recorder& seen = converter.recorder;
    for (const SourceKey& key : {SOURCE, SOURCE}) {
        TextAttempt run(key);
        run.Go(converter);
        ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
    }
    EXPECT_EQ(seen.factories, 1);
    // The first document's configuration went in through the factory's constructor, and the second
    // document has the same source, so Config has not been called yet.
    EXPECT_EQ(seen.configurations, 0);
    // Another source configures the same factory; so does the way back.
    for (const SourceKey& key : {OTHER_SOURCE, OTHER_SOURCE, SOURCE}) {
        TextAttempt run(key);
        run.Go(converter);
        ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
    }
    EXPECT_EQ(seen.factories, 1);
    // Of the three further documents, the first changes the source (1), the second keeps it, and
    // the third goes back to SOURCE (2). Going back costs a configuration too: the earlier one is
    // not remembered.
    EXPECT_EQ(seen.configurations, 2);
    // Two documents and then three, each converted exactly once.
    EXPECT_EQ(seen.calls.size(), 5u);
}

// Each case sets the document's switches and compares what reached the converter. The two cases
// are opposite in every switch, so a value that was fixed or mixed up would show in one of them.
TEST(ConverterPassTest, TheConversionIsGivenTheDocumentsSettings)
{
    ConvertersConfig config = PassConfig();
    // A size for all documents of the configuration. It reaches the converter as 120 only for the
    // document that asks for a summary; the other is given 0.
    config.SetSummarySize(120);
    PassConverter converter(config);
    struct Case {
        std::u16string printable;
        bool summarize, beautify, caseSensitive, filterDuplicate;
        std::u16string expectedName;
        std::uint32_t options, summarySize, maxShingles;
    };
    // The options are compared as one whole number: 3 for summary and beautify without the other
    // two switches, 9 for the reverse. The shingle limit goes from 0 to 300 with the duplicate
    // filter, while the shingle size stays 4.
    const Case cases[] = {
        {u"", true, true, false, false, URI, 3, 120, 0},
        {u"\\\\server\\docs\\report.doc", false, false, true, true, u"\\\\server\\docs\\report.doc", 9, 0, 300},
    };
    for (const Case& c : cases) {
        TextAttempt run;
        Document& document = *run.document;
        // An empty printable address means none: the first case then expects the document's own
        // URI as the name given to the converter.
        document.PrintableURI(c.printable);
        document.Summarize(c.summarize);
        document.Beautify(c.beautify);
        document.CaseSensitive(c.caseSensitive);
        document.FilterDuplicate(c.filterDuplicate);
        document.ModifiedDate(Vorsk::DateTime(1700000000));
        // The collection and the source are not settings of the document but system fields on it;
        // the pass has to carry them into the information before the converter starts.
        document.AddCustomField(CustomField(CustomField::SYSCOLLECTION, std::u16string(u"Reports")));
        document.AddCustomField(CustomField(CustomField::SYSSOURCE, std::u16string(u"Shares")));
        run.Go(converter);
        ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
        // The converter is shared by both cases, so the entry of this case is the last one. The
        // reference is used up before the next conversion adds another.
        const Call& call = converter.recorder.calls.back();
        EXPECT_EQ(call.type, Z::CONVERTER_TYPE_TXT);
        EXPECT_EQ(call.fileName, c.expectedName);
        EXPECT_TRUE(call.compressed);
        EXPECT_EQ(call.options, c.options);
        EXPECT_EQ(call.summarySize, c.summarySize);
        EXPECT_EQ(call.shingleSize, 4u);
        EXPECT_EQ(call.maxShingles, c.maxShingles);
        EXPECT_EQ(call.collection, u"Reports");
        EXPECT_EQ(call.source, u"Shares");
        EXPECT_EQ(call.date, Vorsk::DateTime(1700000000));
    }
}

// The document asks for both a summary and an HTML version, so the test shows that the reference
// overrules these requests and not merely that they were absent.
TEST(ConverterPassTest, ADocumentByReferenceRunsTheVoidConverterWithoutSummaryOrHTMLVersion)
{
    PassConverter converter;
    TextAttempt run;
    run.document->IsReference(true);
    run.document->Summarize(true);
    run.document->GenerateHTML(true);
    run.Go(converter);
    ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
    ASSERT_EQ(converter.recorder.calls.size(), 1u);
    EXPECT_EQ(converter.recorder.calls[0].type, Z::CONVERTER_TYPE_VOID);
    EXPECT_EQ(converter.recorder.calls[0].summarySize, 0u);
    // The pass clears the request on the document itself, so whoever handles the document
    // afterwards no longer finds a summary asked for.
    EXPECT_FALSE(run.document->Summarize());
    EXPECT_FALSE(run.document->HasHTMLVersion());
    // The index entry gets the file type of the void converter, although the document's content is
    // plain text.
    EXPECT_EQ(run.entry->GetField(u"format"), Z::VoidConverter("").FileType());
}

// Three documents go through one converter: one that asks for the HTML version, one that does not,
// and one that asks but turns out to be copy protected.
TEST(ConverterPassTest, TheStoredCopyKeepsTheHTMLVersionUnlessCopyProtected)
{
    PassConverter converter;
    // Set after the text converter has finished, so this charset replaces whatever it reported,
    // and it is the number expected in the header of the stored copy.
    converter.recorder.script = [](const Z::BaseConverter::ConvertParams& params) {
        params.Output.GetDocumentInfo()->OriginalCharset(Vorsk::CHARSET_CP1252);
    };
    // The two escaped bytes are one accented letter in UTF-8. The blank after them also ends the
    // last escape, which would otherwise swallow following hexadecimal digits.
    TextAttempt run(SOURCE, "Caf\xC3\xA9 words kept in the stored copy.\n");
    run.document->GenerateHTML(true);
    run.Go(converter);
    ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
    EXPECT_TRUE(run.document->HasHTMLVersion());
    const std::string html = StoredHTML(*run.document, 1252);
    // The stored HTML starts with the UTF-8 byte order mark although the header says 1252: the
    // header keeps the charset of the original, not that of the HTML behind it.
    EXPECT_EQ(html.rfind("\xEF\xBB\xBF", 0), 0u) << html.substr(0, 40);
    EXPECT_NE(html.find("words kept in the stored copy."), std::string::npos) << html;
    // The closing tag shows that the HTML was written and compressed to its end, not cut off in
    // the middle.
    EXPECT_NE(html.find("</html>"), std::string::npos);
    EXPECT_EQ(static_cast<int>(run.document->State()), 0);

    // Without GenerateHTML: no HTML device, nothing stored.
    TextAttempt plain;
    plain.Go(converter);
    ASSERT_EQ(plain.type, nullptr);
    EXPECT_FALSE(plain.document->HasHTMLVersion());
    EXPECT_EQ(plain.document->DataToStore().Size(), 0u);

    // A copy-protected document keeps none.
    converter.recorder.script = [](const Z::BaseConverter::ConvertParams& params) {
        // The protection only becomes known after the converter has run with an HTML version
        // requested, so the pass has to decide about the stored copy after the conversion, not
        // before it.
        params.Output.GetDocumentInfo()->DocumentCopyProtected(true);
    };
    TextAttempt guarded;
    guarded.document->GenerateHTML(true);
    guarded.Go(converter);
    ASSERT_EQ(guarded.type, nullptr);
    EXPECT_FALSE(guarded.document->HasHTMLVersion());
    EXPECT_EQ(guarded.document->DataToStore().Size(), 0u);
}

// The document comes with a title and a clickable address of its own; each case says what the
// conversion reported and whether that replaces them.
TEST(ConverterPassTest, TheTitleAndTheClickableAddressTheConversionFound)
{
    PassConverter converter;
    const std::u16string printable = u"\\\\server\\docs\\report.doc";
    struct Case {
        std::u16string title;       // reported
        std::u16string address;     // reported; empty: the file name, as converters leave it
        std::u16string expectTitle;
        std::u16string expectClickable;
    };
    // Reported values are trimmed first, and a blank one counts as none. An address equal to the
    // document's own URI is no news, so the old clickable address stays, while a different one is
    // taken over with its upper-case scheme unchanged.
    const Case cases[] = {
        {u"   \t ", u"", u"kept title", u"kept clickable"},
        {u"  Quarterly report \n", u"", u"Quarterly report", u"kept clickable"},
        {u"", URI, u"kept title", u"kept clickable"},
        {u"", u"FILE:///shares/docs/report.doc", u"kept title", u"FILE:///shares/docs/report.doc"},
        {u"", u"  http://intra/report  ", u"kept title", u"http://intra/report"},
        {u"", u"   ", u"kept title", u"kept clickable"},
    };
    for (const Case& c : cases) {
        // The script refers to the case and does not copy it, so it is valid only within this turn
        // of the loop; each turn sets a new one before converting.
        converter.recorder.script = [&](const Z::BaseConverter::ConvertParams& params) {
            Z::DocumentInfo& information = *params.Output.GetDocumentInfo();
            // Set even when the case's title is empty, which wipes any title the text converter
            // may have reported by itself.
            information.Title(c.title);
            if (!c.address.empty())
                information.URI(c.address);
        };
        TextAttempt run;
        run.document->PrintableURI(printable);
        run.document->Title(u"kept title");
        run.document->ClickableURI(u"kept clickable");
        run.Go(converter);
        ASSERT_EQ(run.type, nullptr) << Platform::NarrowToUtf8(run.text);
        EXPECT_EQ(run.document->Title(), c.expectTitle) << Platform::NarrowToUtf8(c.title);
        EXPECT_EQ(run.document->ClickableURI(), c.expectClickable) << Platform::NarrowToUtf8(c.address);
    }
}

// ---- The fields step -------------------------------------------------------

// A device holding what a conversion reported.
// The converted-document form of a document: all a conversion changes.
std::string ConvertedForm(const Document& document)
{
    // Two documents are compared by these bytes, so a difference in anything the converted form
    // holds makes a test fail without naming each field.
    VorskFile::MemoryBuffer buffer;
    {
        // The document is written into the buffer here, whatever the method's name suggests. The
        // inner block ends the stream before the buffer is read back.
        Vorsk::BinaryStream stream(buffer);
        document.StreamInConvertedDocument(stream);
    }
    std::string bytes;
    buffer.SeekG(0);
    buffer.Copy(bytes, buffer.Size());
    return bytes;
}

// A record left for later, written later (on another thread), makes the
// document Convert makes; a document by reference, or one whose language
// is refused (which falls back to indexing by reference), leaves none.
TEST(ConverterPassTest, ALeftRecordWritesWhatConvertWrites)
{
    // Each case converts equal documents in both ways, with Convert as the model. The last column
    // says whether ConvertLeavingRecord hands back a record or has finished the document already.
    struct Case {
        const char* name;
        std::string text;
        bool reference;
        std::uint32_t tolerance;
        bool leaves;
    };
    const std::string english =
        "The converter reads every document of the share and writes its words into the index, so that "
        "a query finds it by any of them. The words of the title count more than the others.\n";
    const std::string russian =
        "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80 "
        "\xD1\x8D\xD1\x82\xD0\xBE \xD1\x82\xD0\xB5\xD0\xBA\xD1\x81\xD1\x82 \xD0\xBD\xD0\xB0 "
        "\xD1\x80\xD1\x83\xD1\x81\xD1\x81\xD0\xBA\xD0\xBE\xD0\xBC \xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB5 "
        "\xD0\xB4\xD0\xBB\xD1\x8F \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB2\xD0\xB5\xD1\x80\xD0\xBA\xD0\xB8 "
        "\xD1\x8F\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0 \xD0\xB4\xD0\xBE\xD0\xBA\xD1\x83\xD0\xBC\xD0\xB5\xD0\xBD\xD1\x82\xD0\xB0. ";
    std::string longRussian;
    // The sentence is repeated so that the text is long; the refused case depends on a language
    // being told, which the short texts of the other tests avoid.
    for (int i = 0; i < 20; ++i)
        longRussian += russian;
    const Case cases[] = {
        {"converted", english, false, 0xFFFFFFFF, true},
        {"by reference", english, true, 0xFFFFFFFF, false},
        {"language refused", longRussian, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConvertersConfig config = PassConfig();
        // Replaces the tolerance set by PassConfig, under which every language passes. Only the
        // third case uses 0.
        config.SetLangToleranceSize(c.tolerance);
        PassConverter converter(config);
        // Builds a new, equal document at each call, so the results can be compared byte by byte.
        // A setting made on one of them alone would show up as a false difference.
        const auto attempt = [&] {
            auto run = std::make_unique<TextAttempt>(SOURCE, c.text);
            // The action on error matters for the refused language: by reference means that the
            // conversion ends without an exception, which is why the check after it can expect no
            // exception type in all three cases.
            run->document->SetExtensionSettings(ExtensionSettings(ExtensionSettings::Retrieve,
                                                                  ExtensionSettings::ReferenceOnError, false,
                                                                  Z::CONVERTER_TYPE_TXT, false,
                                                                  VorskCOM::ScriptFile()));
            run->document->AddCustomField(CustomField(CustomField::SYSLANGUAGE, std::u16string()));
            run->document->IsReference(c.reference);
            return run;
        };
        const auto whole = attempt();
        whole->Go(converter);
        ASSERT_EQ(whole->type, nullptr) << Platform::NarrowToUtf8(whole->text);
        // Refused, it is indexed by reference.
        EXPECT_EQ(whole->document->ConversionFailed(), c.tolerance == 0);

        const auto left = attempt();
        // A null result is not a failure here: it means that nothing is left to write and the
        // document is already complete.
        std::unique_ptr<PendingRecord> record = converter.ConvertLeavingRecord(left->document, left->entry);
        ASSERT_EQ(record != nullptr, c.leaves);
        if (record) {
            // Nothing has been written for the index yet; the data appears through Write, as the
            // check after this block confirms.
            EXPECT_EQ(left->document->PreProcessedData().Size(), 0u);
            // The next document converts while the record is written.
            const auto next = attempt();
            // The thread uses the record through a reference to the local pointer, so the pointer
            // must neither be reset nor go out of scope before the join.
            std::thread writer([&] { record->Write(); });
            next->Go(converter);
            // The join comes before any further assertion. A failing ASSERT returns from the test,
            // and destroying a thread that is still joinable would end the whole program.
            writer.join();
            record.reset();
            ASSERT_EQ(next->type, nullptr) << Platform::NarrowToUtf8(next->text);
            // The document converted meanwhile must not have picked up anything from the record
            // being written beside it.
            EXPECT_EQ(ConvertedForm(*next->document), ConvertedForm(*whole->document));
        }
        // From here on the three cases are alike: whether the record was written by the thread or
        // the pass did everything itself, the document and its progress must match the model.
        EXPECT_EQ(static_cast<int>(left->document->State()), static_cast<int>(whole->document->State()));
        EXPECT_NE(left->document->PreProcessedData().Size(), 0u);
        EXPECT_EQ(ConvertedForm(*left->document), ConvertedForm(*whole->document));
        EXPECT_EQ(left->entry->GetProgress(), whole->entry->GetProgress());
    }
}

// A left record stopped (before or while it is written) fails as a stopped
// conversion does; the converter's own stop leaves it alone.
TEST(ConverterPassTest, ALeftRecordStopsOnItsOwnStop)
{
    // Two independent stops are at work here: one on the converter, which waits for its next
    // conversion, and one on the record, which makes its Write fail.
    PassConverter converter;
    TextAttempt run;
    std::unique_ptr<PendingRecord> record = converter.ConvertLeavingRecord(run.document, run.entry);
    ASSERT_NE(record, nullptr);
    converter.Stop();
    record->Stop();
    // The stop came before the writing began and is remembered by the record, so Write throws at
    // this point instead of doing its work.
    EXPECT_THROW(record->Write(), ConversionStoppedException);
    // The exception alone is not enough: the document's state has to change as well, away from the
    // 0 that a completed write leaves at the end of this test.
    EXPECT_EQ(static_cast<int>(run.document->State()), 5);
    record.reset();
    // The converter's stop makes its next conversion fail as stopped, then
    // it converts again.
    TextAttempt stopped;
    // No stop is called between the record's end and this conversion. The one given to the
    // converter earlier was still pending and takes effect now.
    stopped.Go(converter);
    EXPECT_EQ(stopped.type, &typeid(ConversionStoppedException));
    TextAttempt again;
    // The failed conversion used up the stop, so the same converter goes on working without being
    // reset.
    std::unique_ptr<PendingRecord> next = converter.ConvertLeavingRecord(again.document, again.entry);
    ASSERT_NE(next, nullptr);
    next->Write();
    EXPECT_EQ(static_cast<int>(again.document->State()), 0);
}

// Stands for the result of a conversion that never ran: a test fills the device by hand and passes
// it to one of the two steps.
struct Reported {
    // The device is declared further down but has its own initializer, so it exists before this
    // body runs and asks for the information once.
    Reported() { device->GetDocumentInfo(); }
    // Gives access to the device's own information object, so what a test sets through it is what
    // the step reads later.
    Z::DocumentInfo& Information() { return *device->GetDocumentInfo(); }

    Vorsk::SmartPtr<Z::MultipleOutputDevice> device{new Z::MultipleOutputDevice(TemporaryFolder())};
};

// A missing field and an empty one both give an empty text. Where the difference matters, the
// tests look at the field itself or ask IsEmpty.
std::u16string Text(const Document& document, CustomField::SYSTEM_FIELD_ID id)
{
    std::u16string text;
    if (const CustomField* field = document.GetCustomField(id))
        field->GetValue(text);
    return text;
}

// A document carrying every system field the step fills, all empty.
Vorsk::SmartPtr<Document> WithSystemFields(const std::u16string& address)
{
    Vorsk::SmartPtr<Document> document(new Document());
    document->URI(address);
    // These are text fields, including the flags for attachment, record and reference: the step
    // writes a word into them, not a truth value.
    for (const auto id : {CustomField::SYSURI, CustomField::SYSCLICKABLEURI, CustomField::SYSTITLE,
                          CustomField::SYSISATTACHMENT, CustomField::SYSISRECORD, CustomField::SYSISREFERENCE,
                          CustomField::SYSSITE, CustomField::SYSFILETYPE, CustomField::SYSLINKS,
                          CustomField::SYSAUTHOR, CustomField::SYSCONCEPTS})
        document->AddCustomField(CustomField(id, CustomFieldValue::TYPE_STRING, ""));
    // The dates and the size have types of their own, so that the tests can read them back as a
    // date and as a number.
    document->AddCustomField(CustomField(CustomField::SYSDATE, CustomFieldValue::TYPE_DATE, ""));
    document->AddCustomField(CustomField(CustomField::SYSINDEXEDDATE, CustomFieldValue::TYPE_DATE, ""));
    document->AddCustomField(CustomField(CustomField::SYSSIZE, CustomFieldValue::TYPE_LONG, ""));
    return document;
}

// Calls the fields step alone, without a conversion, and looks at the address and the site it
// derives from the document's URI.
TEST(ConverterFieldsTest, TheAddressFieldsShowThePortOnlyWhenItIsNotTheSchemesOwn)
{
    const PassConverter converter;
    struct Case {
        std::u16string address;
        std::u16string uri;
        std::u16string site;
    };
    // The first row shows four changes at once: the host goes to lower case, port 80 and the part
    // after the hash sign are dropped, and the query stays. Port 8080 under the same scheme is
    // kept, but it never appears in the site.
    const Case cases[] = {
        {u"http://Intra.Example.com:80/docs/a.html?lang=en#top", u"http://intra.example.com/docs/a.html?lang=en",
         u"intra.example.com"},
        {u"http://intra:8080/docs/", u"http://intra:8080/docs/", u"intra"},
        {u"https://intra:443/x", u"https://intra/x", u"intra"},
        {u"https://intra:8443/x", u"https://intra:8443/x", u"intra"},
        {u"ftp://files:21/pub/a.txt", u"ftp://files/pub/a.txt", u"files"},
        {u"ftp://files:2121/pub/a.txt", u"ftp://files:2121/pub/a.txt", u"files"},
        {u"nntp://news:1119/comp.lang", u"nntp://news/comp.lang", u"news"},
        {u"file:///shares/docs/a.txt", u"file:///shares/docs/a.txt", u""},
        // No valid address: the text itself, and no site.
        {u"http://bad host/x", u"http://bad host/x", u""},
    };
    for (const Case& c : cases) {
        // A new document and device for each address, so no field filled by an earlier row can
        // pass for a result of this one.
        const Vorsk::SmartPtr<Document> document = WithSystemFields(c.address);
        Reported reported;
        Converter::SavedFields saved;
        converter.AddCustomFields(*document, *reported.device, saved);
        EXPECT_EQ(Text(*document, CustomField::SYSURI), c.uri) << Platform::NarrowToUtf8(c.address);
        EXPECT_EQ(Text(*document, CustomField::SYSSITE), c.site) << Platform::NarrowToUtf8(c.address);
        EXPECT_FALSE(document->GetCustomField(CustomField::SYSURI)->IsEmpty());
    }
    // The printable address wins over the URI.
    const Vorsk::SmartPtr<Document> document = WithSystemFields(u"file:///x");
    document->PrintableURI(u"http://shown:8000/p");
    Reported reported;
    Converter::SavedFields saved;
    converter.AddCustomFields(*document, *reported.device, saved);
    EXPECT_EQ(Text(*document, CustomField::SYSURI), u"http://shown:8000/p");
}

// The values are chosen so that each source can be told from the others: three different dates,
// and a title, an author and a type that exist only in the conversion's information.
TEST(ConverterFieldsTest, SystemFieldsFromTheDocumentAndWhatTheConversionFound)
{
    const PassConverter converter;
    const Vorsk::SmartPtr<Document> document = WithSystemFields(u"file:///shares/report.doc");
    document->ModifiedDate(Vorsk::DateTime(1600000000));
    document->RetrievedDate(Vorsk::DateTime(1650000000));
    document->OriginalSize(4321);
    document->IsAttachment(true);
    document->IsReference(true);
    Reported reported;
    Z::DocumentInfo& information = reported.Information();
    information.Title(u"Report");
    information.Author(u"A. Writer");
    information.FileType(u"doc");
    information.URI(u"http://intra/report");
    information.Date(Vorsk::DateTime(1700000000));
    // Assigned through the reference the information returns. The field later shows the phrases
    // joined by blanks, so the border between two phrases is no longer visible in it.
    information.Concepts() = {u"quarterly results", u"sales", u"forecast"};
    // Added with b before a, while the expected text has a first: the links come out sorted, each
    // followed by a line break.
    reported.device->AddLink(u"http://b/");
    reported.device->AddLink(u"http://a/");
    Converter::SavedFields saved;
    converter.AddCustomFields(*document, *reported.device, saved);

    // The date found by the conversion replaces the document's own 1600000000 as well as filling
    // the date field; the retrieval date goes into the field for the indexing date.
    EXPECT_EQ(document->ModifiedDate(), Vorsk::DateTime(1700000000));
    Vorsk::DateTime date;
    document->GetCustomField(CustomField::SYSDATE)->GetValue(date);
    EXPECT_EQ(date, Vorsk::DateTime(1700000000));
    document->GetCustomField(CustomField::SYSINDEXEDDATE)->GetValue(date);
    EXPECT_EQ(date, Vorsk::DateTime(1650000000));
    std::int32_t size = 0;
    document->GetCustomField(CustomField::SYSSIZE)->GetValue(size);
    EXPECT_EQ(size, 4321);
    EXPECT_FALSE(document->GetCustomField(CustomField::SYSSIZE)->IsEmpty());
    EXPECT_EQ(Text(*document, CustomField::SYSISATTACHMENT), u"attachment");
    EXPECT_EQ(Text(*document, CustomField::SYSISREFERENCE), u"reference");
    EXPECT_EQ(Text(*document, CustomField::SYSISRECORD), u"");
    // The document is not a record, so this field is not merely blank text but still counts as
    // empty.
    EXPECT_TRUE(document->GetCustomField(CustomField::SYSISRECORD)->IsEmpty());
    EXPECT_EQ(Text(*document, CustomField::SYSTITLE), u"Report");
    EXPECT_EQ(Text(*document, CustomField::SYSAUTHOR), u"A. Writer");
    EXPECT_EQ(Text(*document, CustomField::SYSCLICKABLEURI), u"http://intra/report");
    EXPECT_EQ(Text(*document, CustomField::SYSFILETYPE), u"doc");
    EXPECT_EQ(Text(*document, CustomField::SYSCONCEPTS), u"quarterly results sales forecast");
    EXPECT_EQ(Text(*document, CustomField::SYSLINKS), u"http://a/\nhttp://b/\n");
    // The step changed many fields, but the saved state concerns user fields, and this document
    // has none.
    EXPECT_TRUE(saved.empty());

    // The index's own modified date goes first; a minimum date from the
    // conversion keeps the document's; links already set stay; the file
    // type falls back to the extension.
    const Vorsk::SmartPtr<Document> second = WithSystemFields(u"file:///shares/report.doc");
    second->ModifiedDate(Vorsk::DateTime(1600000000));
    // A third date that differs from the other two: the date field takes it, while the document's
    // modified date stays 1600000000.
    second->IndexModifiedDate(Vorsk::DateTime(1500000000));
    second->GetCustomField(CustomField::SYSLINKS)->SetValue(std::u16string(u"kept\n"));
    second->AddCustomField(CustomField(CustomField::SYSFILEEXTENSION, std::u16string(u"doc")));
    Reported minimum;
    minimum.Information().Date(Vorsk::DateTime::minimum);
    minimum.device->AddLink(u"http://a/");
    converter.AddCustomFields(*second, *minimum.device, saved);
    EXPECT_EQ(second->ModifiedDate(), Vorsk::DateTime(1600000000));
    second->GetCustomField(CustomField::SYSDATE)->GetValue(date);
    EXPECT_EQ(date, Vorsk::DateTime(1500000000));
    EXPECT_EQ(Text(*second, CustomField::SYSLINKS), u"kept\n");
    EXPECT_EQ(Text(*second, CustomField::SYSFILETYPE), u"doc");
    // This device reported no address, and the step does not put the document's own URI in its
    // place.
    EXPECT_EQ(Text(*second, CustomField::SYSCLICKABLEURI), u"");
    EXPECT_EQ(Text(*second, CustomField::SYSCONCEPTS), u"");
}

TEST(ConverterFieldsTest, TheTitleFallsBackToTheDocumentsThenToItsFileName)
{
    const PassConverter converter;
    const Vorsk::SmartPtr<Document> named = WithSystemFields(u"file:///shares/report.doc");
    named->AddCustomField(CustomField(CustomField::SYSFILENAME, std::u16string(u"report.doc")));
    // A device that reports no title, used for both documents, so the titles checked below can
    // only come from the documents themselves.
    Reported nothing;
    Converter::SavedFields saved;
    converter.AddCustomFields(*named, *nothing.device, saved);
    EXPECT_EQ(Text(*named, CustomField::SYSTITLE), u"report.doc");
    // The file name is also written back as the document's title, not just into the field.
    EXPECT_EQ(named->Title(), u"report.doc");

    const Vorsk::SmartPtr<Document> titled = WithSystemFields(u"file:///shares/report.doc");
    titled->Title(u"Own title");
    // The second document has a title and a file name, which fixes the order: its own title wins
    // although the file name is there.
    titled->AddCustomField(CustomField(CustomField::SYSFILENAME, std::u16string(u"report.doc")));
    converter.AddCustomFields(*titled, *nothing.device, saved);
    EXPECT_EQ(Text(*titled, CustomField::SYSTITLE), u"Own title");
    EXPECT_EQ(titled->Title(), u"Own title");
}

// Fields of several types each get a reported value of another kind. The test then checks the
// converted value, and that the saved map holds the state from before the first report.
TEST(ConverterFieldsTest, UserFieldsTakeTheReportedValuesAndKeepTheirFirstState)
{
    const PassConverter converter;
    Document document;
    // The first text is the name that reported values are matched with; the second, shorter one
    // plays no part in the matching here.
    document.AddCustomField(CustomField("Department", "dept", std::string("old")));
    document.AddCustomField(CustomField("Pages", "pages", std::int32_t(7)));
    document.AddCustomField(CustomField("Version", "ver", std::int32_t(3)));
    document.AddCustomField(CustomField("Ratio", "ratio", 0.25));
    // The format belongs to the field and is the one used to read the reported text, so the
    // expected date below is made with the same format.
    document.AddCustomField(CustomField("Due", "due", Vorsk::DateTime(0), "%Y-%m-%d"));
    document.AddCustomField(CustomField("Empty", "empty", std::string("before")));
    document.AddCustomField(CustomField("Unreported", "un", std::string("same")));
    document.AddCustomField(CustomField("Odd", "odd", CustomFieldValue(CustomFieldValue::TYPE_UNDEFINED), ""));
    Reported reported;
    Z::DocumentInfo& information = reported.Information();
    information.Field("DEPARTMENT", Vorsk::Variant(u"Sales"));   // names without regard to case
    // The blanks around the number are accepted: the field changes from 7 to 42. The text in the
    // next line is no number and leaves the field at 3.
    information.Field("pages", Vorsk::Variant(std::string(" 42 ")));
    information.Field("version", Vorsk::Variant(std::string("not a number")));
    information.Field("ratio", Vorsk::Variant(std::string("0.75")));
    information.Field("due", Vorsk::Variant(std::string("2024-02-29")));
    // An empty reported text does not clear the field, which keeps its old value; it still counts
    // as converted and so appears among the saved ones.
    information.Field("empty", Vorsk::Variant(std::string("")));
    information.Field("odd", Vorsk::Variant(1));
    information.Field("systitle", Vorsk::Variant(std::string("never a user field")));
    Converter::SavedFields saved;
    converter.AddCustomFields(document, *reported.device, saved);

    std::string text;
    document.GetCustomField("Department")->GetValue(text);
    EXPECT_EQ(text, "Sales");
    std::int32_t number = 0;
    document.GetCustomField("Pages")->GetValue(number);
    EXPECT_EQ(number, 42);
    document.GetCustomField("Version")->GetValue(number);
    EXPECT_EQ(number, 3);
    double ratio = 0;
    document.GetCustomField("Ratio")->GetValue(ratio);
    EXPECT_EQ(ratio, 0.75);
    Vorsk::DateTime due;
    document.GetCustomField("Due")->GetValue(due);
    EXPECT_EQ(due, Vorsk::Variant(std::string("2024-02-29")).AsDateTime("%Y-%m-%d"));
    document.GetCustomField("Empty")->GetValue(text);
    EXPECT_EQ(text, "before");

    // Saved as they were: every converted field (an empty text too), not the
    // refused number, the unreported field or the untyped one.
    std::vector<std::string> names;
    for (const auto& [name, field] : saved)
        names.push_back(name);
    // Five of the eight fields, in the alphabetical order in which the map yields them and in the
    // spelling of the document, not that of the report.
    EXPECT_EQ(names, (std::vector<std::string>{"Department", "Due", "Empty", "Pages", "Ratio"}));
    saved.at("Department").GetValue(text);
    EXPECT_EQ(text, "old");
    saved.at("Pages").GetValue(number);
    EXPECT_EQ(number, 7);

    // A second report keeps the first saved state.
    information.Field("department", Vorsk::Variant(u"Support"));
    // The same map is passed again. The field now holds Sales, so saving once more would replace
    // the first state with an intermediate one.
    converter.AddCustomFields(document, *reported.device, saved);
    saved.at("Department").GetValue(text);
    EXPECT_EQ(text, "old");
}

// ---- The attachments step --------------------------------------------------

Vorsk::SmartPtr<Z::Document> Attached(const std::u16string& uri, const std::u16string& fileName,
                                      Z::CONVERTER_TYPE_ENUM bound = Z::CONVERTER_TYPE_NONE,
                                      const Vorsk::DateTime& date = Vorsk::DateTime(1700000000))
{
    // Builds what a converter would report for one document inside an archive. The address and the
    // file name are given separately, because the attachments step uses them for different things.
    Vorsk::SmartPtr<Z::Document> attached(new Z::Document(uri, fileName, date, TemporaryFolder()));
    attached->BoundConverter(bound);
    // A fixed number that does not match the length of the data, so a test can see that the size
    // is carried over and not computed again.
    attached->OriginalSize(11);
    // The 8 bytes are the text without its terminator. The file name follows, so the content of
    // each attachment shows which one it belongs to.
    attached->CmpDocumentData().Put("data of ", 8);
    attached->CmpDocumentData().Put(Platform::NarrowToUtf8(fileName).data(),
                                    static_cast<std::uint32_t>(Platform::NarrowToUtf8(fileName).size()));
    return attached;
}

// The documents written into the parent's attachment buffer.
std::vector<Vorsk::SmartPtr<Document>> Written(Document& parent)
{
    std::vector<Vorsk::SmartPtr<Document>> documents;
    Vorsk::BinaryStreamBuf& buffer = parent.AttachmentBuffer();
    // Writing leaves the buffer used, so reading starts from the beginning explicitly.
    buffer.SeekG(0);
    Vorsk::BinaryStream reader(buffer);
    // The documents stand one after the other without a count, so the end of the buffer is the
    // only sign to stop. Each turn needs a document of its own, since the list keeps pointers.
    while (buffer.TellG() < buffer.Size()) {
        Vorsk::SmartPtr<Document> document(new Document());
        reader >> *document;
        documents.push_back(document);
    }
    return documents;
}

ExtensionSettingsPtr Rule(ExtensionSettings::ActionEnum action, ExtensionSettings::ActionOnErrorEnum onError,
                          bool detect, Z::CONVERTER_TYPE_ENUM type)
{
    // Every rule lets the content type choose and names a script: neither
    // reaches an attachment.
    return ExtensionSettingsPtr(new ExtensionSettings(action, onError, detect, type, true,
                                                      VorskCOM::ScriptFile(u"/nonexistent/rule.js", u"JScript")));
}

// One rule for each way an attachment can be treated, plus a filter. The expected table of the
// test that uses this record depends on all of them.
ConverterConfigPtr AttachmentRecord()
{
    const ExtensionMappingPtr mapping(new ExtensionMapping());
    mapping->AddExtension(u".pdf", Rule(ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError, false,
                                        Z::CONVERTER_TYPE_PDF));
    // This rule both names a converter and asks for detection. Detection wins: the attachment is
    // expected without a converter type.
    mapping->AddExtension(u".txt", Rule(ExtensionSettings::Retrieve, ExtensionSettings::IgnoreOnError, true,
                                        Z::CONVERTER_TYPE_TXT));
    // For a reference, the converter and the action on error given here do not reach the
    // attachment, which is expected with neither.
    mapping->AddExtension(u".bin", Rule(ExtensionSettings::Reference, ExtensionSettings::ReferenceOnError, false,
                                        Z::CONVERTER_TYPE_VOID));
    mapping->AddExtension(u".tmp", Rule(ExtensionSettings::Ignore, ExtensionSettings::NoActionOnError, false,
                                        Z::CONVERTER_TYPE_NONE));
    mapping->EmptyExtensionSettings(Rule(ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError, true,
                                         Z::CONVERTER_TYPE_NONE));
    // Used for an extension without a rule. Its action is kept, but as with references the
    // detection, the converter and the action on error are dropped.
    mapping->DefaultExtensionSettings(Rule(ExtensionSettings::NoAction, ExtensionSettings::ReferenceOnError, true,
                                           Z::CONVERTER_TYPE_TXT));
    const AddressFilterPtr filter(new AddressFilter(false));
    filter->AddAddressPattern(AddressPattern::CreateAddressPattern(WILDCARD_PATTERN, u"*", false), true);
    // Everything passes the first pattern, so an address with this word matches both; the refusal
    // wins although it was added later.
    filter->AddAddressPattern(AddressPattern::CreateAddressPattern(WILDCARD_PATTERN, u"*secret*", false), false);
    const ConverterConfigPtr record(new ConverterConfig());
    record->ExtMapping(mapping);
    record->AddrFilter(filter);
    return record;
}

// Eight attachments go in and six come out. The table lists the six in the order they were added,
// and each is checked for its settings, for what it inherits from the parent and for its data.
TEST(ConverterAttachmentsTest, EachAttachedDocumentGetsItsSettingsIdentityAndFields)
{
    const PassConverter converter(PassConfig(AttachmentRecord()));
    Document parent(u"file:///shares/a.zip", u"Archive", Vorsk::DateTime(1600000000));
    parent.SetSourceKey(SOURCE);
    // As short as possible, because each attachment's printable address is this text, a question
    // mark and the file name; the loop below cuts off the first two characters to get the name
    // back.
    parent.PrintableURI(u"P");
    parent.FilterDuplicate(true);
    parent.CaseSensitive(true);
    parent.GenerateHTML(true);
    // The opposite of the flag passed to the step below, so the test can tell which of the two the
    // attachments receive.
    parent.Summarize(false);
    parent.StemmingType(VorskLanguage::Language::PORTER_STEMMING);
    parent.RetrievedDate(Vorsk::DateTime(1650000000));
    parent.AddCustomField(CustomField("Department", "dept", std::string("Sales")));
    parent.AddCustomField(CustomField(CustomField::SYSFILENAME, std::u16string(u"a.zip")));

    Reported reported;
    // Bound to ZIP, even a name the filter refuses: no filter for it.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?inner.zip", u"secret/inner.zip",
                                            Z::CONVERTER_TYPE_ZIP));
    // The upper-case extension maps as the lower-case one.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?REPORT.PDF", u"REPORT.PDF"));
    // Detecting its converter: no converter type.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?notes.txt", u"notes.txt"));
    // By reference.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?data.bin", u"data.bin"));
    // Ignored, and refused by the filter: dropped.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?x.tmp", u"x.tmp"));
    // The rule for this extension would have it retrieved, so the filter alone is the reason it is
    // missing from the result.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?secret.pdf", u"secret.pdf"));
    // No extension in the last segment, and no dot at all: the empty
    // extension's settings; the minimum date gives the parent's.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?docs.v1/readme", u"docs.v1/readme",
                                            Z::CONVERTER_TYPE_NONE, Vorsk::DateTime::minimum));
    // No file name: no name fields; an unknown extension: the default.
    reported.device->AddAttachment(Attached(u"file:///shares/a.zip?z.odd", u""));
    converter.ExtractAttachments(parent, *reported.device, true);

    const std::vector<Vorsk::SmartPtr<Document>> written = Written(parent);
    struct Expected {
        std::u16string printable;
        ExtensionSettings::ActionEnum action;
        ExtensionSettings::ActionOnErrorEnum onError;
        Z::CONVERTER_TYPE_ENUM type;
        bool detect;
        std::u16string extension; // empty: no field
    };
    const Expected expected[] = {
        {u"P?secret/inner.zip", ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError,
         Z::CONVERTER_TYPE_ZIP, false, u"zip"},
        {u"P?REPORT.PDF", ExtensionSettings::Retrieve, ExtensionSettings::ReferenceOnError, Z::CONVERTER_TYPE_PDF,
         false, u"PDF"},
        {u"P?notes.txt", ExtensionSettings::Retrieve, ExtensionSettings::IgnoreOnError, Z::CONVERTER_TYPE_NONE, true,
         u"txt"},
        {u"P?data.bin", ExtensionSettings::Reference, ExtensionSettings::NoActionOnError, Z::CONVERTER_TYPE_NONE,
         false, u"bin"},
        {u"P?docs.v1/readme", ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError, Z::CONVERTER_TYPE_NONE,
         true, u""},
        {u"P?", ExtensionSettings::NoAction, ExtensionSettings::NoActionOnError, Z::CONVERTER_TYPE_NONE, false, u""},
    };
    // Stops the test when the counts differ, since the loop uses the same index for both lists and
    // could otherwise run past the shorter one.
    ASSERT_EQ(written.size(), std::size(expected));
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Document& attachment = *written[i];
        const Expected& e = expected[i];
        SCOPED_TRACE(Platform::NarrowToUtf8(e.printable));
        EXPECT_EQ(attachment.PrintableURI(), e.printable);
        const ExtensionSettings& settings = attachment.GetExtensionSettings();
        EXPECT_EQ(settings.Action(), e.action);
        EXPECT_EQ(settings.ActionOnError(), e.onError);
        EXPECT_EQ(settings.ConverterType(), e.type);
        EXPECT_EQ(settings.DetectConverter(), e.detect);
        EXPECT_FALSE(settings.UseContentType());
        EXPECT_EQ(settings.CustomConverterScript(), VorskCOM::ScriptFile());
        EXPECT_EQ(attachment.IsReference(), e.action == ExtensionSettings::Reference);
        EXPECT_TRUE(attachment.IsAttachment());
        EXPECT_TRUE(attachment.Summarize()) << "the pass's flag, not the parent's";
        EXPECT_EQ(attachment.GetSourceKey(), SOURCE);
        EXPECT_TRUE(attachment.FilterDuplicate());
        EXPECT_TRUE(attachment.CaseSensitive());
        EXPECT_TRUE(attachment.GenerateHTML());
        EXPECT_EQ(attachment.StemmingType(), VorskLanguage::Language::PORTER_STEMMING);
        EXPECT_EQ(attachment.RetrievedDate(), Vorsk::DateTime(1650000000));
        EXPECT_EQ(attachment.OriginalSize(), 11u);
        EXPECT_EQ(attachment.ModifiedDate(),
                  Vorsk::DateTime(e.printable == u"P?docs.v1/readme" ? 1600000000 : 1700000000));
        ASSERT_NE(attachment.GetCustomField("Department"), nullptr);
        // The file name replaces the parent's; without one the parent's stays.
        const std::u16string fileName = e.printable.substr(2);
        EXPECT_EQ(Text(attachment, CustomField::SYSFILENAME), fileName.empty() ? u"a.zip" : fileName);
        // The extension keeps its capitals here although the rule was found regardless of them. It
        // comes from the file name, whereas the rule is looked up by address: the last attachment
        // has no name and no extension field, yet gets the default rule because of its address.
        EXPECT_EQ(Text(attachment, CustomField::SYSFILEEXTENSION), e.extension);
        EXPECT_EQ(attachment.Title(), fileName);
        std::string data;
        // The accessor is not const, while the reference is. The documents themselves were created
        // as changeable objects by Written, so removing the const is allowed by the language.
        Vorsk::BinaryStreamBuf& buffer = const_cast<Document&>(attachment).DocumentData();
        buffer.SeekG(0);
        buffer.Copy(data, buffer.Size());
        EXPECT_EQ(data, "data of " + Platform::NarrowToUtf8(fileName));
    }
}

// The other end of the range: a parent without a printable address and a record with a filter but
// no extension mapping.
TEST(ConverterAttachmentsTest, WithoutAPrintableAddressOrAnyMapping)
{
    // No mapping: action 0; the filter tests the attached document's URI.
    const ConverterConfigPtr record(new ConverterConfig());
    const AddressFilterPtr filter(new AddressFilter(false));
    // There is no pattern that accepts everything this time, so an address that matches nothing,
    // such as the one with drop, is refused.
    filter->AddAddressPattern(AddressPattern::CreateAddressPattern(WILDCARD_PATTERN, u"*keep*", false), true);
    record->AddrFilter(filter);
    const PassConverter converter(PassConfig(record));
    Document parent(u"file:///a.zip", u"", Vorsk::DateTime(1600000000));
    parent.SetSourceKey(SOURCE);
    Reported reported;
    reported.device->AddAttachment(Attached(u"file:///a.zip?keep.txt", u"keep.txt"));
    reported.device->AddAttachment(Attached(u"file:///a.zip?drop.txt", u"drop.txt"));
    converter.ExtractAttachments(parent, *reported.device, false);
    const std::vector<Vorsk::SmartPtr<Document>> written = Written(parent);
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0]->URI(), u"file:///a.zip?keep.txt");
    // It stays empty: a printable address is not made up from the file name alone when the parent
    // has none.
    EXPECT_EQ(written[0]->PrintableURI(), u"");
    EXPECT_EQ(written[0]->GetExtensionSettings().Action(), ExtensionSettings::NoAction);
    EXPECT_FALSE(written[0]->Summarize());
    // The sysfilename it is given is a plain text field, all bits clear.
    const CustomField* name = written[0]->GetCustomField(CustomField::SYSFILENAME);
    // Stops here if the field is missing, because the next checks go through the pointer.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetIdxFieldName(), "sysfilename");
    EXPECT_EQ(name->GetState(), 0);

    // A device without attachments leaves the buffer empty.
    Document alone(u"file:///b.txt", u"", Vorsk::DateTime(1600000000));
    alone.SetSourceKey(SOURCE);
    Reported none;
    converter.ExtractAttachments(alone, *none.device, true);
    EXPECT_EQ(alone.AttachmentBuffer().Size(), 0u);
}

// A conversion names attachments after the name it was given, the
// parent's printable address when it has one: they are addressed below the
// parent's own address (their printable address below the printable one),
// so that they go with the parent. One named after any other address keeps
// that name, for the spool to refuse.
TEST(ConverterAttachmentsTest, AttachmentsNamedAfterThePrintableAddressGoBelowTheParentsAddress)
{
    // A plain record without filter or mapping, so that all four attachments come through and only
    // their addresses are of interest.
    const PassConverter converter(PassConfig(ConverterConfigPtr(new ConverterConfig())));
    Document parent(u"http://real:8000/a.zip", u"", Vorsk::DateTime(1600000000));
    parent.SetSourceKey(SOURCE);
    // Host and port differ from the real address, so each result shows which of the two it was
    // built on.
    parent.PrintableURI(u"http://shown/a.zip");
    Reported reported;
    // Begins with the printable address followed by a question mark. That beginning is exchanged
    // for the real address, and the rest, ?one.txt, is kept.
    reported.device->AddAttachment(Attached(u"http://shown/a.zip?one.txt", u"one.txt"));
    reported.device->AddAttachment(Attached(u"http://real:8000/a.zip?two.txt", u"two.txt"));
    reported.device->AddAttachment(Attached(u"http://real:8000/other.txt", u"other.txt"));
    // Exactly the printable address with nothing after it: this is not below the parent, so the
    // address stays as it is.
    reported.device->AddAttachment(Attached(u"http://shown/a.zip", u"same.txt"));
    converter.ExtractAttachments(parent, *reported.device, false);
    const std::vector<Vorsk::SmartPtr<Document>> written = Written(parent);
    ASSERT_EQ(written.size(), 4u);
    const std::u16string uris[] = {u"http://real:8000/a.zip?one.txt", u"http://real:8000/a.zip?two.txt",
                                   u"http://real:8000/other.txt", u"http://shown/a.zip"};
    // These do not depend on the address an attachment came with: each is the parent's printable
    // address, a question mark and the file name, even for the two whose own address was left
    // alone.
    const std::u16string printable[] = {u"http://shown/a.zip?one.txt", u"http://shown/a.zip?two.txt",
                                        u"http://shown/a.zip?other.txt", u"http://shown/a.zip?same.txt"};
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i]->URI(), uris[i]) << i;
        EXPECT_EQ(written[i]->PrintableURI(), printable[i]) << i;
    }
}

} // namespace ConverterPassTesting
