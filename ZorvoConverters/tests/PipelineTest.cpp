// The conversion pipeline around a converter's own conversion: the input
// chain, the outcomes of vConvert, the analyses and when they run, stops,
// progress, and the post-conversion script with its verdict and changes.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "ConvertersTestStreams.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoSummaryStep.h>

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskBase/VorskMessages.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace PipelineTests {

using namespace ZorvoConverters::Testing;
using Vorsk::Testing::Utf8;
using ZorvoConvertersNS::DocumentInfo;
using Params = ZorvoConvertersNS::BaseConverter::ConvertParams;

// Long enough for language detection, a summary and more than five shingles. Its sentences are
// looked up verbatim in the results, and its size in bytes is its length times two.
const std::u16string ENGLISH =
    u"The indexing server converts every document it finds into plain text before it adds the words "
    u"to the index. Each converted document also gets a summary made of its most telling sentences, "
    u"and a short list of the phrases that describe it best.\n"
    u"Administrators choose which folders and web sites are crawled, how often they are visited again, "
    u"and which users may search them. The server checks the access rights of every document, so a "
    u"user only ever sees the results he is allowed to read.\n"
    u"Queries may use phrases, wildcards and fields, and the results are ranked by how well they match "
    u"the words of the query and by how often other pages link to them.\n";

// A document information whose language was detected as `language`: the
// pipeline alone writes detection results, so the record is read from its
// stream form.
Vorsk::SmartPtr<DocumentInfo> InfoInLanguage(Vorsk::LANGUAGE language)
{
    // Starts from an empty information, whose lists are written as bare counts. Only then does the
    // tail have a fixed length that can be counted back from the end.
    std::string bytes = Vorsk::Testing::Encode(DocumentInfo());
    // The detection byte comes before the concept, sentence and shingle
    // counts, the attachment allowance (17 bytes) and the warning count.
    const std::size_t detected = bytes.size() - 13 - 17 - 4;
    // Sets the byte that says a detection took place and inserts its results right behind it. The
    // 13 bytes are three counts of 4 and this byte itself, so the byte lies 34 from the end. A
    // field added to the tail of the stream form has to be added to that sum.
    bytes[detected] = 1;
    Vorsk::ByteStreamBuf results;
    Vorsk::BinaryStream stream(results);
    // The language is followed by two pairs of a number and a float, filled with -1 and 0. The
    // order has to match the one DocumentInfo reads.
    stream << language << std::int32_t(-1) << 0.0f << std::int32_t(-1) << 0.0f;
    bytes.insert(detected + 1, results.Bytes());
    Vorsk::SmartPtr<DocumentInfo> info(new DocumentInfo);
    DecodeInto(bytes, *info);
    return info;
}

// Gives each test its own scratch directory, output and recording device. GoogleTest builds a new
// fixture for every test, so files and events of one test do not reach the next.
class Pipeline : public testing::Test {
protected:
    // The runtime directory points into the scratch directory for the length of a test and is
    // unset afterwards, so later tests in the same process do not inherit a path that is gone.
    void SetUp() override { setenv("KYTO_RUNTIME_DIR", m_Scratch.Path().c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_RUNTIME_DIR"); }

    // A post-conversion script file in JavaScript (or `language`).
    VorskCOM::ScriptFile Script(const std::string& code, const std::u16string& language = u"JScript")
    {
        // The counter keeps names apart when a test writes several scripts: post1.js, post2.js.
        // The extension is the same for any language, as the language is passed along separately.
        const std::string path = m_Scratch.Create("post" + std::to_string(++m_Scripts) + ".js", code);
        return VorskCOM::ScriptFile(Platform::WidenUtf8(path), language);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    int m_Scripts = 0;
    Vorsk::ByteStreamBuf m_Output;
    // Declared after m_Output because it is built on it.
    RecordingDevice m_Device{m_Output};
};

TEST_F(Pipeline, PassesTheDocumentThroughAndAnalysesItsText)
{
    Conversion conversion(m_Device, Utf16(ENGLISH));
    conversion.summarySize = 40;
    conversion.maxShingles = 300;
    FunctionConverter converter(PassThrough);
    conversion.Run(converter);

    // One start, one string and one end show that the analyses add nothing to the output; their
    // results are found only in the document information.
    EXPECT_EQ(m_Device.events, (std::vector<std::string>{"start", "string", "end"}));
    EXPECT_EQ(Units(m_Output), ENGLISH);
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    EXPECT_EQ(info.URI(), conversion.uri);
    EXPECT_EQ(info.FileType(), u"test");
    EXPECT_TRUE(info.LanguageHasBeenDetected());
    EXPECT_EQ(info.DetectedLanguage(), Vorsk::LANGUAGE_ENGLISH);
    EXPECT_FALSE(info.Concepts().empty());
    ASSERT_FALSE(info.SummarySentences().empty());
    // A summary sentence must be a literal piece of the text, not a rewritten one.
    for (const auto& sentence : info.SummarySentences())
        EXPECT_NE(ENGLISH.find(sentence->Sentence()), std::u16string::npos) << Utf8(sentence->Sentence());
    EXPECT_GT(info.ShingleBag().Shingles().size(), 0u);
}

TEST_F(Pipeline, NothingWrittenSkipsTheAnalysesButNotTheScript)
{
    Conversion conversion(m_Device, Utf16(ENGLISH));
    conversion.summarySize = 40;
    conversion.maxShingles = 300;
    conversion.script = Script("DocumentInfo.Author = 'script';\n");
    // Neither starts a document nor writes, so there is no text to analyse although both the
    // summary and the shingles are asked for.
    FunctionConverter converter([](const Params&) {});
    conversion.Run(converter);
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    EXPECT_FALSE(info.LanguageHasBeenDetected());
    EXPECT_TRUE(info.SummarySentences().empty());
    EXPECT_EQ(info.ShingleBag().Shingles().size(), 0u);
    // The author can only come from the script, which proves that it ran without any text.
    EXPECT_EQ(info.Author(), u"script");

    // The stop check still runs after it.
    Vorsk::ByteStreamBuf output;
    // A separate device and conversion, since the first run has already used the fixture's device.
    RecordingDevice device(output);
    Conversion stopped(device);
    // Raises the flag inside the conversion and then returns normally without reading again. The
    // exception must therefore come from the pipeline's own check and not from the input.
    FunctionConverter raising([&stopped](const Params&) { stopped.stop = true; });
    EXPECT_THROW(stopped.Run(raising), ZorvoConvertersNS::StopException);
}

TEST_F(Pipeline, SummaryRunsOnlyForSummaryLanguagesAndSizes)
{
    // Concepts are the sign that the real summary ran. They are expected only when the language is
    // a summary language and the size is above 0.
    struct Case {
        Vorsk::LANGUAGE language;
        std::uint32_t summarySize;
        bool concepts;
    } const cases[] = {
        {Vorsk::LANGUAGE_ENGLISH, 40, true}, {Vorsk::LANGUAGE_ENGLISH, 0, false},
        {3, 40, false},                      {-1, 40, false},
        {Vorsk::LANGUAGE_SPANISH, 40, true},
    };
    for (const Case& c : cases) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        conversion.summarySize = c.summarySize;
        Switches on;
        // With detection left on, the pipeline would find English in the text and overwrite the
        // language each case prepares.
        on.language = false;
        FunctionConverter converter(
            [&c](const Params& params) {
                // Puts in an information that already carries a detection result, before the text
                // is passed through.
                params.Output.SetDocumentInfo(InfoInLanguage(c.language));
                PassThrough(params);
            },
            on);
        conversion.Run(converter);
        const DocumentInfo& info = *device.GetDocumentInfo();
        EXPECT_EQ(info.DetectedLanguage(), c.language);
        EXPECT_EQ(!info.Concepts().empty(), c.concepts) << c.language << " " << c.summarySize;
        // The excerpt gives sentences either way.
        EXPECT_FALSE(info.SummarySentences().empty()) << c.language << " " << c.summarySize;
    }
    EXPECT_FALSE(ZorvoConvertersNS::IsSummaryLanguage(3));
    EXPECT_FALSE(ZorvoConvertersNS::IsSummaryLanguage(0));
}

TEST_F(Pipeline, TheDocumentsOwnSummaryReplacesComputedSentences)
{
    // The summary is set by the converter itself, as one would do for a document that brings its
    // own.
    Conversion conversion(m_Device, Utf16(ENGLISH));
    conversion.summarySize = 40;
    FunctionConverter converter([](const Params& params) {
        params.Output.GetDocumentInfo()->Summary(u"A summary written by the author.\n---\nIts second line.");
        PassThrough(params);
    });
    conversion.Run(converter);
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    // The summary step still ran, since concepts were found; only its sentences gave way.
    EXPECT_FALSE(info.Concepts().empty());
    // The line of dashes separates the sentences and is not one itself. The score is the position,
    // so the second sentence has 1.
    ASSERT_EQ(info.SummarySentences().size(), 2u);
    EXPECT_EQ(info.SummarySentences()[0]->Sentence(), u"A summary written by the author.");
    EXPECT_EQ(info.SummarySentences()[1]->Sentence(), u"Its second line.");
    EXPECT_EQ(info.SummarySentences()[1]->Score(), 1u);
}

TEST_F(Pipeline, ShinglesOnlyWithAMaximum)
{
    for (std::uint32_t maxShingles : {0u, 5u}) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        conversion.maxShingles = maxShingles;
        FunctionConverter converter(PassThrough);
        conversion.Run(converter);
        // The text offers more than five shingles, so the limit of 5 is reached exactly, and a
        // limit of 0 gives none.
        EXPECT_EQ(device.GetDocumentInfo()->ShingleBag().Shingles().size(), maxShingles);
    }
}

TEST_F(Pipeline, CompressedInputIsInflatedOnlyWhenTheConverterAsks)
{
    // The same deflated input is used for both rounds; only the converter's switch differs.
    const std::string compressed = Deflated(Utf16(ENGLISH));
    for (bool decompression : {true, false}) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, compressed);
        conversion.compressed = true;
        Switches on;
        on.decompression = decompression;
        bool sawCompressed = false;
        std::string seen;
        FunctionConverter converter(
            [&](const Params& params) {
                // The flag reports how the document was stored. It stays true even when the
                // pipeline has already inflated the input, so a converter cannot take it as a sign
                // that it must inflate the data itself.
                sawCompressed = params.Compressed;
                params.Input.Copy(seen, 0xFFFFFFFF);
            },
            on);
        conversion.Run(converter);
        EXPECT_TRUE(sawCompressed);
        // With the switch off, the converter gets the stored bytes unchanged.
        EXPECT_EQ(seen, decompression ? Utf16(ENGLISH) : compressed);
    }
}

