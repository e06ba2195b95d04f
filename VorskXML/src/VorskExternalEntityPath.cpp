/*
 * Maps a document's base URL to its folder, and a system id to an existing regular file inside
 * that folder. The folder has to come from DocumentFolder, because EntityFile compares it as text
 * with a path whose links are resolved, and so the folder's own links must be resolved too. Text
 * checks on the system id come first, then the percent-escapes are decoded, and the file system is
 * asked last. Whatever fails on the way gives an empty optional.
 */
#include "VorskExternalEntityPath.h"

#include <Platform/Utf8.h>

#include <sys/stat.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <memory>

namespace VorskXML::Detail {

namespace ExternalEntityPathDetail {

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Just the text is lowered, so `prefix` must be given in lower case. The cast keeps bytes
        // above 127 from reaching tolower as negative values.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes %XX escapes; nothing when an escape is malformed or decodes to
// a NUL byte.
std::optional<std::string> PercentDecode(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexValue(text[i + 1]);
        const int low = HexValue(text[i + 2]);
        // A NUL byte would end the path early where it is passed on as a C string.
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return std::nullopt;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return decoded;
}

// The canonical form of an existing path, links resolved.
std::optional<std::string> RealPath(const std::string& path)
{
    // With a null buffer realpath allocates the result itself, so it must go back through free. It
    // gives null when the path does not exist.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    if (resolved == nullptr)
        return std::nullopt;
    return std::string(resolved.get());
}

// The length of a URI scheme and its ':' at the start of `text`; 0 when
// the text does not start with one.
std::size_t SchemeLength(std::string_view text)
{
    if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0)
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':')
            return i + 1;
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '+' && c != '-' && c != '.')
            return 0;
    }
    return 0;
}

} // namespace ExternalEntityPathDetail

namespace EEP = ExternalEntityPathDetail;

std::optional<std::string> DocumentFolder(const std::u16string& baseURL)
{
    const std::string base = Platform::NarrowToUtf8(baseURL);
    std::optional<std::string> path;
    if (EEP::StartsWithNoCase(base, "file://")) {
        std::string_view rest = std::string_view(base).substr(7);
        // Removes 9 of the 10 units matched, so the '/' that starts the path stays. Another host
        // name leaves `rest` without that '/' and is refused below.
        if (EEP::StartsWithNoCase(rest, "localhost/"))
            rest.remove_prefix(9);
        if (rest.empty() || rest[0] != '/')
            return std::nullopt;
        path = EEP::PercentDecode(rest);
    } else if (!base.empty() && base[0] == '/') {
        path = base;
    }
    if (!path)
        return std::nullopt;
    const std::size_t slash = path->rfind('/');
    // The path starts with '/', so a slash is always found: "/a/b.xml" gives "/a", and "/b.xml"
    // gives "/" rather than an empty text.
    const std::string folder = slash == 0 ? std::string("/") : path->substr(0, slash);
    return EEP::RealPath(folder);
}

std::optional<std::string> EntityFile(const std::string& folder, std::string_view systemId)
{
    if (const std::size_t scheme = EEP::SchemeLength(systemId); scheme != 0) {
        if (!EEP::StartsWithNoCase(systemId, "file:"))
            return std::nullopt;
        systemId.remove_prefix(scheme);
    }
    // A fragment names a part of the file, not another file.
    systemId = systemId.substr(0, systemId.find('#'));
    if (systemId.empty() || systemId[0] == '/' || systemId.find('?') != std::string_view::npos)
        return std::nullopt;
    const std::optional<std::string> relative = EEP::PercentDecode(systemId);
    if (!relative)
        return std::nullopt;
    // Checks each step between slashes after decoding, so "%2e%2e" is caught as well, while a name
    // such as "a..b" passes.
    for (std::size_t start = 0; start <= relative->size();) {
        const std::size_t end = std::min(relative->find('/', start), relative->size());
        if (relative->compare(start, end - start, "..") == 0)
            return std::nullopt;
        start = end + 1;
    }
    const std::optional<std::string> file = EEP::RealPath(folder + "/" + *relative);
    // The closing slash makes the comparison end at a whole step: without it, "/data/docs/x" would
    // count as inside "/data/doc".
    const std::string inside = folder == "/" ? folder : folder + "/";
    if (!file || file->compare(0, inside.size(), inside) != 0)
        return std::nullopt;
    struct stat status {};
    if (::stat(file->c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return file;
}

} // namespace VorskXML::Detail
