/*
 * Writes a document's strings as plain 16-bit text to the output buffer, with copies of bold,
 * italic, underlined and larger text in the extra buffers. Strings without positions are written
 * as they arrive. Positioned ones wait in m_Pending until the page ends or too many have gathered,
 * and WritePending then sorts them into lines. A separate summary buffer may hold another text to
 * summarize, which takes precedence over the output while it isn't empty.
 */
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoStringSorter.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <array>
#include <limits>

namespace ZorvoConvertersNS {

namespace {

// The summary buffer's memory chunks and the bytes it keeps in memory.
constexpr std::uint32_t SUMMARY_CHUNK_SIZE = 4096;
// Eight chunks of 4096 bytes.
constexpr std::uint32_t SUMMARY_MEMORY_LIMIT = 32768;

constexpr char16_t LINE_FEED[] = u"\n";
constexpr char16_t BLANK[] = u" ";

// Takes a count of 16-bit units and writes twice as many bytes. A null buffer is skipped, so
// callers can pass the result of GetExtraBuffer untested.
void PutUnits(Vorsk::BinaryStreamBuf* buffer, const char16_t* units, std::size_t count)
{
    if (buffer != nullptr && count != 0)
        buffer->Write(units, static_cast<std::uint32_t>(count * sizeof(char16_t)));
}

void PutString(Vorsk::BinaryStreamBuf* buffer, const std::u16string& text)
{
    PutUnits(buffer, text.data(), text.size());
}

} // namespace

TextOutputDevice::TextOutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath,
                                   std::uint32_t outputFlags, std::uint32_t maxOutputSize, const Buffers& extra)
    : OutputDevice(output, temporaryPath, outputFlags, maxOutputSize, extra),
      m_Summary(std::make_unique<VorskFile::DiskBuffer>(temporaryPath, SUMMARY_CHUNK_SIZE, SUMMARY_MEMORY_LIMIT))
{
}

TextOutputDevice::~TextOutputDevice() = default;

VorskDetection::DocumentTypes TextOutputDevice::GetOutputFileFormat() const
{
    return VorskDetection::DOC_UNICODE_TEXT;
}

std::uint32_t TextOutputDevice::GetOutputTypes() const
{
    return OUTPUT_TEXT;
}

// Includes the strings still waiting, so the size grows before they are written. The line feeds
// WritePending adds count only once written. The sum is made in 64 bits and capped, so it can't
// wrap round to a small number.
std::uint32_t TextOutputDevice::Size() const
{
    const std::uint64_t size = std::uint64_t(OutputBuffer()->Size()) + m_PendingSize;
    return size > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                             : static_cast<std::uint32_t>(size);
}

void TextOutputDevice::vWriteString(const ConverterString& text, const std::u16string&)
{
    const std::uint32_t attributes = text.StringAttributes();
    if (IsOverridden() || (attributes & ConverterString::STRING_DROPPED_FROM_TEXT) != 0)
        return;
    // Tested before the position, so text set aside or hidden never enters the line sorting or the
    // main output. The blank keeps neighbouring strings apart.
    if ((attributes & (ConverterString::STRING_SET_ASIDE | ConverterString::STRING_HIDDEN)) != 0) {
        Vorsk::BinaryStreamBuf* setAside = GetExtraBuffer(EXTRA_SET_ASIDE);
        PutString(setAside, text.String());
        PutUnits(setAside, BLANK, 1);
        return;
    }
    if (IsPositioned()) {
        // Keeps a copy, because callers may reuse their string: the text converter clears its own
        // after each call.
        m_Pending.push_back(std::make_unique<ConverterString>(text));
        m_PendingSize += std::uint64_t(text.String().size()) * sizeof(char16_t);
        // Bounds the memory a page can take. A page with more strings is sorted in parts, and
        // lines are formed within each part only.
        if (m_Pending.size() >= MAX_PENDING_STRINGS)
            WritePending();
        return;
    }
    PutString(OutputBuffer(), text.String());
    if (attributes & ConverterString::STRING_BOLD)
        PutString(GetExtraBuffer(EXTRA_BOLD), text.String());
    if (attributes & ConverterString::STRING_ITALIC)
        PutString(GetExtraBuffer(EXTRA_ITALIC), text.String());
    if (attributes & ConverterString::STRING_UNDERLINE)
        PutString(GetExtraBuffer(EXTRA_UNDERLINED), text.String());
    if (text.IsBigger())
        PutString(GetExtraBuffer(EXTRA_LARGE), text.String());
}

void TextOutputDevice::StartPage(const StartPageParams&)
{
    if (IsPositioned())
        CountPage();
}

