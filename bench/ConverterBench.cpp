// Converters on real files, beside a peer program on the same files: each
// file goes through BaseConverter::Convert (the factory's converter, a text
// device, the indexer's settings without summary or shingles), and through
// the peer command, whose standard output is its text. Reported per
// converter: MB/s of input and files/s for both, the peak of the memory
// pool during our runs, and the word-level F1 of our text against the
// peer's (case and white space folded; the peer's text is the reference).
//
//     ConverterBench [converter ...]      (default: every converter listed
//                                          but html-large)
//
// Each converter brings its files and its peer (a row of SUBJECTS). The
// plain-text converter reads the licences of /usr/share/common-licenses and
// the man pages of manpages, -fr, -de and -es rendered with groff, each
// re-encoded by iconv into cp1252, cp850, and UTF-16LE with and without a
// mark; its peer is `iconv -f <charset> -t UTF-16LE`, and iconv(3) inside
// the process for a comparison without the program's start. The RTF
// converter reads documents LibreOffice writes from man pages in eight
// languages; its peer is unrtf --text. The ZIP converter reads the wheels of
// /usr/share/python-wheels and an archive of the python3.11-doc pages made
// with zip at bench time; its peer is `unzip -p`, and its agreement is the
// share of archives whose attachments inflate to exactly the bytes unzip
// gives. The PDF converter reads man pages rendered by groff's PDF device
// and by ghostscript's ps2pdf from groff's PostScript; its peer is
// pdftotext, and its row adds pages/s. Every row also gives the most our
// RSS grew during one conversion and the largest RSS of a peer run.
// The WordPerfect converter reads large 5.x and 6.x documents generated
// from the licences and man pages (bold words, letters of character set 1,
// a summary packet; 6.x with general text packets); its peer is wpd2text of
// libwpd-tools (its UTF-8 compared as UTF-16LE).
// The HTML converter reads the HTML pages of python3-doc
// (/usr/share/doc/python3-doc/html); its peer is libxml2's HTML parser
// inside the process (htmlReadMemory, recovering, then a walk that collects
// the text of the body, scripts and styles aside), when libxml2-dev was
// found at build time. Its peak is counted through libxml2's allocator
// hooks, printed beside ours. "html-large" converts three generated pages
// of 32 MiB (small elements, links, plain sentences) beside the same peer:
// its memory rows are the point (the converter parses at most the first
// 16 MiB of a page; libxml2 takes all of it, so the F1 is low by design).
// The Word converter reads documents LibreOffice writes from man pages in
// three languages and a Greek text, twice: beside antiword ("doc") and
// beside catdoc ("doc-cd"), both giving UTF-8.
// The Excel and PowerPoint converters read workbooks and presentations
// LibreOffice writes at bench time from the licences' lines
// (make_office_samples.py bench), beside the committed samples and
// python3-xlrd's namesdemo.xls; their peers are catdoc's xls2csv and
// catppt (UTF-8, compared as UTF-16LE). catppt finds no text in the
// presentations LibreOffice writes, so the PowerPoint row's F1 is taken
// against the texts the generator wrote them from (NAME.expected.txt).

#include <ConvertersTestIconv.h>
#include <ConvertersTestWords.h>
#include <HTMLLargePages.h>
#include <LanguageTestTexts.h>
#include <WordPerfectTestDocuments.h>

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskMem/VorskMemoryPool.h>

#include <Platform/Utf8.h>

#if VORSK_BENCH_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The XML converter's run (ConverterBenchXML.cpp): it writes records, not
// text, so it has a peer of its own.
namespace ConverterBenchXML {
void Run(const std::string& folder);
}

