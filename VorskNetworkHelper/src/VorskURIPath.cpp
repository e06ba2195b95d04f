// File addresses to and from paths. Native paths are POSIX ("/home/x",
// network names "//server/share"); the Windows forms of stored addresses
// (drive paths "c:\dir", UNC names "\\server\share") keep their addresses.

#include <VorskNetworkHelper/VorskURI.h>

#include <VorskFile/VorskPath.h>

#include <algorithm>

namespace VorskNetwork {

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
    text.append(m_Path);
    // A file name may hold a "?" ("index.html?p=1" of a mirrored site): the
    // parse took it as the start of a query, which belongs to the name.
    if (m_SchemeType == SCHEME_FILE && !m_Query.empty())
        text.append(1, u'?').append(m_Query);
    std::replace(text.begin(), text.end(), u'/', NativePath::PATH_SEPARATOR);
    path = text;
}

} // namespace VorskNetwork
