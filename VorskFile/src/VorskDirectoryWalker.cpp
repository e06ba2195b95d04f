#include <VorskFile/VorskDirectoryWalker.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskString.h>

#include "VorskFileIO.h"
#include "VorskPathSystem.h"

namespace VorskFile {

namespace {

// The entries of `directory` matching `pattern`; what a failing listing
// gave before it failed is kept.
std::vector<PathT<char>> List(const PathT<char>& directory, const std::string& pattern)
{
    std::vector<PathT<char>> entries;
    try {
        directory.GetFileList(entries, pattern);
    } catch (const FileException&) {
    }
    return entries;
}

// Whether the entry is a symbolic link (to a directory, where it is asked).
bool IsLink(const PathT<char>& entry)
{
    PathSystem::Information information;
    return PathSystem::Inspect(PathSystem::SystemName(entry.FullPath()), information) == 0 &&
           (information.attributes & FileIO::ATTRIBUTE_REPARSE_POINT) != 0;
}

} // namespace

const std::string DirectoryWalker::DEFAULT_PATH_FILTER = "*.*";

DirectoryWalker::Handler::~Handler() = default;

DirectoryWalker::DirectoryWalker() = default;

DirectoryWalker::~DirectoryWalker() = default;

void DirectoryWalker::AddHandler(const Vorsk::SmartPtr<Handler>& handler)
{
    m_Handlers.push_back(handler);
}

void DirectoryWalker::Walk(const PathT<char>& directory, const std::string& pattern, bool recursive,
                           const std::string& resumeFile)
{
    if (resumeFile.empty())
        m_Started = true;

    const std::string resumeLowerCase = Vorsk::ToLower(resumeFile);
    for (const PathT<char>& entry : List(directory, pattern)) {
        if (m_Stopped)
            return;
        if (!entry.IsFile())
            continue;
        if (!m_Started) {
            if (entry.FullPathLowerCase() != resumeLowerCase)
                continue;
            m_Started = true;
        }
        for (const Vorsk::SmartPtr<Handler>& handler : m_Handlers)
            if (!handler->HandleFile(entry))
                m_Stopped = true;
    }
    if (!recursive)
        return;

    // Before the resume file is met, only the directories on its way are
    // entered: those whose text is a prefix of the resume file's directory.
    const std::string resumeDirectory =
        m_Started ? std::string() : Vorsk::ToLower(PathT<char>(resumeFile).Directory());
    for (const PathT<char>& entry : List(directory, DEFAULT_PATH_FILTER)) {
        if (m_Stopped)
            return;
        if (!entry.IsDirectory() || IsLink(entry))
            continue;
        if (m_Started)
            Walk(entry, pattern, recursive, std::string());
        else if (resumeDirectory.starts_with(Vorsk::ToLower(entry.Directory())))
            Walk(entry, pattern, recursive, resumeFile);
    }
}

} // namespace VorskFile
