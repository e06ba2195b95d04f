// Rendering the man pages of the analysis tests with groff, once per build
// folder: the rendered text is kept under VORSK_LANGUAGE_TEXTS_CACHE, so the
// many test processes that read the texts do not each run groff 52 times.

#include "LanguageTestTexts.h"

#include <Platform/Utf8.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace LanguageTestTexts {

namespace Detail {

// Runs a fixed shell pipeline over a fixed path and returns its output.
std::string Render(const std::string& page)
{
    struct stat info {};
    if (::stat(page.c_str(), &info) != 0)
        return {};
    const std::string command = "zcat '" + page + "' | groff -Kutf-8 -man -Tutf8 -P-cbou 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::string out;
    char block[65536];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        out.append(block, got);
    ::pclose(pipe);
    return out;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream input(path, std::ios::binary);
    std::stringstream content;
    content << input.rdbuf();
    return content.str();
}

// The cache folder, or empty when the build named none.
std::string CacheFolder()
{
#ifdef VORSK_LANGUAGE_TEXTS_CACHE
    return VORSK_LANGUAGE_TEXTS_CACHE;
#else
    return {};
#endif
}

// The page rendered, from the cache when its copy there is not older than
// the page; a new rendering replaces the copy in one rename.
std::string RenderCached(const std::string& page, const std::string& cached)
{
    struct stat source {};
    struct stat copy {};
    if (::stat(page.c_str(), &source) != 0)
        return {};
    if (::stat(cached.c_str(), &copy) == 0 && copy.st_mtim.tv_sec >= source.st_mtim.tv_sec)
        return ReadAll(cached);
    std::string rendered = Render(page);
    if (rendered.empty())
        return rendered;
    const std::string temporary = cached + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << rendered;
        if (!out.flush())
            return rendered;
    }
    std::error_code ignored;
    std::filesystem::rename(temporary, cached, ignored);
    return rendered;
}

// Holds the cache's lock: the first process renders, the others wait and read.
class CacheLock {
public:
    explicit CacheLock(const std::string& folder)
    {
        std::error_code ignored;
        std::filesystem::create_directories(folder, ignored);
        m_Descriptor = ::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_Descriptor >= 0)
            ::flock(m_Descriptor, LOCK_EX);
    }
    ~CacheLock()
    {
        if (m_Descriptor >= 0)
            ::close(m_Descriptor);
    }
    CacheLock(const CacheLock&) = delete;
    CacheLock& operator=(const CacheLock&) = delete;

private:
    int m_Descriptor = -1;
};

} // namespace Detail

const std::vector<std::string>& PageNames()
{
    static const std::vector<std::string> names = {"boot",   "charsets", "complex", "fifo",    "hier",
                                                   "intro",  "man",      "network_namespaces", "termio",
                                                   "unicode", "uri",     "utf-8",   "x25"};
    return names;
}

const std::vector<Text>& RealTexts()
{
    static const std::vector<Text> texts = [] {
        std::vector<Text> all;
        std::ifstream gpl("/usr/share/common-licenses/GPL-3");
        if (gpl) {
            std::stringstream content;
            content << gpl.rdbuf();
            all.push_back({"GPL-3", Vorsk::LANGUAGE_ENGLISH, Platform::WidenUtf8(content.str())});
        }
        const struct {
            const char* folder;
            const char* code;
            Vorsk::LANGUAGE language;
        } languages[] = {{"/usr/share/man/man7/", "en", Vorsk::LANGUAGE_ENGLISH},
                         {"/usr/share/man/fr/man7/", "fr", Vorsk::LANGUAGE_FRENCH},
                         {"/usr/share/man/de/man7/", "de", Vorsk::LANGUAGE_GERMAN},
                         {"/usr/share/man/es/man7/", "es", Vorsk::LANGUAGE_SPANISH}};
        const std::string cache = Detail::CacheFolder();
        std::optional<Detail::CacheLock> lock;
        if (!cache.empty())
            lock.emplace(cache);
        for (const auto& language : languages) {
            for (const std::string& name : PageNames()) {
                const std::string page = language.folder + name + ".7.gz";
                const std::string rendered =
                    cache.empty() ? Detail::Render(page)
                                  : Detail::RenderCached(page, cache + "/" + language.code + "-" + name + ".txt");
                if (!rendered.empty())
                    all.push_back({std::string(language.folder) + name, language.language,
                                   Platform::WidenUtf8(rendered)});
            }
        }
        return all;
    }();
    return texts;
}

} // namespace LanguageTestTexts
