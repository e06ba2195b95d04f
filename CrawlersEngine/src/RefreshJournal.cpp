/*
 * Holds the kept records in m_Entries and writes each change as a framed entry to a file, so that
 * replaying the file builds the map again. Added, Stored, Erased and ErasedSource append to the
 * file before they touch the map, while Committed and Restored change the map first and then empty
 * or replace the file from it. An entry takes a record's changes while it is Open and waits for a
 * restore while it is Lost. RolledBack sets these flags in memory alone; Rewrite puts the lost
 * state into the file as LOST_RECORD.
 */
#include "RefreshJournal.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskEncoding/VorskCRC.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskSafeReplace.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace Tolvan {

namespace {

// The payload's length and its checksum, 8 bytes ahead of each payload.
constexpr std::uint32_t FRAME_HEADER = 2 * sizeof(std::uint32_t);

// A record stopped on request asks for nothing any more.
bool StoppedOnRequest(const RefreshInfo& record)
{
    if (record.GetStatus() == RefreshInfo::REFRESH_STOPPED)
        return true;
    const auto& events = record.GetEvents();
    return std::any_of(events.begin(), events.end(), [](const CommandEventInfo& event) {
        return event.Type == CommandEventInfo::EVENT_STOPPED;
    });
}

bool Finished(const RefreshInfo& record)
{
    return record.GetStatus() == RefreshInfo::REFRESH_ENDED || StoppedOnRequest(record);
}

std::uint32_t ReadWord(const std::string& bytes, std::size_t at)
{
    // Copied byte by byte because payloads have any length, so a header need not start on a word
    // boundary.
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

} // namespace

RefreshJournal::RefreshJournal(const std::string& path) : m_Path(path), m_File(path, VorskFile::CFileBase::NORMAL)
{
    VorskFile::SafeReplace::Promote(m_Path);
    struct stat status {};
    // Looked up before Open, which creates the file: afterwards a new file could not be told from
    // an old one, and only a new one needs its folder synced.
    const bool existed = ::stat(m_Path.c_str(), &status) == 0;
    m_File.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    if (!existed)
        VorskFile::SyncFolderOf(m_Path);
    Read();
}

RefreshJournal::~RefreshJournal() = default;

std::string RefreshJournal::Frame(Kind kind, const RefreshKey& key, const CustomDataRecord<RefreshInfo>* record)
{
    Vorsk::ByteStreamBuf payload;
    {
        Vorsk::BinaryStream stream(payload);
        stream << static_cast<std::uint8_t>(kind) << key;
        if (record != nullptr)
            stream << *record;
    }
    const std::string& bytes = payload.Bytes();
    const std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
    // The checksum covers the payload but not the length. A FORGET entry has 1 byte of kind and 10
    // of key, so its frame is 8 + 11 = 19 bytes.
    const std::uint32_t crc = VorskEncoding::CRC::ComputeCRC(bytes.data(), length);
    std::string frame(FRAME_HEADER, '\0');
    std::memcpy(frame.data(), &length, sizeof length);
    std::memcpy(frame.data() + sizeof length, &crc, sizeof crc);
    return frame + bytes;
}

void RefreshJournal::Read()
{
    const std::uint32_t size = m_File.Size();
    std::string bytes(size, '\0');
    if (size != 0)
        m_File.Read(bytes.data(), 1, size, true);
    // Moves on only past an entry that was replayed in full, so after the loop it is the length of
    // the good part of the file.
    std::size_t at = 0;
    while (at + FRAME_HEADER <= bytes.size()) {
        const std::uint32_t length = ReadWord(bytes, at);
        const std::uint32_t crc = ReadWord(bytes, at + sizeof length);
        // The loop condition keeps this subtraction from going below zero, and a damaged length is
        // never added to anything before it is checked. With 100 bytes and an entry at 80, 12 are
        // left for the payload: a length of 13 ends the reading.
        if (length > bytes.size() - at - FRAME_HEADER ||
            VorskEncoding::CRC::ComputeCRC(bytes.data() + at + FRAME_HEADER, length) != crc)
            break;
        Vorsk::ByteStreamBuf payload(std::string_view(bytes).substr(at + FRAME_HEADER, length));
        Vorsk::BinaryStream stream(payload);
        std::uint8_t kind = 0;
        RefreshKey key;
        try {
            stream >> kind >> key;
            if (kind == RECORD || kind == LOST_RECORD) {
                Entry entry;
                stream >> entry.Record;
                // A record read back takes no more changes from Stored; only a stop on request
                // still removes it.
                entry.Open = false;
                entry.Lost = kind == LOST_RECORD;
                m_Entries[At(key)] = std::move(entry);
            } else if (kind == FORGET) {
                m_Entries.erase(At(key));
            } else if (kind == FORGET_SOURCE) {
                std::erase_if(m_Entries, [&key](const auto& entry) { return entry.first.first == key.Source; });
            } else {
                // Leaves the loop with the position still before this entry, so an unknown kind is
                // cut off along with whatever follows it.
                break;
            }
        } catch (const Vorsk::BinaryStreamException&) {
            // Written whole with a good checksum but not of this form.
            break;
        }
        at += FRAME_HEADER + length;
    }
    // Without the cut, new entries would land behind the bad one, where the next Read would not
    // reach them.
    if (at != bytes.size()) {
        m_File.Resize(static_cast<std::uint32_t>(at), true);
        m_File.Flush();
    }
    // Append writes wherever the file stands, so it has to stand at the end.
    m_File.Seek(0, VorskFile::CFileBase::FROM_END, VorskFile::CFileBase::FORWARD);
}

void RefreshJournal::Append(const std::string& frame)
{
    // Written through to the system, which keeps it whatever becomes of
    // the process; not synced (see the header).
    m_File.Write(frame.data(), 1, static_cast<std::uint32_t>(frame.size()));
}

void RefreshJournal::Added(const RefreshKey& key, const CustomDataRecord<RefreshInfo>& record)
{
    if (Finished(record))
        return;
    // Written before the map changes: if the write throws, the map does not hold a record that the
    // file lacks.
    Append(Frame(RECORD, key, &record));
    Entry entry;
    entry.Record = record;
    m_Entries[At(key)] = std::move(entry);
}

void RefreshJournal::Stored(const RefreshKey& key, const CustomDataRecord<RefreshInfo>& record)
{
    const auto found = m_Entries.find(At(key));
    if (found == m_Entries.end())
        return;
    Entry& entry = found->second;
    // Comes before the test of Open, so that a stop also forgets a record whose refresh has
    // already begun.
    if (StoppedOnRequest(record)) {
        Forget(key, FORGET);
        return;
    }
    if (!entry.Open)
        return;
    // The entry's own copy is left alone here and keeps the last state before the change. A record
    // added pending, stored twice with new custom data and then stored as running stays as the
    // second store left it, and a restore starts from that.
    if (record.GetStatus() != entry.Record.GetStatus()) {
        // Begun: what it does from now on is the index's to commit.
        entry.Open = false;
        return;
    }
    Append(Frame(RECORD, key, &record));
    entry.Record = record;
}

void RefreshJournal::Forget(const RefreshKey& key, Kind kind)
{
    // For FORGET_SOURCE only the source in the key counts. The erasing below must match what Read
    // does for the same kind, or a replay would build a different map.
    Append(Frame(kind, key, nullptr));
    if (kind == FORGET)
        m_Entries.erase(At(key));
    else
        std::erase_if(m_Entries, [&key](const auto& entry) { return entry.first.first == key.Source; });
}

void RefreshJournal::Erased(const RefreshKey& key)
{
    // A key the journal does not hold writes nothing, so erasing committed records does not make
    // the file grow.
    if (m_Entries.contains(At(key)))
        Forget(key, FORGET);
}

void RefreshJournal::ErasedSource(const SourceKey& key)
{
    // The map is ordered by source and then by number, so number 0 leads to the source's first
    // entry, whatever its own number is.
    const auto first = m_Entries.lower_bound({key, 0});
    if (first != m_Entries.end() && first->first.first == key)
        Forget(RefreshKey{key, 0}, FORGET_SOURCE);
}

void RefreshJournal::ErasedAll()
{
    m_Entries.clear();
    Truncate();
}

void RefreshJournal::Committed()
{
    const bool dropped = std::erase_if(m_Entries, [](const auto& entry) { return !entry.second.Lost; }) != 0;
    if (m_Entries.empty())
        Truncate();
    else if (dropped)
        // The lost records wait for their source; the others are the trees'.
        Rewrite();
}

void RefreshJournal::Truncate()
{
    // A commit with nothing in the file skips the resize and the flush.
    if (m_File.Size() == 0)
        return;
    m_File.Resize(0, true);
    m_File.Flush();
}

void RefreshJournal::RolledBack()
{
    for (auto& [position, entry] : m_Entries) {
        // Closed as well, so that a later Stored under the same key cannot change a record waiting
        // for its restore.
        entry.Lost = true;
        entry.Open = false;
    }
}

std::vector<RefreshJournal::Request> RefreshJournal::Lost(const SourceKey& key) const
{
    std::vector<Request> lost;
    for (auto entry = m_Entries.lower_bound({key, 0}); entry != m_Entries.end() && entry->first.first == key;
         ++entry) {
        if (entry->second.Lost)
            lost.push_back({RefreshKey{key, entry->first.second}, entry->second.Record});
    }
    return lost;
}

std::vector<RefreshJournal::Request> RefreshJournal::Kept() const
{
    std::vector<Request> kept;
    for (const auto& [position, entry] : m_Entries)
        kept.push_back({RefreshKey{position.first, position.second}, entry.Record});
    return kept;
}

void RefreshJournal::Restored(const SourceKey& key, const std::vector<Request>& requests)
{
    // The new keys may differ from the old ones: records lost as 4 and 5 can come back as 0 and 1.
    // Left in place, the old entries would be restored a second time.
    std::erase_if(m_Entries,
                  [&key](const auto& entry) { return entry.first.first == key && entry.second.Lost; });
    for (const Request& request : requests) {
        Entry entry;
        entry.Record = request.Record;
        // The new entry is open and not lost, so it follows the record's changes until its refresh
        // begins.
        m_Entries[At(request.Key)] = std::move(entry);
    }
    // Dropping the old keys and adding the new ones reach the file in one replacement, never as
    // half of the change.
    Rewrite();
}

void RefreshJournal::Rewrite()
{
    std::string bytes;
    for (const auto& [position, entry] : m_Entries)
        bytes += Frame(entry.Lost ? LOST_RECORD : RECORD, RefreshKey{position.first, position.second}, &entry.Record);
    // Replaced whole: a crash on the way leaves the old file or the new one.
    m_File.Close();
    const VorskFile::SafeReplace::Result result = VorskFile::SafeReplace::Replace(m_Path, bytes);
    // Opened again because the path may now name a new file, and before the result is looked at,
    // so that the journal still has its file open when the exception leaves.
    m_File.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    m_File.Seek(0, VorskFile::CFileBase::FROM_END, VorskFile::CFileBase::FORWARD);
    if (result.Failed())
        throw VorskFile::FileCannotCreateException(Vorsk::MakeMessage(
            VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_WRITE, __FILE__, __LINE__, m_Path));
}

} // namespace Tolvan
