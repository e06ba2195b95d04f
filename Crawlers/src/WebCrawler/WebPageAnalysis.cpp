#include <Crawlers/WebPageAnalysis.h>

#include <Crawlers/WebURIFunctions.h>

#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>
#include <set>
#include <string_view>

namespace Tolvan {

namespace {

constexpr Vorsk::CHARSET WINDOWS_1252 = 1252;
constexpr Vorsk::CHARSET US_ASCII = 20127;
constexpr Vorsk::CHARSET UTF_8 = 65001;
constexpr std::uint32_t DETECTION_LENGTH = 65536;
constexpr std::uint32_t COPY_PIECE = 32768;
constexpr std::uint32_t DISK_BUFFER_CHUNK = 4096;
constexpr std::uint32_t DISK_BUFFER_MEMORY = 32768;

// The one keyword table of the page parser, built on first use.
const VorskParser::HtmlKeywordTable& KeywordTable()
{
    static const VorskParser::HtmlKeywordTable table(VorskParser::HtmlKeywordTable::DEFAULT_PRT);
    return table;
}

// The bytes a page parsed as US-ASCII keeps: text, line feed, tab,
// carriage return, form feed, backspace and bell.
char AsciiOf(unsigned char byte)
{
    if (byte > 127)
        return '?';
    if (byte < 32 && byte != '\n' && byte != '\t' && byte != '\r' && byte != '\f' && byte != '\b' && byte != '\a')
        return ' ';
    return static_cast<char>(byte);
}

std::u16string Trimmed(const std::u16string& link)
{
    std::size_t begin = 0;
    std::size_t end = link.size();
    while (begin < end && link[begin] <= u' ')
        ++begin;
    while (end > begin && link[end - 1] <= u' ')
        --end;
    return link.substr(begin, end - begin);
}

// The scheme of a link (RFC 3986: a letter, then letters, digits, '+',
// '-' or '.', then ':'), lower-cased; empty for a relative link.
std::u16string SchemeOf(std::u16string_view link)
{
    if (link.empty() || !((link[0] >= u'a' && link[0] <= u'z') || (link[0] >= u'A' && link[0] <= u'Z')))
        return {};
    for (std::size_t i = 1; i < link.size(); ++i) {
        const char16_t c = link[i];
        if (c == u':')
            return Vorsk::ToLower(std::u16string(link.substr(0, i)));
        const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
        if (!letter && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.')
            return {};
    }
    return {};
}

bool IsBadLinkScheme(const std::u16string& scheme)
{
    return scheme == u"javascript" || scheme == u"mailto" || scheme == u"mail";
}

void AppendLink(std::u16string& text, const std::u16string& link)
{
    if (!text.empty())
        text.push_back(u'\\');
    text += link;
}

std::u16string CatalogueText(std::int32_t id)
{
    return VORSK_MESSAGE(CrawlersMessages::MODULE, id)->GetMsg(false);
}

// The robots META words of the page; follow is cleared when the words
// forbid following the links.
void ApplyRobotsMeta(const VorskParser::HtmlDocTree& tree, WebDocument& document, Vorsk::LogEntryCloser& closer,
                     bool& follow)
{
    std::u16string content;
    tree.GetMetaInfo(content, "robots");
    if (content.empty())
        return;
    Vorsk::ToLowerInPlace(content);
    std::set<std::u16string> words;
    std::size_t start = 0;
    while (start <= content.size()) {
        const std::size_t end = std::min(content.find_first_of(u", ", start), content.size());
        if (end > start)
            words.insert(content.substr(start, end - start));
        start = end + 1;
    }
    const bool index = words.count(u"index") != 0;
    const bool nofollow = words.count(u"nofollow") != 0;
    std::int32_t comment = -1;
    if (words.count(u"all") != 0) {
        document.IndexIt(true);
    } else if (words.count(u"none") != 0 || (!index && nofollow)) {
        document.IndexIt(false);
        follow = false;
        comment = CrawlersMessages::ROBOTS_META_NONE;
    } else {
        if (!index) {
            document.IndexIt(false);
            comment = CrawlersMessages::ROBOTS_META_NOINDEX;
        }
        if (nofollow) {
            follow = false;
            comment = CrawlersMessages::ROBOTS_META_NOFOLLOW;
        }
    }
    if (comment >= 0 && closer.Get())
        closer.Get()->SetComment(CatalogueText(comment));
}

} // namespace

void RemovePathParameters(std::u16string& text)
{
    for (;;) {
        const std::size_t mark = text.find_first_of(u";?");
        if (mark == std::u16string::npos || text[mark] == u'?')
            return;
        const std::size_t end = text.find_first_of(u"/?", mark + 1);
        text.erase(mark, end == std::u16string::npos ? std::u16string::npos : end - mark);
    }
}

bool DetectPageCharset(Vorsk::BinaryStreamBuf& body, const std::string& tempDirectory,
                       std::unique_ptr<Vorsk::BinaryStreamBuf>& converted, Vorsk::BinaryStreamBuf*& parseBuffer,
                       Vorsk::CHARSET& charset)
{
    charset = WINDOWS_1252;
    body.SeekG(0);
    if (VorskDetection::FileDetection::GetType(body).type != VorskDetection::DOC_HTML)
        return false;
    body.SeekG(0);
    VorskDetection::CharsetLanguageDetection::DetectCharsetFromWebPage(body, charset, DETECTION_LENGTH);
    body.SeekG(0);
    const bool detected = charset != 0 && charset != -1;
    if (detected && !VorskCharset::Conv::IsWCCS(charset)) {
        parseBuffer = &body;
        return true;
    }
    converted = std::make_unique<VorskFile::DiskBuffer>(tempDirectory, DISK_BUFFER_CHUNK, DISK_BUFFER_MEMORY);
    if (!detected) {
        std::string piece(COPY_PIECE, '\0');
        for (;;) {
            const std::uint32_t read = body.Get(piece.data(), COPY_PIECE);
            if (read == 0)
                break;
            for (std::uint32_t i = 0; i < read; ++i)
                piece[i] = AsciiOf(static_cast<unsigned char>(piece[i]));
            converted->Put(piece.data(), read);
        }
        charset = US_ASCII;
    } else {
        VorskCharset::Conv::Convert(charset, UTF_8, body, *converted);
        charset = UTF_8;
    }
    converted->SeekG(0);
    parseBuffer = converted.get();
    return true;
}

void AnalysePage(const WebDocumentPtr& document, Vorsk::BinaryStreamBuf& body, const std::string& tempDirectory,
                 bool verbose, Vorsk::LogEntryCloser& closer)
{
    std::u16string uri = document->URI();
    RemovePathParameters(uri);
    document->URI(uri);
    document->ForwardLinks().clear();
    document->LinkCaptions().clear();
    if (document->OriginalSize() == 0)
        return;

    std::unique_ptr<Vorsk::BinaryStreamBuf> converted;
    Vorsk::BinaryStreamBuf* parseBuffer = nullptr;
    Vorsk::CHARSET charset = WINDOWS_1252;
    if (!DetectPageCharset(body, tempDirectory, converted, parseBuffer, charset))
        return;
    document->Charset(charset);
    // The page's tree costs some twenty times its bytes in this process (a
    // page of small elements or links the most): a larger page is parsed
    // for its links and robots META tag up to the bound only.
    std::unique_ptr<Vorsk::ByteStreamBuf> head;
    if (document->OriginalSize() > MAX_ANALYSED_BYTES) {
        std::string bytes;
        std::string piece(COPY_PIECE, '\0');
        while (bytes.size() < MAX_ANALYSED_BYTES) {
            const std::uint32_t read = parseBuffer->Get(
                piece.data(), static_cast<std::uint32_t>(std::min<std::size_t>(COPY_PIECE, MAX_ANALYSED_BYTES - bytes.size())));
            if (read == 0)
                break;
            bytes.append(piece.data(), read);
        }
        head = std::make_unique<Vorsk::ByteStreamBuf>(bytes);
        parseBuffer = head.get();
    }
    VorskParser::HtmlDocTree tree(charset);
    VorskParser::HtmlDocParser(*parseBuffer, KeywordTable(), tree).Parse();

    bool obeysMeta = false;
    {
        const ISInfoReadLocker locker(document->GetISInfo());
        obeysMeta = (locker->source->SupportedRobots() & WebSourceSettings::ROBOTS_META) != 0;
    }
    bool follow = true;
    if (obeysMeta)
        ApplyRobotsMeta(tree, *document, closer, follow);
    if (!follow)
        return;

    VorskParser::HtmlDocTree::LinkCaptionList links;
    VorskParser::HtmlDocTree::RecursiveGetLinksWithCaptions(links, tree.Begin(), tree.End(), nullptr);

    std::u16string baseText;
    tree.GetBaseUri(baseText);
    VorskNetwork::URI base;
    bool haveBase = false;
    if (!baseText.empty()) {
        try {
            base = VorskNetwork::URI(baseText);
            haveBase = true;
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
        }
    }
    if (!haveBase) {
        try {
            base = VorskNetwork::URI(document->URI());
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
            return;
        }
    }

    std::vector<std::u16string>& forward = document->ForwardLinks();
    std::vector<std::u16string>& captions = document->LinkCaptions();
    const std::size_t room = std::min<std::size_t>(links.size(), MAX_LINKS_PER_PAGE);
    forward.reserve(room);
    captions.reserve(room);
    std::u16string linksText;
    std::u16string badLinksText;

    const ISInfoReadLocker locker(document->GetISInfo());
    const WebSourceSettings::PageSet& defaultPages = locker->source->DefaultPages();
    for (const VorskParser::HtmlDocTree::LinkCaption& link : links) {
        if (forward.size() >= MAX_LINKS_PER_PAGE)
            break;
        const std::u16string text = Trimmed(link.Link);
        const std::u16string scheme = SchemeOf(text);
        if (IsBadLinkScheme(scheme)) {
            if (verbose)
                AppendLink(badLinksText, link.Link);
            continue;
        }
        if (!scheme.empty() && scheme != u"http" && scheme != u"https")
            continue;
        std::u16string absolute;
        try {
            base.CombineUnescaped(text, absolute, false);
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
            if (verbose)
                AppendLink(badLinksText, absolute.empty() ? text : absolute);
            continue;
        }
        RemovePathParameters(absolute);
        const VorskNetwork::URI::SCHEME_TYPE type = VorskNetwork::URI::GetSchemeType(absolute);
        if ((type != VorskNetwork::URI::SCHEME_HTTP && type != VorskNetwork::URI::SCHEME_HTTPS) ||
            !URIHasServerName(absolute))
            continue;
        std::u16string caption = link.Caption.substr(0, MAX_LINK_CAPTION);
        if (caption.empty())
            caption = absolute;
        forward.push_back(absolute);
        captions.push_back(caption);
        std::u16string folder;
        if (forward.size() < MAX_LINKS_PER_PAGE && DefaultPageFolder(defaultPages, absolute, folder)) {
            forward.push_back(folder);
            captions.push_back(caption);
        }
        if (verbose)
            AppendLink(linksText, absolute);
    }
    if (verbose && closer.Get()) {
        closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_LINKS, linksText);
        closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_BAD_LINKS, badLinksText);
    }
}

} // namespace Tolvan