TEST_F(Pipeline, ReadsPastTheEndAndBadSeeksAreCorruptDocuments)
{
    // The document has 5 bytes, so both the read of 64 and the seek to 1000 go past its end. The
    // converters check nothing themselves: turning the stream's error into a corrupt document is
    // up to the pipeline.
    const FunctionConverter::Body bodies[] = {
        [](const Params& params) {
            char bytes[64];
            params.Input.Read(bytes, sizeof bytes);
        },
        [](const Params& params) { params.Input.SeekG(1000); },
    };
    for (const auto& body : bodies) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, "short");
        FunctionConverter converter(body);
        EXPECT_THROW(conversion.Run(converter), ZorvoConvertersNS::CorruptedDocumentException);
        // The final progress is not reported.
        EXPECT_EQ(conversion.entry->reports, (std::vector<double>{0.0}));
    }
}

TEST_F(Pipeline, AFullDeviceEndsTheDocumentAsASuccess)
{
    // The second string (48 bytes of UTF-16) passes the limit; it is kept.
    RecordingDevice device(m_Output, 30);
    // Each string is 12 characters or 24 bytes. After the first the device holds 24 of its 30
    // bytes and accepts another; the second brings it to 48, and the remaining eight writes leave
    // no trace.
    Conversion conversion(device, Utf16(ENGLISH));
    FunctionConverter converter([](const Params& params) {
        params.Output.StartDocument(ZorvoConvertersNS::OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
        for (int i = 0; i < 10; ++i)
            Write(params.Output, u"twelve bytes");
        params.Output.EndDocument();
    });
    conversion.Run(converter);
    // A single end event is recorded although the converter was cut off in its loop, and Run
    // returns without an exception. What was written so far counts as the document.
    EXPECT_EQ(device.events, (std::vector<std::string>{"start", "string", "string", "end"}));
    EXPECT_TRUE(device.IsFull());
    EXPECT_EQ(Units(m_Output), u"twelve bytestwelve bytes");
}

TEST_F(Pipeline, StopsBeforeInsideAndAfterTheConversion)
{
    // Already raised: the interruptible input stops the first read.
    {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        // The flag is raised before the run, and the script is there only to show by the empty
        // author that it was not started.
        conversion.stop = true;
        conversion.script = Script("DocumentInfo.Author = 'script';\n");
        FunctionConverter converter(PassThrough);
        EXPECT_THROW(conversion.Run(converter), ZorvoConvertersNS::StopException);
        EXPECT_TRUE(device.events.empty());
        EXPECT_EQ(conversion.entry->reports, (std::vector<double>{0.0}));
        EXPECT_TRUE(device.GetDocumentInfo()->Author().empty());
    }
    // Raised while converting: the next read ends the conversion.
    {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        // The first read succeeds and the second, after the flag went up, has to throw. The
        // failure behind it is reached only if the input ignored the flag.
        FunctionConverter converter([&conversion](const Params& params) {
            params.Output.StartDocument(ZorvoConvertersNS::OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
            char16_t unit;
            params.Input.Read(&unit, 2);
            conversion.stop = true;
            params.Input.Read(&unit, 2);
            ADD_FAILURE() << "read after the stop";
        });
        EXPECT_THROW(conversion.Run(converter), ZorvoConvertersNS::StopException);
        // The document was started but is not ended, unlike with a full device: a stopped
        // conversion leaves no finished document.
        EXPECT_EQ(device.events, (std::vector<std::string>{"start"}));
        EXPECT_FALSE(device.GetDocumentInfo()->LanguageHasBeenDetected());
    }
    // Raised after the conversion, while the analyses read the text: they
    // end, and the script does not run.
    {
        // Raises the conversion's flag when the pipeline first asks for the text.
        class StoppingDevice : public RecordingDevice {
        public:
            using RecordingDevice::RecordingDevice;
            // The analyses get the text through this call, so the conversion is already over when
            // the flag goes up. The text is still returned, and it is left to the analyses to
            // notice the stop.
            Vorsk::BinaryStreamBuf* TextData() override
            {
                *stop = true;
                return RecordingDevice::TextData();
            }
            // Has to be set before the run, because TextData writes through it without a check. It
            // cannot be passed to the constructor, as the conversion that owns the flag is itself
            // built on this device.
            std::atomic<bool>* stop = nullptr;
        };
        Vorsk::ByteStreamBuf output;
        StoppingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        device.stop = &conversion.stop;
        conversion.summarySize = 40;
        conversion.script = Script("DocumentInfo.Author = 'script';\n");
        FunctionConverter converter(PassThrough);
        EXPECT_THROW(conversion.Run(converter), ZorvoConvertersNS::StopException);
        const DocumentInfo& info = *device.GetDocumentInfo();
        EXPECT_EQ(device.events, (std::vector<std::string>{"start", "string", "end"}));
        // The language was still detected, while the summary that follows gave no concepts. The
        // stop therefore took effect between the start of the analyses and the end of the summary.
        EXPECT_TRUE(info.LanguageHasBeenDetected());
        EXPECT_TRUE(info.Concepts().empty());
        EXPECT_TRUE(info.Author().empty());
    }
}

TEST_F(Pipeline, ProgressFillsThirtyPercentBeforeTheSummary)
{
    // The share of the conversion depends on the summary switch alone. With the switch on it ends
    // at 0.3 even for a summary size of 0, where no summary follows; with the switch off it fills
    // the whole range.
    struct Case {
        bool summaryStep;
        std::uint32_t summarySize;
        double lastOfConversion;
    } const cases[] = {{false, 40, 1.0}, {true, 0, 0.3}, {true, 40, 0.3}};
    for (const Case& c : cases) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        conversion.summarySize = c.summarySize;
        Switches on;
        on.summary = c.summaryStep;
        FunctionConverter converter(PassThrough, on);
        conversion.Run(converter);
        const std::vector<double>& reports = conversion.entry->reports;
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports[0], 0.0);
        // The first report is the start and the second the end of the conversion itself.
        EXPECT_DOUBLE_EQ(reports[1], c.lastOfConversion);
        if (!c.summaryStep || c.summarySize == 0) {
            // Nothing above the conversion's share when no summary ran.
            EXPECT_EQ(reports.size(), 2u);
            // The checks below index a third report, which exists only when the summary ran.
            continue;
        }
        // The summary step: 0.3 + 0.7 × (0, tokenizing..., 0.4, windows..., 0.6, 1).
        EXPECT_DOUBLE_EQ(reports[2], 0.3);
        EXPECT_DOUBLE_EQ(reports.back(), 1.0);
        // Equal neighbours are allowed: the conversion ends at 0.3 and the summary starts there,
        // so that value is reported twice.
        for (std::size_t i = 1; i < reports.size(); ++i)
            EXPECT_LE(reports[i - 1], reports[i]) << i;
        // Searches with a tolerance, since scaled values need not be equal to the last bit. The
        // two looked for are 0.3 + 0.28 = 0.58 and 0.3 + 0.42 = 0.72. Their positions are not
        // fixed because the number of reports in between depends on the text.
        auto has = [&](double value) {
            for (double report : reports)
                if (std::abs(report - value) < 1e-9)
                    return true;
            return false;
        };
        EXPECT_TRUE(has(0.3 + 0.7 * 0.4));
        EXPECT_TRUE(has(0.3 + 0.7 * 0.6));
    }
}

