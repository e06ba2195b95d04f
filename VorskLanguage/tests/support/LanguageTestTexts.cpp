// Rendering the man pages of the analysis tests with groff.

#include "LanguageTestTexts.h"

#include <Platform/Utf8.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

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
            Vorsk::LANGUAGE language;
        } languages[] = {{"/usr/share/man/man7/", Vorsk::LANGUAGE_ENGLISH},
                         {"/usr/share/man/fr/man7/", Vorsk::LANGUAGE_FRENCH},
                         {"/usr/share/man/de/man7/", Vorsk::LANGUAGE_GERMAN},
                         {"/usr/share/man/es/man7/", Vorsk::LANGUAGE_SPANISH}};
        for (const auto& language : languages) {
            for (const std::string& name : PageNames()) {
                const std::string rendered = Detail::Render(language.folder + name + ".7.gz");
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
