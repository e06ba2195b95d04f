#pragma once
// Visits the files of a directory tree that match a pattern and hands each
// one to a list of handlers, which can stop the walk.
//
// The walk is depth-first: the matching files of a directory, in the order
// the file system lists them, come before its subdirectories, and each
// subdirectory is walked whole before the next. Only existing files are
// handed on (a symbolic link to a file counts as a file); symbolic links to
// directories are never entered, so a walk cannot loop or leave its tree.
// Directories that cannot be listed contribute what could be listed, and
// no error.
//
// A walk can resume at a file: everything before it in walking order is
// skipped, and only the directories on the way to it are entered until it
// is met. It is compared without regard to ASCII case but otherwise
// exactly, so it must be given as the full normalised text that PathT
// gives. Once met (or for a walk given no resume file), later walks of the
// same object skip nothing.
//
// Stop, from a handler or another thread, ends the walk before the next
// file or directory is taken; a stopped walker walks nothing more.
// Exceptions thrown by handlers leave Walk.

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <string>
#include <vector>

namespace VorskFile {

template <class C>
class PathT;

class VORSKFILE_EXPORT DirectoryWalker {
public:
    // Receives the files of a walk.
    class Handler : public Vorsk::RefCounted {
    public:
        ~Handler() override;
        // Called with each file; false stops the walk (the other handlers
        // still receive this file).
        virtual bool HandleFile(const PathT<char>& file) = 0;
    };

    // The pattern of callers that want every file.
    static const std::string DEFAULT_PATH_FILTER; // "*.*"

    DirectoryWalker();
    ~DirectoryWalker();

    DirectoryWalker(const DirectoryWalker&) = delete;
    DirectoryWalker& operator=(const DirectoryWalker&) = delete;

    // Handlers are called in the order added.
    void AddHandler(const Vorsk::SmartPtr<Handler>& handler);

    // Walks `directory` with the name pattern `pattern` (see
    // PathT::GetFileList), into subdirectories when `recursive`, from
    // `resumeFile` when it is not empty.
    void Walk(const PathT<char>& directory, const std::string& pattern, bool recursive,
              const std::string& resumeFile);

    void Stop() { m_Stopped = true; }
    bool HasBeenStopped() const { return m_Stopped; }

private:
    std::vector<Vorsk::SmartPtr<Handler>> m_Handlers;
    std::atomic<bool> m_Stopped{false};
    bool m_Started = false;
};

} // namespace VorskFile
