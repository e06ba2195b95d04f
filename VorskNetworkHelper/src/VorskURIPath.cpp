// File addresses to and from paths. Native paths are POSIX ("/home/x",
// network names "//server/share"); the Windows forms of stored addresses
// (drive paths "c:\dir", UNC names "\\server\share") keep their addresses.
// The bytes of names that are not UTF-8 travel as escapes
// (VorskURINameBytes.h).

#include "VorskURINameBytes.h"

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <algorithm>

namespace VorskNetwork {

namespace Detail {

namespace {

// The byte of the escape at `at` when it is written as a name's byte is:
// "%", then two upper-case hexadecimal digits of a value from 0x80; else -1.
int NameByteEscape(const std::u16string& text, std::size_t at)
{
    const auto digit = [](char16_t c) {
        return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
    };
    if (at + 2 >= text.size() || text[at] != u'%')
        return -1;
    const int high = digit(text[at + 1]);
    const int low = digit(text[at + 2]);
    return high >= 8 && low >= 0 ? high * 16 + low : -1;
}

// The number of bytes of the well-formed UTF-8 character that starts with
// the unit `unit` (of a character from U+0080 on).
std::size_t Utf8Length(char16_t unit)
{
    if (unit >= 0xD800 && unit <= 0xDBFF)
        return 4;
    return unit < 0x800 ? 2 : 3;
}

} // namespace

void WriteNameBytes(std::u16string& text)
{
    static constexpr char16_t HEX[] = u"0123456789ABCDEF";
    if (!Platform::HasFileNameBytes(text))
        return;
    std::u16string written;
    written.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!Platform::IsFileNameByteAt(text, at)) {
            written.push_back(text[at]);
            continue;
        }
        const unsigned byte = text[at] - Platform::FILE_NAME_BYTE;
        written.push_back(u'%');
        written.push_back(HEX[byte >> 4]);
        written.push_back(HEX[byte & 0xF]);
    }
    text = std::move(written);
}

void ReadNameBytes(std::u16string& text)
{
    std::u16string read;
    std::size_t copied = 0;
    for (std::size_t at = text.find(u'%'); at != std::u16string::npos;) {
        std::string bytes;
        std::size_t end = at;
        for (int byte; (byte = NameByteEscape(text, end)) >= 0; end += 3)
            bytes.push_back(static_cast<char>(byte));
        if (bytes.empty()) {
            at = text.find(u'%', at + 1);
            continue;
        }
        read.append(text, copied, at - copied);
        // The run as a name: its ill-formed bytes become units, the escapes
        // of its well-formed characters stay as they were written.
        const std::u16string units = Platform::WidenFileName(bytes);
        std::size_t byte = 0;
        for (std::size_t unit = 0; unit < units.size(); ++unit) {
            if (Platform::IsFileNameByteAt(units, unit)) {
                read.push_back(units[unit]);
                ++byte;
                continue;
            }
            const std::size_t length = Utf8Length(units[unit]);
            if (length == 4)
                ++unit;
            read.append(text, at + 3 * byte, 3 * length);
            byte += length;
        }
        copied = end;
        at = text.find(u'%', end);
    }
    if (copied == 0)
        return;
    read.append(text, copied, std::u16string::npos);
    text = std::move(read);
}

} // namespace Detail

using NativePath = VorskFile::PathT<char16_t>;

URI::URI(const NativePath& path, bool unescaped, bool caseSensitive) : URI()
{
    m_CaseSensitive = caseSensitive;
    m_Unescaped = unescaped;
    m_Text = path.FullPath();
    if (!unescaped)
        ConvertEscapeToUnsafe(m_Text);
    ConvertPathToURI();
    ParseURI();
}

void URI::ConvertPathToURI()
{
    if (m_Text.size() >= 3 && m_Text.starts_with(u"\\\\"))
        m_Text.insert(0, u"file:"); // \\server\share
    else if (m_Text.size() >= 2 && m_Text[1] == u':')
        m_Text.insert(0, u"file:///"); // c:\dir
    else
        // "/home/x" gives "file:///home/x" and "//server/share" gives
        // "file://server/share"; a relative path is taken from the current
        // directory, as the file system would take it.
        m_Text = NativePath::MakeURI(m_Text);
    std::replace(m_Text.begin(), m_Text.end(), u'\\', u'/');
}

void URI::GetPath(NativePath& path) const
{
    std::u16string text;
    // A host names a network share; "localhost" names this machine, whose
    // paths are local.
    if (!m_Server.empty() && m_Server != u"localhost")
        text.append(2, NativePath::PATH_SEPARATOR).append(m_Server);
    std::u16string name = m_Path;
    // A file name may hold a "?" ("index.html?p=1" of a mirrored site): the
    // parse took it as the start of a query, which belongs to the name.
    if (m_SchemeType == SCHEME_FILE && !m_Query.empty())
        name.append(1, u'?').append(m_Query);
    if (m_SchemeType == SCHEME_FILE)
        Detail::ReadNameBytes(name);
    text.append(name);
    std::replace(text.begin(), text.end(), u'/', NativePath::PATH_SEPARATOR);
    path = text;
}

} // namespace VorskNetwork
