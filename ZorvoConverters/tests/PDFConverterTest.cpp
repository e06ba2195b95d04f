// The PDF converter: the committed files of tests/data/pdf (information,
// fonts of two sizes, passwords, permissions, rotation, two columns), cut
// and damaged files, the stop flag and the private copy of the input; and
// PDFs made at test time from man pages by groff and by ghostscript, whose
// words must be pdftotext's and whose information must be pdfinfo's.

#include "ConvertersTestConversion.h"
#include "ConvertersTestDeflate.h"
#include "ConvertersTestNestedForms.h"
#include "ConvertersTestWords.h"

#include "src/pdf/ZorvoPDFLineBuilder.h"
#include "src/pdf/ZorvoPDFReaderProcess.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoPDFConverter.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <signal.h>
#include <thread>
#include <sys/stat.h>

namespace PDFConverterTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::DocumentInfo;
using ZorvoConvertersNS::OutputDevice;
using ZorvoConvertersNS::PDFConverter;
using ZorvoConvertersNS::PDFLineBuilder;
using ZorvoConvertersNS::PDFWord;

const std::string DATA = ZORVO_PDF_TEST_DATA;

std::string Committed(const std::string& name)
{
    return Vorsk::Testing::ReadFile(DATA + "/" + name);
}

bool HasProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// A text device that also keeps what the converter sent: the document's
// start, each page's size and each string with its position.
class PageRecorder : public ZorvoConvertersNS::TextOutputDevice {
public:
    struct Page {
        std::uint32_t height;
        std::uint32_t width;
        std::vector<std::string> classes;
        std::vector<ConverterString> strings;
    };

    explicit PageRecorder(Vorsk::BinaryStreamBuf& output) : TextOutputDevice(&output, "", 0, 0) {}

    void StartPage(const StartPageParams& params) override
    {
        pages.push_back({params.Height, params.Width, params.CSSClasses, {}});
        TextOutputDevice::StartPage(params);
    }

    bool positioned = false;
    std::vector<std::string> documentClasses;
    std::vector<Page> pages;

protected:
    void vStartDocument(const StartDocumentParams& params) override
    {
        positioned = params.Positioned;
        documentClasses = params.CSSClasses;
        TextOutputDevice::vStartDocument(params);
    }
    void vWriteString(const ConverterString& text, const std::u16string& link) override
    {
        if (!pages.empty())
            pages.back().strings.push_back(text);
        TextOutputDevice::vWriteString(text, link);
    }
};

struct Converted {
    Vorsk::ByteStreamBuf output;
    Vorsk::SmartPtr<PageRecorder> device{new PageRecorder(output)};
    std::u16string Text() const { return Units(output); }
    const DocumentInfo& Info() const { return *device->GetDocumentInfo(); }
};

// Converts `bytes` through the whole pipeline with a text device;
// `temporaryPath`: the converter's folder of temporary files.
void Convert(Converted& converted, const std::string& bytes, const std::string& temporaryPath = "",
             bool compressed = false)
{
    const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(temporaryPath));
    Conversion conversion(*converted.device, compressed ? Deflated(bytes) : bytes);
    conversion.compressed = compressed;
    conversion.Run(*converter);
}

// ---- Words and their comparison with the peer ----

std::u16string Wide(const std::string& utf8)
{
    return Platform::WidenUtf8(utf8);
}

// A folder of the test's own, removed at the end.
struct Folder {
    Folder()
    {
        char pattern[] = "/tmp/kyto-pdftest-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    std::size_t Entries() const
    {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(path),
                                                      std::filesystem::directory_iterator()));
    }
    std::string path;
};

// pdfinfo's fields of a file (dates in ISO form).
std::map<std::string, std::string> PdfInfo(const std::string& path)
{
    std::map<std::string, std::string> fields;
    const std::string out = Vorsk::Testing::CommandOutput("pdfinfo -isodates '" + path + "' 2>/dev/null");
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find('\n', start);
        if (end == std::string::npos)
            end = out.size();
        const std::string line = out.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::size_t value = colon + 1;
            while (value < line.size() && line[value] == ' ')
                ++value;
            fields[line.substr(0, colon)] = line.substr(value);
        }
        start = end + 1;
    }
    return fields;
}

