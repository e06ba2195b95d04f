// The record converter: a record's stream form into the device's text and
// document information (URI with and without the record's own, title and
// summary cleared by empty ones, fields with names outside ASCII, an empty
// body), inputs without a marker, cut records, a stop between the read and
// the fields, and detection by the marker.

#include "ConvertersTestConversion.h"
#include "ConvertersTestRecords.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoRecordConverter.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskXML/VorskXMLRecord.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

namespace RecordConverterTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConvertersNS::RecordConverter;
using VorskXML::Record;

// Exercises the record converter end to end: a record is encoded to bytes, converted into a device
// that logs its events, and the resulting document information is compared with what went in.
// StreamForm builds the bytes, and RecordConversion ties device and conversion together and plants
// old values before the run. Most tests then call Run and read the device's events, its strings
// and Info. The stop test instead calls Convert itself with a wrapped input, and the detection
// test asks the factory for a converter.
const std::u16string DOCUMENT_URI = u"file:///data/books.xml?catalog/book[b1]";

// Path, inner path and size are fixed, since the tests vary only body, title, URI, excerpt and
// fields. An empty `uri` stands for a record without one of its own, so the converted document's
// URI should remain.
std::string StreamForm(const std::u16string& body, const std::u16string& title, const std::u16string& uri,
                       const std::u16string& excerpt,
                       const std::vector<std::pair<std::u16string, std::u16string>>& fields = {})
{
    Record record(u"file:///data/books.xml", u"catalog/book[b1]", 1234, body, title, uri,
                  Vorsk::DateTime::minimum, excerpt);
    for (const auto& [name, value] : fields)
        record.SetField(name, value);
    return Vorsk::Testing::Encode(record);
}

// Counts by walking the iterators, so a field that arrives under an unexpected name still shows up
// in the total.
std::size_t FieldCount(const DocumentInfo& info)
{
    return static_cast<std::size_t>(std::distance(info.FieldBegin(), info.FieldEnd()));
}

// Keeps the title the document was started with.
class TitleDevice : public RecordingDevice {
public:
    using RecordingDevice::RecordingDevice;
    // The record's title replaces the one in the document information later in the conversion, so
    // the starting title has to be caught here to be compared at all.
    std::u16string title;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        title = params.Title;
        // Forwarding keeps the "start" event in the log that the tests compare.
        RecordingDevice::vStartDocument(params);
    }
};

// One conversion of `bytes`; the device holds "old" title and summary
// before, so that clearing shows.
struct RecordConversion {
    // The URI and the old values have to be in place before Run, because the converter reads the
    // one and overwrites the others.
    explicit RecordConversion(const std::string& bytes) : conversion(device, bytes)
    {
        conversion.uri = DOCUMENT_URI;
        device.GetDocumentInfo()->Title(u"old title");
        device.GetDocumentInfo()->Summary(u"old summary");
    }

    void Run() { conversion.Run(RecordConverter("")); }

    const DocumentInfo& Info() const { return *device.GetDocumentInfo(); }

    // Declaration order matters: members are initialised from top to bottom, the device takes
    // `output` and the conversion takes `device`. Reordering them would hand out references to
    // objects not yet constructed.
    Vorsk::ByteStreamBuf output;
    TitleDevice device{output};
    Conversion conversion;
};

TEST(RecordConverter, TypeFileTypeAndSwitches)
{
    const RecordConverter converter("");
    EXPECT_EQ(converter.ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_RECORD);
    EXPECT_TRUE(converter.FileType().empty());
    EXPECT_TRUE(converter.SummaryStep() && converter.LanguageDetection() && converter.ExcerptStep() &&
                converter.ShingleExtraction() && converter.InputDecompression() &&
                converter.InterruptibleInput() && converter.PostConversionStep());
}

TEST(RecordConverter, RecordIntoTextAndInformation)
{
    RecordConversion run(StreamForm(u"The body of the book.", u"Dune", u"", u"A desert planet.",
                                    {{u"Author", u"Herbert"}, {u"Pages", u"412"}}));
    run.Run();
    EXPECT_EQ(run.device.events, (std::vector<std::string>{"start", "string", "end"}));
    EXPECT_EQ(run.device.strings, std::vector<std::u16string>{u"The body of the book."});
    // The document was started titled with the converted document's URI.
    EXPECT_EQ(run.device.title, DOCUMENT_URI);
    EXPECT_EQ(run.Info().URI(), DOCUMENT_URI);
    EXPECT_EQ(run.Info().Title(), u"Dune");
    EXPECT_EQ(run.Info().Summary(), u"A desert planet.");
    EXPECT_EQ(run.Info().Field("Author").AsWString(), u"Herbert");
    EXPECT_EQ(run.Info().Field("Pages").AsWString(), u"412");
    // The record's path, date, file name and size are not used.
    EXPECT_TRUE(run.Info().FileType().empty());
}

TEST(RecordConverter, TheRecordsOwnURIWins)
{
    RecordConversion run(StreamForm(u"body", u"t", u"https://books.example/dune", u"e"));
    run.Run();
    EXPECT_EQ(run.Info().URI(), u"https://books.example/dune");
}

