#include <VorskNetworkProtocol/VorskLocalConnection.h>

#include "VorskConnectionRegistry.h"
#include "VorskProtocolErrors.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/Utf8.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace VorskNetwork {

VORSK_REGISTER_CONNECTION(URI::SCHEME_FILE, LocalConnection)

namespace LocalConnectionDetail {


// Appends a folder entry's text to a link line: "&", "<" and ">" as
// entities, and in the address also "%" and '"' as escapes, which the
// address parse decodes back. "#" and "?" stay: a file address has no
// fragment, and its query is part of the file's name.
void AppendLinkText(std::string& line, std::string_view text, bool address)
{
    for (const char c : text) {
        switch (c) {
        case '&': line += "&amp;"; break;
        case '<': line += "&lt;"; break;
        case '>': line += "&gt;"; break;
        case '%': line += address ? "%25" : "%"; break;
        case '"': line += address ? "%22" : "\""; break;
        default: line += c; break;
        }
    }
}

[[noreturn]] void ThrowNotFound(const std::string& path)
{
    VORSK_PROTOCOL_THROW(NetworkFileNotFoundException, ProtocolMessages::FILE_NOT_FOUND, Platform::WidenUtf8(path));
}

// The failure of a system call on `path` with `error` (errno).
[[noreturn]] void ThrowPathError(int error, const std::string& path)
{
    if (error == EACCES || error == EPERM)
        throw NetworkAccessDenied(Platform::WidenUtf8(path));
    ThrowNotFound(path);
}

Vorsk::DateTime LastWriteTime(const struct stat& status)
{
    return Vorsk::DateTime(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(status.st_mtim.tv_sec, 0, Vorsk::DateTime::maximum.UTCTime())));
}

} // namespace LocalConnectionDetail

LocalConnection::LocalConnection(InternetConfig* config) : Connection(config) {}

LocalConnection::~LocalConnection() = default;

void LocalConnection::Disconnect()
{
    m_File.reset();
    m_Connected = false;
}

void LocalConnection::vConnect(const URI& uri, const std::u16string& /*userName*/, const std::u16string& /*password*/)
{
    Disconnect();
    m_Listing.clear();
    m_ListingRead = 0;
    m_Size = 0;
    m_Folder = false;
    m_LastModified = Vorsk::DateTime();
    const URI& address = GetURI();
    if (uri.SchemeType() != URI::SCHEME_FILE)
        VORSK_PROTOCOL_THROW(NetworkInvalidURIException, ProtocolMessages::INVALID_HTTP_URI, address.GetUnescapedURI());

    // The native path; a "?" in a file address is part of the file's name.
    VorskFile::PathT<char16_t> native;
    address.GetPath(native);
    const std::string path = Platform::NarrowToUtf8(native.FullPath());
    // Paths of other machines ("//server/path") would be network shares:
    // there are none here. A drive path ("c:/dir") names nothing on this
    // system either.
    if (path.empty() || path.front() != '/' || path.starts_with("//"))
        LocalConnectionDetail::ThrowNotFound(path);

    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        LocalConnectionDetail::ThrowPathError(errno, path);
    m_LastModified = LocalConnectionDetail::LastWriteTime(status);
    if (S_ISDIR(status.st_mode)) {
        m_Folder = true;
        ReadDirectory(path);
        m_Size = static_cast<std::uint32_t>(std::min<std::size_t>(m_Listing.size(), 0xFFFFFFFF));
    } else if (S_ISREG(status.st_mode)) {
        // Devices and pipes are no documents: opening one could wait for
        // ever or never end.
        auto file = std::make_unique<VorskFile::CFileT<std::uint64_t>>(path, VorskFile::CFileBase::SEQUENTIAL);
        try {
            file->Open(VorskFile::CFileBase::MODE_READ);
        } catch (const VorskFile::SharingViolationException&) {
            throw NetworkFileSharingViolation(Platform::WidenUtf8(path));
        } catch (const VorskFile::FileAccessDeniedException&) {
            throw NetworkAccessDenied(Platform::WidenUtf8(path));
        } catch (const VorskFile::FileException&) {
            LocalConnectionDetail::ThrowNotFound(path);
        }
        m_Size = static_cast<std::uint32_t>(std::min<std::uint64_t>(file->Size(), 0xFFFFFFFF));
        m_File = std::move(file);
    } else {
        LocalConnectionDetail::ThrowNotFound(path);
    }
    m_Connected = true;
}

void LocalConnection::ReadDirectory(const std::string& folder)
{
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        LocalConnectionDetail::ThrowPathError(errno, folder);
    std::vector<std::string> names;
    int error = 0;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory);
        if (entry == nullptr) {
            error = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    if (error != 0)
        LocalConnectionDetail::ThrowPathError(error, folder);
    std::sort(names.begin(), names.end());

    std::string prefix = folder;
    if (prefix.back() != '/')
        prefix += '/';
    m_Listing = "<HTML>\n<BODY>\n";
    for (const std::string& name : names) {
        const std::string entry = prefix + name;
        m_Listing += "<A HREF=\"file://";
        LocalConnectionDetail::AppendLinkText(m_Listing, entry, true);
        m_Listing += "\">file://";
        LocalConnectionDetail::AppendLinkText(m_Listing, entry, false);
        m_Listing += "</A><BR>\n";
    }
    m_Listing += "</BODY>\n</HTML>\n";
}

std::uint32_t LocalConnection::Read(void* buffer, std::uint32_t size)
{
    if (!m_Connected)
        return 0;
    if (m_Folder) {
        const std::size_t count = std::min<std::size_t>(size, m_Listing.size() - m_ListingRead);
        std::memcpy(buffer, m_Listing.data() + m_ListingRead, count);
        m_ListingRead += count;
        return static_cast<std::uint32_t>(count);
    }
    return m_File->Read(buffer, 1, size, false);
}

void LocalConnection::Read(Vorsk::BinaryStream& stream) { CopyBody(stream); }

} // namespace VorskNetwork