// An ISO date as pdfinfo prints it ("2021-06-07T08:09:10+02", "...Z",
// "...+05:30") in seconds since 1970.
std::int64_t IsoSeconds(const std::string& text)
{
    std::smatch match;
    static const std::regex form(R"((\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)(Z|([+-])(\d\d)(?::?(\d\d))?)?)");
    if (!std::regex_match(text, match, form))
        return -1;
    std::tm fields{};
    fields.tm_year = std::stoi(match[1]) - 1900;
    fields.tm_mon = std::stoi(match[2]) - 1;
    fields.tm_mday = std::stoi(match[3]);
    fields.tm_hour = std::stoi(match[4]);
    fields.tm_min = std::stoi(match[5]);
    fields.tm_sec = std::stoi(match[6]);
    std::int64_t seconds = ::timegm(&fields);
    if (match[8].matched) {
        const std::int64_t offset =
            std::stoi(match[9]) * 3600 + (match[10].matched ? std::stoi(match[10]) * 60 : 0);
        seconds += match[8] == "+" ? -offset : offset;
    }
    return seconds;
}

// Our information equals pdfinfo's: title, author, subject, keywords,
// creator, producer, dates and page count.
void ExpectPdfInfo(const DocumentInfo& info, const std::string& path)
{
    SCOPED_TRACE(path);
    const auto peer = PdfInfo(path);
    ASSERT_TRUE(peer.count("Pages")) << "pdfinfo read nothing";
    const auto text = [&](const char* key) { return peer.count(key) ? Wide(peer.at(key)) : std::u16string(); };
    EXPECT_EQ(info.Title(), text("Title"));
    EXPECT_EQ(info.Author(), text("Author"));
    const std::pair<const char*, const char*> fields[] = {{"Subject", DocumentInfo::SUBJECT},
                                                          {"Keywords", DocumentInfo::KEYWORDS},
                                                          {"Creator", DocumentInfo::CREATOR},
                                                          {"Producer", DocumentInfo::PRODUCER}};
    for (const auto& [key, field] : fields) {
        if (peer.count(key))
            EXPECT_EQ(info.Field(field).AsWString(), text(key)) << key;
        else
            EXPECT_FALSE(info.FieldExists(field)) << key;
    }
    const std::pair<const char*, const char*> dates[] = {{"CreationDate", DocumentInfo::CREATION_DATE},
                                                         {"ModDate", DocumentInfo::MODIFICATION_DATE}};
    for (const auto& [key, field] : dates) {
        if (peer.count(key)) {
            ASSERT_TRUE(info.FieldExists(field)) << key;
            EXPECT_EQ(info.Field(field).AsDateTime().UTCTime(), IsoSeconds(peer.at(key))) << key << " " << peer.at(key);
        } else {
            EXPECT_FALSE(info.FieldExists(field)) << key;
        }
    }
    EXPECT_EQ(info.Field(DocumentInfo::PAGE_COUNT).AsInt(), std::stoi(peer.at("Pages")));
}

// ---- The committed files ----

