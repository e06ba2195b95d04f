#pragma once
// "kie.settings": what an index folder was made with, one "key=value" a
// line, written once when the index is made:
//   format=3      the layout of the folder and the making of its
//                 documents (below)
//   slices=N      slices of the engine (1 to 64)
//   stemming=N    1 Porter, 2 and 3 the suffix-table stemmers, 4 none
//
// Format 3 is the whole engine (a container with its URI store over the
// slices "slice0", "slice1"...), which `kie index` and `kie engine` share,
// holding documents the conversion step made (its words, summaries and
// spelling-corrector words). Format 2 was the same engine over documents
// of the corpus loader, made without the conversion step. Format 1 was the single slice of the first `kie index` ("slice/" and a
// "kie.documents" list, no format line) and the first `kie engine` folders
// ("kie.engine"). This kie opens neither 1 nor 2 and says so
// (OldIndexFormat), so that they can be built again.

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
    static constexpr std::uint32_t FORMAT = 3;
    static constexpr const char* FILE_NAME = "kie.settings";
    static constexpr std::uint32_t MAX_SLICES = 64;

    std::uint32_t Format = FORMAT;
    std::uint32_t Slices = 1;
    std::int32_t Stemming = 4;

    // Whether the folder holds an index of any format.
    static bool IsIndex(const std::filesystem::path& folder);
    // Reads the folder's settings. OldIndexFormat for formats 1 and 2; a newer
    // format, an unknown setting or a value out of range raises
    // std::runtime_error naming the file, the line and the setting.
    static IndexSettings Read(const std::filesystem::path& folder);
    void Write(const std::filesystem::path& folder) const;

    std::string Describe() const;
};

} // namespace Kie