// ---- The post-conversion script ----

TEST_F(Pipeline, AScriptThatSetsNothingChangesNothing)
{
    // Keeps the encoded information of the run without a script, which comes first, for comparison
    // with the second run.
    std::string before;
    for (bool withScript : {false, true}) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, Utf16(ENGLISH));
        conversion.summarySize = 40;
        // The script reads properties but assigns none. Reading alone must not mark a property as
        // changed.
        if (withScript)
            conversion.script = Script("var title = DocumentInfo.Title;\nvar text = PostConversion.ConvertedData;\n");
        FunctionConverter converter(PassThrough);
        conversion.Run(converter);
        // Comparing the whole stream form covers every stored field at once, including ones this
        // test does not name.
        const std::string encoded = Vorsk::Testing::Encode(*device.GetDocumentInfo());
        if (withScript) {
            EXPECT_EQ(encoded, before);
        }
        before = encoded;
    }
}

TEST_F(Pipeline, AScriptChangesTheInformation)
{
    Conversion conversion(m_Device, Utf16(ENGLISH));
    conversion.summarySize = 40;
    // The size check runs inside the script and throws on a mismatch, which would fail the run. It
    // expects bytes, so two for each UTF-16 unit.
    conversion.script = Script(
        "if (PostConversion.ConvertedData.GetSize() !== " + std::to_string(ENGLISH.size() * 2) +
        ") throw new Error('text');\n"
        "DocumentInfo.Title = DocumentInfo.Title + 'New title';\n"
        "DocumentInfo.Author = 'An author';\n"
        "DocumentInfo.Concepts = ['first concept', 'second'];\n"
        "DocumentInfo.SummarySentences = ['The first new sentence.', 'And a second one.'];\n");
    FunctionConverter converter(PassThrough);
    conversion.Run(converter);
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    // The script appended to the old title, so this result also shows that it saw an empty one.
    EXPECT_EQ(info.Title(), u"New title");
    EXPECT_EQ(info.Author(), u"An author");
    EXPECT_EQ(info.Concepts(), (DocumentInfo::ConceptList{u"first concept", u"second"}));
    // The summary is rebuilt from the new sentences, each followed by an empty line, the last one
    // included.
    EXPECT_EQ(info.Summary(), u"The first new sentence.\n\nAnd a second one.\n\n");
    ASSERT_EQ(info.SummarySentences().size(), 2u);
    EXPECT_EQ(info.SummarySentences()[0]->Sentence(), u"The first new sentence.");
    // Scores are numbered by position from 0, and the word count is taken anew from the text: "And
    // a second one." has 4.
    EXPECT_EQ(info.SummarySentences()[0]->Score(), 0u);
    EXPECT_EQ(info.SummarySentences()[1]->Sentence(), u"And a second one.");
    EXPECT_EQ(info.SummarySentences()[1]->WordCount(), 4u);
    EXPECT_EQ(info.SummarySentences()[1]->Score(), 1u);
}

