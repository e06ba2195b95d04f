// The XML library beside libxml2 on one real document.
//
//   SAX parse   the document read by Parser into a handler that takes every
//               event and reads nothing (names and text still arrive as
//               UTF-16); libxml2: xmlSAXUserParseMemory with SAX2 callbacks
//               that do nothing (its texts stay UTF-8)
//   DOM load    DOMTree::Load, the tree freed afterwards; libxml2:
//               xmlReadMemory and xmlFreeDoc
//
// Each is run a number of rounds over the document in memory; the best
// round counts. Prints MB/s (10^6 bytes per second) and the ratio of the
// times, ours / libxml2 (below 1: ours is faster).
//
// Usage: XmlBench [document [rounds]]; by default shared-mime-info's
// freedesktop.org.xml, 20 rounds.

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>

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
        std::printf("%-24s %12.1f %12.1f %8.2f\n", what, megabytes / ours, megabytes / peer, ours / peer);
    else
        std::printf("%-24s %12.1f %12s %8s\n", what, megabytes / ours, "-", "-");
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

} // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : "/usr/share/mime/packages/freedesktop.org.xml";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    std::ifstream input(path, std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    if (document.empty() || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [document [rounds]] (cannot read %s)\n", argv[0], path.c_str());
        return 1;
    }
    try {
        OurSax(document);
        OurDom(document);
    } catch (const VorskXML::XMLException&) {
        std::fprintf(stderr, "%s is not a well-formed document\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu bytes, best of %d rounds\n", path.c_str(), document.size(), rounds);
    std::printf("%-24s %12s %12s %8s\n", "MB/s", "VorskXML", "libxml2", "ratio");
    const double oursSax = Best(rounds, [&] { OurSax(document); });
    const double oursDom = Best(rounds, [&] { OurDom(document); });
#if VORSK_BENCH_LIBXML2
    xmlInitParser();
    Report("SAX parse", document.size(), oursSax, Best(rounds, [&] { PeerSax(document); }));
    Report("DOM load", document.size(), oursDom, Best(rounds, [&] { PeerDom(document); }));
    xmlCleanupParser();
#else
    Report("SAX parse", document.size(), oursSax, 0);
    Report("DOM load", document.size(), oursDom, 0);
    std::printf("(libxml2 was not found when this program was built: no comparison)\n");
#endif
    return 0;
}