namespace {

using Clock = std::chrono::steady_clock;
using ZorvoConvertersNS::BaseConverter;
using ZorvoConverters::Testing::Iconv;
using ZorvoConverters::Testing::WordF1;

// Keeps the in-process peer's results alive.
volatile std::size_t g_Sink = 0;

// One input file and the peer command that reads it.
struct Sample {
    std::string path;
    std::string peerCommand;
    std::uint64_t bytes = 0;
    // The source charset, for a peer run inside the process.
    std::string charset;
};

struct Subject {
    const char* name;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter;
    // Writes the files under the folder and lists them; empty when the
    // sources are missing.
    std::function<std::vector<Sample>(const std::string& folder)> prepare;
    // The peer's work without the cost of starting a program (optional):
    // the file's bytes to its UTF-16 text.
    std::function<std::string(const Sample&, const std::string& bytes)> inProcessPeer;
    // The peer's output as the UTF-16LE text compared with ours (untimed;
    // null: the output as it stands).
    std::function<std::string(const std::string& output)> peerText;
    // How far our result agrees with the peer's output, 0 to 1 (optional;
    // the word-level F1 of the texts otherwise).
    std::function<double(const Sample&, const ZorvoConvertersNS::OutputDevice&, const std::string& peerOutput)>
        agreement;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<Sample> PlainTextFiles(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> texts; // name, UTF-8
    const std::filesystem::path licences = "/usr/share/common-licenses";
    if (std::filesystem::is_directory(licences)) {
        for (const auto& entry : std::filesystem::directory_iterator(licences)) {
            if (entry.is_regular_file())
                texts.emplace_back(entry.path().filename().string(), ReadFile(entry.path().string()));
        }
    }
    for (const auto& page : LanguageTestTexts::RealTexts()) {
        const std::string utf8 = Platform::NarrowToUtf8(page.text);
        std::string name = page.name;
        std::replace(name.begin(), name.end(), '/', '_');
        texts.emplace_back(name, utf8);
    }
    const struct {
        const char* charset;
        const char* suffix;
        const char* mark;
    } encodings[] = {
        {"CP1252", "cp1252", ""}, {"CP850", "cp850", ""}, {"UTF-16LE", "utf16", ""}, {"UTF-16LE", "utf16bom", "\xff\xfe"}};
    std::vector<Sample> samples;
    for (const auto& [name, utf8] : texts) {
        for (const auto& encoding : encodings) {
            const std::string bytes = Iconv(utf8, "UTF-8", encoding.charset).value_or(std::string());
            if (bytes.empty())
                continue;
            const std::string path = folder + "/" + name + "." + encoding.suffix;
            WriteFile(path, std::string(encoding.mark, std::strlen(encoding.mark)) + bytes);
            // The peer is told the charset; iconv keeps a leading mark as U+FEFF.
            samples.push_back({path,
                               std::string("iconv -f ") + encoding.charset + " -t UTF-16LE '" + path + "'" +
                                   (encoding.mark[0] != 0 ? " | tail -c +3" : ""),
                               bytes.size() + std::strlen(encoding.mark), encoding.charset});
        }
    }
    return samples;
}

std::string PlainTextInProcess(const Sample& sample, const std::string& bytes)
{
    const bool marked = bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe';
    return Iconv(marked ? bytes.substr(2) : bytes, sample.charset.c_str(), "UTF-16LE").value_or(std::string());
}

// RTF documents that LibreOffice writes from the man pages of manpages in
// eight languages (RTF_BENCH_PAGES pages each), with the generator of the
// RTF converter's tests; without LibreOffice, the tests' committed samples.
// The first `perLanguage` man7 pages of each language, quoted for a shell.
std::string Man7Pages(const std::vector<const char*>& languages, std::size_t perLanguage)
{
    std::string pages;
    for (const char* language : languages) {
        const std::filesystem::path man7 = std::filesystem::path("/usr/share/man") / language / "man7";
        if (!std::filesystem::is_directory(man7))
            continue;
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(man7)) {
            if (entry.path().extension() == ".gz")
                found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        found.resize(std::min(found.size(), perLanguage));
        for (const std::string& page : found)
            pages += " '" + page + "'";
    }
    return pages;
}

// The peer is unrtf --text with its own tags, less the one that writes a
// \u character as "?": ours writes it as &#N;, which UnrtfText decodes.
constexpr std::size_t RTF_BENCH_PAGES = 25;

std::vector<Sample> RTFFiles(const std::string& folder)
{
    if (std::system("command -v unrtf >/dev/null 2>&1") != 0)
        return {};
    const std::string tags = folder + "/unrtf";
    std::filesystem::create_directories(tags);
    WriteFile(tags + "/text.conf", ReadFile("/usr/share/unrtf/text.conf") + "unisymbol_print\n\t&#%;\n");
    const std::string pages = Man7Pages({"", "fr", "de", "es", "ru", "ja", "zh_CN", "pl"}, RTF_BENCH_PAGES);
    std::string documents = folder + "/rtf";
    const std::string command = "python3 '" ZORVO_RTF_TEST_DATA "/make_rtf_samples.py' '" + documents + "'" + pages +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1 || !std::filesystem::is_directory(documents))
        documents = ZORVO_RTF_TEST_DATA;
    std::vector<Sample> samples;
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
        if (entry.path().extension() != ".rtf")
            continue;
        const std::string path = entry.path().string();
        samples.push_back({path, "unrtf -P '" + tags + "' --text '" + path + "' 2>/dev/null",
                           std::filesystem::file_size(entry.path()), ""});
    }
    return samples;
}