TEST(PDFConverter, CommittedFileGivesPagesLinesAndInformation)
{
    Converted converted;
    Convert(converted, Committed("info.pdf"));
    const PageRecorder& device = *converted.device;
    EXPECT_TRUE(device.positioned);
    EXPECT_EQ(device.documentClasses, std::vector<std::string>{"pdfDocument"});
    ASSERT_EQ(device.pages.size(), 2u);
    for (const auto& page : device.pages) {
        EXPECT_EQ(page.width, 612u);
        EXPECT_EQ(page.height, 792u);
        EXPECT_EQ(page.classes, std::vector<std::string>{"pdfPage"});
    }

    // One string per line, joined words; "left" and "right" stand too far
    // apart to join.
    const auto& first = device.pages[0].strings;
    std::vector<std::u16string> texts;
    for (const auto& string : first)
        texts.push_back(string.String());
    EXPECT_EQ(texts, (std::vector<std::u16string>{u"The analytical engine weaves algebraic patterns",
                                                  u"just as the Jacquard loom weaves flowers and leaves.",
                                                  u"Notes by the translator", u"left", u"right"}));
    ASSERT_EQ(first.size(), 5u);
    // Drawn at x 72, baselines at 720 and 650 (the box's bottom is the
    // descent below them), sizes 12 and 18.
    EXPECT_NEAR(first[0].X(), 72.0, 0.5);
    EXPECT_NEAR(first[0].Y(), 720.0, 4.0);
    EXPECT_LT(first[0].Y(), 720.0);
    EXPECT_NEAR(first[0].FontSize(), 12.0, 0.01);
    EXPECT_NEAR(first[2].FontSize(), 18.0, 0.01);
    EXPECT_NEAR(first[2].Y(), 650.0, 6.0);
    EXPECT_GT(first[0].Length(), 200.0f);
    EXPECT_LT(first[0].X() + first[0].Length(), 400.0f);
    EXPECT_NEAR(first[4].X(), 400.0, 0.5);
    ASSERT_EQ(device.pages[1].strings.size(), 1u);
    EXPECT_EQ(device.pages[1].strings[0].String(), u"Second page of the memoir.");
    EXPECT_NE(converted.Text().find(u"Notes by the translator\n"), std::u16string::npos);

    const DocumentInfo& info = converted.Info();
    EXPECT_EQ(info.Title(), u"Quarterly Report \u00e9");
    EXPECT_EQ(info.Author(), u"Ada Lovelace");
    EXPECT_EQ(info.Field(DocumentInfo::SUBJECT).AsWString(), u"Engines");
    EXPECT_EQ(info.Field(DocumentInfo::KEYWORDS).AsWString(), u"analytical, engine");
    EXPECT_EQ(info.Field(DocumentInfo::CREATOR).AsWString(), u"Kyto tests");
    EXPECT_EQ(info.Field(DocumentInfo::CREATION_DATE).AsDateTime(), Vorsk::DateTime(2020, 0, 2, 3, 4, 5, true));
    // 08:09:10 at +02:00.
    const Vorsk::DateTime modified(2021, 5, 7, 6, 9, 10, true);
    EXPECT_EQ(info.Field(DocumentInfo::MODIFICATION_DATE).AsDateTime(), modified);
    EXPECT_EQ(info.Date(), modified);
    EXPECT_EQ(info.Field(DocumentInfo::PAGE_COUNT).AsInt(), 2);
    EXPECT_FALSE(info.DocumentCopyProtected());
    EXPECT_EQ(info.FileType(), u"pdf");
}

TEST(PDFConverter, InformationEqualsPdfinfos)
{
    if (!HasProgram("pdfinfo"))
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    for (const char* name : {"info.pdf", "twocolumn.pdf", "rotated.pdf", "no-copy.pdf"}) {
        Converted converted;
        Convert(converted, Committed(name));
        ExpectPdfInfo(converted.Info(), DATA + "/" + name);
    }
}

TEST(PDFConverter, PasswordsAndPermissions)
{
    {
        Converted converted;
        EXPECT_THROW(Convert(converted, Committed("user-password.pdf")), ZorvoConvertersNS::EncryptedDocumentException);
    }
    {
        // Copying refused, accessibility allowed: converted and marked.
        Converted converted;
        Convert(converted, Committed("no-copy.pdf"));
        EXPECT_TRUE(converted.Info().DocumentCopyProtected());
        EXPECT_NE(converted.Text().find(u"Jacquard loom"), std::u16string::npos);
        EXPECT_EQ(converted.Info().Author(), u"Ada Lovelace");
    }
    {
        Converted converted;
        EXPECT_THROW(Convert(converted, Committed("no-extract.pdf")),
                     ZorvoConvertersNS::CopyProtectedDocumentException);
        EXPECT_TRUE(converted.output.Bytes().empty());
    }
}

TEST(PDFConverter, RotatedPageKeepsItsDisplayedSize)
{
    Converted converted;
    Convert(converted, Committed("rotated.pdf"));
    const auto& pages = converted.device->pages;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 792u);
    EXPECT_EQ(pages[0].height, 612u);
    EXPECT_EQ(pages[1].width, 612u);
    EXPECT_GT(WordF1(converted.Text(), u"The analytical engine weaves algebraic patterns just as the Jacquard loom weaves "
                                   u"flowers and leaves. Notes by the translator left right Second page of the memoir."),
              0.99);
    for (const auto& string : pages[0].strings) {
        // Every string lies on the turned page.
        EXPECT_GE(string.Y(), 0.0f);
        EXPECT_LE(string.Y() + string.FontSize(), 612.0f + 1.0f);
    }
}

