/*
 * Base for devices that receive conversion events and write them in some output format. It keeps
 * what they have in common: the buffers, the size limit, document information, links and
 * attachments, while most event methods do nothing until a device overrides them. Text goes
 * through WriteString, which records the link, cleans the string, hands it to vWriteString and
 * then checks the limit. Results can be written to a stream and read back, and both sides must
 * keep the same order of fields. Clear readies the device for another document.
 */
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <algorithm>

namespace ZorvoConvertersNS {

namespace {

// The attachment buffer's memory chunks and the bytes it keeps in memory.
constexpr std::uint32_t ATTACHMENT_CHUNK_SIZE = 4096;
constexpr std::uint32_t ATTACHMENT_MEMORY_LIMIT = 32768;

// Writes one buffer's whole content from its start: size (u32), bytes.
void WriteWholeBuffer(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& buffer)
{
    const std::uint32_t size = buffer.Size();
    stream << size;
    if (size == 0)
        return;
    // The copy starts at the beginning, however far the buffer had been read, and leaves the read
    // position behind the copied bytes.
    buffer.SeekG(0);
    // The size has already been written. With fewer bytes behind it, a reader would take the
    // following fields for content, so a short copy must not pass unnoticed.
    if (buffer.Copy(stream, size) != size)
        throw Vorsk::BinaryStreamGetEOFException();
}

// Copies `size` bytes of the stream into `target`, in bounded pieces as
// they arrive; a null target drops them. Too few bytes end in the
// end-of-data exception.
void ReadBytesInto(Vorsk::BinaryStream& stream, std::uint32_t size, Vorsk::BinaryStreamBuf* target)
{
    if (target != nullptr) {
        if (size != 0 && stream.GetBuffer().Copy(*target, size) != size)
            throw Vorsk::BinaryStreamGetEOFException();
        return;
    }
    char dropped[4096];
    while (size != 0) {
        // A size of 10000 is dropped in pieces of 4096, 4096 and 1808 bytes, so a large claimed
        // size needs no large allocation.
        const std::uint32_t piece = std::min<std::uint32_t>(size, sizeof dropped);
        stream.Read(dropped, piece);
        size -= piece;
    }
}

} // namespace

const std::u16string OutputDevice::DEFAULT_DOCUMENT_TITLE;
const OutputDevice::CSSClassV OutputDevice::EMPTY_CSS_CLASSV;
const std::u16string OutputDevice::UNKNOWN_DOCUMENT_TITLE = u"Unknown document title.";

const OutputDevice::StartDocumentParams OutputDevice::DEFAULT_START_DOCUMENT_PARAMS{};
const OutputDevice::StartSectionParams OutputDevice::DEFAULT_START_SECTION_PARAMS{};
const OutputDevice::StartPageParams OutputDevice::DEFAULT_START_PAGE_PARAMS{};
const OutputDevice::StartParagraphParams OutputDevice::DEFAULT_START_PARAGRAPH_PARAMS{};
const OutputDevice::StartTableParams OutputDevice::DEFAULT_START_TABLE_PARAMS{};
const OutputDevice::StartRowParams OutputDevice::DEFAULT_START_ROW_PARAMS{};
const OutputDevice::StartCellParams OutputDevice::DEFAULT_START_CELL_PARAMS{};

// The output may be null, as the multiple device passes it, and a maxOutputSize of 0 means no
// limit.
OutputDevice::OutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath,
                           std::uint32_t outputFlags, std::uint32_t maxOutputSize, const Buffers& extra)
    : m_OutputFlags(outputFlags),
      m_TemporaryPath(temporaryPath),
      m_Output(output),
      m_Extra(extra),
      m_MaxOutputSize(maxOutputSize)
{
}

OutputDevice::~OutputDevice() = default;

void OutputDevice::SetDocumentInfo(const Vorsk::SmartPtr<DocumentInfo>& info)
{
    m_DocumentInfo = info;
}

Vorsk::SmartPtr<DocumentInfo>& OutputDevice::GetDocumentInfo()
{
    // Created on first request, so callers can use the result without a null check. Until then the
    // pointer stays null, which the write methods take as "no information to store".
    if (m_DocumentInfo.IsNull())
        m_DocumentInfo = new DocumentInfo;
    return m_DocumentInfo;
}

