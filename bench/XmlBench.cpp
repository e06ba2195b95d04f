// The XML library beside libxml2 on real documents.
//
//   SAX parse          the document read by Parser into a handler that takes
//                      every event and reads nothing (names and text still
//                      arrive as UTF-16); libxml2: xmlSAXUserParseMemory with
//                      SAX2 callbacks that do nothing (its texts stay UTF-8)
//   DOM load           DOMTree::Load, the tree freed afterwards; libxml2:
//                      xmlReadMemory and xmlFreeDoc
//   record extraction  one record per language entry (identifier and name
//                      collected, the record built and handed over); beside
//                      it libxml2's plain SAX parse of the same document
//
// The documents: shared-mime-info's freedesktop.org.xml (SAX and DOM) and
// iso-codes' iso_639-3.xml (SAX and record extraction). Each is run a
// number of rounds over the document in memory; the best round counts.
// Prints MB/s (10^6 bytes per second) and the ratio of the times, ours /
// libxml2 (below 1: ours is faster).
//
// Usage: XmlBench [rounds] (default 20).

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>
#include <VorskXML/VorskXMLRecordExtractor.h>

#include <VorskBase/VorskByteStreamBuf.h>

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

namespace {

// The fastest of `rounds` runs, in seconds.
double Best(int rounds, const std::function<void()>& run)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed.count() < best)
            best = elapsed.count();
    }
    return best;
}

void Report(const char* what, std::size_t bytes, double ours, double peer)
{
    const double megabytes = static_cast<double>(bytes) / 1e6;
    if (peer > 0)
        std::printf("%-32s %12.1f %12.1f %8.2f\n", what, megabytes / ours, megabytes / peer, ours / peer);
    else
        std::printf("%-32s %12.1f %12s %8s\n", what, megabytes / ours, "-", "-");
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
    std::printf("%-32s %12s %12s %8s\n", "MB/s", "VorskXML", "libxml2", "ratio");
    const double oursSax = Best(rounds, [&] { OurSax(mime); });
    const double oursDom = Best(rounds, [&] { OurDom(mime); });
    const double oursLanguages = Best(rounds, [&] { OurSax(languages); });
    const double oursExtraction = Best(rounds, [&] { OurExtraction(languages); });
#if VORSK_BENCH_LIBXML2
    xmlInitParser();
    Report("SAX parse (mime)", mime.size(), oursSax, Best(rounds, [&] { PeerSax(mime); }));
    Report("DOM load (mime)", mime.size(), oursDom, Best(rounds, [&] { PeerDom(mime); }));
    const double peerLanguages = Best(rounds, [&] { PeerSax(languages); });
    Report("SAX parse (languages)", languages.size(), oursLanguages, peerLanguages);
    Report("record extraction (languages)", languages.size(), oursExtraction, peerLanguages);
    xmlCleanupParser();
#else
    Report("SAX parse (mime)", mime.size(), oursSax, 0);
    Report("DOM load (mime)", mime.size(), oursDom, 0);
    Report("SAX parse (languages)", languages.size(), oursLanguages, 0);
    Report("record extraction (languages)", languages.size(), oursExtraction, 0);
    std::printf("(libxml2 was not found when this program was built: no comparison)\n");
#endif
    std::printf("record extraction / plain SAX parse of the same document: %.2f\n", oursExtraction / oursLanguages);
    return 0;
}
