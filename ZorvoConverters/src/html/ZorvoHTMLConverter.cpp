#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include "../ZorvoRewind.h"
#include "ZorvoHTMLOutputDeviceWrapper.h"
#include "ZorvoHTMLTextWalk.h"

#include <Kestrova/KestrovaBeautify.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskVariant.h>
#include <VorskDetection/VorskCharsetDeclaration.h>
#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskProgressBuffer.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

namespace ZorvoConvertersNS {

namespace {

constexpr std::uint8_t UTF8_MARK[3] = {0xEF, 0xBB, 0xBF};

// The base element written ahead of a page that has none of its own:
// prefix, the document's name, suffix.
const std::u16string BASE_TAG_PREFIX = u"<base href=\"";
const std::u16string BASE_TAG_SUFFIX = u"\">\n";

// One keyword table serves every parse; it is only read once built.
const VorskParser::HtmlKeywordTable& PageKeywordTable()
{
    static const VorskParser::HtmlKeywordTable table(VorskParser::HtmlKeywordTable::DEFAULT_PRT);
    return table;
}

// Reads up to `count` bytes at the read position and hands them back to
// the buffer, which reads them again next.
std::uint32_t PeekBytes(Vorsk::BinaryStreamBuf& input, std::uint8_t* bytes, std::uint32_t count)
{
    const std::uint32_t got = input.Get(bytes, count);
    if (got != 0) {
        auto back = std::make_unique<std::uint8_t[]>(got);
        std::memcpy(back.get(), bytes, got);
        input.SetLookAhead(std::move(back), got);
    }
    return got;
}

// The document's name as an attribute value: '&', '<', '>' and '"' become
// references, so that no name can add markup to the page it is written in.
std::u16string EscapedAttributeValue(const std::u16string& text)
{
    std::u16string escaped;
    escaped.reserve(text.size());
    for (const char16_t c : text) {
        switch (c) {
        case u'&':
            escaped += u"&amp;";
            break;
        case u'<':
            escaped += u"&lt;";
            break;
        case u'>':
            escaped += u"&gt;";
            break;
        case u'"':
            escaped += u"&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// The end of the part of the decoded page, from `start` to `end`, that is
// parsed into the tree: `end` when the part holds at most MAX_PARSED_BYTES
// bytes. Otherwise the bound is moved back to the last tag start ('<') of
// the CUT_SEARCH_BYTES bytes before it, else to their last ASCII white
// space, else to their last character start, so that the part ends outside
// a tag, a word and a UTF-8 sequence whenever the page allows.
std::uint32_t ParsedEnd(Vorsk::BinaryStreamBuf& page, std::uint32_t start, std::uint32_t end)
{
    if (end - start <= HTMLConverter::MAX_PARSED_BYTES)
        return end;
    const std::uint32_t bound = start + HTMLConverter::MAX_PARSED_BYTES;
    const std::uint32_t from = bound - HTMLConverter::CUT_SEARCH_BYTES;
    std::string tail(HTMLConverter::CUT_SEARCH_BYTES, '\0');
    page.DropLookAhead();
    page.SeekG(from);
    tail.resize(page.Get(tail.data(), static_cast<std::uint32_t>(tail.size())));
    const auto last = [&](auto matches) -> std::optional<std::uint32_t> {
        for (std::size_t i = tail.size(); i-- > 0;) {
            if (matches(static_cast<unsigned char>(tail[i])))
                return from + static_cast<std::uint32_t>(i);
        }
        return std::nullopt;
    };
    if (const auto tag = last([](unsigned char c) { return c == '<'; }))
        return *tag;
    if (const auto blank = last([](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }))
        return *blank;
    if (const auto character = last([](unsigned char c) { return (c & 0xC0) != 0x80; }))
        return *character;
    return bound;
}

// The title, author, subject, keywords and meta names of the page, and the
// charset found for it. Returns the title as the record keeps it (without
// control characters).
std::u16string FillDocumentInfo(const VorskParser::HtmlDocTree& tree, Vorsk::CHARSET detected, DocumentInfo& info)
{
    VorskParser::HtmlDocTree::DocSummaryInformation summary;
    tree.GetSummaryInformation(summary);
    if (!summary.Title.empty())
        info.Title(summary.Title);
    if (!summary.Author.empty())
        info.Author(summary.Author);
    if (!summary.Subject.empty())
        info.Field(DocumentInfo::SUBJECT, Vorsk::Variant(summary.Subject));
    if (!summary.Keywords.empty())
        info.Field(DocumentInfo::KEYWORDS, Vorsk::Variant(summary.Keywords));
    const Vorsk::CHARSET charset = tree.GetCharset();
    for (auto meta = tree.GetMetaMapBegin(); meta != tree.GetMetaMapEnd(); ++meta) {
        if (charset == Vorsk::CHARSET_UTF8) {
            info.Field(meta->first, Vorsk::Variant(meta->second));
        } else {
            std::string name;
            VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UTF8, meta->first, name);
            info.Field(name, Vorsk::Variant(meta->second));
        }
    }
    info.OriginalCharset(detected);
    return summary.Title.empty() ? std::u16string() : info.Title();
}

} // namespace

HTMLConverter::HTMLConverter(const std::string& temporaryPath, bool bodyOnly)
    : BaseConverter(CONVERTER_TYPE_HTML, u"html", temporaryPath, true, true, true, true, true, true, true),
      m_BodyOnly(bodyOnly)
{
}

HTMLConverter::~HTMLConverter() = default;

void HTMLConverter::PrepareBuffer(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output,
                                  Vorsk::CHARSET& detected, Vorsk::CHARSET& outputCharset, bool& usable) const
{
    using Detection = VorskDetection::CharsetLanguageDetection;
    detected = Vorsk::CHARSET_CP1252;
    outputCharset = Vorsk::CHARSET_CP1252;
    usable = true;
    RewindBuffer(input);
    Vorsk::LANGUAGE language = Vorsk::LANGUAGE_ENGLISH;
    if (Detection::DetectCharsetAndLanguageFromWebPage(input, detected, language, DETECTION_BYTES) !=
        VorskDetection::DETECTION_DONE)
        throw UnsupportedCharsetException();
    if (detected == Vorsk::CHARSET_CP1252 || detected == Vorsk::CHARSET_UNSURE) {
        // A page declared UTF-8 by <meta charset> whose bytes are UTF-8 is
        // read as UTF-8, whatever share of its text is ASCII.
        std::string head;
        RewindBuffer(input);
        input.Copy(head, DETECTION_BYTES);
        if (VorskDetection::DeclaredCharset(head) == Vorsk::CHARSET_UTF8 && VorskDetection::IsUtf8Start(head))
            detected = Vorsk::CHARSET_UTF8;
    }
    outputCharset = detected;
    RewindBuffer(input);

    std::uint8_t head[3] = {};
    Vorsk::CHARSET source = detected;
    switch (detected) {
    case Vorsk::CHARSET_UTF8:
        // Already UTF-8: copied as it stands, behind a mark when it has none.
        if (PeekBytes(input, head, 3) != 3 || std::memcmp(head, UTF8_MARK, 3) != 0)
            output.Put(UTF8_MARK, 3);
        input.Copy(output, 0xFFFFFFFF);
        outputCharset = Vorsk::CHARSET_UTF8;
        return;
    case Vorsk::CHARSET_UNSURE:
    case Vorsk::CHARSET_UNSUPPORTED: {
        if (language == Vorsk::LANGUAGE_UNSURE || language == Vorsk::LANGUAGE_UNSUPPORTED)
            throw UnsupportedCharsetException();
        // What is surely ASCII of the page is kept and read as Windows-1252;
        // a page that loses much to the cleaning cannot be shown as it was.
        VorskFile::DiskBuffer cleaned(TemporaryPath(), SPILL_CHUNK_SIZE, SPILL_MEMORY_LIMIT);
        // The count is negative when the cleaner padded a page of fewer than
        // three bytes: nothing was dropped then.
        const auto dropped = static_cast<std::int32_t>(Detection::CleanStreamFromJunkCharset(input, cleaned));
        if (dropped > 0) {
            const double share = static_cast<double>(dropped) / static_cast<double>(std::max(cleaned.Size(), 1u));
            if (static_cast<std::uint32_t>(dropped) > JUNK_BYTES_LIMIT || share > JUNK_SHARE_LIMIT)
                usable = false;
        }
        output.Put(UTF8_MARK, 3);
        RewindBuffer(cleaned);
        VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UTF8, cleaned, output);
        outputCharset = Vorsk::CHARSET_UTF8;
        return;
    }
    case Vorsk::CHARSET_UCS2:
    case Vorsk::CHARSET_UCS2LE:
    case Vorsk::CHARSET_UCS2BE: {
        // A byte-order mark is consumed; the order it names wins over the
        // detected one.
        if (PeekBytes(input, head, 2) == 2) {
            const bool little = head[0] == 0xFF && head[1] == 0xFE;
            const bool big = head[0] == 0xFE && head[1] == 0xFF;
            if (little || big) {
                source = little ? Vorsk::CHARSET_UCS2LE : Vorsk::CHARSET_UCS2BE;
                input.Get(head, 2);
            }
        }
        break;
    }
    default:
        break;
    }
    output.Put(UTF8_MARK, 3);
    VorskCharset::Conv::Convert(source, Vorsk::CHARSET_UTF8, input, output);
    outputCharset = Vorsk::CHARSET_UTF8;
}

void HTMLConverter::vConvert(const ConvertParams& params) const
{
    OutputDevice& device = params.Output;
    const std::atomic<bool>& stop = params.StopFlag;

    // 1. The page in UTF-8, behind its mark.
    VorskFile::DiskBuffer page(TemporaryPath(), SPILL_CHUNK_SIZE, SPILL_MEMORY_LIMIT);
    Vorsk::CHARSET detected = Vorsk::CHARSET_CP1252;
    Vorsk::CHARSET charset = Vorsk::CHARSET_CP1252;
    bool usable = true;
    PrepareBuffer(params.Input, page, detected, charset, usable);

    // 2. The tree, parsed from the bytes after the mark, up to the bound.
    VorskParser::HtmlDocTree tree(charset);
    if (!stop.load()) {
        const std::uint32_t parsedEnd = ParsedEnd(page, 3, page.Size());
        if (parsedEnd < page.Size())
            device.GetDocumentInfo()->AddWarning(VORSK_MESSAGE(Messages::MODULE, Messages::PAGE_CONVERTED_IN_PART,
                                                               params.URI, parsedEnd - 3, page.Size() - 3)
                                                     ->GetMsg(false));
        RewindBuffer(page);
        VorskFile::SubBinaryStreamBuf window(3, parsedEnd, page);
        VorskFile::IProgressBuffer progress(window, params.LogEntry, 0,
                                            VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
        Vorsk::BinaryStreamInterruptableBuf interruptible(progress, stop);
        VorskParser::HtmlDocParser parser(interruptible, PageKeywordTable(), tree);
        if (!parser.Parse())
            device.GetDocumentInfo()->AddWarning(
                VORSK_MESSAGE(Messages::MODULE, Messages::PAGE_NESTED_TOO_DEEP, params.URI,
                              VorskParser::HtmlDocParser::MAX_OPEN_ELEMENTS, parser.GetElementsNotOpened())
                    ->GetMsg(false));
    }

    // 3. The essence, for the summary.
    if (device.NeedsTextToSummarize() && !stop.load()) {
        VorskFile::DiskBuffer essence(TemporaryPath(), SPILL_CHUNK_SIZE, SPILL_MEMORY_LIMIT);
        KestrovaNS::Beautify(tree, essence);
        if (essence.Size() != 0) {
            RewindBuffer(essence);
            device.TextToSummarize(essence);
        }
    }

    // 4. The document information.
    std::u16string title;
    if (!m_BodyOnly && !stop.load())
        title = FillDocumentInfo(tree, detected, *device.GetDocumentInfo());

    // 5. Links resolve against the page's base element, else its name.
    OutputDeviceWrapper wrapper(device);
    std::u16string base;
    tree.GetBaseUri(base);
    const bool ownBase = !base.empty();
    wrapper.SetBaseURI(ownBase ? base : params.URI);

    // 6. The body.
    if (!stop.load()) {
        if (!m_BodyOnly) {
            const OutputDevice::StartDocumentParams& defaults = OutputDevice::DEFAULT_START_DOCUMENT_PARAMS;
            device.StartDocument(OutputDevice::StartDocumentParams{title.empty() ? defaults.Title : title,
                                                                   defaults.Positioned, defaults.XFactor,
                                                                   defaults.YFactor, defaults.CSSClasses});
            device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
        }
        for (auto top = tree.Begin(); top != tree.End(); ++top)
            HTMLTextWalk::RecursiveGetText((*top)->Children, stop, wrapper);
        if (!m_BodyOnly)
            device.EndPage();
    }

    // 7. The page itself, else its hidden texts.
    if (!m_BodyOnly && !stop.load()) {
        RewindBuffer(page);
        bool taken = false;
        // A device that makes no HTML cannot take the page: no copy is made
        // for it.
        if (usable && (device.GetOutputTypes() & OutputDevice::OUTPUT_HTML) != 0) {
            if (ownBase) {
                taken = device.OverrideOutputBuffer(page, VorskDetection::DOC_HTML);
            } else {
                VorskFile::DiskBuffer offered(TemporaryPath(), SPILL_CHUNK_SIZE, SPILL_MEMORY_LIMIT);
                page.Copy(offered, 3);
                std::string baseTag;
                VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8,
                                            BASE_TAG_PREFIX + EscapedAttributeValue(params.URI) + BASE_TAG_SUFFIX,
                                            baseTag);
                offered.Put(baseTag.data(), static_cast<std::uint32_t>(baseTag.size()));
                page.Copy(offered, 0xFFFFFFFF);
                RewindBuffer(offered);
                taken = device.OverrideOutputBuffer(offered, VorskDetection::DOC_HTML);
            }
        }
        if (!taken) {
            device.StartPage(OutputDevice::DEFAULT_START_PAGE_PARAMS);
            ConverterString hidden;
            tree.GetHiddenText(hidden.String(), VorskParser::HtmlKeywordTable::HIDDEN_CAPTION);
            if (!hidden.String().empty()) {
                hidden.StringAttributes() |= ConverterString::STRING_HIDDEN;
                device.WriteString(hidden);
            }
            device.EndPage();
        }
    }

    // 8. Every link of the page.
    if (!stop.load()) {
        VorskParser::HtmlDocTree::LinkCaptionList links;
        tree.GetLinks(links);
        for (const auto& link : links) {
            if (!link.Link.empty())
                device.AddLink(wrapper.ResolveLink(link.Link));
        }
    }

    // 9. The text held back, and the closing line feeds.
    wrapper.Flush(true);

    if (!stop.load() && !m_BodyOnly)
        device.EndDocument();
}

} // namespace ZorvoConvertersNS
