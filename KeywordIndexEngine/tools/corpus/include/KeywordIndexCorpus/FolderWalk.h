#pragma once
// The walk over the folders and files given to index: which files are
// pages, under which canonical path, and what could not be read.
//
// A root that is a folder is walked whole; the files of the kinds asked for
// are taken (with `Other`, every regular file: its type is decided by the
// caller). A root that is a file is taken whatever its name (as HTML when
// its extension says so, else as text, or as OTHER when the caller decides).
// Symbolic links are followed: a link to a file gives that file; a link to
// a folder is walked once, and a link that leads to a folder already walked
// (a loop, or a second way to the same folder) is noted rather than walked
// again, as is a link that leads nowhere: such notes are no failures
// (WalkProblem::Note). A real folder met again after a link led to it is
// already indexed under its own names and is passed over.
//
// Each file appears once, under its canonical path (see FileURI.h), with
// the size and modification time it had when listed. Folders that could not
// be listed, and entries whose type could not be read, are reported as
// problems; files are not opened here (their read errors come when they are
// loaded).
//
// The walk also says which canonical folders it read completely from their
// top (the roots and the targets of links that lie outside them): below
// those, a file not listed is a file that is gone. Folders that could not be
// read whole are listed apart: what lies below them is unknown.

#include "FileURI.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace KeywordIndexCorpus {

// What a file is read as; OTHER: a name of neither kind, whose type the
// caller decides (from the file's content).
enum class PageKind { HTML, TEXT, OTHER };

// Which files of a folder are pages.
struct CorpusKinds {
    bool Html = true; // .html, .htm, .xhtml
    bool Text = false; // .txt, .text
    // Every other regular file too, as PageKind::OTHER.
    bool Other = false;

    static bool IsHtmlName(const std::string& name)
    {
        const std::string extension = LowerExtension(name);
        return extension == ".html" || extension == ".htm" || extension == ".xhtml";
    }
    static bool IsTextName(const std::string& name)
    {
        const std::string extension = LowerExtension(name);
        return extension == ".txt" || extension == ".text";
    }

    // Whether a file of that name (a path or an address) is a page of the
    // kinds asked for, and as what.
    bool Accepts(const std::string& name, PageKind& kind) const
    {
        if (Html && IsHtmlName(name)) {
            kind = PageKind::HTML;
            return true;
        }
        if (Text && IsTextName(name)) {
            kind = PageKind::TEXT;
            return true;
        }
        if (Other && !IsHtmlName(name) && !IsTextName(name)) {
            kind = PageKind::OTHER;
            return true;
        }
        return false;
    }
    bool Accepts(const std::filesystem::path& path, PageKind& kind) const { return Accepts(path.native(), kind); }

private:
    static std::string LowerExtension(const std::string& name)
    {
        const std::size_t dot = name.find_last_of("./");
        if (dot == std::string::npos || name[dot] != '.')
            return std::string();
        std::string extension = name.substr(dot);
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return extension;
    }
};

// One file to index.
struct WalkedFile {
    // Absolute and canonical.
    std::filesystem::path Path;
    PageKind Kind = PageKind::HTML;
    std::uintmax_t Size = 0;
    // Nanoseconds since 1970-01-01 UTC.
    std::int64_t ModifiedNanoseconds = 0;
    // The position of the root it was found under, in the order given.
    std::size_t Root = 0;
    // The last change of the file's status (its rights, owner, links),
    // nanoseconds since 1970-01-01 UTC.
    std::int64_t ChangedNanoseconds = 0;
};

// Something the walk could not read, or chose not to follow.
struct WalkProblem {
    // As reached (through the root as the caller spelled it).
    std::filesystem::path Path;
    std::string What;
    // A link not followed (to a folder walked already, or leading nowhere):
    // nothing was left unread.
    bool Note = false;
};

