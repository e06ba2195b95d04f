// The XML library beside libxml2 on real documents.
//
//   SAX parse          the document read by Parser into a handler that takes
//                      every event and reads nothing (names and text still
//                      arrive as UTF-16); expat alone: one XML_Parse of the
//                      whole document with namespace triplets, as ours asks,
//                      into callbacks that do nothing (texts stay UTF-8);
//                      libxml2: xmlSAXUserParseMemory with SAX2 callbacks
//                      that do nothing
//   DOM load           DOMTree::Load, the tree freed afterwards; libxml2:
//                      xmlReadMemory and xmlFreeDoc
//   record extraction  one record per language entry (identifier and name
//                      collected, the record built and handed over); beside
//                      it expat's and libxml2's plain SAX parse of the same
//                      document
//
// The documents: shared-mime-info's freedesktop.org.xml (SAX and DOM) and
// iso-codes' iso_639-3.xml (SAX and record extraction). Each is run a
// number of rounds over the document in memory, every row once per round;
// the best round counts.
// Prints MB/s (10^6 bytes per second) and our speed as a share of
// libxml2's and of expat's (above 1: ours is faster); the share of
// expat's is what our layer keeps of the parser under it.
//
// Usage: XmlBench [rounds] (default 20) [sax|dom|languages|extraction]:
// with a row named, only our side of it runs, the rounds over and over,
// for a profiler (languages: the SAX parse of the second document).

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>
#include <VorskXML/VorskXMLRecordExtractor.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <expat.h>

#if VORSK_BENCH_LIBXML2
#include <libxml/parser.h>
#include <libxml/tree.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Runs every task once per round, the tasks one after the other within a
// round, so that a machine busier at one moment slows them alike; answers
// each task's fastest round, in seconds.
std::vector<double> Best(int rounds, const std::vector<std::function<void()>>& tasks)
{
    std::vector<double> best(tasks.size(), 1e30);
    for (int i = 0; i < rounds; ++i) {
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            const auto start = std::chrono::steady_clock::now();
            tasks[t]();
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            if (elapsed.count() < best[t])
                best[t] = elapsed.count();
        }
    }
    return best;
}

// Times in seconds; 0 where there is none.
void Report(const char* what, std::size_t bytes, double ours, double expat, double peer)
{
    const double megabytes = static_cast<double>(bytes) / 1e6;
    auto speed = [&](double seconds) {
        char text[16];
        std::snprintf(text, sizeof text, seconds > 0 ? "%.1f" : "-", megabytes / seconds);
        return std::string(text);
    };
    auto share = [&](double seconds) {
        char text[16];
        std::snprintf(text, sizeof text, seconds > 0 ? "%.2fx" : "-", seconds / ours);
        return std::string(text);
    };
    std::printf("%-30s %9s %9s %9s %11s %9s\n", what, speed(ours).c_str(), speed(expat).c_str(), speed(peer).c_str(),
                share(peer).c_str(), share(expat).c_str());
}

void OurSax(const std::string& document)
{
    Vorsk::ByteStreamBuf buffer(document);
    VorskXML::SAXInterface handler;
    VorskXML::Parser().Parse(buffer, handler, u"", false);
}

void OurDom(const std::string& document)
{
    Vorsk::ByteStreamBuf buffer(document);
    VorskXML::DOMTree tree;
    tree.Load(VorskXML::Parser(), buffer);
}

class CountRecords : public VorskXML::XMLRecordExportInterface {
public:
    std::size_t count = 0;
    bool ExportRecord(VorskXML::RecordPtr&) override
    {
        ++count;
        return true;
    }
};

std::size_t OurExtraction(const std::string& document)
{
    static const VorskXML::XMLDefinitionPtr definitions = [] {
        VorskXML::XMLRecordDefinitionPtr entry(new VorskXML::XMLRecordDefinition);
        entry->UID(new VorskXML::XMLMetaFieldDefinition(u"%[@id]"));
        entry->Title(new VorskXML::XMLMetaFieldDefinition(u"%[@name]"));
        VorskXML::XMLDefinitionPtr set(new VorskXML::XMLDefinition(false));
        set->AddRecordDefinition(u"iso_639_3_entries/iso_639_3_entry", entry);
        return set;
    }();
    Vorsk::ByteStreamBuf buffer(document);
    CountRecords counter;
    const std::u16string name = u"iso_639-3.xml";
    const bool stop = false;
    VorskXML::SAXXMLRecordExtractor extractor(*definitions, counter, name, stop);
    VorskXML::Parser().Parse(buffer, extractor, u"", false);
    return counter.count;
}

void XMLCALL ExpatStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL ExpatEnd(void*, const XML_Char*) {}
void XMLCALL ExpatText(void*, const XML_Char*, int) {}

void ExpatSax(const std::string& document)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, '\x01');
    XML_SetReturnNSTriplet(parser, 1);
    XML_SetElementHandler(parser, &ExpatStart, &ExpatEnd);
    XML_SetCharacterDataHandler(parser, &ExpatText);
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_OK)
        std::printf("warning: expat's parse failed\n");
    XML_ParserFree(parser);
}