TEST_F(Pipeline, AnEmptySentenceListEmptiesTheSummary)
{
    Conversion conversion(m_Device, Utf16(ENGLISH));
    conversion.summarySize = 40;
    // An empty list is an assignment and not the same as leaving the property alone. It removes
    // even the summary the document brought along.
    conversion.script = Script("DocumentInfo.SummarySentences = [];\n");
    FunctionConverter converter([](const Params& params) {
        params.Output.GetDocumentInfo()->Summary(u"The author's own summary.");
        PassThrough(params);
    });
    conversion.Run(converter);
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    EXPECT_TRUE(info.Summary().empty());
    EXPECT_TRUE(info.SummarySentences().empty());
}

TEST_F(Pipeline, AcceptedMustBeTrueItself)
{
    Conversion conversion(m_Device, Utf16(ENGLISH));
    // The number 1 counts as true in a script condition but is not the value true, so the document
    // is rejected. The author is set first to show that the verdict decides over all changes of
    // the script.
    conversion.script = Script("DocumentInfo.Author = 'ignored';\nDocumentInfo.Accepted = 1;\n");
    FunctionConverter converter(PassThrough);
    try {
        conversion.Run(converter);
        FAIL() << "accepted";
    } catch (const ZorvoConvertersNS::RejectedPostConversionException& error) {
        EXPECT_EQ(error.What(), u"The post-conversion script rejected the document.");
    }
    // A rejected document keeps its information as it was, although the script had already
    // assigned the author.
    EXPECT_TRUE(m_Device.GetDocumentInfo()->Author().empty());
}

