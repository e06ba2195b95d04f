// Parsing one section of a MIME message from its byte range.
//
// The parse reads the range through a window and a case-sensitive byte
// tokenizer. Its searches find a text whose first byte matches exactly and
// whose other bytes match in either ASCII case, and leave the tokenizer
// just after it (at the end of the window when the text is absent). All
// offsets below are offsets in the window.

#include <VorskNetworkHelper/VorskMIMESection.h>

#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskNetworkHelperMessageIds.h>

#include "VorskMIMEWindow.h"

#include <VorskNetworkHelper/VorskMailHeader.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskFile/VorskBinaryStreamParser.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include <optional>
#include <string_view>

namespace VorskNetwork {

using Parser = VorskFile::BinaryStreamParser;
using Section = MIMEMessage::Section;

const std::string MIMEMessage::Section::MULTIPART = "multipart";
const std::string MIMEMessage::Section::MULTIPART_ALTERNATIVE = "multipart/alternative";

namespace {

constexpr char CONTENT_TYPE[] = "content-type";
constexpr char CONTENT_TRANSFER_ENCODING[] = "content-transfer-encoding";
constexpr char CONTENT_DISPOSITION[] = "content-disposition";
constexpr char CONTENT_LOCATION[] = "content-location";
constexpr char CONTENT_DESCRIPTION[] = "content-description";
constexpr char UNNAMED_FILE[] = "application/octet-stream";
constexpr char EMBEDDED_MESSAGE[] = "message/rfc822";

// A boundary is searched as LF "--" boundary "--", and the tokenizer takes
// texts of less than 4096 bytes; the standard allows 70.
constexpr std::size_t MAX_BOUNDARY_LENGTH = 1000;

char Fold(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Fold(text[i]) != Fold(prefix[i]))
            return false;
    return true;
}

// True when a content-type text, past its leading blanks, begins with
// `type` in any case.
bool TypeBeginsWith(std::string_view text, std::string_view type)
{
    const std::size_t first = text.find_first_not_of(" \t");
    return first != std::string_view::npos && StartsWithFolded(text.substr(first), type);
}

void DropOneCR(std::string& line)
{
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
}

// The bytes up to the next LF (without it), passing the LF; false, with
// `line` empty, when the data ends first.
bool ReadLine(Parser& parser, std::string& line)
{
    line.clear();
    if (!parser.FetchTo('\n', line))
        return false;
    parser.Fetch(1, false, false);
    return true;
}

bool Search(Parser& parser, std::string_view text)
{
    return parser.FetchBeyond(text, false);
}

std::string_view Keyword(const Parser& parser)
{
    return std::string_view(parser.GetKeywordBuffer(), parser.GetKeywordLen());
}

const std::string* FindField(const std::map<std::string, std::string>& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() ? &found->second : nullptr;
}

// The identifier of the first known name, in byte order, found anywhere
// in the lower-cased text; UNKNOWN when none is.
VorskNetwork::ContentType::CONTENT_TYPE ContentTypeOf(const std::string& text)
{
    const std::string lower = Vorsk::ToLower(text);
    for (const auto& [name, id] : VorskNetwork::ContentType::GetContentTypeNameMap()) {
        if (!name->empty() && lower.find(*name) != std::string::npos)
            return id;
    }
    return VorskNetwork::ContentType::UNKNOWN;
}

[[noreturn]] void TooManySections(Section::ParseContext& context)
{
    context.limitReached = true;
    throw InvalidMessageBodyException(VORSK_MESSAGE(NetworkHelperMessages::MODULE,
                                                    NetworkHelperMessages::TOO_MANY_SECTIONS,
                                                    MIMEMessage::MAX_SECTIONS));
}

int HexValue(char c)
{
    return Vorsk::HexDigitValue(static_cast<unsigned char>(c));
}

// The bytes after "?Q?" up to the next "?", with "=XX" turned into bytes.
std::string DecodeQFileName(const std::string& value)
{
    const std::size_t start = value.find("?Q?") + 3;
    std::size_t end = value.find('?', start);
    if (end == std::string::npos)
        end = value.size();
    std::string name;
    for (std::size_t i = start; i < end; ++i) {
        if (value[i] == '=' && i + 2 < end) {
            const int high = HexValue(value[i + 1]);
            const int low = HexValue(value[i + 2]);
            if (high >= 0 && low >= 0) {
                name.push_back(static_cast<char>((high << 4) | low));
                i += 2;
                continue;
            }
        }
        name.push_back(value[i]);
    }
    return name;
}

} // namespace

// ---- Construction ---------------------------------------------------------------

