/*
 * Keeps a text record of the size, modification time and CRC-32 of the regular files below an
 * index folder, and compares the folder with it later. Write produces the lines that Verify
 * parses, so the two must change together. Verify stops at the first difference by raising
 * IndexDamaged. The time serves as a shortcut: content is read again just where the time has
 * changed.
 */
#include "KieChecksums.h"

#include "KieFolderFiles.h"
#include "KieLock.h"
#include "KieSkipped.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <system_error>
#include <vector>

#include <sys/stat.h>

namespace Kie {

namespace {

constexpr const char* CHECKSUMS_TITLE = "kie index files 1";

struct RecordedFile {
    std::uint64_t Size = 0;
    std::int64_t Modified = 0;
    std::uint32_t Checksum = 0;
    std::string Path; // below the folder
};

std::int64_t ModifiedNanoseconds(const struct stat& status)
{
    // Seconds are widened before the multiplication, so it runs in 64 bits: 5 s and 7 ns give
    // 5000000007.
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

std::uint32_t Checksum(const std::filesystem::path& path)
{
    // crc32 with a null buffer gives the starting value; each piece then continues from the last,
    // so the pieces give the checksum of the whole file.
    uLong crc = ::crc32(0L, Z_NULL, 0);
    ReadFileInPieces(path, [&](const char* bytes, std::size_t size) {
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(bytes), static_cast<uInt>(size));
    });
    return static_cast<std::uint32_t>(crc);
}

// Compares paths relative to the folder, so these names are left out at its top level, while a
// file of the same name in a subfolder is still recorded.
bool IsOwnFile(const std::string& relative)
{
    // The record of skipped files is a cache: a damaged or missing one only
    // costs detections.
    return relative == IndexLock::FILE_NAME || relative == IndexChecksums::FILE_NAME ||
           relative == std::string(IndexChecksums::FILE_NAME) + ".tmp" || relative == SkippedFiles::FILE_NAME ||
           relative == std::string(SkippedFiles::FILE_NAME) + ".tmp";
}

} // namespace

IndexDamaged::IndexDamaged(const std::filesystem::path& file, const std::string& what)
    : std::runtime_error("the index is damaged: " + file.string() + " " + what), m_File(file)
{
}

namespace IndexChecksums {

bool Exists(const std::filesystem::path& folder)
{
    struct stat status {};
    return ::stat((folder / FILE_NAME).c_str(), &status) == 0;
}

void Verify(const std::filesystem::path& folder)
{
    const std::filesystem::path record = folder / FILE_NAME;
    std::istringstream lines(ReadSmallFile(record));
    std::string line;
    if (!std::getline(lines, line) || line != CHECKSUMS_TITLE)
        throw IndexDamaged(record, "is not a record of the index's files");
    while (std::getline(lines, line)) {
        RecordedFile file;
        int pathStart = 0;
        // %n stores the offset where the path begins and does not count in the result, hence 3;
        // pathStart stays 0 when parsing ends before it. Cutting the path from there keeps the
        // spaces inside it.
        if (std::sscanf(line.c_str(), "%" SCNu64 " %" SCNd64 " %" SCNx32 " %n", &file.Size, &file.Modified,
                        &file.Checksum, &pathStart) != 3 ||
            pathStart <= 0 || static_cast<std::size_t>(pathStart) >= line.size())
            throw IndexDamaged(record, "has a line that is not a file's record: " + line);
        file.Path = line.substr(static_cast<std::size_t>(pathStart));
        const std::filesystem::path path = folder / file.Path;
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            throw IndexDamaged(path, errno == ENOENT ? "is missing" : "cannot be read: " +
                                                                       std::generic_category().message(errno));
        if (static_cast<std::uint64_t>(status.st_size) != file.Size)
            throw IndexDamaged(path, "has " + std::to_string(status.st_size) + " bytes where it had " +
                                         std::to_string(file.Size) + " when the index was closed");
        // Equal times end the test here without reading the file; a new time with the same content
        // passes.
        if (ModifiedNanoseconds(status) != file.Modified && Checksum(path) != file.Checksum)
            throw IndexDamaged(path, "was changed since the index was closed (its content differs)");
    }
}

void Remove(const std::filesystem::path& folder)
{
    RemoveFileDurably(folder / FILE_NAME);
}

void Write(const std::filesystem::path& folder)
{
    std::vector<RecordedFile> files;
    for (auto entry = std::filesystem::recursive_directory_iterator(folder);
         entry != std::filesystem::recursive_directory_iterator(); ++entry) {
        const std::string relative = entry->path().lexically_relative(folder).string();
        struct stat status {};
        // lstat does not follow symbolic links, so a link is no regular file here and is left out,
        // as directories are.
        if (::lstat(entry->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode) || IsOwnFile(relative))
            continue;
        // A name with a line break could not be read back as one line; the
        // engine makes none.
        if (relative.find('\n') != std::string::npos)
            continue;
        files.push_back({static_cast<std::uint64_t>(status.st_size), ModifiedNanoseconds(status),
                         Checksum(entry->path()), relative});
    }
    // Directory iteration has no defined order; sorting by path makes the same files give the same
    // record.
    std::sort(files.begin(), files.end(),
              [](const RecordedFile& a, const RecordedFile& b) { return a.Path < b.Path; });
    std::string content = std::string(CHECKSUMS_TITLE) + '\n';
    // The longest numbers take 20, 20 and 8 characters; with three spaces and the terminator that
    // is 52.
    char numbers[80];
    for (const RecordedFile& file : files) {
        std::snprintf(numbers, sizeof numbers, "%" PRIu64 " %" PRId64 " %08" PRIx32 " ", file.Size, file.Modified,
                      file.Checksum);
        content += numbers + file.Path + '\n';
    }
    WriteFileDurably(folder / FILE_NAME, content);
}

} // namespace IndexChecksums

} // namespace Kie
