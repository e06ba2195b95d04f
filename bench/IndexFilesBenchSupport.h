#pragma once
// What the benchmarks of the index files (positions, postings, indexed
// documents) share: their corpus, timing, file sizes and a scratch folder.

#include "IndexCorpus.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace IndexFilesBench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The corpus of the index-file benchmarks (bench/IndexCorpus.h): every
// HTML page of python3.11-doc, or of the folder given, in path order.
using Page = IndexBench::CorpusDocument;

inline std::vector<Page> LoadPages(const std::string& root = IndexBench::DEFAULT_CORPUS)
{
    return IndexBench::LoadCorpus(root);
}

// The pages `repeat` times over (documents beyond the first pass are the
// same pages again under new ids).
inline std::vector<const Page*> Documents(const std::vector<Page>& pages, std::uint32_t repeat)
{
    std::vector<const Page*> documents;
    for (std::uint32_t r = 0; r < repeat; ++r)
        for (const Page& page : pages)
            documents.push_back(&page);
    return documents;
}

inline std::uint64_t FileSize(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

inline std::uint64_t FolderSize(const std::filesystem::path& folder, const std::string& prefix = "")
{
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().filename().string().rfind(prefix, 0) == 0)
            total += entry.file_size();
    return total;
}

// A fresh folder under TMPDIR (or /tmp), removed by its destructor.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
    {
        const char* tmp = std::getenv("TMPDIR");
        m_Path = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") /
                 (name + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(m_Path);
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_Path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
};

} // namespace IndexFilesBench
