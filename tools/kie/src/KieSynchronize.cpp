#include "KieSynchronize.h"

#include "KieErrorText.h"
#include "KieIndex.h"

#include <KeywordIndexCorpus/FileURI.h>
#include <KeywordIndexCorpus/IndexCorpus.h>

#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Kie {

namespace {

std::u16string AddressOf(const std::filesystem::path& canonical)
{
    return KeywordIndexCorpus::Detail::CorpusWide(KeywordIndexCorpus::FileURIOfCanonicalPath(canonical));
}

// Whether the address is one of `places` or below one: a place ending in
// "/" is a folder, any other a file.
bool IsBelow(const std::u16string& uri, const std::vector<std::u16string>& places)
{
    for (const std::u16string& place : places)
        if (place.ends_with(u'/') ? uri.starts_with(place) : uri == place)
            return true;
    return false;
}

// Commits every `batch` changes.
class Batches {
public:
    Batches(KieIndex& index, std::uint32_t batch, std::ostream& progress)
        : m_Index(index), m_Batch(batch), m_Progress(progress)
    {
    }
    void Changed()
    {
        ++m_Changes;
        if (++m_Pending < m_Batch)
            return;
        m_Index.Commit();
        m_Pending = 0;
        m_Progress << "  " << m_Changes << (m_Changes == 1 ? " change" : " changes") << " committed\n" << std::flush;
    }
    // Commits what is pending. Nothing pending, nothing to wait for: the
    // engine's stop commits too, and a commit costs several disk flushes.
    void Finish()
    {
        if (m_Pending != 0)
            m_Index.Commit();
        m_Pending = 0;
    }

private:
    KieIndex& m_Index;
    const std::uint32_t m_Batch;
    std::ostream& m_Progress;
    std::uint32_t m_Pending = 0;
    std::uint32_t m_Changes = 0;
};

} // namespace

std::string FileTag(std::uintmax_t size, std::int64_t modifiedNanoseconds, const std::string& rootAddress)
{
    return std::to_string(size) + "-" + std::to_string(modifiedNanoseconds) + " " + rootAddress;
}

void RequireRoots(const std::vector<std::filesystem::path>& roots)
{
    for (const std::filesystem::path& root : roots) {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(root, error);
        if (!std::filesystem::exists(status))
            throw std::runtime_error("no such folder or file: " + root.string() +
                                     (error && error != std::errc::no_such_file_or_directory ? " (" + error.message() + ")"
                                                                                              : std::string()));
    }
}

SynchronizeCounts Synchronize(KieIndex& index, const std::vector<std::filesystem::path>& roots,
                              const SynchronizeOptions& options, std::ostream& progress, std::ostream& errors)
{
    using namespace KeywordIndexCorpus;
    SynchronizeCounts counts;
    const FolderWalk walk = WalkFolders(roots, options.Kinds, index.Folder());
    for (const WalkProblem& problem : walk.Problems) {
        errors << "kie: " << problem.Path.string() << ": " << problem.What << '\n';
        ++counts.Problems;
    }

    // What the index holds (address, tag), which of it this run answers
    // for, and the folders below which nothing is known.
    std::map<std::u16string, std::string> indexed;
    index.ListIndexed(std::u16string(), [&](const std::u16string& uri, const std::string& tag) { indexed.emplace(uri, tag); });
    std::vector<std::string> rootAddresses;
    std::set<std::string> runRoots;
    for (const std::filesystem::path& root : walk.Roots) {
        rootAddresses.push_back(root.empty() ? std::string() : FileURIOfCanonicalPath(root));
        if (!root.empty())
            runRoots.insert(rootAddresses.back());
    }
    std::vector<std::u16string> scopes;
    for (const std::filesystem::path& scope : walk.Scopes) {
        std::error_code error;
        scopes.push_back(AddressOf(scope) + (std::filesystem::is_directory(scope, error) ? u"/" : u""));
    }
    std::vector<std::u16string> unread;
    for (const std::filesystem::path& folder : walk.Unread)
        unread.push_back(AddressOf(folder) + u"/");
    const auto answeredFor = [&](const std::u16string& uri, const std::string& tag) {
        const std::size_t space = tag.find(' ');
        return IsBelow(uri, scopes) || (space != std::string::npos && runRoots.contains(tag.substr(space + 1)));
    };
    // The tags compare by size and time: a page reached through another
    // root than before has not changed.
    const auto sameFile = [](const std::string& a, const std::string& b) {
        return a.substr(0, a.find(' ')) == b.substr(0, b.find(' '));
    };

    Batches batches(index, options.Batch, progress);
    std::set<std::u16string> seen;
    for (const WalkedFile& file : walk.Files) {
        const std::u16string uri = AddressOf(file.Path);
        seen.insert(uri);
        const std::string tag = FileTag(file.Size, file.ModifiedNanoseconds, rootAddresses[file.Root]);
        const auto known = indexed.find(uri);
        if (known != indexed.end() && sameFile(known->second, tag)) {
            ++counts.Unchanged;
            continue;
        }
        std::string failure;
        try {
            index.Add(file.Path, file.Kind, tag);
        } catch (const std::system_error&) {
            failure = CurrentErrorText();
        } catch (...) {
            throw std::runtime_error("indexing " + file.Path.string() + " failed: " + CurrentErrorText());
        }
        if (!failure.empty()) {
            errors << "kie: skipped " << file.Path.string() << ": " << failure << '\n';
            ++counts.Skipped;
            ++counts.Problems;
            if (known != indexed.end() && index.Delete(uri)) {
                ++counts.Deleted;
                batches.Changed();
            }
            continue;
        }
        if (known == indexed.end())
            ++counts.Added;
        else
            ++counts.Updated;
        batches.Changed();
    }

    for (const auto& [uri, tag] : indexed) {
        PageKind kind;
        if (seen.contains(uri) || !answeredFor(uri, tag) || IsBelow(uri, unread) ||
            !options.Kinds.Accepts(Detail::CorpusUtf8(uri), kind))
            continue;
        if (index.Delete(uri)) {
            ++counts.Deleted;
            batches.Changed();
        }
    }
    batches.Finish();
    return counts;
}

} // namespace Kie
