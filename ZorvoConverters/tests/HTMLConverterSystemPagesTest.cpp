// The HTML converter over the HTML pages of the machine's documentation
// (/usr/share/doc, python3-doc's among them): every page converts into a
// text device, and, when libxml2 is at hand (libxml2-dev), the converted
// text holds the words of the body that libxml2's HTML parser finds
// (scripts and styles aside; at least 95 % over the whole set), and every
// non-empty href of an "a" element that libxml2 finds, resolved against the
// same base, is among the links reported.
//
// libxml2 reads each page as the converter decoded it (UTF-8, from
// PrepareBuffer), so that both read the same characters whatever charset
// the detection chose (the detection has tests of its own).

#include "ConvertersTestConversion.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#if ZORVO_TEST_LIBXML2
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#endif

#include <chrono>
#include <cstring>
#include <map>
#include <unordered_map>
#include <string>
#include <vector>

namespace HTMLConverterSystemPagesTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::HTMLConverter;

// Every page is read when the documentation converts within this time (a
// few seconds usually); a machine with far more documentation stops here so
// that the suite stays fast, and says how many pages it read.
constexpr auto TIME_BUDGET = std::chrono::seconds(60);
// The share of libxml2's body words the converted texts must hold.
constexpr double MIN_WORD_COVERAGE = 0.95;

// Words by a 64-bit hash of their text.
using WordCounts = std::unordered_map<std::uint64_t, std::size_t>;

// Words: runs of ASCII letters and digits and of characters above ASCII,
// ASCII lower-cased.
void CountWords(const std::u16string& text, WordCounts& words)
{
    constexpr std::uint64_t FNV_OFFSET = 14695981039346656037ull;
    constexpr std::uint64_t FNV_PRIME = 1099511628211ull;
    std::uint64_t hash = FNV_OFFSET;
    bool inWord = false;
    for (char16_t c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
        if (c >= 0x80 || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) {
            hash = (hash ^ c) * FNV_PRIME;
            inWord = true;
        } else if (inWord) {
            ++words[hash];
            hash = FNV_OFFSET;
            inWord = false;
        }
    }
    if (inWord)
        ++words[hash];
}

#if ZORVO_TEST_LIBXML2

// What libxml2 finds in a page.
struct PeerPage {
    std::u16string bodyText;
    std::u16string base;
    std::vector<std::u16string> hrefs;
};

bool IsNamed(const xmlNode* node, const char* name)
{
    return node->name != nullptr && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

std::u16string Wide(const xmlChar* text)
{
    return text == nullptr ? std::u16string() : Platform::WidenUtf8(reinterpret_cast<const char*>(text));
}

std::u16string Attribute(xmlNode* node, const char* name)
{
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::u16string text = Wide(value);
    xmlFree(value);
    return text;
}

void IgnoreLibxml2Error(void*, const char*, ...) {}

// Reads a page in UTF-8.
bool ReadWithLibxml2(const std::string& bytes, PeerPage& page)
{
    htmlDocPtr document = htmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, "UTF-8",
                                         HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                             HTML_PARSE_NONET);
    if (document == nullptr)
        return false;
    // Iterative walk: (node, under the body).
    std::vector<std::pair<xmlNode*, bool>> pending{{xmlDocGetRootElement(document), false}};
    while (!pending.empty()) {
        auto [node, inBody] = pending.back();
        pending.pop_back();
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                if (inBody) {
                    page.bodyText += Wide(node->content);
                    page.bodyText += u' ';
                }
                continue;
            }
            if (node->type != XML_ELEMENT_NODE || IsNamed(node, "script") || IsNamed(node, "style"))
                continue;
            if (IsNamed(node, "base") && page.base.empty())
                page.base = Attribute(node, "href");
            if (IsNamed(node, "a")) {
                const std::u16string href = Attribute(node, "href");
                if (!href.empty())
                    page.hrefs.push_back(href);
            }
            if (node->children != nullptr)
                pending.emplace_back(node->children, inBody || IsNamed(node, "body"));
        }
    }
    xmlFreeDoc(document);
    return true;
}

// Links resolved against a base as the converter resolves them; as written
// when the base or the link is no URI.
class Resolver {
public:
    explicit Resolver(const std::u16string& base)
    {
        try {
            m_Base = VorskNetwork::URI(base, false, true);
            m_HasBase = true;
        } catch (const VorskNetwork::NetworkException&) {
        }
    }

