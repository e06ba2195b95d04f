#include <VorskNetworkHelper/VorskMIMEMessage.h>

#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskMailHeader.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskNetworkHelperMessageIds.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <deque>
#include <optional>
#include <vector>

namespace VorskNetwork {

namespace {

// Chunks of the private copy of a text that nobody counts.
constexpr std::uint32_t COPY_CHUNK_SIZE = 16384;

// The text as a counted buffer that the sections can keep alive.
Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> Held(Vorsk::BinaryStreamBuf& text)
{
    // Counted holders share it already: one more keeps it.
    if (text.NbRef() > 0)
        return Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>(&text);
    // Nothing counts it (a local, or one held by a separate counter): it
    // could go while sections still look into it, so they get a copy.
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> copy(new VorskFile::MemoryBuffer(COPY_CHUNK_SIZE));
    text.SeekG(0);
    text.Copy(*copy, 0xFFFFFFFFu);
    return copy;
}

} // namespace

MIMEMessage::MIMEMessage() : m_FirstSection(new Section)
{
}

MIMEMessage::MIMEMessage(Vorsk::BinaryStreamBuf& text, Tolerance tolerance)
{
    Parse(Held(text), tolerance);
}

MIMEMessage::MIMEMessage(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text, Tolerance tolerance)
{
    if (text.IsNull())
        return;
    Parse(text, tolerance);
}

MIMEMessage::~MIMEMessage() = default;

void MIMEMessage::Parse(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text, Tolerance tolerance)
{
    using Range = Section::Range;
    struct Entry {
        Vorsk::SmartPtr<Section> parent;
        Range range;
        // Multipart levels above the range.
        std::uint32_t nesting;
        // Text that follows its parent's own text: an embedded message or
        // an epilogue after the parts. It adds no multipart level.
        bool trailing;
        Section::Placement placement;
    };
    const bool leaveOut = tolerance == Tolerance::LEAVE_OUT_SECTION;

    const Vorsk::SmartPtr<Section> root(new Section);
    m_FirstSection = root;
    std::deque<Entry> queue;
    const std::uint32_t size = text->Size();
    if (size > 0)
        queue.push_back(Entry{root, Range(0, size), 0, false, Section::Placement::TEXT});

    Section::ParseContext context{text, m_FileNames, MAX_SECTIONS, Section::MAX_MESSAGE_CANDIDATES};
    std::vector<Range> subRanges;
    while (!queue.empty()) {
        Entry entry = std::move(queue.front());
        queue.pop_front();
        subRanges.clear();
        Vorsk::SmartPtr<Section> section;
        try {
            if (entry.nesting > MAX_NESTING) {
                context.limitReached = true;
                throw InvalidMessageBodyException(VORSK_MESSAGE(
                    NetworkHelperMessages::MODULE, NetworkHelperMessages::TOO_DEEPLY_NESTED, MAX_NESTING));
            }
            section = new Section(entry.range, context, subRanges, entry.placement);
        } catch (const InternetMessageException&) {
            // Text after a section (an epilogue, quoted text that begins
            // like an embedded message) need not be a section itself: when
            // it is not, it is left out rather than refusing the message.
            if (entry.trailing && !context.limitReached)
                continue;
            if (!leaveOut)
                throw;
            ++m_LeftOutSections;
            // Past a limit nothing more is read: what is queued is left out.
            if (context.limitReached) {
                m_LeftOutSections += static_cast<std::uint32_t>(queue.size());
                queue.clear();
            }
            continue;
        }
        // The constructor lowered the range's end when an embedded message
        // followed; parts end before that end, trailing text at or after it.
        const Section::Placement partPlacement =
            section->IsMultipartDigest() ? Section::Placement::DIGEST_PART : Section::Placement::PART;
        for (auto sub = subRanges.rbegin(); sub != subRanges.rend(); ++sub) {
            const bool trailing = sub->second >= entry.range.second;
            queue.push_back(Entry{section, *sub, entry.nesting + (trailing ? 0u : 1u), trailing,
                                  trailing ? Section::Placement::TEXT : partPlacement});
        }
        entry.parent->AddSubSection(section);
    }
    m_FirstSection = root->GetNbSubSections() > 0 ? root->GetSubSection(0) : Vorsk::SmartPtr<Section>();
    m_CutHeaders = context.headersCut;
}

void MIMEMessage::GetField(const std::string& name, std::string& value) const
{
    if (!m_FirstSection.IsNull())
        m_FirstSection->GetField(name, value);
}

void MIMEMessage::SetField(const std::string& name, const std::string& value) const
{
    if (!m_FirstSection.IsNull())
        m_FirstSection->SetField(name, value);
}

Vorsk::CHARSET MIMEMessage::GetCharset(const std::string& contentType)
{
    const std::optional<std::string> name = MailHeader::Parameter(contentType, "charset");
    return name ? MailHeader::CharsetOf(*name) : Vorsk::CHARSET_UNSUPPORTED;
}

} // namespace VorskNetwork
