#include <ZorvoConverters/ZorvoPPTConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "OfficeCompoundDocument.h"

#include <VorskCore/VorskLogEntry.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

constexpr std::uint32_t PPT_HEADER_SIZE = 8;
// A container's version nibble.
constexpr std::uint16_t PPT_CONTAINER_VERSION = 0xF;
constexpr std::uint16_t PPT_MAIN_MASTER = 0x03F8;
constexpr std::uint16_t PPT_TEXT_CHARS = 0x0FA0;
constexpr std::uint16_t PPT_TEXT_BYTES = 0x0FA8;
constexpr std::uint16_t PPT_CRYPT_SESSION = 0x2F14;
constexpr std::uint16_t PPT_USER_EDIT = 0x0FF5;
constexpr std::uint16_t PPT_PERSIST_DIRECTORY = 0x1772;
// Where the "Current User" stream names the last edit: past the atom's
// header, its size and its token.
constexpr std::size_t PPT_CURRENT_EDIT_OFFSET = 16;
// Bounds on a damaged edit chain: edits followed, objects named.
constexpr std::size_t PPT_MAX_EDITS = 4096;
constexpr std::size_t PPT_MAX_PERSIST_OBJECTS = 1 << 20;
// The "Current User" stream's header token of an encrypted document,
// after the atom's 8-byte header and 4-byte size.
constexpr std::uint32_t PPT_ENCRYPTED_TOKEN = 0xF3D1C4DF;
constexpr std::size_t PPT_TOKEN_OFFSET = 12;

constexpr std::uint32_t PPT_STOP_CHECK_RECORDS = 4096;

const OutputDevice::CSSClassV PPT_DOCUMENT_CLASSES = {HTMLStyleSheet::CSS_PPT_DOCUMENT};

std::uint32_t PptU16(std::string_view bytes, std::size_t offset)
{
    return static_cast<std::uint8_t>(bytes[offset]) | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[offset + 1])) << 8;
}

std::uint32_t PptU32(std::string_view bytes, std::size_t offset)
{
    return PptU16(bytes, offset) | PptU16(bytes, offset + 2) << 16;
}

// The offsets of the objects of the presentation as last saved: those the
// persist directory of the last edit names, and those of the earlier edits
// (which a fast save leaves in place) that no later edit replaced. A save
// appends the objects it changed and a directory of them; the versions they
// replace stay in the stream. Empty when the chain of edits cannot be read.
std::vector<std::uint32_t> PptCurrentObjects(std::string_view stream, std::string_view currentUser)
{
    if (currentUser.size() < PPT_CURRENT_EDIT_OFFSET + 4)
        return {};
    std::unordered_map<std::uint32_t, std::uint32_t> objects;
    std::unordered_set<std::uint32_t> visited;
    std::uint32_t edit = PptU32(currentUser, PPT_CURRENT_EDIT_OFFSET);
    for (std::size_t edits = 0; edits < PPT_MAX_EDITS; ++edits) {
        if (!visited.insert(edit).second || stream.size() < PPT_HEADER_SIZE + 20 ||
            edit > stream.size() - PPT_HEADER_SIZE - 20 || PptU16(stream, edit + 2) != PPT_USER_EDIT)
            return {};
        const std::size_t body = edit + PPT_HEADER_SIZE;
        const std::uint32_t previous = PptU32(stream, body + 8);
        const std::uint32_t directory = PptU32(stream, body + 12);
        if (stream.size() < PPT_HEADER_SIZE || directory > stream.size() - PPT_HEADER_SIZE ||
            PptU16(stream, directory + 2) != PPT_PERSIST_DIRECTORY)
            return {};
        const std::uint64_t length = PptU32(stream, directory + 4);
        const std::size_t begin = directory + PPT_HEADER_SIZE;
        const std::size_t end = begin + std::min<std::uint64_t>(length, stream.size() - begin);
        std::size_t at = begin;
        while (end - at >= 4) {
            const std::uint32_t entry = PptU32(stream, at);
            at += 4;
            const std::uint32_t first = entry & 0xFFFFF;
            const std::uint32_t count = entry >> 20;
            for (std::uint32_t i = 0; i < count && end - at >= 4; ++i, at += 4) {
                // A later edit's object wins over an earlier one's.
                if (objects.size() < PPT_MAX_PERSIST_OBJECTS)
                    objects.try_emplace(first + i, PptU32(stream, at));
            }
        }
        if (previous == 0)
            break;
        edit = previous;
    }
    std::vector<std::uint32_t> offsets;
    offsets.reserve(objects.size());
    for (const auto& [id, offset] : objects)
        offsets.push_back(offset);
    std::sort(offsets.begin(), offsets.end());
    return offsets;
}

