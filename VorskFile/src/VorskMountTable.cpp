#include "VorskMountTable.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace VorskFile::MountTable {

namespace {

// Decodes the octal escapes the kernel writes for blanks, tabs, line
// breaks and backslashes in names.
std::string Unescape(std::string_view field)
{
    const auto isOctal = [](char c) { return c >= '0' && c <= '7'; };
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) &&
            isOctal(field[i + 3])) {
            text.push_back(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0')));
            i += 3;
        } else {
            text.push_back(field[i]);
        }
    }
    return text;
}

std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        if (i > start)
            fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Whether `ancestor` is `path` or a directory above it.
bool Contains(std::string_view ancestor, std::string_view path)
{
    if (ancestor == "/")
        return !path.empty() && path[0] == '/';
    return path.starts_with(ancestor) && (path.size() == ancestor.size() || path[ancestor.size()] == '/');
}

void TrimTrailingSlashes(std::string& text)
{
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
}

} // namespace

std::vector<Mount> Parse(std::string_view text)
{
    std::vector<Mount> mounts;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string_view> fields = Fields(line);
        std::size_t separator = 6;
        while (separator < fields.size() && fields[separator] != "-")
            ++separator;
        if (fields.size() < 6 || separator + 2 >= fields.size())
            continue;
        Mount mount;
        mount.root = Unescape(fields[3]);
        mount.mountPoint = Unescape(fields[4]);
        mount.type = Unescape(fields[separator + 1]);
        mount.source = Unescape(fields[separator + 2]);
        if (mount.mountPoint.empty() || mount.mountPoint[0] != '/')
            continue;
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<Mount> Read()
{
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
        return {};
    std::ostringstream content;
    content << file.rdbuf();
    return Parse(content.str());
}

bool IsNetwork(const Mount& mount)
{
    static constexpr std::string_view NETWORK_TYPES[] = {
        "nfs",   "nfs4",   "cifs",     "smb3",     "smbfs",      "ncpfs",          "afs",         "coda",
        "ceph",  "lustre", "glusterfs", "davfs",   "fuse.sshfs", "fuse.glusterfs", "fuse.davfs2", "fuse.smbnetfs",
    };
    for (const std::string_view type : NETWORK_TYPES) {
        if (mount.type == type)
            return true;
    }
    return false;
}

std::string Server(const Mount& mount)
{
    if (!IsNetwork(mount))
        return {};
    std::string_view source = mount.source;
    if (source.starts_with("//")) {
        source.remove_prefix(2);
        return std::string(source.substr(0, source.find('/')));
    }
    const std::size_t at = source.find('@');
    if (at != std::string_view::npos && at < source.find(':'))
        source.remove_prefix(at + 1);
    if (source.starts_with('[')) {
        const std::size_t close = source.find(']');
        return close == std::string_view::npos ? std::string() : std::string(source.substr(1, close - 1));
    }
    const std::size_t colon = source.find(':');
    if (colon == std::string_view::npos)
        return {};
    source = source.substr(0, colon);
    return std::string(source.substr(0, source.find(',')));
}

std::string UniversalRoot(const Mount& mount)
{
    const std::string server = Server(mount);
    if (server.empty())
        return {};
    std::string shared; // the exported or shared directory, from "/"
    if (mount.source.starts_with("//")) {
        const std::size_t slash = mount.source.find('/', 2);
        if (slash != std::string::npos)
            shared = mount.source.substr(slash);
    } else {
        // "server:/path"; a port may come between ("a,b:6789:/"), and an
        // IPv6 address holds colons of its own.
        std::size_t from = mount.source.starts_with('[') ? mount.source.find(']') : 0;
        if (from == std::string::npos)
            from = 0;
        std::size_t colon = mount.source.find(":/", from);
        if (colon == std::string::npos)
            colon = mount.source.find(':', from);
        if (colon != std::string::npos)
            shared = mount.source.substr(colon + 1);
    }
    if (!shared.empty() && shared[0] != '/')
        shared.insert(0, 1, '/');
    TrimTrailingSlashes(shared);
    if (shared == "/")
        shared.clear();
    // A mount of a directory inside the shared tree.
    if (mount.root != "/" && !mount.root.empty())
        shared += mount.root;
    std::string universal = "//" + server + shared;
    TrimTrailingSlashes(universal);
    return universal;
}

const Mount* Holding(const std::vector<Mount>& mounts, std::string_view path)
{
    const Mount* holding = nullptr;
    for (const Mount& mount : mounts) {
        if (Contains(mount.mountPoint, path) &&
            (holding == nullptr || mount.mountPoint.size() >= holding->mountPoint.size()))
            holding = &mount;
    }
    return holding;
}

std::string UniversalName(const std::vector<Mount>& mounts, std::string_view path)
{
    const Mount* mount = Holding(mounts, path);
    if (mount == nullptr || !IsNetwork(*mount))
        return {};
    const std::string universal = UniversalRoot(*mount);
    if (universal.empty())
        return {};
    const std::string_view below = mount->mountPoint == "/" ? path : path.substr(mount->mountPoint.size());
    std::string name = universal;
    name += below;
    TrimTrailingSlashes(name);
    return name;
}

std::string LocalName(const std::vector<Mount>& mounts, std::string_view name)
{
    if (!name.starts_with("//"))
        return {};
    const std::size_t serverEnd = std::min(name.find('/', 2), name.size());
    const Mount* best = nullptr;
    std::size_t bestLength = 0;
    for (const Mount& mount : mounts) {
        if (!IsNetwork(mount))
            continue;
        const std::string universal = UniversalRoot(mount);
        if (universal.empty())
            continue;
        const std::size_t universalServerEnd = std::min(universal.find('/', 2), universal.size());
        // The server without regard to case, the rest exactly, on whole
        // components.
        if (!EqualsIgnoringAsciiCase(name.substr(0, serverEnd), std::string_view(universal).substr(0, universalServerEnd)))
            continue;
        const std::string_view rest = name.substr(serverEnd);
        const std::string_view universalRest = std::string_view(universal).substr(universalServerEnd);
        if (!universalRest.empty() && !Contains(universalRest, rest))
            continue;
        if (best == nullptr || universal.size() >= bestLength) {
            best = &mount;
            bestLength = universal.size();
        }
    }
    if (best == nullptr)
        return {};
    std::string local = best->mountPoint;
    const std::string_view below = name.substr(bestLength);
    if (!below.empty()) {
        if (local == "/")
            local.clear();
        local += below;
    }
    return local;
}

} // namespace VorskFile::MountTable
