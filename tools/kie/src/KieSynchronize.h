#pragma once
// `kie index`: makes the index hold exactly the pages of the folders and
// files given, once each.
//
// The folders are walked (KeywordIndexCorpus/FolderWalk.h) and each page
// found is compared with the URI store by its address and entity tag: a
// new page is added, a changed one (another size or modification time)
// indexed again in place of its old document, an unchanged one left alone.
// The tag also names the root (canonical folder or file given) the page
// was indexed under, so that a page reached through a link is deleted once
// the link goes. An indexed page of the kinds asked for that the walk did
// not find is deleted when it lies below a folder walked whole or was
// indexed under one of the roots given; below a folder that could not be
// read, nothing is deleted. A page that cannot be read is reported with the
// system's reason, skipped, and its old document deleted: the index holds
// what can be read, and the page comes back once it can. Commits come every
// `Batch` changes and at the end; a kill loses at most the changes since
// the last commit, which the next run makes again.

#include <KeywordIndexCorpus/FolderWalk.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace Kie {

class KieIndex;

struct SynchronizeOptions {
    KeywordIndexCorpus::CorpusKinds Kinds{true, true};
    // Changes per commit.
    std::uint32_t Batch = 1000;
};

struct SynchronizeCounts {
    std::uint32_t Added = 0;
    std::uint32_t Updated = 0;
    std::uint32_t Deleted = 0;
    std::uint32_t Unchanged = 0;
    // Pages that could not be read.
    std::uint32_t Skipped = 0;
    // Everything reported on `errors`: pages and folders not read, links
    // not followed.
    std::uint32_t Problems = 0;
};

// The entity tag a file's document carries: its size and modification
// time, which tell that the file changed, then a space and the address of
// the root it was indexed under.
std::string FileTag(std::uintmax_t size, std::int64_t modifiedNanoseconds, const std::string& rootAddress);

// Raises std::runtime_error naming the first root that does not exist:
// checked before an index is made or changed.
void RequireRoots(const std::vector<std::filesystem::path>& roots);

// Progress lines go to `progress`, problems ("kie: <path>: <reason>") to
// `errors`. The roots exist (checked before the index was opened).
SynchronizeCounts Synchronize(KieIndex& index, const std::vector<std::filesystem::path>& roots,
                              const SynchronizeOptions& options, std::ostream& progress, std::ostream& errors);

} // namespace Kie