// The texts of the document stream's atoms, in stream order; with the
// offsets of the current objects, only the top-level records among them.
class PptTextWalk {
public:
    PptTextWalk(std::string_view stream, const std::atomic<bool>& stopFlag, std::vector<std::uint32_t> current = {})
        : m_Stream(stream), m_StopFlag(stopFlag), m_Current(std::move(current))
    {
    }

    std::vector<std::u16string> Run()
    {
        Walk(0, m_Stream.size(), 0);
        return std::move(m_Texts);
    }

private:
    // The records from `begin` to `end` at nesting `depth`. A container
    // that passes `end` is cut to it (its children up to the cut are
    // read); an atom that passes it ends this level: what follows cannot
    // be found.
    void Walk(std::size_t begin, std::size_t end, std::uint32_t depth)
    {
        std::size_t position = begin;
        while (end - position >= PPT_HEADER_SIZE) {
            if (++m_SinceCheck == PPT_STOP_CHECK_RECORDS) {
                m_SinceCheck = 0;
                if (m_StopFlag.load())
                    throw StopException();
            }
            const std::uint32_t version = PptU16(m_Stream, position) & 0xF;
            const std::uint32_t type = PptU16(m_Stream, position + 2);
            const std::uint64_t length = PptU32(m_Stream, position + 4);
            const std::size_t body = position + PPT_HEADER_SIZE;
            if (type == PPT_CRYPT_SESSION)
                throw EncryptedDocumentException();
            const bool container = version == PPT_CONTAINER_VERSION;
            if (depth == 0 && !m_Current.empty() &&
                !std::binary_search(m_Current.begin(), m_Current.end(), static_cast<std::uint32_t>(position))) {
                // An object of an older version, or no object (edits and
                // their directories).
                if (length > end - body)
                    return;
                position = body + length;
                continue;
            }
            if (length > end - body) {
                if (!container)
                    return;
                if (type != PPT_MAIN_MASTER && depth + 1 < PPTConverter::MAX_DEPTH)
                    Walk(body, end, depth + 1);
                return;
            }
            if (container) {
                // Deeper nesting than any presentation has is skipped.
                if (type != PPT_MAIN_MASTER && depth + 1 < PPTConverter::MAX_DEPTH)
                    Walk(body, body + length, depth + 1);
            } else if (type == PPT_TEXT_CHARS) {
                Text(m_Stream.substr(body, length), true);
            } else if (type == PPT_TEXT_BYTES) {
                Text(m_Stream.substr(body, length), false);
            }
            position = body + length;
        }
    }

    void Text(std::string_view bytes, bool wide)
    {
        std::u16string text;
        const std::size_t count = wide ? bytes.size() / 2 : bytes.size();
        text.reserve(count + 1);
        for (std::size_t i = 0; i < count; ++i) {
            char16_t unit = wide ? static_cast<char16_t>(PptU16(bytes, 2 * i))
                                 : static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]));
            if (unit == u'\r' || unit == u'\v')
                unit = u'\n';
            text += unit;
        }
        text += u'\n';
        m_Texts.push_back(std::move(text));
    }

    std::string_view m_Stream;
    const std::atomic<bool>& m_StopFlag;
    std::uint32_t m_SinceCheck = 0;
    const std::vector<std::uint32_t> m_Current;
    std::vector<std::u16string> m_Texts;
};

} // namespace

PPTConverter::PPTConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_PPT, u"ppt", temporaryPath, false, true, true, true, true, true, true)
{
}

PPTConverter::~PPTConverter() = default;

void PPTConverter::vConvert(const ConvertParams& params) const
{
    const OfficeCompoundDocument input(params, TemporaryPath());
    std::string user;
    if (input.HasStream(u"Current User")) {
        user = input.StreamBytes(u"Current User");
        if (user.size() >= PPT_TOKEN_OFFSET + 4 && PptU32(user, PPT_TOKEN_OFFSET) == PPT_ENCRYPTED_TOKEN)
            throw EncryptedDocumentException();
    }
    if (!input.HasStream(u"PowerPoint Document"))
        throw CorruptedDocumentException();
    std::vector<std::u16string> texts;
    {
        const std::string stream = input.StreamBytes(u"PowerPoint Document");
        // Without a readable chain of edits every object of the stream counts.
        texts = PptTextWalk(stream, params.StopFlag, PptCurrentObjects(stream, user)).Run();
    }
    params.LogEntry->SetProgress(0.5);
    if (params.StopFlag.load())
        return;
    params.Output.GetDocumentInfo()->ExtractOLEFields(input.Root());
    params.Output.StartDocument(OutputDevice::StartDocumentParams{.CSSClasses = PPT_DOCUMENT_CLASSES});
    for (std::u16string& text : texts) {
        ConverterString string(std::move(text));
        params.Output.WriteString(string);
    }
    params.Output.EndDocument();
}

} // namespace ZorvoConvertersNS