const Vorsk::SmartPtr<DocumentInfo>& OutputDevice::GetDocumentInfo() const
{
    // The const form creates the object as well, so even a read-only request can change
    // m_DocumentInfo.
    if (m_DocumentInfo.IsNull())
        m_DocumentInfo = new DocumentInfo;
    return m_DocumentInfo;
}

void OutputDevice::SetStyleManager(const Vorsk::SmartPtr<HTMLStyleManager>& styles)
{
    m_StyleManager = styles;
}

void OutputDevice::AddAttachment(const Vorsk::SmartPtr<Document>& document)
{
    // The buffer is made for the first attachment. Documents are appended one behind the other and
    // come out of GetNextAttachment in the same order.
    if (m_Attachments == nullptr)
        CreateAttachmentBuffer();
    Vorsk::BinaryStream stream(*m_Attachments);
    stream << *document;
}

bool OutputDevice::GetNextAttachment(Document& document) const
{
    if (m_Attachments == nullptr || m_Attachments->EndOfFile())
        return false;
    // The read position lives in the buffer and not in this short-lived stream, so each call
    // continues where the last one stopped, even though the method is const.
    Vorsk::BinaryStream stream(*m_Attachments);
    stream >> document;
    return true;
}

void OutputDevice::CreateAttachmentBuffer()
{
    // The assignment drops an earlier buffer together with the documents in it.
    m_Attachments = std::make_unique<VorskFile::DiskBuffer>(m_TemporaryPath, ATTACHMENT_CHUNK_SIZE,
                                                            ATTACHMENT_MEMORY_LIMIT);
}

void OutputDevice::StartDocument(const StartDocumentParams& params)
{
    // Until Clear resets the mark, a second call is ignored and the parameters of the first one
    // stand.
    if (m_Started)
        return;
    m_Started = true;
    m_Positioned = params.Positioned;
    m_XFactor = params.XFactor;
    m_YFactor = params.YFactor;
    try {
        vStartDocument(params);
    } catch (...) {
        // Nothing was started (a multiple device without members).
        m_Started = false;
        throw;
    }
}

void OutputDevice::WriteString(ConverterString& text, const std::u16string& link)
{
    // The strings of one link mostly come one after another: the link just
    // entered is not looked up again.
    if (!link.empty() && (m_LastLink == nullptr || *m_LastLink != link))
        m_LastLink = &*m_Links.insert(link).first;
    // Cleaning changes the caller's string and must come first, because vWriteString receives it
    // as const.
    text.Clean();
    vWriteString(text, link);
    // The check follows the write, so the output can pass the limit by one string: with a limit of
    // 1000 and 990 bytes present, 50 more are written, giving 1040, and then the exception is
    // thrown. m_Full is set first, so the catcher finds the device marked as full.
    if (m_MaxOutputSize != 0 && Size() > m_MaxOutputSize) {
        m_Full = true;
        throw OverflowException();
    }
}

void OutputDevice::WriteCleanString(const ConverterString& text, const std::u16string& link)
{
    if (text.IsClean()) {
        // Clean leaves a cleaned string as it is: WriteString changes nothing.
        WriteString(const_cast<ConverterString&>(text), link);
        return;
    }
    // Cleaning works on a copy, so the caller's string stays as it was; the multiple device hands
    // the same one to its next member.
    ConverterString copy(text);
    WriteString(copy, link);
}

// NOT_SET says that the device defines no fonts, and a multiple device then asks its next member.
std::uint32_t OutputDevice::DefineFontName(const DefineFontNameParams&) { return NOT_SET; }
std::uint32_t OutputDevice::DefineFont(const DefineFontParams&) { return NOT_SET; }
void OutputDevice::EndDocument() {}
void OutputDevice::StartSection(const StartSectionParams&) {}
void OutputDevice::EndSection() {}
// Unlike the empty defaults around it, this one has an effect: an override that does not call it
// must count the page itself.
void OutputDevice::StartPage(const StartPageParams&) { CountPage(); }
void OutputDevice::EndPage() {}
void OutputDevice::StartParagraph(const StartParagraphParams&) {}
void OutputDevice::EndParagraph() {}
void OutputDevice::StartAlignment(const StartAlignmentParams&) {}
void OutputDevice::EndAlignment() {}
void OutputDevice::StartBullet() {}
void OutputDevice::EndBullet() {}
void OutputDevice::StartTable(const StartTableParams&) {}
void OutputDevice::EndTable() {}
void OutputDevice::StartRow(const StartRowParams&) {}
void OutputDevice::EndRow() {}
void OutputDevice::StartCell(const StartCellParams&) {}
void OutputDevice::EndCell() {}
void OutputDevice::StartFont(const StartFontParams&) {}
void OutputDevice::EndFont() {}
void OutputDevice::StartPreFormattedText() {}
void OutputDevice::EndPreFormattedText() {}