TEST(PDFConverter, TwoColumnsReadDownEachColumn)
{
    Converted converted;
    Convert(converted, Committed("twocolumn.pdf"));
    const std::u16string text = converted.Text();
    // The items, in the order the text gives them.
    std::vector<int> order;
    const std::string utf8 = Vorsk::Testing::Utf8(text);
    static const std::regex item(R"(item(\d+))");
    for (auto it = std::sregex_iterator(utf8.begin(), utf8.end(), item); it != std::sregex_iterator(); ++it)
        order.push_back(std::stoi((*it)[1]));
    std::vector<int> expected(60);
    for (int i = 0; i < 60; ++i)
        expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(order, expected) << utf8.substr(0, 600);
    if (HasProgram("pdftotext")) {
        const std::string peer =
            Vorsk::Testing::CommandOutput("pdftotext -enc UTF-8 '" + DATA + "/twocolumn.pdf' - 2>/dev/null");
        EXPECT_GE(WordF1(text, Wide(peer)), 0.97);
    }
}

TEST(PDFConverter, HTMLOutputPlacesThePages)
{
    Vorsk::ByteStreamBuf output;
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLStyleSheet> sheet(new ZorvoConvertersNS::HTMLStyleSheet);
    const Vorsk::SmartPtr<ZorvoConvertersNS::HTMLOutputDevice> device(new ZorvoConvertersNS::HTMLOutputDevice(
        &output, "", 0, Vorsk::SmartPtrToConst<ZorvoConvertersNS::HTMLStyleSheet>(sheet.Get()), "", 0));
    const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(""));
    Conversion conversion(*device, Committed("info.pdf"));
    conversion.Run(*converter);
    const std::string html = output.Bytes();
    EXPECT_NE(html.find("pdfPage"), std::string::npos);
    EXPECT_NE(html.find("Notes by the translator"), std::string::npos);
    EXPECT_NE(html.find("<title>Quarterly Report &eacute;</title>"), std::string::npos) << html.substr(0, 400);
}

// ---- Damaged inputs, the stop flag, the private copy ----

TEST(PDFConverter, CutAndDamagedFilesAreCorrupted)
{
    const std::string whole = Committed("twocolumn.pdf");
    std::string noHeader = whole;
    noHeader.replace(0, 8, "%XYZ-9.9");
    std::string noObjects = whole;
    for (std::size_t at = noObjects.find(" obj"); at != std::string::npos; at = noObjects.find(" obj", at + 1))
        noObjects.replace(at, 4, " jbo");
    const std::pair<const char*, std::string> cases[] = {
        {"empty", ""},
        {"header only", "%PDF-1.4\n"},
        {"first half", whole.substr(0, whole.size() / 2)},
        {"first tenth", whole.substr(0, whole.size() / 10)},
        {"plain text", "This is not a PDF document at all.\n"},
        {"objects renamed", noObjects},
        {"header and body broken", noHeader.substr(0, whole.size() / 3)},
    };
    for (const auto& [name, bytes] : cases) {
        Converted converted;
        EXPECT_THROW(Convert(converted, bytes), ZorvoConvertersNS::CorruptedDocumentException) << name;
    }
}

TEST(PDFConverter, RandomDamageNeverEscapesTheExceptions)
{
    // Bytes overwritten at spread places: the file converts (the reader
    // mends what it can) or is corrupted, and nothing else happens.
    const std::string whole = Committed("info.pdf");
    std::uint32_t seed = 12345;
    for (int round = 0; round < 40; ++round) {
        std::string damaged = whole;
        for (int hit = 0; hit < 1 + round % 5; ++hit) {
            seed = seed * 1103515245u + 12345u;
            damaged[(seed >> 8) % damaged.size()] = static_cast<char>(seed >> 24);
        }
        Converted converted;
        try {
            Convert(converted, damaged);
        } catch (const ZorvoConvertersNS::CorruptedDocumentException&) {
        }
    }
}

TEST(PDFConverter, FullDeviceEndsTheDocumentWithWhatItHolds)
{
    // The device's limit is reached on the first page: the conversion ends
    // as a success with the text written, and no page is taken as failed.
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output, 64);
    const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(""));
    Conversion conversion(device, Committed("info.pdf"));
    EXPECT_NO_THROW(conversion.Run(*converter));
    EXPECT_TRUE(device.IsFull());
    ASSERT_FALSE(device.strings.empty());
    EXPECT_EQ(device.strings[0], u"The analytical engine weaves algebraic patterns");
    EXPECT_EQ(device.events.back(), "end");
}

