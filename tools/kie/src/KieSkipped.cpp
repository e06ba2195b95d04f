/*
 * Carries the files a run passed over into the next run as lines of text, so that an unchanged one
 * need not be opened again. Read fills m_Read from the old record; for each file Synchronize calls
 * Find, then Visited, which erases the old entry and so must come second, then Remember where the
 * file is passed over again. Write merges both maps into the new record.
 */
#include "KieSkipped.h"

#include "KieFolderFiles.h"

#include <cerrno>
#include <sstream>
#include <system_error>

namespace Kie {

namespace {

// Read takes a record with any other first line as empty, so a change of the line format needs a
// new title.
constexpr const char* TITLE = "kie skipped files 1";

} // namespace

SkippedFiles SkippedFiles::Read(const std::filesystem::path& folder)
{
    SkippedFiles files;
    std::string content;
    try {
        content = ReadSmallFile(folder / FILE_NAME);
    } catch (const std::system_error& error) {
        if (error.code() == std::errc::no_such_file_or_directory)
            return files;
        throw;
    }
    std::istringstream lines(content);
    std::string line;
    if (!std::getline(lines, line) || line != TITLE)
        return files;
    while (std::getline(lines, line)) {
        // "<tag> <type> <path>": the tag and the type hold no blank.
        const std::size_t first = line.find(' ');
        // Only the first two blanks split, so a path may hold blanks: "12-5-7 -1 /a b.txt" gives
        // the tag "12-5-7", type -1 and "/a b.txt".
        const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos || second + 1 >= line.size())
            continue;
        Entry entry;
        entry.Tag = line.substr(0, first);
        try {
            entry.Type = static_cast<VorskDetection::DocumentTypes>(std::stoi(line.substr(first + 1, second - first - 1)));
        } catch (const std::exception&) {
            continue;
        }
        files.m_Read[line.substr(second + 1)] = entry;
    }
    return files;
}

void SkippedFiles::Write(const std::filesystem::path& folder) const
{
    // This run's entries go in first: emplace below does not replace them.
    std::map<std::string, Entry> kept = m_Remembered;
    for (const auto& [path, entry] : m_Read) {
        std::error_code error;
        if (std::filesystem::exists(path, error))
            kept.emplace(path, entry);
    }
    std::string content = std::string(TITLE) + '\n';
    for (const auto& [path, entry] : kept)
        content += entry.Tag + ' ' + std::to_string(static_cast<int>(entry.Type)) + ' ' + path + '\n';
    WriteFileDurably(folder / FILE_NAME, content);
}

bool SkippedFiles::Find(const std::filesystem::path& path, const std::string& tag,
                        VorskDetection::DocumentTypes& type) const
{
    const auto found = m_Read.find(path.native());
    // On false, `type` keeps the caller's value.
    if (found == m_Read.end() || found->second.Tag != tag)
        return false;
    type = found->second.Type;
    return true;
}

void SkippedFiles::Remember(const std::filesystem::path& path, const std::string& tag,
                            VorskDetection::DocumentTypes type)
{
    // A name with a line break could not be read back as one line: it is
    // detected again at the next run.
    if (path.native().find('\n') != std::string::npos || tag.find(' ') != std::string::npos)
        return;
    m_Remembered[path.native()] = Entry{tag, type};
}

} // namespace Kie