bool OutputDevice::OverrideOutputBuffer(Vorsk::BinaryStreamBuf& source, VorskDetection::DocumentTypes type)
{
    // A source already in this device's format needs no conversion and is copied in as the
    // finished output. Clearing first removes anything written before it.
    if (m_Output != nullptr && type == GetOutputFileFormat()) {
        m_Output->Clear();
        source.Copy(*m_Output, 0xFFFFFFFF);
        m_Overridden = true;
    }
    // This is the stored mark and not the outcome of this call alone: after one success the answer
    // stays true until Clear.
    return m_Overridden;
}

bool OutputDevice::NeedsTextToSummarize() const { return false; }
// The default hands out the main output whatever it holds, so HasTextToSummarize should be asked
// first.
Vorsk::BinaryStreamBuf* OutputDevice::TextToSummarize() { return m_Output; }
void OutputDevice::TextToSummarize(Vorsk::BinaryStreamBuf&) {}
bool OutputDevice::HasTextToSummarize() const { return false; }
bool OutputDevice::HasTextData() const { return false; }
Vorsk::BinaryStreamBuf* OutputDevice::TextData() { return m_Output; }

void OutputDevice::CreateFromStream(Vorsk::BinaryStream&, const ConvertersFactory&, const BufferFactory&) {}

void OutputDevice::vStartDocument(const StartDocumentParams&) {}
// These hooks run after the common fields have been written or read, so a device's own data comes
// last in the stream.
void OutputDevice::vWritePreConversionDataToStream(Vorsk::BinaryStream&) const {}
void OutputDevice::vWritePostConversionDataToStream(Vorsk::BinaryStream&) const {}
void OutputDevice::vReadPostConversionDataFromStream(Vorsk::BinaryStream&) {}

void OutputDevice::WritePreConversionDataToStream(Vorsk::BinaryStream& stream, bool withDocumentInfo) const
{
    const bool multiple = GetOutputFileFormat() == VorskDetection::DOC_OTHER;
    stream << static_cast<std::uint8_t>(multiple ? 1 : 0) << GetOutputTypes();
    // A multiple device has no flags or buffers of its own to describe; its hook writes a record
    // for each member instead.
    if (!multiple) {
        stream << m_OutputFlags;
        // For the extra buffers just their presence is noted here; their bytes go with the
        // post-conversion data.
        for (Vorsk::BinaryStreamBuf* buffer : m_Extra)
            stream << static_cast<std::uint8_t>(buffer != nullptr ? 1 : 0);
    }
    // The byte is 0 both when the caller does not want the information and when none was ever
    // created.
    const bool withInfo = withDocumentInfo && !m_DocumentInfo.IsNull();
    stream << static_cast<std::uint8_t>(withInfo ? 1 : 0);
    if (withInfo)
        stream << *m_DocumentInfo;
    vWritePreConversionDataToStream(stream);
}

void OutputDevice::WritePostConversionDataToStream(Vorsk::BinaryStream& stream, bool withInfoAndLinks) const
{
    for (std::size_t i = 0; i <= EXTRA_BUFFER_COUNT; ++i) {
        // Index 0 is the main output and index i stands for m_Extra[i - 1], which is why the loop
        // includes EXTRA_BUFFER_COUNT itself. The reader walks the buffers the same way.
        Vorsk::BinaryStreamBuf* buffer = i == 0 ? m_Output : m_Extra[i - 1];
        stream << static_cast<std::uint8_t>(buffer != nullptr ? 1 : 0);
        if (buffer != nullptr)
            WriteWholeBuffer(stream, *buffer);
    }
    const bool withInfo = withInfoAndLinks && !m_DocumentInfo.IsNull();
    stream << static_cast<std::uint8_t>(withInfo ? 1 : 0);
    if (withInfo)
        stream << *m_DocumentInfo;
    // A missing buffer is written as size 0, the same bytes an empty one would give, so the reader
    // needs no separate mark.
    if (m_Attachments != nullptr)
        WriteWholeBuffer(stream, *m_Attachments);
    else
        stream << std::uint32_t(0);
    // The count is written as 0 when links are left out, so the layout stays the same and the
    // reader need not know which form was chosen.
    stream << static_cast<std::uint32_t>(withInfoAndLinks ? m_Links.size() : 0);
    if (withInfoAndLinks) {
        for (const std::u16string& link : m_Links)
            stream << link;
    }
    vWritePostConversionDataToStream(stream);
}

