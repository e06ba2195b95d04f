#pragma once
// "kie.settings": what an index folder was made with, one "key=value" a
// line, written once when the index is made:
//   format=4             the layout of the folder and the making of its
//                        documents (below)
//   slices=N             slices of the engine (1 to 64)
//   stemming=N           1 Porter (English), 2 and 3 the suffix-table
//                        stemmers, 4 none
//   maximum-results=N    the most results a query can reach (the page of
//                        a first result beyond them is the last one)
//   shared=0|1           0: the folder and its files are the owner's alone
//                        (0700 and 0600); 1: every account may read them
//                        (0755 and 0644)
//
// Format 4 is the whole engine (a container with its URI store over the
// slices "slice0", "slice1"...), which `kie index` and `kie engine` share,
// holding documents the conversion step made (its words, summaries and
// spelling-corrector words) with their files' access rights, which the
// slices keep and queries filter by. Format 3 was the same without the
// rights; format 2 the same engine over documents of the corpus loader,
// made without the conversion step. Format 1 was the single slice of the
// first `kie index` ("slice/" and a "kie.documents" list, no format line)
// and the first `kie engine` folders ("kie.engine"). This kie opens none of
// 1 to 3 and says so (OldIndexFormat), so that they can be built again.

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace Kie {

// An index made by an older kie.
class OldIndexFormat : public std::runtime_error {
public:
    OldIndexFormat(const std::filesystem::path& folder, std::uint32_t format);
};

struct IndexSettings {
    static constexpr std::uint32_t FORMAT = 4;
    static constexpr const char* FILE_NAME = "kie.settings";
    static constexpr std::uint32_t MAX_SLICES = 64;
    static constexpr std::uint32_t MAX_RESULTS = 1000000;

    std::uint32_t Format = FORMAT;
    std::uint32_t Slices = 1;
    // English (Porter) stemming.
    std::int32_t Stemming = 1;
    // The engine's own default for a settings file without the line; a new
    // index gets NEW_INDEX_RESULTS.
    static constexpr std::uint32_t NEW_INDEX_RESULTS = 10000;
    std::uint32_t MaximumResults = 1000;
    bool Shared = false;

    // Whether the folder holds an index of any format.
    static bool IsIndex(const std::filesystem::path& folder);
    // The settings of a new index: those above, NEW_INDEX_RESULTS results.
    static IndexSettings Fresh()
    {
        IndexSettings settings;
        settings.MaximumResults = NEW_INDEX_RESULTS;
        return settings;
    }

    // Reads the folder's settings. OldIndexFormat for formats 1 to 3; a newer
    // format, an unknown setting or a value out of range raises
    // std::runtime_error naming the file, the line and the setting.
    static IndexSettings Read(const std::filesystem::path& folder);
    void Write(const std::filesystem::path& folder) const;

    std::string Describe() const;
};

} // namespace Kie
