/*
 * Encodes and decodes the parts of the pipe messages that need more than one stream operator:
 * blocks, entry snapshots and the host's requests. Blocks travel through a buffer of at most 64
 * KiB, whatever their size. A snapshot is collected from a COM entry by Of, sent with the stream
 * operators and written into another entry by ApplyTo. Message ends are left to the callers.
 */
#include "ConverterHostProtocol.h"

#include "ConverterHostText.h"

#include <VorskCOM/VorskCOMInterfaces.h>
#include <VorskCOM/VorskCOMLog.h>

#include <algorithm>
#include <array>
#include <memory>

VORSK_DEFINE_EXCEPTION(Tolvan::ConverterHostProtocolException)

namespace Tolvan::ConverterHostProtocol {

namespace {

constexpr std::uint32_t BLOCK_PIECE = 65536;

} // namespace

bool IsGetter(std::uint32_t operation) noexcept
{
    // Must agree with the operations that CallSession::EntryCall answers: a getter missing here
    // would leave its reply unread, and an extra one would wait for a reply that does not come.
    switch (operation) {
    case ENTRY_IS_CLOSED:
    case ENTRY_GET_LOG:
    case ENTRY_GET_FIELD:
    case ENTRY_GET_SEVERITY:
    case ENTRY_GET_DATE_TIME:
    case ENTRY_GET_DURATION:
    case ENTRY_GET_PROGRESS:
    case ENTRY_GET_COMMENT:
    case ENTRY_ENUM_FIELDS:
        return true;
    default:
        return false;
    }
}

EntrySnapshot EntrySnapshot::Of(VorskCOM::IVorskLogEntryCallInterface& entry)
{
    EntrySnapshot snapshot;
    Platform::BSTR text = nullptr;
    if (entry.GetComment(&text) == Platform::S_OK)
        snapshot.comment = ConverterHostText::Take(text);
    // The results of these calls are not looked at; a getter that fails without writing leaves the
    // 0 from the declaration.
    entry.GetSeverity(&snapshot.severity);
    entry.GetDateTime(&snapshot.dateTime);
    entry.GetDuration(&snapshot.duration);
    entry.GetProgress(&snapshot.progress);
    Platform::BSTR joined = nullptr;
    if (entry.EnumFields(&joined) == Platform::S_OK) {
        std::vector<std::u16string> names;
        VorskCOM::SplitFieldNames(ConverterHostText::Take(joined), names);
        for (const std::u16string& name : names) {
            const ConverterHostText::Scoped key(name);
            Platform::BSTR value = nullptr;
            // A field whose value cannot be had is left out, while the others are still taken.
            if (entry.GetField(key.Get(), &value) == Platform::S_OK)
                snapshot.fields.emplace_back(name, ConverterHostText::Take(value));
        }
    }
    return snapshot;
}

void EntrySnapshot::ApplyTo(VorskCOM::IVorskLogEntryCallInterface& entry) const
{
    for (const auto& [name, value] : fields) {
        const ConverterHostText::Scoped key(name);
        const ConverterHostText::Scoped text(value);
        entry.SetField(key.Get(), text.Get());
    }
    const ConverterHostText::Scoped text(comment);
    entry.SetComment(text.Get());
    entry.SetSeverity(severity);
    entry.SetDateTime(dateTime);
    entry.SetDuration(duration);
    entry.SetProgress(progress);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const EntrySnapshot& snapshot)
{
    // The reader below takes the values in exactly this order, with the field count just before
    // the fields, so both must change together.
    stream << snapshot.comment << snapshot.severity << snapshot.dateTime << snapshot.duration << snapshot.progress
           << static_cast<std::uint32_t>(snapshot.fields.size());
    for (const auto& [name, value] : snapshot.fields)
        stream << name << value;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, EntrySnapshot& snapshot)
{
    std::uint32_t count = 0;
    stream >> snapshot.comment >> snapshot.severity >> snapshot.dateTime >> snapshot.duration >> snapshot.progress >>
        count;
    // Cleared so that a reused snapshot does not keep old fields. No space is reserved from the
    // count, which comes from the other side: memory grows only with fields that really arrive.
    snapshot.fields.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string name;
        std::u16string value;
        stream >> name >> value;
        snapshot.fields.emplace_back(std::move(name), std::move(value));
    }
    return stream;
}

void WriteBlock(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& source)
{
    // Goes back to the first byte, so the whole content is sent even if part of it was read
    // before.
    source.Flush();
    source.SeekG(0);
    const std::uint32_t size = source.Size();
    stream << size;
    const auto piece = std::make_unique<std::uint8_t[]>(BLOCK_PIECE);
    for (std::uint32_t done = 0; done < size;) {
        // A size of 150000 goes out as pieces of 65536, 65536 and 18928 bytes; a size of 0 sends
        // just the count.
        const std::uint32_t step = std::min(size - done, BLOCK_PIECE);
        source.Read(piece.get(), step);
        stream.Write(piece.get(), step);
        done += step;
    }
}

void WriteBlock(Vorsk::BinaryStream& stream, const void* bytes, std::uint32_t count)
{
    stream << count;
    stream.Write(bytes, count);
}

void ReadBlock(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& target)
{
    std::uint32_t size = 0;
    stream >> size;
    // The announced size is not allocated up front: a count of 4 billion still costs one 64 KiB
    // buffer, and `target` grows only by bytes that were read.
    const auto piece = std::make_unique<std::uint8_t[]>(std::min(size, BLOCK_PIECE));
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t step = std::min(size - done, BLOCK_PIECE);
        stream.Read(piece.get(), step);
        target.Write(piece.get(), step);
        done += step;
    }
}

Request ReadRequest(Vorsk::BinaryStream& stream, Vorsk::BinaryStreamBuf& block)
{
    Request request;
    stream >> request.code;
    // Emptied before the code is judged, so after STOP the block holds nothing from an earlier
    // request.
    block.Clear();
    switch (request.code) {
    case INITIALIZE:
    case CONVERT:
    case USE_NEW_CONFIG:
    case PRIORITY:
        ReadBlock(stream, block);
        break;
    case STOP:
        break;
    // ENTRY_REPLY ends here too: it is valid only as the answer to a getter during a Convert, not
    // as a request.
    default:
        throw ConverterHostProtocolException();
    }
    return request;
}

} // namespace Tolvan::ConverterHostProtocol