MIMEMessage::Section::Section() = default;

MIMEMessage::Section::Section(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& content, const std::string& name,
                              VorskNetwork::ContentType::CONTENT_TYPE contentType, FORMAT encoding)
    : m_Content(content), m_Encoding(encoding), m_Name(name), m_ContentType(contentType)
{
}

MIMEMessage::Section::~Section() = default;

std::int32_t MIMEMessage::Section::Release() const noexcept
{
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

MIMEMessage::Section::Section(Range& range, ParseContext& context, std::vector<Range>& subRanges,
                              Placement placement)
{
    if (context.sectionsLeft == 0)
        TooManySections(context);
    --context.sectionsLeft;

    std::optional<VorskFile::SubBinaryStreamBuf> window(std::in_place, range.first, range.second, *context.text);
    std::optional<Parser> parser(std::in_place, *window, true);

    GetAndParseHeader(*parser, context, placement);
    if (placement == Placement::DIGEST_PART && FindField(m_Fields, CONTENT_TYPE) == nullptr) {
        m_ContentTypeText = EMBEDDED_MESSAGE;
        m_ContentType = ContentTypeOf(m_ContentTypeText);
    }
    // An embedded message is the whole body: what looks like a boundary, a
    // "From: " line or a uuencoded file in it belongs to that message.
    const bool embedded = IsEmbeddedMessage();
    if (embedded)
        m_Boundary.clear();

    std::uint32_t from = 0;
    if (m_Boundary.empty() && !embedded) {
        from = FindBoundary(*parser, context);
        if (from > 0) {
            // The embedded message becomes a range of its own; this section
            // ends where it begins.
            subRanges.emplace_back(range.first + from, range.second);
            range.second = range.first + from;
            const std::uint32_t offset = parser->GetCurrentStreamOffset();
            parser.reset();
            window.emplace(range.first, range.second, *context.text);
            parser.emplace(*window, true);
            parser->Seek(offset);
        }
    }

    if (!m_Boundary.empty()) {
        ProcessMultipartSections(range, *parser, context, subRanges);
        return;
    }

    const std::uint32_t start = parser->GetCurrentStreamOffset();
    const bool uuencoded = !embedded && FindUUEncodeBeginning(*parser);
    // A uuencoded file ends the body at the LF just before "begin ".
    const std::uint32_t bodyEnd = embedded ? static_cast<std::uint32_t>(window->Size())
                                           : parser->GetCurrentStreamOffset() - (uuencoded ? 7 : 0);
    if (start < bodyEnd) {
        // Making a window moves the shared read position under the tokenizer.
        const std::uint32_t saved = window->TellG();
        m_Content = new Detail::CountedWindow(range.first + start, range.first + bodyEnd, context.text);
        window->SeekG(saved);
        GetFileName(m_Fields, m_Name, m_ContentType, context.fileNames);
        if (const std::string* encoding = FindField(m_Fields, CONTENT_TRANSFER_ENCODING))
            m_Encoding = GetEncodeType(*encoding);
    }
    // The text after the last uuencoded file is not handed back as a range:
    // the search for another file has run to the end of the window, and a
    // range there would have to hold a header of its own.
    if (uuencoded)
        ProcessUUEncodeSections(range, *parser, context, *window);
    // A body that is wholly an embedded message is not empty: that message
    // becomes this section's sub-section.
    if (m_Content.IsNull() && m_SubSections.empty() && from == 0)
        throw InvalidMessageBodyException();
}

// ---- Header -------------------------------------------------------------------------

bool MIMEMessage::Section::GetHeader(Parser& parser, std::string& header, Placement placement, bool& cut)
{
    cut = false;
    std::string line;
    if (placement != Placement::TEXT) {
        // The rest of the delimiter line, then either the header or the
        // empty line of an empty header.
        if (!ReadLine(parser, line))
            return true;
        const std::uint32_t headerStart = parser.GetCurrentStreamOffset();
        if (!ReadLine(parser, line))
            return true;
        DropOneCR(line);
        if (line.empty())
            return false;
        parser.Seek(headerStart);
    }
    // Empty lines before the header are skipped; a line holding only a CR
    // is not empty here.
    do {
        if (!ReadLine(parser, line))
            return true;
    } while (line.empty());
    // The lines past the bounds of a header block are read over, not kept.
    MailHeader::HeaderBound bound;
    for (;;) {
        if (bound.Keep(line, line.size() + 1)) {
            header += line;
            header.push_back('\n');
        }
        if (!ReadLine(parser, line))
            break;
        DropOneCR(line);
        if (line.empty())
            break;
    }
    cut = bound.Cut();
    return true;
}

void MIMEMessage::Section::ParseHeader(const std::string& header, Fields& fields)
{
    MailHeader::ParseFields(header, fields);
}

void MIMEMessage::Section::GetAndParseHeader(Parser& parser, ParseContext& context, Placement placement)
{
    std::string header;
    bool cut = false;
    if (!GetHeader(parser, header, placement, cut))
        return;
    context.headersCut += cut ? 1 : 0;
    if (header.empty())
        throw InvalidMessageHeaderException();
    ParseHeader(header, m_Fields);
    if (m_Fields.empty())
        throw InvalidMessageHeaderException();
    ExtractValueFromField(CONTENT_TYPE, "boundary=", m_Fields, m_Boundary);
    if (const std::string* type = FindField(m_Fields, CONTENT_TYPE))
        m_ContentTypeText = *type;
    if (!m_ContentTypeText.empty())
        m_ContentType = ContentTypeOf(m_ContentTypeText);
}

void MIMEMessage::Section::ExtractValueFromField(const std::string& name, const std::string& key,
                                                 const Fields& fields, std::string& value)
{
    const std::string* field = FindField(fields, name.c_str());
    if (field == nullptr || field->empty())
        return;
    const std::string lower = Vorsk::ToLower(*field);
    std::size_t start = lower.find(key);
    if (start == std::string::npos)
        return;
    start += key.size();
    std::size_t end;
    if (start < lower.size() && lower[start] == '"') {
        ++start;
        end = lower.find('"', start);
    } else {
        end = lower.find_first_of(" ;", start);
    }
    if (end == std::string::npos)
        end = lower.size();
    value = field->substr(start, end - start);
}

// ---- Boundaries and embedded messages ----------------------------------------------

std::uint32_t MIMEMessage::Section::FindBoundary(Parser& parser, ParseContext& context)
{
    const std::uint32_t start = parser.GetCurrentStreamOffset();
    // From the LF before the body, so that the body's first line counts.
    parser.Seek(start - 1);
    std::uint32_t from = 0;
    if (Search(parser, "\nFrom: "))
        from = parser.GetCurrentStreamOffset() - 6;
    parser.Seek(start - 1);

    // Candidate lines are "--" and a word at the start of a line before the
    // embedded message. The walk goes line by line and never passes the
    // embedded message, so a chain of embedded messages is read once.
    const auto beforeEmbedded = [&](std::uint32_t lineFeed) { return from == 0 || lineFeed + 1 < from; };
    std::uint32_t tried = 0;
    std::string candidate;
    while (parser.FetchTo('\n', false) && beforeEmbedded(parser.GetCurrentStreamOffset())) {
        parser.Fetch(1, false, false);
        if (parser.GetCurrentChar() != '-')
            continue;
        parser.Fetch(1, false, false);
        if (parser.GetCurrentChar() != '-')
            continue;
        parser.Fetch(1, false, false);
        if (!parser.FetchTo('\n', candidate))
            break;
        const std::uint32_t lineEnd = parser.GetCurrentStreamOffset();
        // The shape tests see the CR of a CR LF line end.
        if (candidate.size() <= 5 || candidate.find(' ') != std::string::npos ||
            candidate.find_first_not_of('-') == std::string::npos)
            continue;
        DropOneCR(candidate);
        if (candidate.size() > MAX_BOUNDARY_LENGTH)
            continue;
        // Each candidate costs a walk over the rest of the body: their number
        // is bounded per body and per message.
        if (tried == MAX_BODY_CANDIDATES || context.candidatesLeft == 0)
            break;
        ++tried;
        --context.candidatesLeft;

        // The closing delimiter: the first later line that begins with "--",
        // the candidate and "--" (the line right after the candidate's is
        // not looked at), with nothing else on it. Before an embedded
        // message the walk stops there too.
        const std::string closing = "--" + candidate + "--";
        parser.Fetch(1, false, false);
        bool accepted = false;
        if (from == 0) {
            if (Search(parser, "\n" + closing)) {
                const bool complete = parser.FetchTo('\n', true);
                std::string rest(Keyword(parser));
                DropOneCR(rest);
                accepted = !complete || rest.empty();
            }
        } else {
            while (parser.FetchTo('\n', false) && beforeEmbedded(parser.GetCurrentStreamOffset())) {
                parser.Fetch(1, false, false);
                const bool complete = parser.FetchTo('\n', true);
                const std::string_view line = Keyword(parser);
                if (!StartsWithFolded(line, closing))
                    continue;
                std::string rest(line.substr(closing.size()));
                DropOneCR(rest);
                accepted = !complete || rest.empty();
                break;
            }
        }
        if (accepted) {
            m_Boundary = candidate;
            m_ContentTypeText = MULTIPART;
            break;
        }
        parser.Seek(lineEnd);
    }
    parser.Seek(start);
    return from;
}

void MIMEMessage::Section::ProcessMultipartSections(const Range& range, Parser& parser, ParseContext& context,
                                                    std::vector<Range>& subRanges) const
{
    if (m_Boundary.size() > MAX_BOUNDARY_LENGTH)
        throw InvalidMessageBodyException();
    if (!Search(parser, m_Boundary))
        throw InvalidMessageBodyException();
    const std::string delimiter = "\n--" + m_Boundary;
    for (;;) {
        // The rest of a delimiter line (its CR LF) belongs to the part.
        const std::uint32_t partStart = parser.GetCurrentStreamOffset();
        if (!Search(parser, delimiter))
            throw InvalidMessageBodyException();
        const std::uint32_t after = parser.GetCurrentStreamOffset();
        const std::uint32_t partEnd = after - static_cast<std::uint32_t>(delimiter.size());
        if (partStart < partEnd) {
            if (subRanges.size() >= context.sectionsLeft)
                TooManySections(context);
            subRanges.emplace_back(range.first + partStart, range.first + partEnd);
        }
        if (!parser.Fetch(2, true, false) || Keyword(parser) == "--")
            break;
        parser.Seek(after);
    }
    // More than 10 bytes after the closing delimiter make a range of their own.
    const std::uint32_t offset = parser.GetCurrentStreamOffset();
    if (offset + 10 < range.second - range.first)
        subRanges.emplace_back(range.first + offset, range.second);
}

// ---- uuencoded files --------------------------------------------------------------

bool MIMEMessage::Section::FindUUEncodeBeginning(Parser& parser)
{
    if (!m_NoBareBegin) {
        const std::uint32_t offset = parser.GetCurrentStreamOffset();
        if (Search(parser, "\n\nbegin "))
            return true;
        m_NoBareBegin = true;
        parser.Seek(offset);
    }
    return Search(parser, "\n\r\nbegin ");
}

void MIMEMessage::Section::ProcessUUEncodeSections(const Range& range, Parser& parser, ParseContext& context,
                                                   Vorsk::BinaryStreamBuf& window)
{
    do {
        // "begin", the mode, then the name to the end of the line. The name
        // is looked for on that line only: a line without one leaves the
        // data lines alone.
        std::string line;
        ReadLine(parser, line);
        DropOneCR(line);
        const std::size_t space = line.find(' ');
        std::string name = space != std::string::npos ? line.substr(space + 1) : std::string();
        if (name.empty())
            name = UNNAMED_FILE;
        MakeFileNameUnique(name, context.fileNames);
        const std::uint32_t dataStart = parser.GetCurrentStreamOffset();

        // The data ends at a line holding only "`" followed by a line that
        // begins with "end". Every byte is looked at once.
        std::optional<std::uint32_t> dataEnd;
        bool atQuote = Search(parser, "\n`");
        while (atQuote && !dataEnd) {
            const std::uint32_t afterQuote = parser.GetCurrentStreamOffset();
            atQuote = false;
            if (!parser.FetchTo('\n', true))
                break;
            std::string rest(Keyword(parser));
            DropOneCR(rest);
            if (rest.empty()) {
                parser.Fetch(1, false, false);
                if (parser.GetCurrentChar() == '`') {
                    // The next line holds a backquote too.
                    parser.Fetch(1, false, false);
                    atQuote = true;
                    continue;
                }
                bool end = true;
                for (const char expected : {'e', 'n', 'd'}) {
                    if (Fold(parser.GetCurrentChar()) != expected) {
                        end = false;
                        break;
                    }
                    parser.Fetch(1, false, false);
                }
                if (end) {
                    dataEnd = afterQuote - 2;
                    break;
                }
            }
            // The bytes passed hold no LF, so no backquote line was skipped.
            atQuote = Search(parser, "\n`");
        }
        // A file without an end gets no section, but its name stays taken.
        if (dataEnd) {
            if (context.sectionsLeft == 0)
                TooManySections(context);
            --context.sectionsLeft;
            const std::uint32_t saved = window.TellG();
            const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> content(
                new Detail::CountedWindow(range.first + dataStart, range.first + *dataEnd, context.text));
            window.SeekG(saved);
            m_SubSections.emplace_back(
                new Section(content, name, VorskNetwork::ContentType::APPLICATION_OCTET_STREAM, UUENCODE));
        }
    } while (FindUUEncodeBeginning(parser));
}

// ---- File names -----------------------------------------------------------------------

void MIMEMessage::Section::GetFileName(const Fields& fields, std::string& name,
                                       VorskNetwork::ContentType::CONTENT_TYPE contentType,
                                       FileNameRegister& fileNames)
{
    std::string value;
    ExtractValueFromField(CONTENT_DISPOSITION, "filename=", fields, value);
    if (value.size() > 10 && value.starts_with("=?") && value.ends_with("?=") &&
        value.find("?Q?") != std::string::npos)
        value = DecodeQFileName(value);
    if (value.empty())
        ExtractValueFromField(CONTENT_TYPE, "name=", fields, value);
    if (value.empty()) {
        if (const std::string* location = FindField(fields, CONTENT_LOCATION)) {
            const std::size_t slash = location->rfind('/');
            value = slash != std::string::npos ? location->substr(slash + 1) : *location;
        }
    }
    if (value.empty()) {
        if (const std::string* description = FindField(fields, CONTENT_DESCRIPTION))
            value = *description;
    }
    if (value.empty() && contentType != VorskNetwork::ContentType::TEXT_PLAIN &&
        contentType != VorskNetwork::ContentType::TEXT_HTML)
        value = VorskNetwork::ContentType::ContentTypeName(contentType);
    if (!value.empty())
        MakeFileNameUnique(value, fileNames);
    name = value;
}

void MIMEMessage::Section::MakeFileNameUnique(std::string& name, FileNameRegister& fileNames)
{
    auto entry = fileNames.find(name);
    if (entry == fileNames.end()) {
        fileNames.emplace(name, 1);
        return;
    }
    // Each round raises a count, so the walk ends at a free candidate.
    for (;;) {
        const std::uint32_t count = entry->second++;
        std::string candidate = name + "[" + std::to_string(count) + "]";
        const auto taken = fileNames.find(candidate);
        if (taken == fileNames.end()) {
            fileNames.emplace(candidate, 1);
            name = std::move(candidate);
            return;
        }
        entry = taken;
    }
}

// ---- Accessors ------------------------------------------------------------------------

const std::string& MIMEMessage::Section::ContentType() const
{
    return VorskNetwork::ContentType::ContentTypeName(m_ContentType);
}

std::uint32_t MIMEMessage::Section::Size() const
{
    return m_Content.IsNull() ? 0 : m_Content->Size();
}

bool MIMEMessage::Section::IsMultipart() const
{
    return Vorsk::ToLower(m_ContentTypeText).find(MULTIPART) != std::string::npos;
}

bool MIMEMessage::Section::IsMultipartAlternative() const
{
    return Vorsk::ToLower(m_ContentTypeText).find(MULTIPART_ALTERNATIVE) != std::string::npos;
}

bool MIMEMessage::Section::IsMultipartDigest() const
{
    return TypeBeginsWith(m_ContentTypeText, "multipart/digest");
}

bool MIMEMessage::Section::IsEmbeddedMessage() const
{
    return TypeBeginsWith(m_ContentTypeText, EMBEDDED_MESSAGE);
}

void MIMEMessage::Section::GetField(const std::string& name, std::string& value)
{
    value = m_Fields[name];
}

void MIMEMessage::Section::SetField(const std::string& name, const std::string& value)
{
    m_Fields[name] = value;
}

Section::FORMAT MIMEMessage::Section::GetEncodeType(const std::string& text)
{
    const std::string lower = Vorsk::ToLower(text);
    if (lower.find("base64") != std::string::npos)
        return BASE64;
    if (lower.find("quoted-printable") != std::string::npos)
        return QUOTED_PRINTABLE;
    if (lower.find("uuencode") != std::string::npos)
        return UUENCODE;
    return RAW;
}

std::uint32_t MIMEMessage::Section::ExtractLine(const std::string& text, std::uint32_t position, std::string& line)
{
    std::size_t end = text.find_first_of("\r\n", position);
    if (end == std::string::npos)
        end = text.size();
    line = text.substr(position, end - position);
    const std::size_t next = text.find_first_not_of("\r\n", end);
    return next == std::string::npos ? 0xFFFFFFFFu : static_cast<std::uint32_t>(next);
}

bool MIMEMessage::Section::IsEndOfSection(Parser& parser)
{
    const std::uint32_t offset = parser.GetCurrentStreamOffset();
    if (!parser.Fetch(2, true, false) || Keyword(parser) == "--")
        return true;
    parser.Seek(offset);
    return false;
}

} // namespace VorskNetwork
