#pragma once
// The documents the index-file benchmarks run on: every HTML page of
// python3.11-doc (or of the folder given), tags dropped, cut into lower-case
// words, each word with its positions in the page. Pages are read in path
// order, so every run sees the same documents with the same ids.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace IndexFilesCorpus {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Page {
    std::string path;
    std::string title;
    // Word -> its ascending positions in the page.
    std::map<std::string, std::vector<std::uint32_t>> terms;
    std::uint32_t wordCount = 0;
    std::uint32_t byteSize = 0;
};

inline std::vector<std::string> PageWords(const std::string& html)
{
    std::vector<std::string> words;
    std::string word;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        const bool letter = !inTag && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        if (letter) {
            word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        } else if (!word.empty()) {
            if (word.size() < 64)
                words.push_back(word);
            word.clear();
        }
    }
    return words;
}

inline std::vector<Page> LoadPages(const std::string& root = "/usr/share/doc/python3.11/html")
{
    std::vector<std::filesystem::path> paths;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); ++it)
        if (it->is_regular_file() && it->path().extension() == ".html")
            paths.push_back(it->path());
    std::sort(paths.begin(), paths.end());
    std::vector<Page> pages;
    for (const auto& path : paths) {
        std::ifstream input(path, std::ios::binary);
        std::stringstream content;
        content << input.rdbuf();
        Page page;
        page.path = path.string();
        page.byteSize = static_cast<std::uint32_t>(content.str().size());
        const std::size_t open = content.str().find("<title>");
        const std::size_t close = content.str().find("</title>");
        if (open != std::string::npos && close != std::string::npos && close > open)
            page.title = content.str().substr(open + 7, close - open - 7);
        std::uint32_t position = 0;
        for (const std::string& word : PageWords(content.str()))
            page.terms[word].push_back(position++);
        page.wordCount = position;
        pages.push_back(std::move(page));
    }
    return pages;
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

} // namespace IndexFilesCorpus