// unrtf's text without its comment lines and header, &#N; decoded, as UTF-16LE.
std::string UnrtfText(const std::string& output)
{
    std::string body;
    std::size_t start = output.find("\n-----------------\n");
    start = start == std::string::npos ? 0 : start + 19;
    for (std::size_t end; start < output.size(); start = end + 1) {
        end = std::min(output.find('\n', start), output.size());
        if (output.compare(start, 3, "###") != 0)
            body.append(output, start, end - start).append("\n");
    }
    std::u16string text;
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t entity = std::min(body.find("&#", i), body.size());
        text += Platform::WidenUtf8(std::string_view(body).substr(i, entity - i));
        if (entity == body.size())
            break;
        const std::size_t semicolon = body.find(';', entity);
        if (semicolon == std::string::npos)
            break;
        text += static_cast<char16_t>(std::atoi(body.c_str() + entity + 2) & 0xFFFF);
        i = semicolon + 1;
    }
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::vector<Sample> HtmlFiles(const std::string&)
{
    std::vector<Sample> samples;
    std::error_code error;
    const std::string root = "/usr/share/doc/python3-doc/html";
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::follow_directory_symlink, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_regular_file(error) && it->path().extension() == ".html")
            samples.push_back({it->path().string(), std::string(), it->file_size(error), std::string()});
    }
    return samples;
}

// Three generated pages of 32 MiB: small elements, links and plain
// sentences (the pages that cost an HTML parse tree the most, and a page
// of one long text).
std::vector<Sample> LargeHtmlFiles(const std::string& folder)
{
    std::vector<Sample> samples;
    for (const ZorvoConverters::Testing::LargePageKind& kind : ZorvoConverters::Testing::LARGE_PAGE_KINDS) {
        const std::string page = ZorvoConverters::Testing::LargePage(
            kind, 32 * 1024 * 1024, "<html><head><title>Large</title></head><body>\n", "</body></html>\n");
        std::string name = kind.name;
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::string path = folder + "/large-" + name + ".html";
        std::ofstream(path, std::ios::binary) << page;
        samples.push_back({path, std::string(), page.size(), std::string()});
    }
    return samples;
}

#if VORSK_BENCH_LIBXML2
// libxml2's allocations, counted: the bytes held now and their peak.
std::size_t g_Libxml2Bytes = 0;
std::size_t g_Libxml2Peak = 0;

void* CountedMalloc(std::size_t size)
{
    auto* block = static_cast<std::size_t*>(std::malloc(size + sizeof(std::size_t)));
    if (block == nullptr)
        return nullptr;
    *block = size;
    g_Libxml2Bytes += size;
    g_Libxml2Peak = std::max(g_Libxml2Peak, g_Libxml2Bytes);
    return block + 1;
}

void CountedFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<std::size_t*>(pointer) - 1;
    g_Libxml2Bytes -= *block;
    std::free(block);
}

void* CountedRealloc(void* pointer, std::size_t size)
{
    if (pointer == nullptr)
        return CountedMalloc(size);
    auto* block = static_cast<std::size_t*>(pointer) - 1;
    const std::size_t old = *block;
    auto* grown = static_cast<std::size_t*>(std::realloc(block, size + sizeof(std::size_t)));
    if (grown == nullptr)
        return nullptr;
    *grown = size;
    g_Libxml2Bytes = g_Libxml2Bytes - old + size;
    g_Libxml2Peak = std::max(g_Libxml2Peak, g_Libxml2Bytes);
    return grown + 1;
}

char* CountedStrdup(const char* text)
{
    const std::size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(CountedMalloc(size));
    if (copy != nullptr)
        std::memcpy(copy, text, size);
    return copy;
}