#if VORSK_BENCH_LIBXML2
void IgnoreStart(void*, const xmlChar*, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                 const xmlChar**)
{
}
void IgnoreEnd(void*, const xmlChar*, const xmlChar*, const xmlChar*) {}
void IgnoreText(void*, const xmlChar*, int) {}

void PeerSax(const std::string& document)
{
    xmlSAXHandler handler{};
    handler.initialized = XML_SAX2_MAGIC;
    handler.startElementNs = &IgnoreStart;
    handler.endElementNs = &IgnoreEnd;
    handler.characters = &IgnoreText;
    if (xmlSAXUserParseMemory(&handler, nullptr, document.data(), static_cast<int>(document.size())) != 0)
        std::printf("warning: libxml2's SAX parse failed\n");
}

void PeerDom(const std::string& document)
{
    xmlDocPtr tree = xmlReadMemory(document.data(), static_cast<int>(document.size()), "document.xml", nullptr,
                                   XML_PARSE_NONET);
    if (tree == nullptr)
        std::printf("warning: libxml2's tree load failed\n");
    xmlFreeDoc(tree);
}
#endif

std::string ReadDocument(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string mimePath = "/usr/share/mime/packages/freedesktop.org.xml";
    const std::string languagesPath = "/usr/share/xml/iso-codes/iso_639-3.xml";
    const std::string mime = ReadDocument(mimePath);
    const std::string languages = ReadDocument(languagesPath);
    if (mime.empty() || languages.empty() || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [rounds] (needs %s and %s: shared-mime-info and iso-codes)\n", argv[0],
                     mimePath.c_str(), languagesPath.c_str());
        return 1;
    }
    if (argc > 2) {
        const std::string row = argv[2];
        for (int i = 0; i < rounds; ++i) {
            if (row == "sax") {
                OurSax(mime);
            } else if (row == "languages") {
                OurSax(languages);
            } else if (row == "dom") {
                OurDom(mime);
            } else if (row == "extraction") {
                OurExtraction(languages);
            } else {
                std::fprintf(stderr, "unknown row %s (sax, dom, languages, extraction)\n", row.c_str());
                return 1;
            }
        }
        return 0;
    }
    std::size_t records = 0;
    try {
        OurSax(mime);
        OurDom(mime);
        records = OurExtraction(languages);
    } catch (const VorskXML::XMLException&) {
        std::fprintf(stderr, "a document is not well-formed\n");
        return 1;
    }
    std::printf("%s: %zu bytes; %s: %zu bytes, %zu records; best of %d rounds\n", mimePath.c_str(), mime.size(),
                languagesPath.c_str(), languages.size(), records, rounds);
    std::printf("%-30s %9s %9s %9s %11s %9s\n", "MB/s", "VorskXML", "expat", "libxml2", "of libxml2", "of expat");
    std::vector<std::function<void()>> tasks = {
        [&] { OurSax(mime); },        [&] { OurDom(mime); },      [&] { OurSax(languages); },
        [&] { OurExtraction(languages); }, [&] { ExpatSax(mime); }, [&] { ExpatSax(languages); },
    };
#if VORSK_BENCH_LIBXML2
    xmlInitParser();
    tasks.push_back([&] { PeerSax(mime); });
    tasks.push_back([&] { PeerSax(languages); });
    tasks.push_back([&] { PeerDom(mime); });
#endif
    const std::vector<double> times = Best(rounds, tasks);
#if VORSK_BENCH_LIBXML2
    xmlCleanupParser();
#endif
    const double oursSax = times[0];
    const double oursDom = times[1];
    const double oursLanguages = times[2];
    const double oursExtraction = times[3];
    const double expatSax = times[4];
    const double expatLanguages = times[5];
    const double peerSax = times.size() > 6 ? times[6] : 0;
    const double peerLanguages = times.size() > 6 ? times[7] : 0;
    const double peerDom = times.size() > 6 ? times[8] : 0;
    Report("SAX parse (mime)", mime.size(), oursSax, expatSax, peerSax);
    Report("DOM load (mime)", mime.size(), oursDom, 0, peerDom);
    Report("SAX parse (languages)", languages.size(), oursLanguages, expatLanguages, peerLanguages);
    Report("record extraction (languages)", languages.size(), oursExtraction, expatLanguages, peerLanguages);
#if !VORSK_BENCH_LIBXML2
    std::printf("(libxml2 was not found when this program was built: no comparison)\n");
#endif
    std::printf("expat alone / libxml2, speed: %.2fx (mime), %.2fx (languages)\n",
                peerSax > 0 ? peerSax / expatSax : 0.0, peerLanguages > 0 ? peerLanguages / expatLanguages : 0.0);
    std::printf("record extraction / plain SAX parse of the same document, time: %.2f\n",
                oursExtraction / oursLanguages);
    return 0;
}
