#pragma once
// `kie index`: makes the index hold exactly the documents of the folders
// and files given, once each.
//
// The folders are walked (KeywordIndexCorpus/FolderWalk.h), every regular
// file taken, and each file compared with the URI store by its address and
// entity tag: a new file is added, a changed one (another size,
// modification time or status change: its rights) indexed again in place
// of its old document, an unchanged one left alone. The tag also names the
// converter the file was read with and the root (canonical folder or file
// given) it was indexed under, so that a file reached through a link is
// deleted once the link goes. An indexed document of the kinds asked for
// that the walk did not find is deleted when it lies below a folder walked
// whole or was indexed under one of the roots given; below a folder that
// could not be read, nothing is deleted.
//
// Which converter reads a file: FileDocuments/FileTypes.h (its extension,
// else the type detected in its first bytes); `Converters` narrows the run
// to some converters (--html, --text). A file is skipped, and counted by
// its reason: of a type no converter reads, empty, over the size limit, or
// unreadable. The first three are no failures; a type detected is
// remembered with the file's tag (KieSkipped.h), so that an unchanged
// skipped file is not read again. A file that cannot be read is reported
// with the system's reason and its old document deleted: the index holds
// what can be read, and the file comes back once it can.
//
// A file whose conversion fails or passes its deadline (ConversionOptions,
// KieIndex.h) is indexed by reference, as the server indexes it: its
// document holds its name and address, no content. It counts as added or
// updated, and is named with the reason (ByReference): it is no failure,
// and an unchanged file is not converted again.
//
// A shared index holds only the files every account may read, their
// folders from the root down included (KieIndex::EveryoneReads): any other
// file is skipped as not shared before anything of it is read, and its old
// document deleted (one indexed by an older kie, or while every account
// could read it). Its rights are looked at anew at every run, unchanged
// tag or not, so a file narrowed since the last run leaves the index.
//
// Commits come every `Batch` changes and at the end; a kill loses at most
// the changes since the last commit, which the next run makes again. An
// interruption (`Interrupted` raised, by SIGINT or SIGTERM, and the index
// told to stop waiting, KieIndex::StopWaiting) ends the walk, the files
// and the waits for commits at once: what was applied is committed, what
// still waited to be converted or applied is dropped (KieIndex::Abandon),
// the deletions of files gone wait for the next run, and the counts say
// what was kept. The next run finds the rest by the files' tags.

#include <KeywordIndexCorpus/FolderWalk.h>

#include <ZorvoConverters/ZorvoConverterType.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <set>
#include <string>
#include <vector>

namespace Kie {

class KieIndex;

// NOT_SHARED: a file of a shared index that not every account may read.
enum class SkipReason : std::size_t { UNSUPPORTED = 0, EMPTY = 1, TOO_LARGE = 2, UNREADABLE = 3, NOT_SHARED = 4 };
inline constexpr std::size_t SKIP_REASONS = 5;

struct SkippedFile {
    std::filesystem::path Path;
    SkipReason Reason = SkipReason::UNSUPPORTED;
    // What makes it so (the type detected, the size, the system's reason).
    std::string What;
};

// How far a run is, for its progress line (read by another thread).
// A document indexed by reference: the file's path (a member of an
// archive: its address) and why its content was not indexed.
struct ReferenceFile {
    std::string Name;
    std::string Reason;
};

struct SynchronizeProgress {
    std::atomic<std::uint64_t> Found{0};
    // The files to read (new or changed), known once the walk is over.
    std::atomic<std::uint64_t> ToDo{0};
    std::atomic<bool> Walked{false};
    // Files handed to the conversion step.
    std::atomic<std::uint64_t> Queued{0};
    // Files done without conversion (skipped).
    std::atomic<std::uint64_t> Passed{0};
};

struct SynchronizeOptions {
    // The converters whose files the run takes; empty: every converter.
    std::set<ZorvoConvertersNS::CONVERTER_TYPE_ENUM> Converters;
    // Changes per commit.
    std::uint32_t Batch = 1000;
    // Larger files are skipped (the most the server takes of an added
    // document: 256 MiB).
    std::uint64_t MaxSize = 256ull << 20;
    const std::atomic<bool>* Interrupted = nullptr;
    SynchronizeProgress* Progress = nullptr;
    // Called after each commit of a batch, with the changes committed so
    // far.
    std::function<void(std::uint32_t changes)> Committed;
};

struct SynchronizeCounts {
    std::uint32_t Added = 0;
    std::uint32_t Updated = 0;
    std::uint32_t Deleted = 0;
    std::uint32_t Unchanged = 0;
    // By SkipReason.
    std::array<std::uint32_t, SKIP_REASONS> SkippedBy{};
    std::vector<SkippedFile> Skipped;
    // Links not followed.
    std::vector<KeywordIndexCorpus::WalkProblem> Notes;
    // The documents this run indexed by reference, among the added and
    // updated ones (and members of their archives), in address order.
    std::vector<ReferenceFile> ByReference;
    // Everything reported on `errors`: files and folders not read.
    std::uint32_t Problems = 0;
    bool Interrupted = false;

    std::uint32_t SkippedCount() const
    {
        std::uint32_t count = 0;
        for (const std::uint32_t n : SkippedBy)
            count += n;
        return count;
    }
};

// The entity tag a file's document carries: its size, modification time
// and status change time, which tell that the file or its rights changed,
// and the stamp of who may read it (KieIndex::ReadersStamp: empty where
// every account may search its folders), which tells that a folder above it
// or a group membership that narrows it changed;
// then the number of the converter it was read with and the address of the
// root it was indexed under.
std::string FileTag(std::uintmax_t size, std::int64_t modifiedNanoseconds, std::int64_t changedNanoseconds,
                    const std::string& readersStamp, ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter,
                    const std::string& rootAddress);

// Raises std::runtime_error naming the first root that does not exist:
// checked before an index is made or changed.
void RequireRoots(const std::vector<std::filesystem::path>& roots);

// Problems ("kie: <path>: <reason>") go to `errors`. The roots exist
// (checked before the index was opened).
SynchronizeCounts Synchronize(KieIndex& index, const std::vector<std::filesystem::path>& roots,
                              const SynchronizeOptions& options, std::ostream& errors);

} // namespace Kie