void IgnoreLibxml2Error(void*, const char*, ...) {}

bool IsElement(const xmlNode* node, const char* name)
{
    return node->name != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// The page's body text as UTF-16 bytes, one space after each text node.
std::string HtmlInProcess(const Sample&, const std::string& bytes)
{
    static const bool hooked = [] {
        xmlMemSetup(CountedFree, CountedMalloc, CountedRealloc, CountedStrdup);
        xmlSetGenericErrorFunc(nullptr, IgnoreLibxml2Error);
        return true;
    }();
    (void)hooked;
    htmlDocPtr document = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                             HTML_PARSE_NONET);
    if (document == nullptr)
        return std::string();
    std::string text;
    std::vector<std::pair<xmlNode*, bool>> pending{{xmlDocGetRootElement(document), false}};
    while (!pending.empty()) {
        auto [node, inBody] = pending.back();
        pending.pop_back();
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_TEXT_NODE && inBody && node->content != nullptr) {
                text += reinterpret_cast<const char*>(node->content);
                text += ' ';
            } else if (node->type == XML_ELEMENT_NODE && node->children != nullptr && !IsElement(node, "script") &&
                       !IsElement(node, "style")) {
                pending.emplace_back(node->children, inBody || IsElement(node, "body"));
            }
        }
    }
    xmlFreeDoc(document);
    const std::u16string units = Platform::WidenUtf8(text);
    std::string utf16(units.size() * 2, '\0');
    std::memcpy(utf16.data(), units.data(), utf16.size());
    return utf16;
}
#endif