TEST(PDFConverter, CompressedInputIsInflatedFirst)
{
    Converted converted;
    Convert(converted, Committed("info.pdf"), "", true);
    EXPECT_NE(converted.Text().find(u"Second page of the memoir."), std::u16string::npos);
}

TEST(PDFConverter, StopFlagEndsAtAPage)
{
    Converted converted;
    const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(""));
    Conversion conversion(*converted.device, Committed("info.pdf"));
    // Raised once the first page is done.
    conversion.entry->onProgress = [&](double progress) {
        if (progress > 0.0 && progress < 1.0)
            conversion.stop = true;
    };
    EXPECT_THROW(conversion.Run(*converter), ZorvoConvertersNS::StopException);
    EXPECT_EQ(converted.device->pages.size(), 1u);
}

// The CPU time a process has spent, in clock ticks; -1 once it is gone.
long long ProcessTicks(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return -1;
    // The fields after the command's closing parenthesis: utime is the
    // 12th of them.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int index = 1; index <= 12 && fields >> field; ++index)
        if (index >= 12)
            ticks = std::stoll(field);
    return ticks;
}

// A page of forms nested 9 deep (hours of poppler's time) is ended inside
// the page as soon as the stop flag rises: the reader process is killed
// and reaped, and the thread's next PDF gets a new reader.
TEST(PDFConverter, StopEndsAPageOfNestedFormsAtOnce)
{
    Converted converted;
    const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(""));
    Conversion conversion(*converted.device, NestedFormsPDF("firstpageword", 9));
    int reader = -1;
    std::thread watcher;
    std::chrono::steady_clock::time_point stopped;
    // Once the text page is done, the reader is in the forms' page: the
    // stop comes when it has spent a fifth of a second there.
    conversion.entry->onProgress = [&](double progress) {
        if (progress <= 0.0 || progress >= 1.0 || watcher.joinable())
            return;
        reader = ZorvoConvertersNS::PDFReaderProcess::OfThisThread(conversion.stop).ProcessID();
        const long long before = ProcessTicks(reader);
        watcher = std::thread([&, before] {
            while (ProcessTicks(reader) >= 0 && ProcessTicks(reader) < before + ::sysconf(_SC_CLK_TCK) / 5)
                std::this_thread::yield();
            stopped = std::chrono::steady_clock::now();
            conversion.stop = true;
        });
    };
    EXPECT_THROW(conversion.Run(*converter), ZorvoConvertersNS::StopException);
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_TRUE(watcher.joinable());
    watcher.join();
    EXPECT_LT(std::chrono::duration<double>(ended - stopped).count(), 5.0);
    EXPECT_EQ(converted.device->pages.size(), 1u);
    // Gone, not left converting.
    EXPECT_NE(::kill(reader, 0), 0);

    Converted next;
    Convert(next, NestedFormsPDF("nextdocumentword", 0));
    EXPECT_NE(next.Text().find(u"nextdocumentword"), std::u16string::npos);
}

// A reader that dies in a document fails that document alone, with how it
// ended; the next document is read by a new one.
TEST(PDFConverter, ReaderThatEndsFailsItsDocumentOnly)
{
    Converted converted;
    const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(""));
    Conversion conversion(*converted.device, NestedFormsPDF("firstpageword", 9));
    conversion.entry->onProgress = [&](double progress) {
        if (progress > 0.0 && progress < 1.0)
            ::kill(ZorvoConvertersNS::PDFReaderProcess::OfThisThread(conversion.stop).ProcessID(), SIGSEGV);
    };
    try {
        conversion.Run(*converter);
        ADD_FAILURE() << "converted";
    } catch (const ZorvoConvertersNS::CannotConvertException& error) {
        EXPECT_NE(error.What().find(u"signal 11"), std::u16string::npos) << Platform::NarrowToUtf8(error.What());
    }
    Converted next;
    Convert(next, NestedFormsPDF("nextdocumentword", 0));
    EXPECT_NE(next.Text().find(u"nextdocumentword"), std::u16string::npos);
}

