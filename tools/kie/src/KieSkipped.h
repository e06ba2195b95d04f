#pragma once
// "kie.skipped": the files of the index's folders that no converter reads,
// or whose conversion left no text, as the last run found them, one line
// each after a title line: the file's tag (size, modification and status
// change times), the type detected (VorskDetection's number; -1: no text
// once converted) and its canonical path. A file whose tag has
// not changed since is skipped again without being read; a changed one is
// looked at anew. The record is rewritten at the end of every run (before
// the index's files are recorded for the clean close), so a run killed
// before leaves the previous one, which only costs some detections.

#include <VorskDetection/VorskFileDetection.h>

#include <filesystem>
#include <map>
#include <string>

namespace Kie {

class SkippedFiles {
public:
    static constexpr const char* FILE_NAME = "kie.skipped";
    // Recorded for a file whose conversion left no text.
    static constexpr VorskDetection::DocumentTypes NO_TEXT = static_cast<VorskDetection::DocumentTypes>(-1);

    // The record of `folder` (an empty one when there is none, or when it is
    // not a record of this kind: it is only a cache).
    static SkippedFiles Read(const std::filesystem::path& folder);
    // Durably replaces the record: what was remembered since Read, and the
    // files of the old record this run did not look at that still exist
    // (another run's roots).
    void Write(const std::filesystem::path& folder) const;

    // The type recorded for the file with that tag; false when the file is
    // not recorded with it.
    bool Find(const std::filesystem::path& path, const std::string& tag, VorskDetection::DocumentTypes& type) const;
    void Remember(const std::filesystem::path& path, const std::string& tag, VorskDetection::DocumentTypes type);
    // The run looked at the file: the old record of it goes.
    void Visited(const std::filesystem::path& path) { m_Read.erase(path.native()); }

private:
    struct Entry {
        std::string Tag;
        VorskDetection::DocumentTypes Type = VorskDetection::DOC_UNKNOWN;
    };
    std::map<std::string, Entry> m_Read;
    std::map<std::string, Entry> m_Remembered;
};

} // namespace Kie
