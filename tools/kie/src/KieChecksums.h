#pragma once
// The record of an index folder's files as kie last closed it cleanly:
// "kie.checksums", one line per file (size, modification time in
// nanoseconds, CRC-32, path below the folder) after a title line.
//
// A writer removes the record before it changes anything and writes it
// again once the engine has stopped, so the record exists only while every
// file is as the engine left it at a clean stop. Opening checks each file
// against it: a file missing, of another size, or changed in content (read
// again only when its modification time differs, so a copy that keeps the
// times costs no reading) is a damaged index, reported with the file's
// name. An index without a record was not closed cleanly (a killed run):
// the next kie to open it lets the engine recover it, then records it.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace Kie {

class IndexDamaged : public std::runtime_error {
public:
    IndexDamaged(const std::filesystem::path& file, const std::string& what);
    const std::filesystem::path& File() const { return m_File; }

private:
    std::filesystem::path m_File;
};

namespace IndexChecksums {

inline constexpr const char* FILE_NAME = "kie.checksums";

bool Exists(const std::filesystem::path& folder);
// Raises IndexDamaged for the first file that differs from the record.
void Verify(const std::filesystem::path& folder);
// Durably removes the record (before the first change).
void Remove(const std::filesystem::path& folder);
// Durably records every file below the folder (after a clean stop), but
// the lock file and the record itself.
void Write(const std::filesystem::path& folder);

} // namespace IndexChecksums

} // namespace Kie