// UTF-8 as UTF-16LE bytes.
std::string Utf8ToUtf16Bytes(const std::string& output)
{
    std::string bytes;
    for (const char16_t unit : Platform::WidenUtf8(output)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// Three documents of 2 million characters in each version, cut from the
// licences and the man pages joined (repeated as needed); a summary packet
// in each, and two general text packets in the 6.x ones (wpd2text leaves
// those out, so they are kept short).
std::vector<Sample> WordPerfectFiles(const std::string& folder)
{
    using namespace ZorvoConverters::Testing;
    if (!std::filesystem::exists("/usr/bin/wpd2text"))
        return {};
    std::u16string all;
    const std::filesystem::path licences = "/usr/share/common-licenses";
    if (std::filesystem::is_directory(licences)) {
        for (const auto& entry : std::filesystem::directory_iterator(licences)) {
            if (entry.is_regular_file())
                all += Platform::WidenUtf8(ReadFile(entry.path().string())) + u"\n";
        }
    }
    for (const auto& page : LanguageTestTexts::RealTexts())
        all += page.text + u"\n";
    if (all.empty())
        return {};
    constexpr std::size_t DOCUMENTS = 3;
    constexpr std::size_t DOCUMENT_CHARACTERS = 2000000;
    while (all.size() < DOCUMENTS * DOCUMENT_CHARACTERS)
        all += all;
    const std::vector<std::string> strings = {"file", "Report", "memo", "Budget", "Jane Doe", "", "", "", "words"};
    const std::string summary6 = WP6SummaryEntry(17, "Descriptive Name", WP6Units("Report")) +
                                 WP6SummaryEntry(5, "Author", WP6Units("Jane Doe"));
    std::vector<Sample> samples;
    for (std::size_t n = 0; n < DOCUMENTS; ++n) {
        const std::u16string text = all.substr(n * DOCUMENT_CHARACTERS, DOCUMENT_CHARACTERS);
        for (const bool wp6 : {false, true}) {
            const std::string body = WPTextBytes(text, wp6, 9);
            const std::string bytes =
                wp6 ? WP6Document(body, {{0x12, summary6}, {8, WP6GeneralText({"First"})}, {8, WP6GeneralText({"note"})}})
                    : WP5Document(body, {{1, WP5Summary(strings)}});
            const std::string path = folder + "/part" + std::to_string(n) + (wp6 ? ".wp6" : ".wp5");
            WriteFile(path, bytes);
            samples.push_back({path, "wpd2text '" + path + "'", bytes.size(), ""});
        }
    }
    return samples;
}

// Word documents LibreOffice writes from man pages in English, Russian and
// Japanese (and bash(1), a large one) and from the Greek text of the test samples' generator (tables,
// footnotes, a page header, hyperlink fields), with the committed memo and
// report; the committed samples where LibreOffice is missing. The peers:
// antiword (UTF-8 without wrapping) and catdoc (UTF-8 without wrapping).
constexpr std::size_t DOC_BENCH_PAGES = 25;
// One large document (some 750 KB) for the throughput of long texts.
const std::string DOC_BENCH_LARGE_PAGE =
    std::filesystem::exists("/usr/share/man/man1/bash.1.gz") ? " '/usr/share/man/man1/bash.1.gz'" : "";

std::vector<Sample> WordFiles(const std::string& folder, const std::string& peer)
{
    if (std::system(("command -v " + peer + " >/dev/null 2>&1").c_str()) != 0)
        return {};
    std::string documents = folder + "/doc";
    if (!std::filesystem::is_directory(documents)) {
        const std::string command = "python3 '" ZORVO_DOC_TEST_DATA "/make_doc_samples.py' '" + documents + "'" +
                                    Man7Pages({"", "ru", "ja"}, DOC_BENCH_PAGES) + DOC_BENCH_LARGE_PAGE +
                                    " >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1 || !std::filesystem::is_directory(documents))
            documents = ZORVO_DOC_TEST_DATA;
    }
    std::vector<std::string> paths = {VORSK_FILE_TEST_DATA "/memo.doc", VORSK_FILE_TEST_DATA "/report.doc"};
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
        if (entry.path().extension() == ".doc")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<Sample> samples;
    for (const std::string& path : paths) {
        const std::string command = peer == "antiword" ? "antiword -m UTF-8.txt -w 0 '" + path + "' 2>/dev/null"
                                                       : "catdoc -d utf-8 -w '" + path + "' 2>/dev/null";
        samples.push_back({path, command, std::filesystem::file_size(path), ""});
    }
    return samples;
}

std::vector<Sample> WordFilesBesideAntiword(const std::string& folder)
{
    return WordFiles(folder, "antiword");
}

std::vector<Sample> WordFilesBesideCatdoc(const std::string& folder)
{
    return WordFiles(folder, "catdoc");
}

std::vector<Sample> ZipArchives(const std::string& folder)
{
    std::vector<Sample> samples;
    if (std::system("command -v unzip >/dev/null && command -v zip >/dev/null") != 0)
        return samples;
    std::vector<std::string> archives;
    const std::filesystem::path wheels = "/usr/share/python-wheels";
    if (std::filesystem::is_directory(wheels)) {
        for (const auto& entry : std::filesystem::directory_iterator(wheels)) {
            if (entry.path().extension() == ".whl")
                archives.push_back(entry.path().string());
        }
    }
    const std::string pages = "/usr/share/doc/python3.11/html";
    const std::string made = folder + "/python-doc.zip";
    if (std::filesystem::is_directory(pages) &&
        std::system(("cd " + pages + " && zip -q -r '" + made + "' .").c_str()) == 0)
        archives.push_back(made);
    for (const std::string& path : archives)
        samples.push_back({path, "unzip -p '" + path + "'", std::filesystem::file_size(path), ""});
    return samples;
}

std::string PeerOutput(const std::string& command, double& seconds, long* maxRssKb = nullptr);

// 1 when the attachments, inflated and put in the archive's order (unzip
// -Z1's), are byte for byte what unzip -p gave.
double ZipAgreement(const Sample& sample, const ZorvoConvertersNS::OutputDevice& device,
                    const std::string& peerOutput)
{
    // The attachments come in name order, their names lower-cased.
    std::map<std::u16string, std::string> members;
    ZorvoConvertersNS::Document document("");
    while (device.GetNextAttachment(document)) {
        std::string& inflated = members[document.FileName()];
        Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
        if (data.Size() == 0)
            continue;
        data.SeekG(0);
        VorskCompression::ZLib zlib(1, 8, 15);
        VorskCompression::ICompressedBuffer inflating(&data, &zlib, 65536);
        inflating.Copy(inflated, 0xFFFFFFFF);
    }
    std::string ordered;
    double seconds = 0;
    std::istringstream names(PeerOutput("unzip -Z1 '" + sample.path + "'", seconds));
    std::string name;
    while (std::getline(names, name)) {
        if (name.empty() || name.back() == '/')
            continue;
        const auto found = members.find(Vorsk::ToLower(Platform::WidenUtf8(name)));
        if (found == members.end())
            return 0.0;
        ordered += found->second;
    }
    return ordered == peerOutput ? 1.0 : 0.0;
}

// Man pages of every size, spread over sections 1, 5 and 7, through groff
// -Tpdf; every fourth through groff -Tps and ps2pdf instead.
std::vector<Sample> PDFFiles(const std::string& folder)
{
    if (std::system("command -v pdftotext >/dev/null && groff -Tpdf -Z </dev/null >/dev/null 2>&1") != 0)
        return {};
    std::vector<Sample> samples;
    int made = 0;
    for (const char* section : {"/usr/share/man/man1", "/usr/share/man/man5", "/usr/share/man/man7"}) {
        if (!std::filesystem::is_directory(section))
            continue;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(section)) {
            if (entry.is_regular_file() && entry.path().extension() == ".gz")
                names.push_back(entry.path().string());
        }
        std::sort(names.begin(), names.end());
        for (std::size_t i = 0; i < names.size(); i += std::max<std::size_t>(1, names.size() / 20)) {
            const std::string pdf = folder + "/" + std::to_string(made) + ".pdf";
            std::string command = "zcat '" + names[i] + "' | groff -man -t -e ";
            command += made % 4 == 3 ? "-Tps 2>/dev/null | ps2pdf - '" + pdf + "' 2>/dev/null"
                                     : "-Tpdf 2>/dev/null > '" + pdf + "'";
            ++made;
            if (std::system(command.c_str()) != 0 || !std::filesystem::exists(pdf))
                continue;
            samples.push_back({pdf, "pdftotext -q -enc UTF-16 '" + pdf + "' -", std::filesystem::file_size(pdf), ""});
        }
    }
    return samples;
}

// pdftotext's UTF-16 is big-endian.
std::string BigEndianToLittle(const std::string& output)
{
    std::string bytes = output;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}

// The workbooks (".xls") or presentations (".ppt") of the office samples,
// written once per run under the folder, beside `peer` reading each.
std::vector<Sample> OfficeFiles(const std::string& folder, const std::string& extension, const std::string& peer)
{
    if (std::system(("command -v " + peer + " >/dev/null 2>&1").c_str()) != 0)
        return {};
    const std::string written = folder + "/office";
    if (!std::filesystem::is_directory(written)) {
        const std::string command =
            "python3 '" ZORVO_OFFICE_TEST_DATA "/make_office_samples.py' '" + written + "' bench >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1)
            return {};
    }
    std::vector<std::string> paths;
    for (const std::string& documents : {written, std::string(ZORVO_OFFICE_TEST_DATA)}) {
        if (!std::filesystem::is_directory(documents))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(documents)) {
            if (entry.path().extension() == extension)
                paths.push_back(entry.path().string());
        }
    }
    if (extension == ".xls" && std::filesystem::exists("/usr/share/doc/python3-xlrd/examples/namesdemo.xls"))
        paths.push_back("/usr/share/doc/python3-xlrd/examples/namesdemo.xls");
    std::sort(paths.begin(), paths.end());
    std::vector<Sample> samples;
    for (const std::string& path : paths)
        samples.push_back({path, peer + " -d utf-8 '" + path + "'", std::filesystem::file_size(path), ""});
    return samples;
}

