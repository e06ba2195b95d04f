#pragma once
// Real addresses and a table of address patterns, with the C library's
// regexec and fnmatch as the reference matcher: shared by the address
// filter's tests and its benchmark.
//
// The addresses are the paths that Debian's package manager lists
// (/var/lib/dpkg/info/*.list) as file URIs. The reference compiles a
// regular expression with REG_EXTENDED, anchored at both ends, and matches
// a wildcard with fnmatch (no FNM_PATHNAME), both in the C.UTF-8 locale.
// The wildcards of the table have no brackets or backslashes and at most
// one '?', which WildCardT takes for at most one character: the reference
// also tries the pattern without it.

#include <Tolvan/AddressPattern.h>

#include <Platform/Utf8.h>

#include <fnmatch.h>
#include <glob.h>
#include <locale.h>
#include <regex.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tolvan::Samples {

struct PatternSample {
    ADDRESS_PATTERN_TYPE type;
    const char* expression;
    bool caseSensitive;
    bool allowed; // in the sample filter's allowed list, else its denied list
};

inline constexpr PatternSample PATTERN_SAMPLES[] = {
    {REGEX_PATTERN, "file:///usr/share/doc/.*", true, true},
    {REGEX_PATTERN, "file:///usr/(lib|lib64|libexec)/.*\\.so(\\.[0-9]+)*", true, true},
    {REGEX_PATTERN, "file:///usr/share/locale/[a-z]{2,3}(_[A-Z]{2})?/LC_MESSAGES/.*\\.mo", true, true},
    {REGEX_PATTERN, ".*\\.(py|pl|pm|sh)", true, true},
    {REGEX_PATTERN, "file:///etc/.*", true, true},
    {REGEX_PATTERN, ".*/include/.*\\.h(pp)?", true, true},
    {REGEX_PATTERN, ".*/readme(\\.[a-z]+)?", false, true},
    {REGEX_PATTERN, ".*[[:digit:]]+\\.[[:digit:]]+\\.[[:digit:]]+.*", true, true},
    {WILDCARD_PATTERN, "file:///usr/bin/*", true, true},
    {WILDCARD_PATTERN, "*.html", true, true},
    {WILDCARD_PATTERN, "*/doc/*/copyright", true, true},
    {WILDCARD_PATTERN, "*.TXT", false, true},
    {WILDCARD_PATTERN, "file:///usr/share/man/*", true, true},
    {WILDCARD_PATTERN, "*/lib?/*", true, true},
    {REGEX_PATTERN, ".*/(test|tests)/.*", true, false},
    {REGEX_PATTERN, ".*\\.(png|svg|xpm|gif)", true, false},
    {REGEX_PATTERN, ".*/man[1-8]/.*\\.[1-8]\\.gz", true, false},
    {WILDCARD_PATTERN, "*/examples/*", true, false},
    {WILDCARD_PATTERN, "*/locale/zh*", true, false},
    {REGEX_PATTERN, ".*[^a-zA-Z0-9/._+:@,=~-].*", true, false},
};

// The listed paths as file URIs, UTF-8, each once, sorted; paths that are
// not UTF-8 are left out. Empty when the lists cannot be read.
inline std::vector<std::string> DpkgUris()
{
    std::vector<std::string> uris;
    glob_t lists{};
    if (glob("/var/lib/dpkg/info/*.list", 0, nullptr, &lists) != 0)
        return uris;
    for (std::size_t i = 0; i < lists.gl_pathc; ++i) {
        std::ifstream input(lists.gl_pathv[i]);
        std::string path;
        while (std::getline(input, path))
            if (!path.empty() && path[0] == '/' && Platform::NarrowToUtf8(Platform::WidenUtf8(path)) == path)
                uris.push_back("file://" + path);
    }
    globfree(&lists);
    std::sort(uris.begin(), uris.end());
    uris.erase(std::unique(uris.begin(), uris.end()), uris.end());
    return uris;
}

// Makes the calling thread use the C.UTF-8 locale while it lives.
class Utf8LocaleScope {
public:
    Utf8LocaleScope() : m_Locale(newlocale(LC_ALL_MASK, "C.UTF-8", nullptr))
    {
        if (m_Locale == nullptr)
            throw std::runtime_error("the C.UTF-8 locale is missing");
        m_Previous = uselocale(m_Locale);
    }
    ~Utf8LocaleScope()
    {
        uselocale(m_Previous);
        freelocale(m_Locale);
    }
    Utf8LocaleScope(const Utf8LocaleScope&) = delete;
    Utf8LocaleScope& operator=(const Utf8LocaleScope&) = delete;

private:
    locale_t m_Locale;
    locale_t m_Previous = nullptr;
};

// One sample pattern matched by the C library (under a Utf8LocaleScope).
class ReferencePattern {
public:
    explicit ReferencePattern(const PatternSample& sample) : m_Sample(sample)
    {
        if (sample.type == REGEX_PATTERN) {
            const std::string anchored = std::string("^(") + sample.expression + ")$";
            if (regcomp(&m_Regex, anchored.c_str(), REG_EXTENDED | REG_NOSUB | (sample.caseSensitive ? 0 : REG_ICASE)) != 0)
                throw std::runtime_error(std::string("regcomp failed: ") + sample.expression);
        } else {
            const std::string expression = sample.expression;
            m_Wildcards.push_back(expression);
            if (const auto question = expression.find('?'); question != std::string::npos)
                m_Wildcards.push_back(expression.substr(0, question) + expression.substr(question + 1));
        }
    }
    ~ReferencePattern()
    {
        if (m_Sample.type == REGEX_PATTERN)
            regfree(&m_Regex);
    }
    ReferencePattern(const ReferencePattern&) = delete;
    ReferencePattern& operator=(const ReferencePattern&) = delete;

    bool Match(const std::string& uri) const
    {
        if (m_Sample.type == REGEX_PATTERN)
            return regexec(&m_Regex, uri.c_str(), 0, nullptr, 0) == 0;
        for (const std::string& wildcard : m_Wildcards)
            if (fnmatch(wildcard.c_str(), uri.c_str(), m_Sample.caseSensitive ? 0 : FNM_CASEFOLD) == 0)
                return true;
        return false;
    }

    const PatternSample& Sample() const { return m_Sample; }

private:
    PatternSample m_Sample;
    regex_t m_Regex{};
    std::vector<std::string> m_Wildcards;
};

} // namespace Tolvan::Samples