TEST(PDFConverter, InputCopyIsPrivateAndRemovedOnEveryPath)
{
    Folder folder;
    // Seen while the conversion runs: one file, mode 0600.
    std::vector<std::uint32_t> modes;
    {
        Converted converted;
        const Vorsk::SmartPtrToConst<PDFConverter> converter(new PDFConverter(folder.path));
        Conversion conversion(*converted.device, Committed("info.pdf"));
        conversion.entry->onProgress = [&](double) {
            for (const auto& entry : std::filesystem::directory_iterator(folder.path)) {
                struct stat status;
                if (::lstat(entry.path().c_str(), &status) == 0)
                    modes.push_back(status.st_mode & 07777);
            }
        };
        conversion.Run(*converter);
    }
    ASSERT_FALSE(modes.empty());
    for (const std::uint32_t mode : modes)
        EXPECT_EQ(mode, 0600u);
    EXPECT_EQ(folder.Entries(), 0u);

    for (const char* name : {"user-password.pdf", "no-extract.pdf"}) {
        Converted converted;
        EXPECT_ANY_THROW(Convert(converted, Committed(name), folder.path));
        EXPECT_EQ(folder.Entries(), 0u) << name;
    }
    Converted converted;
    EXPECT_ANY_THROW(Convert(converted, "%PDF-1.4\nbroken", folder.path));
    EXPECT_EQ(folder.Entries(), 0u);
}

TEST(PDFConverter, FactoryGivesThePDFConverter)
{
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory("", nullptr));
    const auto converter = factory->CreateConverter(ZorvoConvertersNS::CONVERTER_TYPE_PDF);
    ASSERT_FALSE(converter.IsNull());
    EXPECT_NE(dynamic_cast<const PDFConverter*>(converter.Get()), nullptr);
    Vorsk::ByteStreamBuf output;
    const Vorsk::SmartPtr<PageRecorder> device(new PageRecorder(output));
    Conversion conversion(*device, Committed("info.pdf"));
    conversion.Run(*converter);
    EXPECT_EQ(device->pages.size(), 2u);
}

// ---- PDFs made now by real tools ----

// Up to `count` short man page sources. The pages of tools every build
// machine has come first, so the PDFs do not change with what else happens
// to be installed; without them, pages spread over sections 1, 5 and 7.
std::vector<std::string> ManPageSources(std::size_t count)
{
    std::vector<std::string> sources;
    for (const char* name : {"man1/cat.1.gz", "man1/wc.1.gz", "man1/uniq.1.gz", "man1/date.1.gz", "man1/ls.1.gz"}) {
        const std::string path = std::string("/usr/share/man/") + name;
        if (sources.size() < count && std::filesystem::is_regular_file(path))
            sources.push_back(path);
    }
    for (const char* section : {"/usr/share/man/man1", "/usr/share/man/man5", "/usr/share/man/man7"}) {
        if (sources.size() >= count || !std::filesystem::is_directory(section))
            continue;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(section)) {
            // Pages of a few screens: groff's PDF device takes its time.
            if (entry.is_regular_file() && entry.path().extension() == ".gz" && entry.file_size() < 6000)
                names.push_back(entry.path().string());
        }
        std::sort(names.begin(), names.end());
        // Spread over the section rather than its first letters.
        for (std::size_t i = 0; i < names.size() && sources.size() < count; i += std::max<std::size_t>(1, names.size() / 5))
            sources.push_back(names[i]);
    }
    return sources;
}

// Converts the PDF and compares its words with pdftotext's.
void ExpectPeerWords(const std::string& pdf)
{
    SCOPED_TRACE(pdf);
    const std::string bytes = Vorsk::Testing::ReadFile(pdf);
    ASSERT_GT(bytes.size(), 100u);
    Converted converted;
    Convert(converted, bytes);
    const std::string peer = Vorsk::Testing::CommandOutput("pdftotext -enc UTF-8 '" + pdf + "' - 2>/dev/null");
    const double f1 = WordF1(converted.Text(), Wide(peer));
    EXPECT_GE(f1, 0.97);
    ExpectPdfInfo(converted.Info(), pdf);
}