// Without this call at the end of a positioned page, its last strings would stay in m_Pending and
// run into the next page's sorting.
void TextOutputDevice::EndPage()
{
    if (IsOverridden() || !IsPositioned() || m_Pending.empty())
        return;
    WritePending();
}

// The lines hold plain pointers to the strings owned by m_Pending, so those may be released only
// after the last line is written.
void TextOutputDevice::WritePending()
{
    StringSorter::Lines page;
    page.reserve(m_Pending.size());
    for (const auto& text : m_Pending)
        page.push_back(StringSorter::Line{text.get()});
    StringSorter::Lines lines;
    StringSorter::Sort(page, *this, lines);

    // The extra buffers in the order a string is copied to them, with the
    // attribute test of each.
    const std::array<ExtraBuffer, 4> copies = {EXTRA_BOLD, EXTRA_UNDERLINED, EXTRA_ITALIC, EXTRA_LARGE};
    const auto copied = [](ExtraBuffer which, const ConverterString& text) {
        switch (which) {
        case EXTRA_BOLD:
            return (text.StringAttributes() & ConverterString::STRING_BOLD) != 0;
        case EXTRA_UNDERLINED:
            return (text.StringAttributes() & ConverterString::STRING_UNDERLINE) != 0;
        case EXTRA_ITALIC:
            return (text.StringAttributes() & ConverterString::STRING_ITALIC) != 0;
        // Stands for EXTRA_LARGE, the one remaining entry of copies.
        default:
            return text.IsBigger();
        }
    };
    for (const StringSorter::Line& line : lines) {
        // Remembers which extra buffers got text from this line, so that the others receive no
        // empty lines. For a line of bold "Total" and plain " 12", the output gets "Total 12" and
        // a line feed, the bold buffer "Total", a blank and a line feed.
        std::array<bool, EXTRA_BUFFER_COUNT> received{};
        for (const ConverterString* text : line) {
            PutString(OutputBuffer(), text->String());
            for (const ExtraBuffer which : copies) {
                Vorsk::BinaryStreamBuf* buffer = GetExtraBuffer(which);
                if (buffer != nullptr && copied(which, *text)) {
                    PutString(buffer, text->String());
                    PutUnits(buffer, BLANK, 1);
                    received[which] = true;
                }
            }
        }
        PutUnits(OutputBuffer(), LINE_FEED, 1);
        for (const ExtraBuffer which : copies) {
            if (received[which])
                PutUnits(GetExtraBuffer(which), LINE_FEED, 1);
        }
    }
    ReleasePending();
}

// The list and its byte count must be reset together, or Size() would count text that is gone.
void TextOutputDevice::ReleasePending()
{
    m_Pending.clear();
    m_PendingSize = 0;
}

void TextOutputDevice::StartTable(const StartTableParams&)
{
    if (WritesStructure())
        PutUnits(OutputBuffer(), LINE_FEED, 1);
}

void TextOutputDevice::EndTable()
{
    if (WritesStructure())
        PutUnits(OutputBuffer(), LINE_FEED, 1);
}

void TextOutputDevice::StartRow(const StartRowParams&)
{
    if (WritesStructure())
        PutUnits(OutputBuffer(), LINE_FEED, 1);
}

void TextOutputDevice::StartCell(const StartCellParams&)
{
    if (WritesStructure())
        PutUnits(OutputBuffer(), BLANK, 1);
}

bool TextOutputDevice::NeedsTextToSummarize() const
{
    return true;
}

Vorsk::BinaryStreamBuf* TextOutputDevice::TextToSummarize()
{
    return m_Summary->Size() != 0 ? m_Summary.get() : OutputBuffer();
}

// Replaces the earlier summary text. The argument must not be m_Summary itself, which is emptied
// before the copy. The size given is the largest 32-bit value, in effect no limit.
void TextOutputDevice::TextToSummarize(Vorsk::BinaryStreamBuf& text)
{
    m_Summary->Clear();
    text.Copy(*m_Summary, 0xFFFFFFFF);
}

// Looks at written text only: unlike Size(), it doesn't count strings still waiting for the end of
// their page.
bool TextOutputDevice::HasTextToSummarize() const
{
    return m_Summary->Size() != 0 || OutputBuffer()->Size() != 0;
}

bool TextOutputDevice::HasTextData() const
{
    return OutputBuffer()->Size() != 0;
}

Vorsk::BinaryStreamBuf* TextOutputDevice::TextData()
{
    return OutputBuffer();
}

// Drops what this class holds itself; the output buffer isn't touched here.
void TextOutputDevice::vClear()
{
    ReleasePending();
    m_Summary->Clear();
}

} // namespace ZorvoConvertersNS