std::u16string Units(const std::string& bytes);

// Word F1 of our text against the texts a sample was written from.
double OfficeExpectedAgreement(const Sample& sample, const ZorvoConvertersNS::OutputDevice& device,
                               const std::string&)
{
    const std::filesystem::path path(sample.path);
    const std::string name = path.filename().string();
    std::ifstream expected(path.parent_path() / (name.substr(0, name.find('.')) + ".expected.txt"));
    std::string line, reference;
    while (std::getline(expected, line))
        reference += line.substr(line.find('\t') + 1) + "\n";
    const auto* ours = dynamic_cast<const Vorsk::ByteStreamBuf*>(device.OutputBuffer());
    if (ours == nullptr || reference.empty())
        return 0.0;
    return WordF1(Units(ours->Bytes()), Platform::WidenUtf8(reference));
}

std::vector<Sample> ExcelFiles(const std::string& folder)
{
    return OfficeFiles(folder, ".xls", "xls2csv");
}

std::vector<Sample> PowerPointFiles(const std::string& folder)
{
    return OfficeFiles(folder, ".ppt", "catppt");
}

const Subject SUBJECTS[] = {
    {"txt", ZorvoConvertersNS::CONVERTER_TYPE_TXT, PlainTextFiles, PlainTextInProcess, nullptr, nullptr},
    {"rtf", ZorvoConvertersNS::CONVERTER_TYPE_RTF, RTFFiles, nullptr, UnrtfText, nullptr},
    {"zip", ZorvoConvertersNS::CONVERTER_TYPE_ZIP, ZipArchives, nullptr, nullptr, ZipAgreement},
    {"pdf", ZorvoConvertersNS::CONVERTER_TYPE_PDF, PDFFiles, nullptr, BigEndianToLittle, nullptr},
    {"wp", ZorvoConvertersNS::CONVERTER_TYPE_WP, WordPerfectFiles, nullptr, Utf8ToUtf16Bytes, nullptr},
    {"doc", ZorvoConvertersNS::CONVERTER_TYPE_DOC, WordFilesBesideAntiword, nullptr, Utf8ToUtf16Bytes, nullptr},
    {"doc-cd", ZorvoConvertersNS::CONVERTER_TYPE_DOC, WordFilesBesideCatdoc, nullptr, Utf8ToUtf16Bytes, nullptr},
    {"xls", ZorvoConvertersNS::CONVERTER_TYPE_XLS, ExcelFiles, nullptr, Utf8ToUtf16Bytes, nullptr},
    {"ppt", ZorvoConvertersNS::CONVERTER_TYPE_PPT, PowerPointFiles, nullptr, Utf8ToUtf16Bytes,
     OfficeExpectedAgreement},
#if VORSK_BENCH_LIBXML2
    {"html", ZorvoConvertersNS::CONVERTER_TYPE_HTML, HtmlFiles, HtmlInProcess, nullptr, nullptr},
    {"html-large", ZorvoConvertersNS::CONVERTER_TYPE_HTML, LargeHtmlFiles, HtmlInProcess, nullptr, nullptr},
#else
    {"html", ZorvoConvertersNS::CONVERTER_TYPE_HTML, HtmlFiles, nullptr, nullptr, nullptr},
    {"html-large", ZorvoConvertersNS::CONVERTER_TYPE_HTML, LargeHtmlFiles, nullptr, nullptr, nullptr},
#endif
};