// Makes a PDF of each of `count` man pages with `command` (which reads the
// page's source on its standard input and takes the PDF's path as $1) and
// compares it with the peers.
void ExpectPeerWordsOfManPages(std::size_t count, const std::string& command)
{
    const auto sources = ManPageSources(count);
    if (sources.empty())
        GTEST_SKIP() << "no man pages installed";
    Folder folder;
    int made = 0;
    for (const std::string& source : sources) {
        const std::string pdf = folder / (std::to_string(made) + ".pdf");
        const std::string line = "zcat '" + source + "' | sh -c '" + command + "' make '" + pdf + "' 2>/dev/null";
        if (std::system(line.c_str()) != 0 || !std::filesystem::exists(pdf) || std::filesystem::file_size(pdf) < 200)
            continue;
        ++made;
        ExpectPeerWords(pdf);
    }
    EXPECT_GT(made, 0);
}

TEST(PDFConverter, ManPagesThroughGroffGivePdftotextsWords)
{
    if (!HasProgram("pdftotext") || !HasProgram("pdfinfo") ||
        std::system("groff -Tpdf -Z </dev/null >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "groff's PDF device (groff) or poppler-utils is not installed";
    ExpectPeerWordsOfManPages(4, "groff -man -Tpdf -t -e > \"$1\"");
}

TEST(PDFConverter, PostScriptThroughGhostscriptGivesPdftotextsWords)
{
    if (!HasProgram("pdftotext") || !HasProgram("pdfinfo") || !HasProgram("ps2pdf"))
        GTEST_SKIP() << "ghostscript or poppler-utils is not installed";
    ExpectPeerWordsOfManPages(2, "groff -man -Tps -t -e | ps2pdf - \"$1\"");
}

// ---- Words into lines ----

PDFWord Word(const std::u16string& text, double x, double baseline, double width, double size = 10,
             bool spaceAfter = true, int rotation = 0)
{
    PDFWord word;
    word.text = text;
    word.xMin = x;
    word.xMax = x + width;
    word.yMin = baseline - size;
    word.yMax = baseline;
    word.fontSize = size;
    word.spaceAfter = spaceAfter;
    word.rotation = rotation;
    return word;
}

std::vector<ConverterString> Lines(const std::vector<PDFWord>& words, double pageHeight = 800)
{
    PDFLineBuilder builder(pageHeight, PDFConverter::LINE_BASELINE_TOLERANCE, PDFConverter::LINE_GAP_LIMIT);
    std::vector<ConverterString> lines;
    ConverterString line;
    for (const PDFWord& word : words) {
        if (builder.Add(word, line))
            lines.push_back(line);
    }
    if (builder.Finish(line))
        lines.push_back(line);
    return lines;
}

std::vector<std::u16string> Texts(const std::vector<ConverterString>& lines)
{
    std::vector<std::u16string> texts;
    for (const auto& line : lines)
        texts.push_back(line.String());
    return texts;
}

TEST(PDFLineBuilder, JoinsWordsOfOneLine)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<PDFWord> words;
        std::vector<std::u16string> lines;
    } cases[] = {
        {"one line", {Word(u"a", 10, 100, 20), Word(u"b", 33, 100, 20)}, {u"a b"}},
        {"no space after: glued", {Word(u"ab", 10, 100, 20, 10, false), Word(u"cd", 30, 100, 20)}, {u"abcd"}},
        {"gap of a font size", {Word(u"a", 10, 100, 20), Word(u"b", 40, 100, 20)}, {u"a", u"b"}},
        {"gap just under", {Word(u"a", 10, 100, 20), Word(u"b", 39.9, 100, 20)}, {u"a b"}},
        {"overlap joins", {Word(u"a", 10, 100, 20), Word(u"b", 25.1, 100, 20)}, {u"a b"}},
        {"overlap of half a size", {Word(u"a", 10, 100, 20), Word(u"b", 25, 100, 20)}, {u"a", u"b"}},
        {"same start: drawn over", {Word(u"a", 10, 100, 20, 10, false), Word(u"b", 10, 100, 20)}, {u"a", u"b"}},
        {"back on one baseline", {Word(u"ab", 50, 100, 20, 10, false), Word(u"cd", 20, 100, 40)}, {u"ab", u"cd"}},
        {"backwards is a new line", {Word(u"a", 100, 100, 20), Word(u"b", 10, 112, 20)}, {u"a", u"b"}},
        {"baseline within a tenth", {Word(u"a", 10, 100, 20), Word(u"b", 33, 100.9, 20)}, {u"a b"}},
        {"baseline a tenth off", {Word(u"a", 10, 100, 20), Word(u"b", 33, 101, 20)}, {u"a", u"b"}},
        {"other font size", {Word(u"a", 10, 100, 20), Word(u"b", 33, 100, 20, 11)}, {u"a", u"b"}},
        {"other rotation", {Word(u"a", 10, 100, 20), Word(u"b", 33, 100, 20, 10, true, 2)}, {u"a", u"b"}},
        {"non-finite word left out", {Word(u"a", 10, 100, 20), Word(u"x", inf, 100, 20), Word(u"b", 33, 100, 20)},
         {u"a b"}},
        {"empty word left out", {Word(u"", 10, 100, 20), Word(u"b", 33, 100, 20)}, {u"b"}},
        {"nothing", {}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Texts(Lines(c.words)), c.lines) << c.name;
}

TEST(PDFLineBuilder, LinePositionIsItsBox)
{
    const auto lines = Lines({Word(u"a", 10, 100, 20), Word(u"b", 33, 100, 30)}, 800);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].X(), 10.0f);
    EXPECT_FLOAT_EQ(lines[0].Y(), 700.0f);
    EXPECT_FLOAT_EQ(lines[0].Length(), 53.0f);
    EXPECT_FLOAT_EQ(lines[0].FontSize(), 10.0f);
    EXPECT_EQ(lines[0].StringAttributes(), 0u);
}