void OutputDevice::ReadPostConversionDataFromStream(Vorsk::BinaryStream& stream)
{
    LinkBudget unbounded;
    ReadPostConversionDataFromStream(stream, unbounded);
}

void OutputDevice::ReadPostConversionDataFromStream(Vorsk::BinaryStream& stream, LinkBudget& links)
{
    // Held for the read only, however it ends.
    struct Reading {
        LinkBudget*& Slot;
        // The budget may be a local of the caller, so the pointer must be gone even when a read
        // throws.
        ~Reading() { Slot = nullptr; }
    } reading{m_ReadingLinks};
    // The virtual hook has no parameter for the budget; a multiple device picks it up through this
    // member and hands it to its own members.
    m_ReadingLinks = &links;
    for (std::size_t i = 0; i <= EXTRA_BUFFER_COUNT; ++i) {
        std::uint8_t present = 0;
        stream >> present;
        // Where the writer had no buffer, neither size nor bytes follow.
        if (present == 0)
            continue;
        std::uint32_t size = 0;
        stream >> size;
        // A buffer this device lacks is read and dropped.
        ReadBytesInto(stream, size, i == 0 ? m_Output : m_Extra[i - 1]);
    }
    std::uint8_t hasInfo = 0;
    stream >> hasInfo;
    // The object is filled in place, so other devices that share it see the new values too.
    if (hasInfo != 0)
        stream >> *GetDocumentInfo();
    std::uint32_t attachmentSize = 0;
    stream >> attachmentSize;
    if (attachmentSize != 0) {
        // A new buffer keeps the loaded documents from being appended to ones already held.
        CreateAttachmentBuffer();
        ReadBytesInto(stream, attachmentSize, m_Attachments.get());
    }
    m_Links.clear();
    // This points at an element of m_Links, so it must be reset whenever the set is cleared;
    // otherwise the next WriteString would compare with a destroyed string.
    m_LastLink = nullptr;
    std::uint32_t linkCount = 0;
    stream >> linkCount;
    for (std::uint32_t i = 0; i < linkCount; ++i) {
        std::u16string link;
        stream >> link;
        // A link beyond the budget is still read, because the fields after it depend on the stream
        // position, but it is counted and not stored. With 2 left and five links to read, two are
        // kept and three dropped.
        if (links.Left == 0) {
            ++links.Dropped;
            continue;
        }
        // The budget is charged for each link read, even if the set already holds an equal one.
        --links.Left;
        m_Links.insert(std::move(link));
    }
    vReadPostConversionDataFromStream(stream);
}

void OutputDevice::Clear()
{
    // Output flags, the size limit, the temporary path and the style manager itself are kept, so
    // the device can be used again with the same settings.
    m_Started = false;
    m_Positioned = false;
    m_Full = false;
    m_Overridden = false;
    m_PageCount = 0;
    if (m_Output != nullptr)
        m_Output->Clear();
    for (Vorsk::BinaryStreamBuf* buffer : m_Extra) {
        if (buffer != nullptr)
            buffer->Clear();
    }
    // This gives up just this device's reference; others that share the information keep theirs.
    m_DocumentInfo.Reset();
    if (!m_StyleManager.IsNull())
        m_StyleManager->Clear();
    m_Links.clear();
    m_LastLink = nullptr;
    m_Attachments.reset();
    // The hook comes last, after the old information is released, so a multiple device can share a
    // fresh one with its members.
    vClear();
}

std::u16string OutputDevice::GenerateDocumentTitle(const std::u16string& title) const
{
    // An explicit title wins, then the one from the document information, then the fixed text. The
    // information is tested for null directly, so asking for a title does not create it.
    if (!title.empty())
        return title;
    if (!m_DocumentInfo.IsNull() && !m_DocumentInfo->Title().empty())
        return m_DocumentInfo->Title();
    return UNKNOWN_DOCUMENT_TITLE;
}

} // namespace ZorvoConvertersNS
