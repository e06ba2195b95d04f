// The type of a stream from its first bytes.

#include <VorskDetection/VorskFileDetection.h>

#include "VorskDetectionModels.h"
#include "VorskStreamPeek.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCore/VorskMemFind.h>
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEStorage.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <algorithm>
#include <cstring>

namespace VorskDetection {

namespace {

constexpr std::uint32_t PEEK_SIZE = 10240;

// The compound-document header and the zero byte after it.
constexpr char OLE_HEADER[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
constexpr std::uint32_t OLE_HEADER_SIZE = 9;

// How many tags of a mail header a text must hold to be a mail message.
constexpr unsigned MAIL_TAGS_NEEDED = 3;

// Shares of the plain-text rules.
constexpr float UNICODE_MATCHED_SHARE = 0.1f;
constexpr float UNICODE_ZERO_FIRST_SHARE = 0.3f;
constexpr float UNICODE_ZERO_SECOND_SHARE = 0.9f;
constexpr std::uint32_t UTF8_MAX_HIGH_FIRST = 5;
constexpr float TEXT_MAX_ZERO_FIRST_SHARE = 0.05f;

bool RowMatches(const FileDetection::FileTypeDef& row, const char* bytes, std::uint32_t count)
{
    if (row.offset > count)
        return false;
    const std::uint64_t span = static_cast<std::uint64_t>(row.lastOffset) - row.offset + row.signature.size();
    const auto window = static_cast<std::uint32_t>(std::min<std::uint64_t>(span, count - row.offset));
    if (row.signature.size() > window)
        return false;
    return Vorsk::MemFind(bytes + row.offset, window, row.signature.data(),
                          static_cast<unsigned>(row.signature.size())) != nullptr;
}

// The mail header part: up to the first blank line.
std::string_view HeaderPart(std::string_view text)
{
    std::size_t end = text.size() >= 4 ? text.find("\r\n\r\n") : std::string_view::npos;
    if (end == std::string_view::npos)
        end = text.size() >= 2 ? text.find("\n\n") : std::string_view::npos;
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end);
}

bool IsMailHeader(std::string_view text)
{
    const std::string_view header = HeaderPart(text);
    unsigned found = 0;
    for (const std::string& tag : FileDetection::ms_EmailTag)
        if (found < MAIL_TAGS_NEEDED && header.find(tag) != std::string_view::npos)
            ++found;
    return found >= MAIL_TAGS_NEEDED;
}

// The verdict of the charset model on text that nothing else recognised.
DocumentTypes PlainTextType(const char* bytes, std::uint32_t count, bool utf16Mark)
{
    using namespace VorskDetectionImpl;
    const ClassData& model = Models::Instance().CharsetModel();
    const NGramReader reader(reinterpret_cast<const std::uint8_t*>(bytes), count, model.K());
    NGramCounts counts;
    std::vector<float> scores;
    ScoreNGrams(counts, model, reader, scores);
    int best = -1;
    int second = -1;
    BestTwo(scores, best, second);
    const Vorsk::CHARSET value = model.ClassValue(static_cast<unsigned>(best));
    const bool ambiguous = !StandsApart(model, scores, best, second);
    const bool lowCoverage = HasLowCoverage(model, counts);
    if ((ambiguous || lowCoverage) && value == Vorsk::CHARSET_UNSUPPORTED && second >= 0 &&
        !VorskCharset::Conv::IsWCCS(model.ClassValue(static_cast<unsigned>(second))))
        return DOC_TEXT;
    if (ambiguous && !lowCoverage)
        return DOC_UNKNOWN;
    const auto share = [](std::uint32_t part, std::uint32_t whole) {
        return whole == 0 ? 0.0f : static_cast<float>(part) / static_cast<float>(whole);
    };
    switch (value) {
    case Vorsk::CHARSET_UNSUPPORTED:
    case Vorsk::CHARSET_UNSURE:
        return DOC_UNKNOWN;
    case Vorsk::CHARSET_UCS2:
    case Vorsk::CHARSET_UCS2LE:
    case Vorsk::CHARSET_UCS2BE: {
        const std::uint32_t units = utf16Mark ? count - 2 : count;
        if (units == 0)
            return DOC_UNKNOWN;
        const bool unicode = share(counts.matched, counts.windows) >= UNICODE_MATCHED_SHARE &&
                             share(counts.zeroFirst, count) > UNICODE_ZERO_FIRST_SHARE &&
                             share(2 * counts.zeroSecond, units) > UNICODE_ZERO_SECOND_SHARE;
        return unicode ? DOC_UNICODE_TEXT : DOC_UNKNOWN;
    }
    case Vorsk::CHARSET_UTF8:
        return counts.highFirst < UTF8_MAX_HIGH_FIRST ? DOC_TEXT : DOC_UNKNOWN;
    case Vorsk::CHARSET_CP1252:
        return share(counts.zeroFirst, count) < TEXT_MAX_ZERO_FIRST_SHARE ? DOC_TEXT : DOC_UNKNOWN;
    default:
        return DOC_TEXT;
    }
}

// The text after a byte-order mark, in Windows-1252; sets the charset of
// the mark.
std::string TextAfterMark(const char* bytes, std::uint32_t count, Vorsk::CHARSET& markCharset)
{
    std::uint32_t skip = 0;
    if (count >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
        markCharset = Vorsk::CHARSET_UCS2BE;
        skip = 2;
    } else if (count >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
               static_cast<unsigned char>(bytes[1]) == 0xFE) {
        markCharset = Vorsk::CHARSET_UCS2LE;
        skip = 2;
    } else {
        markCharset = Vorsk::CHARSET_UTF8;
        skip = 3;
    }
    std::uint32_t rest = count - std::min(count, skip);
    if (markCharset != Vorsk::CHARSET_UTF8)
        rest &= ~1u;
    std::string converted;
    VorskCharset::Conv::Convert(markCharset, Vorsk::CHARSET_CP1252, std::string(bytes + skip, rest), converted);
    if (converted.size() > PEEK_SIZE)
        converted.resize(PEEK_SIZE);
    return converted;
}

FileDetection::FileInfo InfoOf(const FileDetection::FileTypeDef& row)
{
    return {row.type, row.extension, row.flag};
}

} // namespace

FileDetection::FileInfo FileDetection::GetType(Vorsk::BinaryStreamBuf& buffer)
{
    // The first bytes, and a zero byte behind them.
    char copy[PEEK_SIZE + 1];
    const std::uint32_t count = VorskDetectionImpl::PeekBytes(buffer, copy, PEEK_SIZE);
    copy[count] = '\0';
    if (count == 0)
        return GetFileInfo(DOC_EMPTY);

    const char* const ole = count >= OLE_HEADER_SIZE ? Vorsk::MemFind(copy, count, OLE_HEADER, OLE_HEADER_SIZE) : nullptr;
    if (ole != nullptr && ole != copy) {
        // A signature wholly before the compound document's header is the
        // document's own: an archive whose first member is stored (a
        // workbook in a ZIP file) holds the header in its member's bytes.
        const auto before = static_cast<std::uint32_t>(ole - copy);
        for (const FileTypeDef& row : ms_Type) {
            if (!row.isOle && RowMatches(row, copy, before)) {
                if (row.type != DOC_UNKNOWN && row.type != DOC_TEXT_WITH_MARK)
                    return InfoOf(row);
                break;
            }
        }
    }
    if (ole != nullptr) {
        // The compound-document reader reads where it needs: the caller
        // gets the stream back where it stood.
        const bool seekable = VorskDetectionImpl::IsSeekable(buffer) && !buffer.HasLookAhead();
        const std::uint32_t position = seekable ? buffer.TellG() : 0;
        FileInfo info = GetOleType(buffer);
        if (seekable)
            buffer.SeekG(position);
        return info;
    }

    FileInfo info = GetFileInfo(DOC_UNKNOWN);
    for (const FileTypeDef& row : ms_Type) {
        if (!row.isOle && RowMatches(row, copy, count)) {
            info = InfoOf(row);
            break;
        }
    }
    if (info.type != DOC_UNKNOWN && info.type != DOC_TEXT_WITH_MARK)
        return info;

    // Text: after its byte-order mark, in Windows-1252; A to Z lowered up
    // to the first zero byte.
    Vorsk::CHARSET markCharset = Vorsk::CHARSET_UNSURE;
    std::string text = info.type == DOC_TEXT_WITH_MARK ? TextAfterMark(copy, count, markCharset) : std::string(copy, count);
    for (char& c : text) {
        if (c == '\0')
            break;
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (!text.empty()) {
        VorskFile::StaticMemoryBuffer lowered(static_cast<const void*>(text.data()), static_cast<std::uint32_t>(text.size()));
        const DocumentTypes markup = IsHtmlOrXml(lowered, count < PEEK_SIZE);
        if (markup != DOC_UNKNOWN)
            return GetFileInfo(markup);
        if (IsMailHeader(text))
            return GetFileInfo(DOC_MAIL);
        const bool utf16Mark = markCharset == Vorsk::CHARSET_UCS2LE || markCharset == Vorsk::CHARSET_UCS2BE;
        const DocumentTypes plain = PlainTextType(copy, count, utf16Mark);
        if (plain != DOC_UNKNOWN)
            info = GetFileInfo(plain);
    }
    if (info.type == DOC_TEXT_WITH_MARK)
        info = GetFileInfo(DOC_UNKNOWN);
    return info;
}

FileDetection::FileInfo FileDetection::GetOleType(Vorsk::BinaryStreamBuf& buffer)
{
    FileInfo info = GetFileInfo(DOC_OLE_UNKNOWN);
    if (!VorskDetectionImpl::IsSeekable(buffer))
        return info;
    buffer.DropLookAhead();
    buffer.SeekG(0);
    try {
        const Vorsk::SmartPtr<VorskFile::OLE::Storage> root(new VorskFile::OLE::Storage(ms_TempDirectory, buffer));
        const auto sameName = [](const std::u16string& a, const std::u16string& b) {
            if (a.size() != b.size())
                return false;
            for (std::size_t i = 0; i < a.size(); ++i)
                if (Vorsk::ToUpper(a[i]) != Vorsk::ToUpper(b[i]))
                    return false;
            return true;
        };
        for (const FileTypeDef& row : ms_Type) {
            if (!row.isOle)
                continue;
            for (const VorskFile::OLE::Storage::Item& stream : root->Streams())
                if (sameName(stream.m_Name, row.oleStreamName))
                    return InfoOf(row);
        }
    } catch (const VorskFile::OLE::OLEException&) {
    }
    return info;
}

void FileDetection::ToLowerInPlace(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.DropLookAhead();
    buffer.SeekG(0);
    char piece[1024];
    while (buffer.HasLookAhead() || !buffer.EndOfFile()) {
        const std::uint32_t position = buffer.TellG();
        const std::uint32_t got = buffer.Get(piece, sizeof piece);
        if (got == 0)
            break;
        for (std::uint32_t i = 0; i < got && piece[i] != '\0'; ++i)
            if (piece[i] >= 'A' && piece[i] <= 'Z')
                piece[i] = static_cast<char>(piece[i] - 'A' + 'a');
        buffer.SeekP(position);
        buffer.Write(piece, got);
    }
    buffer.DropLookAhead();
    buffer.SeekG(0);
}

} // namespace VorskDetection