TEST(PDFLineBuilder, RotatedWritingDirections)
{
    // Top to bottom (a quarter turn): the baseline is the left side.
    PDFWord a;
    a.text = u"a";
    a.rotation = 1;
    a.fontSize = 10;
    a.spaceAfter = true;
    a.xMin = 50, a.xMax = 60, a.yMin = 100, a.yMax = 120;
    PDFWord b = a;
    b.text = u"b";
    b.yMin = 125, b.yMax = 140;
    EXPECT_EQ(Texts(Lines({a, b})), std::vector<std::u16string>{u"a b"});
    b.xMin = 52;
    EXPECT_EQ(Texts(Lines({a, b})), (std::vector<std::u16string>{u"a", u"b"}));
    // Bottom to top: the next word lies above.
    a.rotation = b.rotation = 3;
    b.xMin = 50;
    b.yMin = 80, b.yMax = 98;
    EXPECT_EQ(Texts(Lines({a, b})), std::vector<std::u16string>{u"a b"});
    // Upside down: the next word lies to the left.
    a.rotation = b.rotation = 2;
    a.xMin = 100, a.xMax = 120, a.yMin = 100, a.yMax = 110;
    b.xMin = 80, b.xMax = 97, b.yMin = 100, b.yMax = 110;
    EXPECT_EQ(Texts(Lines({a, b})), std::vector<std::u16string>{u"a b"});
}

} // namespace PDFConverterTests

namespace PDFConverterTests {

std::string Libraries(const std::string& file)
{
    std::string listing;
    if (FILE* pipe = ::popen(("ldd '" + file + "' 2>&1").c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe))
            listing.append(buffer, got);
        ::pclose(pipe);
    }
    return listing;
}

// The conversion library does not load poppler: the reader module beside
// it does, opened at the first PDF (which every test above converts
// through), so that a program that converts no PDF neither loads poppler's
// libraries nor pays their relocations at start.
TEST(PDFReaderModuleTest, PopplerComesWithTheReaderModuleOnly)
{
    const std::string library = ZORVO_CONVERTERS_LIBRARY;
    const std::string module = ZORVO_PDF_READER_MODULE;
    EXPECT_EQ(std::filesystem::path(module).parent_path(), std::filesystem::path(library).parent_path());
    EXPECT_EQ(std::filesystem::path(module).filename(), "libZorvoPDFReader.so");
    const std::string needed = Libraries(library);
    EXPECT_NE(needed.find("libVorskBase.so"), std::string::npos) << needed;
    EXPECT_EQ(needed.find("poppler"), std::string::npos) << needed;
    EXPECT_NE(Libraries(module).find("libpoppler-cpp.so"), std::string::npos) << Libraries(module);

    // And the module reads.
    Converted converted;
    Convert(converted, Committed("info.pdf"));
    EXPECT_GT(converted.Info().Title().size(), 0u);
    EXPECT_FALSE(converted.device->pages.empty());
}

} // namespace PDFConverterTests
