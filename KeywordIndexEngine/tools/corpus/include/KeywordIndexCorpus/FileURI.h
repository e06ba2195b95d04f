#pragma once
// The one address a file gets in the index: a "file:" URI of its absolute,
// canonical path (RFC 8089, "file:///abs/path").
//
// The path is made absolute from the current folder and canonical: symbolic
// links resolved, "." and ".." and doubled slashes gone. A path that does
// not exist (a file deleted since it was indexed) keeps its missing tail as
// written after the longest part that exists is resolved, so it gets the
// address it had while it existed. Every spelling of one file, relative,
// absolute, with "./" or through a link, gives the same address.
//
// The bytes of the path are kept as they are where RFC 3986 lets them stand
// in a path (letters, digits, "-._~!$&'()*+,;=:@/") and where they form
// well-formed UTF-8 beyond ASCII, which stays readable (as in an IRI); every
// other byte ("%", a space, "#", "?", a control character, a byte of an
// ill-formed UTF-8 sequence...) is written "%" and two upper-case
// hexadecimal digits. Since "%" itself is always escaped, the address gives
// back the path's bytes exactly: two names never share an address.

#include <filesystem>
#include <string>
#include <string_view>

namespace KeywordIndexCorpus {

namespace FileURIDetail {

// The length of the well-formed UTF-8 sequence of at least two bytes that
// starts at `at` (shortest form, no surrogates, at most U+10FFFF), else 0.
inline std::size_t MultiByteSequence(std::string_view bytes, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    // The second byte has the lead's own bounds; the others any continuation.
    if (byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (std::size_t i = at + 2; i < at + length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF)
            return 0;
    return length;
}

inline bool StandsInAPath(unsigned char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::string_view("-._~!$&'()*+,;=:@/").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace FileURIDetail

// The absolute, canonical form of `path` (see above); raises
// std::filesystem::filesystem_error when the current folder or a part of the
// path that exists cannot be resolved.
inline std::filesystem::path CanonicalFilePath(const std::filesystem::path& path)
{
    return std::filesystem::weakly_canonical(std::filesystem::absolute(path));
}

// The address of an absolute, canonical path, UTF-8.
inline std::string FileURIOfCanonicalPath(const std::filesystem::path& canonical)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    const std::string& bytes = canonical.native();
    std::string uri = "file://";
    uri.reserve(uri.size() + bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80 && FileURIDetail::StandsInAPath(c)) {
            uri.push_back(static_cast<char>(c));
            ++i;
        } else if (const std::size_t length = c >= 0x80 ? FileURIDetail::MultiByteSequence(bytes, i) : 0) {
            uri.append(bytes, i, length);
            i += length;
        } else {
            uri.push_back('%');
            uri.push_back(HEX[c >> 4]);
            uri.push_back(HEX[c & 0x0F]);
            ++i;
        }
    }
    return uri;
}

// The canonical path an address of FileURIOfCanonicalPath names (its
// escapes decoded); empty for a text that is no such address.
inline std::filesystem::path CanonicalPathOfFileURI(const std::string& uri)
{
    constexpr std::string_view SCHEME = "file://";
    if (uri.compare(0, SCHEME.size(), SCHEME) != 0)
        return {};
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(uri.size() - SCHEME.size());
    for (std::size_t i = SCHEME.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && digit(uri[i + 1]) >= 0 && digit(uri[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(digit(uri[i + 1]) * 16 + digit(uri[i + 2])));
            i += 2;
        } else {
            bytes.push_back(uri[i]);
        }
    }
    return std::filesystem::path(bytes);
}

// The address of a file however its path is spelled, UTF-8.
inline std::string FileURI(const std::filesystem::path& path)
{
    return FileURIOfCanonicalPath(CanonicalFilePath(path));
}

} // namespace KeywordIndexCorpus
