#pragma once
// The thesaurus files of the physical indexes: the file of an index that
// has none yet, and the replacement of a file by a new text, whole or not
// at all.

#include <string>

namespace Tolvan::ThesaurusFiles {

// Gives a thesaurus file that does not exist the content of a thesaurus
// without mappings. The file is opened with O_CREAT and never truncated,
// and written only while empty: a file that appeared meanwhile with content
// of its own keeps it. VorskFile::FileException when it cannot be made.
void CreateEmptyThesaurusFile(const std::string& path);

// Finishes a replacement that a crash cut short, before the file is read:
// a complete new text left beside the file takes its place. Nothing
// otherwise; never throws.
void FinishInterruptedReplacement(const std::string& path) noexcept;

// Replaces the file's content with `text` through a temporary file in the
// same folder, flushed and renamed over the file (which is created when
// missing), so that a crash leaves the old content or the new one, never a
// part. False, with the errno value in `error`, when it failed; the file
// is then as it was.
bool ReplaceThesaurusFile(const std::string& path, const std::string& text, int& error) noexcept;

} // namespace Tolvan::ThesaurusFiles
