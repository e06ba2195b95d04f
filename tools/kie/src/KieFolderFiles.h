#pragma once
// kie's own small files in an index folder (settings, checksums), written
// so that a crash leaves either the old content or the new one.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace Kie {

// Writes `content` to "<path>.tmp", flushes it to the disk and renames it
// over `path` durably. Raises std::system_error naming the file.
void WriteFileDurably(const std::filesystem::path& path, const std::string& content);

// Removes `path` when it exists and makes the removal durable.
void RemoveFileDurably(const std::filesystem::path& path);

// Calls `piece` with the file's bytes, run after run in order; raises
// std::system_error naming the file when it cannot be read.
void ReadFileInPieces(const std::filesystem::path& path, const std::function<void(const char*, std::size_t)>& piece);

// The whole content of a small file; std::system_error naming it when it
// cannot be read.
std::string ReadSmallFile(const std::filesystem::path& path);

} // namespace Kie