struct FolderWalk {
    // Each root made absolute and canonical, in the order given (empty for
    // a root that could not be resolved).
    std::vector<std::filesystem::path> Roots;
    // In canonical path order, each once.
    std::vector<WalkedFile> Files;
    std::vector<WalkProblem> Problems;
    // Canonical folders read whole from their top, and canonical files
    // named as roots.
    std::vector<std::filesystem::path> Scopes;
    // Canonical folders that could not be read whole.
    std::vector<std::filesystem::path> Unread;
    // The stop flag ended the walk before its end: what it holds is a part.
    bool Stopped = false;
};

namespace FolderWalkDetail {

inline std::int64_t ModifiedNanoseconds(const struct stat& status)
{
    return static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
}

inline std::int64_t ChangedNanoseconds(const struct stat& status)
{
    return static_cast<std::int64_t>(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
}

inline std::string ErrorText(int error)
{
    return std::error_code(error, std::generic_category()).message();
}

class Walker {
public:
    Walker(const CorpusKinds& kinds, const std::filesystem::path& passOver, FolderWalk& walk,
           std::atomic<std::uint64_t>* found, const std::atomic<bool>* stop)
        : m_Kinds(kinds), m_Walk(walk), m_Found(found), m_Stop(stop)
    {
        struct stat status {};
        if (!passOver.empty() && ::stat(passOver.c_str(), &status) == 0)
            m_PassOver = {status.st_dev, status.st_ino};
    }

    // Whether the stop flag ended the walk (noted in the walk).
    bool Stopped()
    {
        if (m_Stop != nullptr && m_Stop->load())
            m_Walk.Stopped = true;
        return m_Walk.Stopped;
    }

    void Root(const std::filesystem::path& root, std::size_t position)
    {
        m_Root = position;
        struct stat status {};
        if (::stat(root.c_str(), &status) != 0) {
            m_Walk.Problems.push_back({root, ErrorText(errno)});
            return;
        }
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::canonical(std::filesystem::absolute(root), error);
        if (error) {
            m_Walk.Problems.push_back({root, error.message()});
            return;
        }
        m_Walk.Roots[position] = canonical;
        if (S_ISDIR(status.st_mode)) {
            Folder(root, canonical, status, false);
        } else if (S_ISREG(status.st_mode)) {
            m_Walk.Scopes.push_back(canonical);
            AddFile(canonical,
                    CorpusKinds::IsHtmlName(canonical.native())   ? PageKind::HTML
                    : CorpusKinds::IsTextName(canonical.native()) ? PageKind::TEXT
                    : m_Kinds.Other                               ? PageKind::OTHER
                                                                  : PageKind::TEXT,
                    status);
        } else {
            m_Walk.Problems.push_back({root, "not a regular file or folder"});
        }
    }

private:
    struct Pending {
        std::filesystem::path Reached;
        std::filesystem::path Canonical;
    };

    // Walks a root or a link's target and everything below it that is not
    // walked yet.
    void Folder(const std::filesystem::path& reached, const std::filesystem::path& canonical,
                const struct stat& status, bool throughLink)
    {
        if (!Enter(reached, canonical, status, throughLink))
            return;
        if (!IsBelowAScope(canonical))
            m_Walk.Scopes.push_back(canonical);
        std::vector<Pending> pending{{reached, canonical}};
        while (!pending.empty() && !Stopped()) {
            const Pending folder = std::move(pending.back());
            pending.pop_back();
            std::error_code error;
            std::filesystem::directory_iterator entries(folder.Canonical, error);
            std::vector<std::filesystem::path> names;
            for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error))
                names.push_back(entries->path().filename());
            if (error) {
                m_Walk.Problems.push_back({folder.Reached, "cannot read the folder: " + error.message()});
                m_Walk.Unread.push_back(folder.Canonical);
                continue;
            }
            std::sort(names.begin(), names.end());
            for (const std::filesystem::path& name : names)
                Entry(folder.Reached / name, folder.Canonical / name, pending);
        }
    }

