#pragma once
// kie's own small files in an index folder (settings, checksums), written
// so that a crash leaves either the old content or the new one.

#include <filesystem>
#include <string>

namespace Kie {

// Writes `content` to "<path>.tmp", flushes it to the disk and renames it
// over `path` durably. Raises std::system_error naming the file.
void WriteFileDurably(const std::filesystem::path& path, const std::string& content);

// Removes `path` when it exists and makes the removal durable.
void RemoveFileDurably(const std::filesystem::path& path);

// The whole content of a small file; std::system_error naming it when it
// cannot be read.
std::string ReadSmallFile(const std::filesystem::path& path);

} // namespace Kie