TEST(RecordConverter, EmptyTitleExcerptAndBody)
{
    // The field is the only content, which shows that empty texts do not end the conversion early.
    // With no body there is no "string" event between "start" and "end".
    RecordConversion run(StreamForm(u"", u"", u"", u"", {{u"Author", u"Austen"}}));
    run.Run();
    EXPECT_TRUE(run.Info().Title().empty());
    EXPECT_TRUE(run.Info().Summary().empty());
    EXPECT_EQ(run.Info().Field("Author").AsWString(), u"Austen");
    EXPECT_EQ(run.device.events, (std::vector<std::string>{"start", "end"}));
    EXPECT_FALSE(run.device.HasTextData());
}

TEST(RecordConverter, FieldNamesOutsideASCIIArriveAsUTF8)
{
    // Names are trimmed of surrounding blanks, and one that is blank throughout is dropped, so
    // four fields go in and three come out.
    RecordConversion run(StreamForm(u"b", u"t", u"", u"e",
                                    {{u"Auteur\u00E9", u"Verne"}, {u"\u4F5C\u8005", u"\u9C81\u8FC5"},
                                     {u"  spaced  ", u"kept"}, {u"   ", u"dropped"}}));
    run.Run();
    // Fields are looked up by UTF-8 bytes: U+00E9 becomes C3 A9, and U+4F5C becomes E4 BD 9C.
    EXPECT_EQ(run.Info().Field("Auteur\xC3\xA9").AsWString(), u"Verne");
    EXPECT_EQ(run.Info().Field("\xE4\xBD\x9C\xE8\x80\x85").AsWString(), u"\u9C81\u8FC5");
    EXPECT_EQ(run.Info().Field("spaced").AsWString(), u"kept");
    EXPECT_EQ(FieldCount(run.Info()), 3U);
}

TEST(RecordConverter, AnInputWithoutMarkerIsAnEmptyRecord)
{
    // Nothing at all, a marker cut short, unrelated XML and a marker with another version all
    // count as no marker. None of them throws, and the planted title and summary are cleared as by
    // an empty record.
    for (const std::string& bytes : {std::string(), std::string("{- ZorvoRecord"),
                                     std::string("<catalog><book/></catalog> and more bytes than a marker"),
                                     std::string("{- ZorvoRecord v:9.99 -}rest")}) {
        SCOPED_TRACE(bytes);
        RecordConversion run(bytes);
        run.Run();
        EXPECT_EQ(run.Info().URI(), DOCUMENT_URI);
        EXPECT_TRUE(run.Info().Title().empty());
        EXPECT_TRUE(run.Info().Summary().empty());
        EXPECT_TRUE(FieldCount(run.Info()) == 0);
        EXPECT_FALSE(run.device.HasTextData());
    }
}

TEST(RecordConverter, ACutRecordIsACorruptedDocument)
{
    const std::string whole = StreamForm(u"body text", u"title", u"uri", u"excerpt", {{u"f", u"v"}});
    // Cuts start at the full marker length, because a shorter input has no marker and would
    // convert as an empty record instead of throwing. The upper bound leaves out the complete
    // record, which is valid.
    for (std::size_t size = Record::MARKER_LENGTH; size < whole.size(); size += 3) {
        SCOPED_TRACE(size);
        RecordConversion run(whole.substr(0, size));
        EXPECT_THROW(run.Run(), ZorvoConvertersNS::CorruptedDocumentException);
    }
    // A length that promises more than the input holds allocates nothing
    // for it and fails the same way.
    std::string huge = whole.substr(0, Record::MARKER_LENGTH) + std::string("\xF0\xFF\xFF\x7F", 4);
    RecordConversion run(huge);
    EXPECT_THROW(run.Run(), ZorvoConvertersNS::CorruptedDocumentException);
}

TEST(RecordConverter, AStopEndsTheFieldsButTheBodyIsWritten)
{
    RecordConversion run(StreamForm(u"body", u"title", u"", u"", {{u"a", u"1"}, {u"b", u"2"}}));
    // Wraps the run's own input and shares its stop object, so the stop is raised from within the
    // reading. Run would use the plain input, hence the direct call to Convert.
    StoppingInput input(run.conversion.input, run.conversion.stop);
    EXPECT_THROW(RecordConverter("").Convert(run.conversion.Params().WithInput(input, false)),
                 ZorvoConvertersNS::StopException);
    // The exception comes only after the title is set and the document is written through to
    // "end"; just the fields are missing.
    EXPECT_TRUE(FieldCount(run.Info()) == 0);
    EXPECT_EQ(run.Info().Title(), u"title");
    EXPECT_EQ(run.device.events, (std::vector<std::string>{"start", "string", "end"}));
}

TEST(RecordConverter, DetectedByItsMarker)
{
    const std::string bytes = StreamForm(u"b", u"t", u"", u"");
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("", nullptr));
    VorskFile::MemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 65536);
    bool usedCopy = false;
    const auto converter = factory->CreateConverter(input, false, nullptr, usedCopy);
    // ASSERT rather than EXPECT, as the next line dereferences the converter.
    ASSERT_FALSE(converter.IsNull());
    EXPECT_EQ(converter->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_RECORD);
}

} // namespace RecordConverterTests