std::u16string Units(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

std::string PeerOutput(const std::string& command, double& seconds, long* maxRssKb)
{
    const auto start = Clock::now();
    std::string output;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return output;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char block[65536];
    ssize_t got;
    while ((got = read(pipeEnds[0], block, sizeof block)) > 0)
        output.append(block, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    // The peer's own resources: the shell and what it ran.
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child && maxRssKb != nullptr)
        *maxRssKb = std::max(*maxRssKb, usage.ru_maxrss);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return output;
}

// A line of /proc/self/status ("VmHWM:", "VmRSS:"), in kB.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

// Starts the high-water mark again from the current RSS.
void ResetHighWater()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Run(const Subject& subject, const std::string& folder)
{
    const std::vector<Sample> samples = subject.prepare(folder);
    if (samples.empty()) {
        std::printf("%-6s no files (sources missing)\n", subject.name);
        return;
    }
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory(folder, nullptr));
    const Vorsk::SmartPtrToConst<BaseConverter> converter = factory->CreateConverter(subject.converter);
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const VorskCOM::ScriptFile script;

    std::uint64_t bytes = 0;
    double ours = 0, peer = 0, inProcess = 0, f1 = 0;
    std::uint32_t current = 0, peak = 0, basePeak = 0;
    VorskMem::VorskGetMemoryAllocated(current, basePeak);
    std::size_t failures = 0;
    // The most our RSS grew during one conversion, and the largest peer run.
    long oursGrowthKb = 0, peerRssKb = 0;
    std::uint64_t pages = 0;
    for (const Sample& sample : samples) {
        const std::string input = ReadFile(sample.path);
        bytes += input.size();
        VorskFile::MemoryBuffer inputBuffer(input.data(), static_cast<std::uint32_t>(input.size()), 65536);
        Vorsk::ByteStreamBuf output;
        const std::u16string uri(sample.path.begin(), sample.path.end());
        ZorvoConvertersNS::TextOutputDevice device(&output, folder, 0, 0);
        ResetHighWater();
        const long before = StatusKb("VmRSS:");
        const auto start = Clock::now();
        try {
            converter->Convert(BaseConverter::ConvertParams(uri, inputBuffer, false, 1, stop, device, entry,
                                                            BaseConverter::DEFAULT_STEMMING_TYPE,
                                                            BaseConverter::NO_SUMMARY,
                                                            BaseConverter::DEFAULT_STOP_WORDS, 4,
                                                            BaseConverter::NO_SHINGLE, script));
            pages += device.PageCount();
        } catch (const std::exception&) {
            ++failures;
        }
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        oursGrowthKb = std::max(oursGrowthKb, StatusKb("VmHWM:") - before);
        // Without a peer program the peer inside the process gives the reference.
        std::string reference =
            sample.peerCommand.empty() ? std::string() : PeerOutput(sample.peerCommand, peer, &peerRssKb);
        if (subject.peerText)
            reference = subject.peerText(reference);
        if (subject.inProcessPeer) {
            const auto peerStart = Clock::now();
            const std::string text = subject.inProcessPeer(sample, input);
            inProcess += std::chrono::duration<double>(Clock::now() - peerStart).count();
            g_Sink = g_Sink + text.size();
            if (sample.peerCommand.empty())
                reference = text;
        }
        f1 += subject.agreement ? subject.agreement(sample, device, reference)
                                : WordF1(Units(output.Bytes()), Units(reference));
    }
    VorskMem::VorskGetMemoryAllocated(current, peak);
    if (peer == 0)
        peer = inProcess;
    const double files = static_cast<double>(samples.size());
    std::printf("%-6s %5zu files %8.2f MB | ours %8.1f MB/s %9.1f files/s | peer %8.1f MB/s %9.1f files/s | "
                "ours/peer %5.2f | peak %6.1f MB | F1 %.4f%s\n",
                subject.name, samples.size(), static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / ours / 1e6,
                files / ours, static_cast<double>(bytes) / peer / 1e6, files / peer, peer / ours,
                static_cast<double>(std::max(peak, basePeak)) / 1e6, f1 / files,
                failures != 0 ? (" (" + std::to_string(failures) + " failed)").c_str() : "");
    std::printf("%-6s peak memory: ours %.1f MB (RSS growth during one conversion), peer %.1f MB (largest run's RSS)\n",
                subject.name, static_cast<double>(oursGrowthKb) / 1024.0, static_cast<double>(peerRssKb) / 1024.0);
    if (pages != 0)
        std::printf("%-6s %llu pages | ours %9.1f pages/s | peer %9.1f pages/s\n", subject.name,
                    static_cast<unsigned long long>(pages), static_cast<double>(pages) / ours,
                    static_cast<double>(pages) / peer);
    if (subject.inProcessPeer)
        std::printf("%-6s peer inside the process (no program start): %8.1f MB/s, ours/peer %5.2f\n", subject.name,
                    static_cast<double>(bytes) / inProcess / 1e6, inProcess / ours);
#if VORSK_BENCH_LIBXML2
    if (std::strncmp(subject.name, "html", 4) == 0)
        std::printf("%-6s libxml2's peak %6.1f MB\n", subject.name, static_cast<double>(g_Libxml2Peak) / 1e6);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    // The F1's words are runs of letters and digits as the character type
    // says: Greek, Cyrillic and CJK ones too only under a UTF-8 locale.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    char pattern[] = "/tmp/kyto-converterbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    for (const Subject& subject : SUBJECTS) {
        // The large pages are converted on request only: they take seconds
        // and a gigabyte of the peer's memory.
        bool wanted = argc == 1 && std::strcmp(subject.name, "html-large") != 0;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], subject.name) == 0;
        if (wanted)
            Run(subject, folder);
    }
    bool xml = argc == 1;
    for (int i = 1; i < argc; ++i)
        xml = xml || std::strcmp(argv[i], "xml") == 0;
    if (xml)
        ConverterBenchXML::Run(folder);
    std::filesystem::remove_all(folder);
    return 0;
}
