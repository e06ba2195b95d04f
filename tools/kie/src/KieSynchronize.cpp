#include "KieSynchronize.h"

#include "KieErrorText.h"
#include "KieIndex.h"
#include "KieShown.h"
#include "KieSkipped.h"

#include <FileDocuments/FileTypes.h>

#include <KeywordIndexCorpus/FileURI.h>
#include <KeywordIndexCorpus/IndexCorpus.h>

#include <Platform/Utf8.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace Kie {

namespace {

using ZorvoConvertersNS::CONVERTER_TYPE_ENUM;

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

// A tag's parts: "<size>-<modified>-<changed> <converter> <root>".
struct TagParts {
    std::string File;
    CONVERTER_TYPE_ENUM Converter = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
    std::string Root;
};

TagParts SplitTag(const std::string& tag)
{
    TagParts parts;
    const std::size_t first = tag.find(' ');
    parts.File = tag.substr(0, first);
    if (first == std::string::npos)
        return parts;
    const std::size_t second = tag.find(' ', first + 1);
    try {
        parts.Converter = static_cast<CONVERTER_TYPE_ENUM>(std::stoi(tag.substr(first + 1, second - first - 1)));
    } catch (const std::exception&) {
        parts.Converter = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
    }
    if (second != std::string::npos)
        parts.Root = tag.substr(second + 1);
    return parts;
}

std::string FilePart(const KeywordIndexCorpus::WalkedFile& file)
{
    return std::to_string(file.Size) + "-" + std::to_string(file.ModifiedNanoseconds) + "-" +
           std::to_string(file.ChangedNanoseconds);
}

// The first bytes of a file, for detection; std::system_error when it
// cannot be read.
std::string FirstBytes(const std::filesystem::path& path)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    std::string bytes(FileDocuments::DETECTION_BYTES, '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(descriptor);
            throw std::system_error(error, std::generic_category(), path.string());
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    bytes.resize(done);
    return bytes;
}

constexpr const char* NO_TEXT_LEFT = "no text once converted";
constexpr const char* NOT_EVERYONE = "not every account may read it (a shared index holds only what every account may read)";
// Said of a skipped file the record of skipped files answered for.
constexpr const char* NOT_READ_AGAIN = "; unchanged since, not read again";

// "1.5 MiB", "300 MiB".
std::string Megabytes(std::uint64_t bytes)
{
    const double mebibytes = static_cast<double>(bytes) / (1u << 20);
    char text[32];
    std::snprintf(text, sizeof text, mebibytes < 10 ? "%.1f MiB" : "%.0f MiB", mebibytes);
    std::string shown = text;
    if (shown.size() > 6 && shown.compare(shown.size() - 6, 6, ".0 MiB") == 0)
        shown.erase(shown.size() - 6, 2);
    return shown;
}

// Commits every `batch` changes.
class Batches {
public:
    Batches(KieIndex& index, const SynchronizeOptions& options) : m_Index(index), m_Options(options) {}
    // An interrupted commit commits nothing: the run ends (Abandon).
    void Changed()
    {
        ++m_Changes;
        if (++m_Pending < m_Options.Batch)
            return;
        if (!m_Index.Commit())
            return;
        m_Pending = 0;
        if (m_Options.Committed)
            m_Options.Committed(m_Changes);
    }
    // Commits what is pending; false when interrupted. Nothing pending,
    // nothing to wait for: the engine's stop commits too, and a commit
    // costs several disk flushes.
    bool Finish()
    {
        if (m_Pending != 0 && !m_Index.Commit())
            return false;
        m_Pending = 0;
        return true;
    }

private:
    KieIndex& m_Index;
    const SynchronizeOptions& m_Options;
    std::uint32_t m_Pending = 0;
    std::uint32_t m_Changes = 0;
};

} // namespace