// Reaches the protected step that applies a script's changes.
class ChangesConverter : public FunctionConverter {
public:
    // The using declaration below makes the inherited step public, so a test can call it without
    // running a script or a conversion.
    ChangesConverter() : FunctionConverter(PassThrough) {}
    using FunctionConverter::ApplyDocumentInfoChanges;
};

TEST_F(Pipeline, FieldsAreReplacedAndBlankNamesDropped)
{
    using namespace COMZorvoConvertersWrappersNS;
    // Stands for what a script would hand back, created with an empty title among its starting
    // values. Only the fields are then written, through the same COM call a script uses.
    const auto changed = CreateDocumentInfoSP(u"u", u"", u"", Vorsk::DateTime(0), u"", u"", {}, {}, {});
    // The caller keeps ownership of the string and the variant and frees both after the call. The
    // check in between is an EXPECT, so a failed call does not skip the two releases.
    auto put = [&](const std::u16string& name, const Vorsk::Variant& value) {
        Platform::BSTR wide = Platform::SysAllocStringLen(name.data(), static_cast<std::uint32_t>(name.size()));
        Platform::VARIANT variant = value.AsWindowsVariant();
        EXPECT_EQ(changed->put_Field(wide, variant), Platform::S_OK);
        Platform::VariantClear(&variant);
        Platform::SysFreeString(wide);
    };
    // A name of blanks only is accepted by the call itself and dropped later, when the changes are
    // applied.
    put(u"   ", Vorsk::Variant(5));
    put(u"  Keywords  ", Vorsk::Variant(u"alpha beta"));
    put(u"Pages", Vorsk::Variant(12));

    // One value of each kind to tell the two rules apart: the old field must vanish because the
    // script wrote fields, and the title must stay because it did not write one.
    m_Device.GetDocumentInfo()->Field("Old", Vorsk::Variant(1));
    m_Device.GetDocumentInfo()->Title(u"kept");
    Conversion conversion(m_Device);
    ChangesConverter converter;
    converter.ApplyDocumentInfoChanges(changed, conversion.Params());
    const DocumentInfo& info = *m_Device.GetDocumentInfo();
    std::vector<std::string> names;
    for (auto field = info.FieldBegin(); field != info.FieldEnd(); ++field)
        names.push_back(field->first);
    // The fields are replaced as a set, not merged, so "Old" is gone. The blanks around "Keywords"
    // are cut off.
    EXPECT_EQ(names, (std::vector<std::string>{"Keywords", "Pages"}));
    // The lookup uses another case than the stored name and must still find it.
    EXPECT_EQ(info.Field("keywords").AsWString(), u"alpha beta");
    EXPECT_EQ(info.Field("Pages").AsULong(), 12u);
    // Only what the script wrote changes.
    EXPECT_EQ(info.Title(), u"kept");
}

