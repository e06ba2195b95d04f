/*
 * Fans one sequence of document events out to several output devices, so that a single conversion
 * can fill several outputs. The members share this device's document information and style
 * manager, and an event reaches those that are enabled and not full. Text takes its own path: a
 * member that overflows is ended and left out while the others go on, and the device itself
 * overflows once no enabled member has taken a string. Reading saved results back needs the same
 * members in the same order as when they were written.
 */
#include <ZorvoConverters/ZorvoMultipleOutputDevice.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskDetection/VorskFileDetection.h>

namespace ZorvoConvertersNS {

bool MultipleOutputDevice::Entry::TakesEvents() const
{
    // Fullness is asked of the device each time, so a member that has overflowed drops out of
    // later events without any change to its entry.
    return Enabled && !Device->IsFull();
}

// There is no output buffer, and the limit of 0 switches off the base's size check; each member
// applies its own limit.
MultipleOutputDevice::MultipleOutputDevice(const std::string& temporaryPath)
    : OutputDevice(nullptr, temporaryPath, 0, 0)
{
    SetStyleManager(Vorsk::SmartPtr<HTMLStyleManager>(new HTMLStyleManager));
}

MultipleOutputDevice::~MultipleOutputDevice() = default;

void MultipleOutputDevice::AddOutputDevice(const Vorsk::SmartPtr<OutputDevice>& device)
{
    m_Members.push_back(Entry{device, true});
    // GetDocumentInfo creates the information if there is none yet, so the new member always
    // receives an object to share.
    device->SetDocumentInfo(GetDocumentInfo());
    device->SetStyleManager(StyleManager());
    // The new member may have room, so a device that was full takes text again.
    SetFull(false);
}

template <class Event>
void MultipleOutputDevice::Forward(Event event)
{
    // The check is made right before each call. An exception from one member leaves the loop, and
    // the members after it do not get the event.
    for (Entry& member : m_Members) {
        if (member.TakesEvents())
            event(*member.Device);
    }
}

void MultipleOutputDevice::RequireMembers() const
{
    // Starting and ending a document insist on a member; the other events simply do nothing on an
    // empty list. Thrown from vStartDocument, this makes the base's StartDocument take its started
    // mark back.
    if (m_Members.empty())
        throw NoOutputDeviceException();
}

VorskDetection::DocumentTypes MultipleOutputDevice::GetOutputFileFormat() const
{
    // The base takes this value as the sign of a multiple device when it writes pre-conversion
    // data.
    return VorskDetection::DOC_OTHER;
}

std::uint32_t MultipleOutputDevice::GetOutputTypes() const
{
    std::uint32_t types = 0;
    for (const Entry& member : m_Members)
        types |= member.Device->GetOutputTypes();
    return types;
}

std::uint32_t MultipleOutputDevice::Size() const
{
    return 0;
}

void MultipleOutputDevice::SetDocumentInfo(const Vorsk::SmartPtr<DocumentInfo>& info)
{
    OutputDevice::SetDocumentInfo(info);
    // Disabled and full members are included, so that all of them keep referring to the same
    // object.
    for (Entry& member : m_Members)
        member.Device->SetDocumentInfo(info);
}

std::uint32_t MultipleOutputDevice::DefineFontName(const DefineFontNameParams& params)
{
    // Unlike Forward, the search ends at the first member that returns an id, and those after it
    // are not asked. Devices that keep the base's default answer NOT_SET and are passed over.
    for (Entry& member : m_Members) {
        if (member.TakesEvents()) {
            const std::uint32_t id = member.Device->DefineFontName(params);
            if (id != NOT_SET)
                return id;
        }
    }
    return NOT_SET;
}

std::uint32_t MultipleOutputDevice::DefineFont(const DefineFontParams& params)
{
    // Members are asked in list order, with the same early end as in DefineFontName.
    for (Entry& member : m_Members) {
        if (member.TakesEvents()) {
            const std::uint32_t id = member.Device->DefineFont(params);
            if (id != NOT_SET)
                return id;
        }
    }
    return NOT_SET;
}

void MultipleOutputDevice::vStartDocument(const StartDocumentParams& params)
{
    RequireMembers();
    // Each member goes through its own public StartDocument, which records its started state and
    // scale factors before its hook runs.
    Forward([&](OutputDevice& device) { device.StartDocument(params); });
}

void MultipleOutputDevice::EndDocument()
{
    RequireMembers();
    // A member that overflowed was already ended in vWriteString and is full, so Forward skips it
    // and it is not ended twice.
    Forward([](OutputDevice& device) { device.EndDocument(); });
}

void MultipleOutputDevice::StartSection(const StartSectionParams& params)
{
    Forward([&](OutputDevice& device) { device.StartSection(params); });
}

void MultipleOutputDevice::EndSection()
{
    Forward([](OutputDevice& device) { device.EndSection(); });
}

void MultipleOutputDevice::StartPage(const StartPageParams& params)
{
    // The base's StartPage, which counts the page, does not run for this device itself, so any
    // count builds up in the members.
    Forward([&](OutputDevice& device) { device.StartPage(params); });
}

void MultipleOutputDevice::EndPage()
{
    Forward([](OutputDevice& device) { device.EndPage(); });
}

void MultipleOutputDevice::StartParagraph(const StartParagraphParams& params)
{
    Forward([&](OutputDevice& device) { device.StartParagraph(params); });
}

void MultipleOutputDevice::EndParagraph()
{
    Forward([](OutputDevice& device) { device.EndParagraph(); });
}

void MultipleOutputDevice::StartAlignment(const StartAlignmentParams& params)
{
    Forward([&](OutputDevice& device) { device.StartAlignment(params); });
}

void MultipleOutputDevice::EndAlignment()
{
    Forward([](OutputDevice& device) { device.EndAlignment(); });
}

void MultipleOutputDevice::StartBullet()
{
    Forward([](OutputDevice& device) { device.StartBullet(); });
}

void MultipleOutputDevice::EndBullet()
{
    Forward([](OutputDevice& device) { device.EndBullet(); });
}

void MultipleOutputDevice::StartTable(const StartTableParams& params)
{
    Forward([&](OutputDevice& device) { device.StartTable(params); });
}

void MultipleOutputDevice::EndTable()
{
    Forward([](OutputDevice& device) { device.EndTable(); });
}

void MultipleOutputDevice::StartRow(const StartRowParams& params)
{
    Forward([&](OutputDevice& device) { device.StartRow(params); });
}

void MultipleOutputDevice::EndRow()
{
    Forward([](OutputDevice& device) { device.EndRow(); });
}

void MultipleOutputDevice::StartCell(const StartCellParams& params)
{
    Forward([&](OutputDevice& device) { device.StartCell(params); });
}

void MultipleOutputDevice::EndCell()
{
    Forward([](OutputDevice& device) { device.EndCell(); });
}

void MultipleOutputDevice::StartFont(const StartFontParams& params)
{
    Forward([&](OutputDevice& device) { device.StartFont(params); });
}

void MultipleOutputDevice::EndFont()
{
    Forward([](OutputDevice& device) { device.EndFont(); });
}

void MultipleOutputDevice::StartPreFormattedText()
{
    Forward([](OutputDevice& device) { device.StartPreFormattedText(); });
}

void MultipleOutputDevice::EndPreFormattedText()
{
    Forward([](OutputDevice& device) { device.EndPreFormattedText(); });
}

void MultipleOutputDevice::vWriteString(const ConverterString& text, const std::u16string& link)
{
    // hadEnabled separates "nobody wants text" from "nobody has room". If all members are
    // disabled, nothing is thrown; with two enabled members, one full and one accepting, written
    // is true and the conversion goes on.
    bool hadEnabled = false;
    bool written = false;
    for (Entry& member : m_Members) {
        if (!member.Enabled)
            continue;
        hadEnabled = true;
        if (member.Device->IsFull())
            continue;
        // The string that pushes a member past its limit does not count as written, so with a
        // single member its overflow reaches the caller at once. Exceptions of other kinds pass
        // straight through.
        try {
            member.Device->WriteCleanString(text, link);
        } catch (const OverflowException&) {
            // That member's output is complete now; the others go on.
            member.Device->EndDocument();
            continue;
        }
        written = true;
    }
    if (hadEnabled && !written) {
        // The mark is set before the throw, so that whoever catches the exception already finds
        // the device full.
        SetFull(true);
        throw OverflowException();
    }
}

bool MultipleOutputDevice::OverrideOutputBuffer(Vorsk::BinaryStreamBuf& source, VorskDetection::DocumentTypes type)
{
    const std::uint32_t start = source.TellG();
    bool all = true;
    for (Entry& member : m_Members) {
        // An earlier member may have read from the source, so it goes back to where it stood on
        // entry and each member sees the same bytes.
        if (source.TellG() != start)
            source.SeekG(start);
        // A member that took the source has its finished output and is disabled, so later events
        // cannot add to it. One refusal makes the result false, as that member still needs the
        // conversion.
        if (member.Device->OverrideOutputBuffer(source, type))
            member.Enabled = false;
        else
            all = false;
    }
    return all;
}

bool MultipleOutputDevice::NeedsTextToSummarize() const
{
    for (const Entry& member : m_Members) {
        if (member.Enabled && member.Device->NeedsTextToSummarize())
            return true;
    }
    return false;
}

Vorsk::BinaryStreamBuf* MultipleOutputDevice::TextToSummarize()
{
    // The first enabled member that has such text supplies it; the rest are not consulted.
    for (Entry& member : m_Members) {
        if (member.Enabled && member.Device->HasTextToSummarize())
            return member.Device->TextToSummarize();
    }
    return nullptr;
}

void MultipleOutputDevice::TextToSummarize(Vorsk::BinaryStreamBuf& text)
{
    for (Entry& member : m_Members) {
        if (member.Enabled && member.Device->NeedsTextToSummarize()) {
            // The member before may have read the text to its end, so each one starts again from
            // the beginning.
            text.SeekG(0);
            member.Device->TextToSummarize(text);
        }
    }
}

bool MultipleOutputDevice::HasTextToSummarize() const
{
    for (const Entry& member : m_Members) {
        if (member.Enabled && member.Device->HasTextToSummarize())
            return true;
    }
    return false;
}

bool MultipleOutputDevice::HasTextData() const
{
    for (const Entry& member : m_Members) {
        if (member.Enabled && member.Device->HasTextData())
            return true;
    }
    return false;
}

Vorsk::BinaryStreamBuf* MultipleOutputDevice::TextData()
{
    for (Entry& member : m_Members) {
        if (member.Enabled && member.Device->HasTextData())
            return member.Device->TextData();
    }
    return nullptr;
}

void MultipleOutputDevice::vClear()
{
    // The base's Clear calls this last. The style manager is shared, so each member's Clear
    // empties it once more, which changes nothing.
    for (Entry& member : m_Members) {
        if (member.Enabled)
            member.Device->Clear();
    }
    // The base let the information go: the next document's is shared again.
    const Vorsk::SmartPtr<DocumentInfo>& info = GetDocumentInfo();
    for (Entry& member : m_Members)
        member.Device->SetDocumentInfo(info);
}

void MultipleOutputDevice::vWritePreConversionDataToStream(Vorsk::BinaryStream& stream) const
{
    // The members are told to leave out the document information: it is shared, and the outermost
    // device writes it once if asked to.
    stream << static_cast<std::uint32_t>(m_Members.size());
    for (const Entry& member : m_Members)
        member.Device->WritePreConversionDataToStream(stream, false);
}

void MultipleOutputDevice::vWritePostConversionDataToStream(Vorsk::BinaryStream& stream) const
{
    // No count is written, so the reader depends on its own member list. Links are left out too,
    // because WriteString has already collected them in this device before passing the text on.
    for (const Entry& member : m_Members)
        member.Device->WritePostConversionDataToStream(stream, false);
}

void MultipleOutputDevice::vReadPostConversionDataFromStream(Vorsk::BinaryStream& stream)
{
    LinkBudget unbounded;
    // Members draw on the budget of the read now running, so one limit covers all of them together
    // instead of applying to each. The local one stands in when no such read is under way.
    LinkBudget& links = ReadingLinks() != nullptr ? *ReadingLinks() : unbounded;
    for (Entry& member : m_Members) {
        member.Device->ReadPostConversionDataFromStream(stream, links);
        // The base has already read this device's own information by now, and the member is tied
        // to that object again.
        member.Device->SetDocumentInfo(GetDocumentInfo());
    }
}

} // namespace ZorvoConvertersNS