std::string FileTag(std::uintmax_t size, std::int64_t modifiedNanoseconds, std::int64_t changedNanoseconds,
                    const std::string& readersStamp, CONVERTER_TYPE_ENUM converter, const std::string& rootAddress)
{
    return std::to_string(size) + "-" + std::to_string(modifiedNanoseconds) + "-" + std::to_string(changedNanoseconds) +
           readersStamp + " " + std::to_string(static_cast<int>(converter)) + " " + rootAddress;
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
                              const SynchronizeOptions& options, std::ostream& errors)
{
    using namespace KeywordIndexCorpus;
    SynchronizeCounts counts;
    const auto interrupted = [&] { return options.Interrupted != nullptr && options.Interrupted->load(); };
    SynchronizeProgress unused;
    SynchronizeProgress& progress = options.Progress != nullptr ? *options.Progress : unused;

    const FolderWalk walk =
        WalkFolders(roots, CorpusKinds{true, true, true}, index.Folder(), &progress.Found, options.Interrupted);
    for (const WalkProblem& problem : walk.Problems) {
        if (problem.Note) {
            counts.Notes.push_back(problem);
            continue;
        }
        errors << "kie: " << Shown(problem.Path) << ": " << Shown(problem.What) << '\n';
        ++counts.Problems;
    }
    // Interrupted while walking: nothing was changed.
    if (walk.Stopped || interrupted()) {
        counts.Interrupted = true;
        return counts;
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
    const auto answeredFor = [&](const std::u16string& uri, const TagParts& tag) {
        return IsBelow(uri, scopes) || runRoots.contains(tag.Root);
    };
    const auto asked = [&](CONVERTER_TYPE_ENUM converter) {
        return options.Converters.empty() || options.Converters.contains(converter);
    };

    // The files to look at: new ones and those whose tag differs (a file
    // reached through another root than before has not changed).
    struct Work {
        const WalkedFile* File;
        std::u16string URI;
        bool Known;
    };
    std::vector<Work> work;
    std::set<std::u16string> seen;
    const bool shared = index.Settings().Shared;
    for (const WalkedFile& file : walk.Files) {
        const std::u16string uri = AddressOf(file.Path);
        seen.insert(uri);
        const auto known = indexed.find(uri);
        if (known != indexed.end() && SplitTag(known->second).File == FilePart(file) + index.ReadersStamp(file.Path) &&
            (!shared || index.EveryoneReads(file.Path))) {
            ++counts.Unchanged;
            continue;
        }
        work.push_back({&file, uri, known != indexed.end()});
    }
    progress.ToDo = work.size();
    progress.Walked = true;

    SkippedFiles remembered = SkippedFiles::Read(index.Folder());
    Batches batches(index, options);
    // The files handed to the conversion step, to see once committed
    // whether their conversion left a document, and the deletions queued.
    std::vector<const Work*> queued;
    std::vector<std::u16string> deleted;
    const auto remove = [&](const std::u16string& uri) {
        if (!index.Delete(uri))
            return;
        ++counts.Deleted;
        deleted.push_back(uri);
        batches.Changed();
    };
    bool leftOutDeleted = false;
    const auto skip = [&](const Work& item, SkipReason reason, const std::string& what) {
        ++counts.SkippedBy[static_cast<std::size_t>(reason)];
        counts.Skipped.push_back({item.File->Path, reason, what});
        ++progress.Passed;
        // An indexed document of a file no longer read goes.
        if (item.Known) {
            remove(item.URI);
            leftOutDeleted = leftOutDeleted || reason == SkipReason::NOT_SHARED;
        }
    };
    for (const Work& item : work) {
        if (interrupted()) {
            counts.Interrupted = true;
            break;
        }
        const WalkedFile& file = *item.File;
        const std::string filePart = FilePart(file);
        if (shared && !index.EveryoneReads(file.Path)) {
            remembered.Visited(file.Path);
            skip(item, SkipReason::NOT_SHARED, NOT_EVERYONE);
            continue;
        }
        // What the last run found of the file, then no more: what this run
        // finds replaces it.
        VorskDetection::DocumentTypes type = VorskDetection::DOC_UNKNOWN;
        const bool known = remembered.Find(file.Path, filePart, type);
        remembered.Visited(file.Path);
        CONVERTER_TYPE_ENUM converter = FileDocuments::ConverterOfExtension(file.Path.filename().string());
        // A run narrowed to some kinds passes over the files of others
        // without counting them; a file of no known type is of no kind.
        const bool narrowed = !options.Converters.empty();
        if (converter != ZorvoConvertersNS::CONVERTER_TYPE_NONE && !asked(converter)) {
            ++progress.Passed;
            continue;
        }
        if (file.Size == 0 || file.Size > options.MaxSize) {
            if (narrowed && converter == ZorvoConvertersNS::CONVERTER_TYPE_NONE)
                ++progress.Passed;
            else if (file.Size == 0)
                skip(item, SkipReason::EMPTY, "empty");
            else
                skip(item, SkipReason::TOO_LARGE,
                     Megabytes(file.Size) + ", over the limit of " + Megabytes(options.MaxSize));
            continue;
        }
        std::string failure;
        try {
            if (known && type == SkippedFiles::NO_TEXT) {
                remembered.Remember(file.Path, filePart, type);
                skip(item, SkipReason::EMPTY, std::string(NO_TEXT_LEFT) + NOT_READ_AGAIN);
                continue;
            }
            if (converter == ZorvoConvertersNS::CONVERTER_TYPE_NONE) {
                if (!known)
                    type = FileDocuments::DetectType(FirstBytes(file.Path)).Type;
                converter = ZorvoConvertersNS::ConvertersFactory::DocumentTypeToConverterType(type);
                if (converter == ZorvoConvertersNS::CONVERTER_TYPE_NONE) {
                    remembered.Remember(file.Path, filePart, type);
                    if (narrowed)
                        ++progress.Passed;
                    else
                        skip(item, SkipReason::UNSUPPORTED,
                             "a type no converter reads (" + FileDocuments::DescribeType(type) + ")" +
                                 (known ? NOT_READ_AGAIN : ""));
                    continue;
                }
            }
            if (!asked(converter)) {
                ++progress.Passed;
                continue;
            }
            index.Add(file.Path, converter,
                      FileTag(file.Size, file.ModifiedNanoseconds, file.ChangedNanoseconds,
                              index.ReadersStamp(file.Path), converter, rootAddresses[file.Root]));
        } catch (const std::system_error&) {
            // The first bytes, for the file's type.
            failure = CurrentErrorText();
        } catch (const UnreadableFile&) {
            failure = CurrentErrorText();
        } catch (const NotShared&) {
            // Narrowed since it was looked at above.
            skip(item, SkipReason::NOT_SHARED, NOT_EVERYONE);
            continue;
        } catch (...) {
            throw std::runtime_error("indexing " + file.Path.string() + " failed: " + CurrentErrorText());
        }
        if (!failure.empty()) {
            errors << "kie: skipped " << Shown(file.Path) << ": " << Shown(failure) << '\n';
            ++counts.Problems;
            skip(item, SkipReason::UNREADABLE, failure);
            continue;
        }
        ++progress.Queued;
        queued.push_back(&item);
        if (item.Known)
            ++counts.Updated;
        else
            ++counts.Added;
        batches.Changed();
    }

    if (!counts.Interrupted) {
        for (const auto& [uri, tag] : indexed) {
            if (interrupted()) {
                counts.Interrupted = true;
                break;
            }
            const TagParts parts = SplitTag(tag);
            if (seen.contains(uri) || !answeredFor(uri, parts) || IsBelow(uri, unread) || !asked(parts.Converter))
                continue;
            remove(uri);
        }
    }
    if (counts.Interrupted || !batches.Finish() || interrupted())
        counts.Interrupted = true;
    // Interrupted: what waits is dropped, and the counts say what was kept.
    std::set<std::u16string> dropped;
    if (counts.Interrupted) {
        dropped = index.Abandon();
        for (const Work* item : queued)
            if (dropped.contains(item->URI))
                --(item->Known ? counts.Updated : counts.Added);
        for (const std::u16string& uri : deleted)
            if (dropped.contains(uri))
                --counts.Deleted;
    }
    // A conversion that leaves no text (an empty page, a scanned PDF, a
    // charset or language the converters do not read) removes the document
    // it was to give: the file counts as skipped, and is not read again
    // until it changes.
    for (const Work* item : queued) {
        if (dropped.contains(item->URI) || index.Has(item->URI))
            continue;
        if (item->Known) {
            --counts.Updated;
            ++counts.Deleted;
        } else {
            --counts.Added;
        }
        ++counts.SkippedBy[static_cast<std::size_t>(SkipReason::EMPTY)];
        counts.Skipped.push_back({item->File->Path, SkipReason::EMPTY, NO_TEXT_LEFT});
        remembered.Remember(item->File->Path, FilePart(*item->File), SkippedFiles::NO_TEXT);
    }
    // The documents that went in by reference, named by their files' paths.
    std::map<std::u16string, std::u16string> references = index.TakeIndexedByReference();
    std::map<std::u16string, const Work*> byAddress;
    for (const Work* item : queued)
        byAddress.emplace(item->URI, item);
    for (const auto& [uri, reason] : references) {
        const auto file = byAddress.find(uri);
        counts.ByReference.push_back({file != byAddress.end() ? file->second->File->Path.string()
                                                              : Platform::NarrowToUtf8(uri),
                                      Platform::NarrowToUtf8(reason)});
    }
    remembered.Write(index.Folder());
    // A document left out of a shared index keeps its words in the index's
    // files, which every account reads, until the index is compacted.
    if (shared && leftOutDeleted && !counts.Interrupted && !index.Compact(options.Interrupted))
        counts.Interrupted = true;
    return counts;
}

} // namespace Kie