TEST_F(Pipeline, ScriptFailuresNameTheScript)
{
    Vorsk::ByteStreamBuf output;
    // The two cases fail at different points: the first script runs and throws on its third line,
    // the second names a language for which there is no engine, so its code is never reached.
    struct Case {
        std::string code;
        std::u16string language;
        std::string expected; // after the path
    } const cases[] = {
        {"var a = 1;\nvar b = 2;\nthrow new Error('broken here');\n", u"JScript",
         " post conversion script generated the following error: "},
        {"x = 1;\n", u"vbscript", " post conversion script generated the following error: "},
    };
    for (const Case& c : cases) {
        Vorsk::ByteStreamBuf text;
        RecordingDevice device(text);
        Conversion conversion(device, Utf16(ENGLISH));
        conversion.script = Script(c.code, c.language);
        FunctionConverter converter(PassThrough);
        const std::string before = Vorsk::Testing::Encode(*device.GetDocumentInfo());
        try {
            conversion.Run(converter);
            ADD_FAILURE() << "no error";
        } catch (const ZorvoConvertersNS::InvalidPostConversionException& error) {
            const std::string what = Utf8(error.What());
            const std::string path = Utf8(conversion.script.GetPath());
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for a prefix. The rest of the message depends on the engine and is checked in parts
            // below.
            EXPECT_EQ(what.rfind("The " + path + c.expected, 0), 0u) << what;
            ASSERT_FALSE(error.GetMessageInfo().IsNull());
            if (c.language == u"vbscript") {
                // Without a running script there is no position to report, so this message carries
                // only the text of the error.
                EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), ZorvoConvertersNS::Messages::POST_SCRIPT_ERROR_TEXT);
                EXPECT_NE(what.find("does not exist"), std::string::npos) << what;
            } else {
                // An error thrown by the script has a position. The line is 3 because the throw
                // follows two lines ending in \n; the column is left open.
                EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), ZorvoConvertersNS::Messages::POST_SCRIPT_ERROR_AT);
                EXPECT_NE(what.find("broken here"), std::string::npos) << what;
                EXPECT_NE(what.find("(line: 3, column: "), std::string::npos) << what;
            }
        }
    }
}

} // namespace PipelineTests
