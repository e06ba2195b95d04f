#include <ZorvoConverters/ZorvoWPDocumentSummary.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>
#include <ZorvoConverters/ZorvoWPIndex.h>
#include <ZorvoConverters/ZorvoWPTextParser.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskVariant.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <iterator>

namespace ZorvoConvertersNS {

namespace {

// Summary texts turned into plain text by the version's parser, through a
// text device over one scratch buffer that all texts of a summary share.
class WPSummaryText {
public:
    WPSummaryText(const std::string& temporaryPath, const std::atomic<bool>& stopFlag)
        : m_TemporaryPath(temporaryPath), m_StopFlag(stopFlag), m_Scratch(temporaryPath, CHUNK_SIZE, MEMORY_LIMIT)
    {
    }

    // Appends the text of the version's bytes to `field` and strips the
    // white space at both ends of the field.
    template <class Parser>
    void Append(std::u16string& field, const std::string& bytes)
    {
        m_Scratch.Clear();
        VorskFile::StaticMemoryBuffer source(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        TextOutputDevice device(&m_Scratch, m_TemporaryPath, 0, 0);
        device.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
        Parser(source, 0, m_StopFlag, device).Parse();
        device.EndDocument();
        m_Scratch.SeekG(0);
        m_Scratch.Copy(field, m_Scratch.Size());
        m_Scratch.Clear();
        Vorsk::StripBlanks(field);
    }

private:
    static constexpr std::uint32_t CHUNK_SIZE = 512;
    static constexpr std::uint32_t MEMORY_LIMIT = 4096;

    const std::string& m_TemporaryPath;
    const std::atomic<bool>& m_StopFlag;
    VorskFile::DiskBuffer m_Scratch;
};

// A packed date (year u16, month 1-12, day, hour, minute) as local time;
// `date` unchanged when year, month or day is 0 or the date is invalid.
void WPPackedDate(const std::uint8_t* packed, Vorsk::DateTime& date)
{
    const int year = packed[0] | packed[1] << 8;
    const int month = packed[2];
    const int day = packed[3];
    if (year == 0 || month == 0 || day == 0)
        return;
    try {
        date = Vorsk::DateTime(year, month - 1, day, packed[4], packed[5], 0, false);
    } catch (const Vorsk::DateTimeException&) {
        // An invalid date is dropped.
    }
}

// The limits of the nine 5.x strings, in bytes.
constexpr std::uint32_t WP5_STRING_LIMITS[] = {26, 68, 21, 161, 61, 61, 781, 161, 161};
// The byte that announces the 5.x date, and the date field's size.
constexpr std::uint8_t WP5_DATE_MARK = 0xFF;
constexpr std::uint32_t WP5_DATE_SIZE = 10;

// Reads a 5.x string up to its byte 0 (consumed), its limit (the byte read
// then is dropped) or a raised stop flag.
std::string WP5SummaryString(Vorsk::BinaryStreamBuf& input, std::uint32_t limit, const std::atomic<bool>& stopFlag)
{
    std::string bytes;
    while (!stopFlag.load()) {
        std::uint8_t byte = 0;
        input.Read(&byte, 1);
        if (byte == 0 || bytes.size() == limit)
            break;
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

// 6.x tags.
constexpr std::uint16_t WP6_TAG_DATE = 14;
// The fixed part of an entry: length, tag, a value not used and the
// name's first unit.
constexpr std::int64_t WP6_ENTRY_HEAD = 8;
constexpr std::size_t WP6_PACKED_DATE_SIZE = 6;

// A 6.x text (16-bit WordPerfect 6 characters ended by a unit 0) as the
// bytes of a 6.x document area: unit 0x0020 becomes the space byte 0x80,
// a unit below 256 that byte, any other an extended character function.
std::string WP6SummaryBytes(const std::string& data)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        const auto low = static_cast<std::uint8_t>(data[i]);
        const auto high = static_cast<std::uint8_t>(data[i + 1]);
        if (low == 0 && high == 0)
            break;
        if (high == 0 && low == 0x20) {
            bytes.push_back('\x80');
        } else if (high == 0) {
            bytes.push_back(static_cast<char>(low));
        } else {
            bytes.push_back('\xF0');
            bytes.push_back(static_cast<char>(low));
            bytes.push_back(static_cast<char>(high));
            bytes.push_back('\xF0');
        }
    }
    return bytes;
}

} // namespace

WPDocumentSummary::~WPDocumentSummary() = default;

void WPDocumentSummary::CopyTo(DocumentInfo& info) const
{
    info.Field(DocumentInfo::CREATION_DATE, Vorsk::Variant(m_CreationDate));
    if (!m_DescriptiveName.empty())
        info.Title(m_DescriptiveName);
    if (!m_Subject.empty())
        info.Field(DocumentInfo::SUBJECT, Vorsk::Variant(m_Subject));
    if (!m_Author.empty())
        info.Author(m_Author);
    if (!m_Keywords.empty())
        info.Field(DocumentInfo::KEYWORDS, Vorsk::Variant(m_Keywords));
}

WP5DocumentSummary::WP5DocumentSummary(Vorsk::BinaryStreamBuf& input, const std::string& temporaryPath,
                                       const WP5GeneralIndex& entry, const std::atomic<bool>& stopFlag)
{
    input.SeekG(entry.Offset());
    if (entry.Length() < MIN_PACKET_SIZE)
        return;
    WPSummaryText text(temporaryPath, stopFlag);
    // String 1 is read and converted but not kept.
    std::u16string unused;
    std::u16string* const fields[] = {&unused,     &m_DescriptiveName, &m_DescriptiveType, &m_Subject, &m_Author,
                                      &m_Typist,   &m_Abstract,        &m_Account,         &m_Keywords};
    static_assert(std::size(fields) == std::size(WP5_STRING_LIMITS));
    try {
        for (std::size_t i = 0; i < std::size(fields); ++i) {
            const std::string bytes = WP5SummaryString(input, WP5_STRING_LIMITS[i], stopFlag);
            if (!bytes.empty())
                text.Append<WP5TextParser>(*fields[i], bytes);
        }
        std::uint8_t mark = 0;
        input.Read(&mark, 1);
        if (mark == WP5_DATE_MARK && input.TellG() < entry.End()) {
            std::uint8_t date[WP5_DATE_SIZE];
            if (input.Get(date, WP5_DATE_SIZE) == WP5_DATE_SIZE)
                WPPackedDate(date, m_CreationDate);
        }
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        // A damaged packet keeps what was read.
    } catch (const VorskFile::SeekOutOfRangeException&) {
    } catch (const CorruptedDocumentException&) {
    }
}

WP5DocumentSummary::~WP5DocumentSummary() = default;

WP6DocumentSummary::WP6DocumentSummary(Vorsk::BinaryStreamBuf& input, const std::string& temporaryPath,
                                       const WP6Index& entry, const std::atomic<bool>& stopFlag)
{
    input.SeekG(entry.Offset());
    Vorsk::BinaryStream stream(input);
    WPSummaryText text(temporaryPath, stopFlag);
    const std::int64_t packetLength = entry.Length();
    // Signed: a packet under 8 bytes reads nothing.
    std::int64_t consumed = 0;
    while (consumed < packetLength - WP6_ENTRY_HEAD) {
        std::uint16_t entryLength = 0, tag = 0, unused = 0, unit = 0;
        stream >> entryLength >> tag >> unused >> unit;
        consumed += WP6_ENTRY_HEAD;
        std::int64_t nameUnits = 0;
        while (unit != 0 && consumed < packetLength) {
            stream >> unit;
            consumed += 2;
            ++nameUnits;
        }
        const std::int64_t dataLength = entryLength - WP6_ENTRY_HEAD - 2 * nameUnits;
        // An entry shorter than its head or its name, or without data.
        if (dataLength <= 0)
            break;
        std::string data;
        if (input.Copy(data, static_cast<std::uint32_t>(dataLength)) != static_cast<std::uint32_t>(dataLength))
            break;
        consumed += dataLength;

        std::u16string* field = nullptr;
        switch (tag) {
        case WP6_TAG_DATE:
            if (data.size() >= WP6_PACKED_DATE_SIZE)
                WPPackedDate(reinterpret_cast<const std::uint8_t*>(data.data()), m_CreationDate);
            break;
        case 1:
            field = &m_Abstract;
            break;
        case 2:
            field = &m_Account;
            break;
        case 5:
            field = &m_Author;
            break;
        case 17:
            field = &m_DescriptiveName;
            break;
        case 18:
            field = &m_DescriptiveType;
            break;
        case 26:
            field = &m_Keywords;
            break;
        case 46:
            field = &m_Subject;
            break;
        case 48:
            field = &m_Typist;
            break;
        default:
            break;
        }
        if (field != nullptr)
            text.Append<WP6TextParser>(*field, WP6SummaryBytes(data));
    }
}

WP6DocumentSummary::~WP6DocumentSummary() = default;

} // namespace ZorvoConvertersNS