    std::u16string operator()(const std::u16string& link) const
    {
        if (!m_HasBase)
            return link;
        try {
            std::u16string resolved;
            m_Base.CombineUnescaped(link, resolved, false);
            return resolved;
        } catch (const VorskNetwork::NetworkException&) {
            return link;
        }
    }

private:
    VorskNetwork::URI m_Base;
    bool m_HasBase = false;
};

#endif

TEST(HTMLConverterSystemPagesTest, EveryDocumentationPageConverts)
{
    const std::vector<std::string> pages = Vorsk::Testing::HtmlPagesUnder("/usr/share/doc");
    if (pages.empty())
        GTEST_SKIP() << "no HTML pages under /usr/share/doc";
#if ZORVO_TEST_LIBXML2
    // The pages' faults are not this test's business.
    xmlSetGenericErrorFunc(nullptr, IgnoreLibxml2Error);
#endif
    const HTMLConverter converter("", false);
    const auto start = std::chrono::steady_clock::now();
    std::size_t read = 0, refused = 0;
    std::size_t peerWords = 0, coveredWords = 0;
    std::size_t peerLinks = 0, missingLinks = 0;
    std::map<Vorsk::CHARSET, std::size_t> charsets;
    for (const std::string& path : pages) {
        if (std::chrono::steady_clock::now() - start > TIME_BUDGET)
            break;
        const std::string bytes = Vorsk::Testing::ReadFile(path);
        SCOPED_TRACE(path);
        ++read;
        Vorsk::ByteStreamBuf output;
        ZorvoConvertersNS::TextOutputDevice device(&output, "", 0, 0);
        Conversion conversion(device, bytes);
        conversion.uri = u"file://" + Platform::WidenUtf8(path);
        try {
            conversion.Run(converter);
        } catch (const ZorvoConvertersNS::UnsupportedCharsetException&) {
            // An empty page, or one of no charset or language the detection
            // can name: refused before anything is written.
            ++refused;
            EXPECT_EQ(output.Size(), 0u);
            continue;
        }
        const Vorsk::CHARSET charset = device.GetDocumentInfo()->OriginalCharset();
        ++charsets[charset];
#if ZORVO_TEST_LIBXML2
        PeerPage peer;
        Vorsk::ByteStreamBuf decoded;
        {
            VorskFile::MemoryBuffer input(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 65536);
            Vorsk::CHARSET detected = 0, output = 0;
            bool usable = false;
            converter.PrepareBuffer(input, decoded, detected, output, usable);
        }
        if (!ReadWithLibxml2(decoded.Bytes(), peer))
            continue;
        WordCounts ours, theirs;
        CountWords(Units(output), ours);
        CountWords(peer.bodyText, theirs);
        for (const auto& [word, count] : theirs) {
            peerWords += count;
            const auto found = ours.find(word);
            if (found != ours.end())
                coveredWords += std::min(count, found->second);
        }
        const Resolver resolved(peer.base.empty() ? conversion.uri : Resolver(conversion.uri)(peer.base));
        for (const std::u16string& href : peer.hrefs) {
            ++peerLinks;
            // Addresses are read without the blanks around them.
            const std::size_t first = href.find_first_not_of(u" \t\r\n");
            const std::size_t last = href.find_last_not_of(u" \t\r\n");
            if (first == std::u16string::npos)
                continue;
            const std::u16string link = resolved(href.substr(first, last - first + 1));
            if (device.GetLinkS().count(link) == 0) {
                ++missingLinks;
                ADD_FAILURE() << "link not reported: " << Vorsk::Testing::Utf8(link) << " (href "
                              << Vorsk::Testing::Utf8(href) << ")";
            }
        }
#endif
    }
    std::printf("%zu of %zu pages converted (%zu refused); charsets:", read - refused, pages.size(), refused);
    for (const auto& [charset, count] : charsets)
        std::printf(" %d: %zu", static_cast<int>(charset), count);
    std::printf("\n");
    // The documentation is made of pages that the detection can read.
    EXPECT_LE(refused * 100, read);
#if ZORVO_TEST_LIBXML2
    ASSERT_GT(peerWords, 0u);
    const double coverage = static_cast<double>(coveredWords) / static_cast<double>(peerWords);
    std::printf("words: %.2f %% of libxml2's %zu body words; links: %zu of %zu reported\n", 100.0 * coverage,
                peerWords, peerLinks - missingLinks, peerLinks);
    EXPECT_GE(coverage, MIN_WORD_COVERAGE);
    EXPECT_EQ(missingLinks, 0u);
#else
    std::printf("libxml2 not found: the texts are not compared\n");
#endif
}

} // namespace HTMLConverterSystemPagesTests
