/*
 * Stores Change records one after another in a file whose path is derived from that of the current
 * configuration file. Encode turns changes into bytes, Append adds such bytes at the end and
 * returns a Mark, and CutBack uses that Mark to take them off again, along with anything appended
 * later. Read and Append both first cut off an incomplete last record, so new records follow a
 * whole one.
 */
#include "ConfigTransactionFile.h"

#include "../InstanceConfigTransaction/InstanceConfigFiles.h"

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <algorithm>
#include <atomic>
#include <utility>

namespace Tolvan {

namespace ConfigTransactionFileDetail {

using File = VorskFile::CFileT<unsigned int>;

// Records are written in pieces of at most this many bytes.
constexpr std::uint32_t WRITE_PIECE = 32768;
constexpr std::uint32_t READ_BUFFER = 64 * 1024;

// Shared by all objects of the class; null means nobody is told.
std::atomic<void (*)(std::uint32_t)> g_AppendObserver{nullptr};

// Reads the open file from its start and cuts a torn tail off it.
ConfigTransactionFile::Contents ReadAndMend(File& file)
{
    ConfigTransactionFile::Contents contents;
    {
        // The inner scope ends the buffer before the file under it is resized.
        VorskFile::ICFileBufferT<unsigned int> buffer(&file, READ_BUFFER);
        contents = ConfigTransactionFile::Parse(buffer);
    }
    if (contents.TornLength != 0) {
        file.Resize(contents.WholeLength, true);
        file.Flush();
    }
    return contents;
}

} // namespace ConfigTransactionFileDetail

namespace CTFD = ConfigTransactionFileDetail;

ConfigTransactionFile::ConfigTransactionFile(const std::string& currentConfigFile)
    : m_Path(InstanceConfigFiles::TransactionFile(currentConfigFile))
{
}

bool ConfigTransactionFile::Exists() const
{
    return InstanceConfigFiles::IsFile(m_Path);
}

ConfigTransactionFile::Contents ConfigTransactionFile::Parse(Vorsk::BinaryStreamBuf& records)
{
    Contents contents;
    const std::uint32_t start = records.TellG();
    const std::uint32_t end = std::max(records.Size(), start);
    Vorsk::BinaryStream stream(records);
    std::uint32_t at = start;
    while (at < end) {
        Change change;
        try {
            stream >> change;
        } catch (const Vorsk::BinaryStreamGetEOFException&) {
            break;
        }
        // Only a record read whole moves the end mark. With two records of 40 bytes in a file of
        // 100, WholeLength is 80 and TornLength 20.
        contents.Changes.push_back(std::move(change));
        at = records.TellG();
    }
    contents.WholeLength = at - start;
    contents.TornLength = end - at;
    return contents;
}

std::string ConfigTransactionFile::Encode(const std::vector<Change>& changes)
{
    Vorsk::ByteStreamBuf records;
    Vorsk::BinaryStream stream(records);
    for (const Change& change : changes)
        stream << change;
    return records.Bytes();
}

ConfigTransactionFile::Contents ConfigTransactionFile::Read() const
{
    if (!Exists())
        return {};
    CTFD::File file(m_Path, VorskFile::CFileBase::SEQUENTIAL);
    // Open for writing too, since reading may cut a torn tail.
    file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    Contents contents = CTFD::ReadAndMend(file);
    file.Close();
    return contents;
}

ConfigTransactionFile::Mark ConfigTransactionFile::Append(const std::string& records) const
{
    Mark mark;
    mark.Created = !Exists();
    CTFD::File file(m_Path);
    // A new file is the owner's alone from the start.
    file.Open(mark.Created ? VorskFile::CFileBase::MODE_CREATE_NEW : VorskFile::CFileBase::MODE_READ_WRITE);
    // The open stays outside: if it fails, no CutBack runs, which with Created set would delete
    // the file at this path.
    try {
        // Records after a torn tail could never be read.
        if (!mark.Created)
            CTFD::ReadAndMend(file);
        // Taken after the mending, so CutBack returns to the end of a whole record.
        mark.Length = file.Size();
        file.Seek(mark.Length, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        // 70000 bytes go out as 32768, 32768 and 4464.
        for (std::size_t offset = 0; offset < records.size(); offset += CTFD::WRITE_PIECE) {
            const auto piece =
                static_cast<std::uint32_t>(std::min<std::size_t>(CTFD::WRITE_PIECE, records.size() - offset));
            file.Write(records.data() + offset, 1, piece);
            if (const auto observer = CTFD::g_AppendObserver.load())
                observer(static_cast<std::uint32_t>(offset + piece));
        }
        file.Flush();
        file.Close();
        // A new file's name is made durable by syncing its folder, not by flushing the file.
        if (mark.Created)
            VorskFile::SyncFolderOf(m_Path);
    } catch (const Vorsk::Exception&) {
        // CutBack opens or deletes the file by its path, so this handle is closed first.
        file.Close();
        try {
            CutBack(mark);
        } catch (const Vorsk::Exception&) {
            // The disk refuses even that: the first error is the one to report.
        }
        throw;
    }
    return mark;
}

void ConfigTransactionFile::SetAppendObserver(void (*observer)(std::uint32_t written))
{
    CTFD::g_AppendObserver = observer;
}

void ConfigTransactionFile::CutBack(const Mark& mark) const
{
    // The append made the file, so undoing it removes the file instead of leaving an empty one
    // that Exists would report.
    if (mark.Created) {
        VorskFile::PathT<char>(m_Path).Delete(true);
        VorskFile::SyncFolderOf(m_Path);
        return;
    }
    CTFD::File file(m_Path);
    file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    file.Resize(mark.Length, true);
    file.Flush();
    file.Close();
}

} // namespace Tolvan