    void Entry(const std::filesystem::path& reached, const std::filesystem::path& path, std::vector<Pending>& pending)
    {
        struct stat own {};
        if (::lstat(path.c_str(), &own) != 0) {
            m_Walk.Problems.push_back({reached, ErrorText(errno)});
            m_Walk.Unread.push_back(path);
            return;
        }
        if (S_ISDIR(own.st_mode)) {
            if (Enter(reached, path, own, false))
                pending.push_back({reached, path});
            return;
        }
        if (S_ISREG(own.st_mode)) {
            PageKind kind;
            if (m_Kinds.Accepts(path, kind))
                AddFile(path, kind, own);
            return;
        }
        if (!S_ISLNK(own.st_mode))
            return; // sockets, pipes and devices are never pages
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0) {
            m_Walk.Problems.push_back({reached, "a symbolic link that leads nowhere: " + ErrorText(errno), true});
            return;
        }
        std::error_code error;
        const std::filesystem::path canonical = std::filesystem::canonical(path, error);
        if (error) {
            m_Walk.Problems.push_back({reached, error.message()});
            return;
        }
        if (S_ISDIR(target.st_mode)) {
            Folder(reached, canonical, target, true);
        } else if (S_ISREG(target.st_mode)) {
            PageKind kind;
            // A link is taken by its own name or by its target's.
            if (m_Kinds.Accepts(path, kind) || m_Kinds.Accepts(canonical, kind))
                AddFile(canonical, kind, target);
        }
    }

    // Marks the folder walked; false when it was already (reported when
    // reached through a link), or is the folder to pass over.
    bool Enter(const std::filesystem::path& reached, const std::filesystem::path& canonical,
               const struct stat& status, bool throughLink)
    {
        const std::pair<dev_t, ino_t> identity{status.st_dev, status.st_ino};
        if (identity == m_PassOver)
            return false;
        if (m_Folders.insert(identity).second)
            return true;
        if (throughLink)
            m_Walk.Problems.push_back({reached,
                                       "a symbolic link to " + canonical.string() +
                                           ", which is walked already (a loop, or a second way to it)",
                                       true});
        return false;
    }

    bool IsBelowAScope(const std::filesystem::path& canonical) const
    {
        for (const std::filesystem::path& scope : m_Walk.Scopes) {
            const auto [end, inside] = std::mismatch(scope.begin(), scope.end(), canonical.begin(), canonical.end());
            if (end == scope.end())
                return true;
        }
        return false;
    }

    void AddFile(const std::filesystem::path& canonical, PageKind kind, const struct stat& status)
    {
        if (!m_Files.insert(canonical.native()).second)
            return;
        m_Walk.Files.push_back({canonical, kind, static_cast<std::uintmax_t>(status.st_size),
                                ModifiedNanoseconds(status), m_Root, ChangedNanoseconds(status)});
        if (m_Found != nullptr)
            m_Found->fetch_add(1, std::memory_order_relaxed);
    }

    const CorpusKinds& m_Kinds;
    FolderWalk& m_Walk;
    std::pair<dev_t, ino_t> m_PassOver{0, 0};
    std::set<std::pair<dev_t, ino_t>> m_Folders;
    std::set<std::string> m_Files;
    std::size_t m_Root = 0;
    std::atomic<std::uint64_t>* m_Found = nullptr;
    const std::atomic<bool>* m_Stop = nullptr;
};

} // namespace FolderWalkDetail

// Walks the roots in the order given. `passOver`: a folder never to walk
// (the index's own), or empty. `found`, when given, counts the files as
// they are found (another thread may read it). `stop`, when given and
// raised (by another thread), ends the walk before the next folder is
// listed (FolderWalk::Stopped).
inline FolderWalk WalkFolders(const std::vector<std::filesystem::path>& roots, const CorpusKinds& kinds,
                              const std::filesystem::path& passOver = {}, std::atomic<std::uint64_t>* found = nullptr,
                              const std::atomic<bool>* stop = nullptr)
{
    FolderWalk walk;
    walk.Roots.resize(roots.size());
    FolderWalkDetail::Walker walker(kinds, passOver, walk, found, stop);
    for (std::size_t i = 0; i < roots.size() && !walker.Stopped(); ++i)
        walker.Root(roots[i], i);
    std::sort(walk.Files.begin(), walk.Files.end(),
              [](const WalkedFile& a, const WalkedFile& b) { return a.Path.native() < b.Path.native(); });
    return walk;
}

} // namespace KeywordIndexCorpus
