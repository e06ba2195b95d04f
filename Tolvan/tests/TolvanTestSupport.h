#pragma once
// Helpers shared by the shared-types tests.

#include "VorskTestSupport.h"

#include <VorskSecurity/VorskNetworkID.h>

#include <cstdint>
#include <string>

namespace Tolvan::Testing {

// The identity of the Unix user `uid` (S-1-22-1-uid) or group `gid`
// (S-1-22-2-gid), built from its stream form: no account lookup.
inline VorskSecurity::NetworkID UnixIdentity(std::uint32_t kind, std::uint32_t id)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    // Not a mail-server group; an identifier, no machine identifier.
    stream << std::uint8_t{0} << std::uint8_t{1} << std::uint8_t{0};
    // The identifier: name, domain, type (user 0, group 1), size, a constant
    // byte, then the SID: revision 1, two sub-authorities, authority 22.
    stream << std::u16string(kind == 1 ? u"user" : u"group") << std::u16string(u"unix")
           << std::uint32_t{kind == 1 ? 0u : 1u} << std::uint16_t{16} << std::uint8_t{1};
    const std::uint8_t header[8] = {1, 2, 0, 0, 0, 0, 0, 22};
    stream.Write(header, 8);
    stream << kind << id;
    VorskSecurity::NetworkID identity;
    stream >> identity;
    return identity;
}

inline VorskSecurity::NetworkID UnixUser(std::uint32_t uid)
{
    return UnixIdentity(1, uid);
}

inline VorskSecurity::NetworkID UnixGroup(std::uint32_t gid)
{
    return UnixIdentity(2, gid);
}

} // namespace Tolvan::Testing

#include <Tolvan/Document.h>

#include <dirent.h>

namespace Tolvan::Testing {

// The folder of the documents' temporary files in this test program: set
// once, on first use, and removed when the program ends. Tests that must
// see the folder unset or set otherwise run in a child process.
inline const std::string& DocumentSpillFolder()
{
    static const Vorsk::Testing::ScratchDirectory folder;
    static const bool set = (Document::SetTemporaryPath(folder.Path()), true);
    (void)set;
    return folder.Path();
}

// Names in a folder, "." and ".." left out.
inline std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(folder);
    }
    return names;
}

// The process's open file descriptors.
inline std::size_t OpenDescriptorCount()
{
    return FolderEntries("/proc/self/fd").size();
}

// The whole content of a buffer, from its first byte; the read position is
// put back.
inline std::string BufferContents(const Vorsk::BinaryStreamBuf& constBuffer)
{
    auto& buffer = const_cast<Vorsk::BinaryStreamBuf&>(constBuffer);
    const std::uint32_t position = buffer.TellG();
    buffer.SeekG(0);
    std::string bytes;
    buffer.Copy(bytes, buffer.Size());
    buffer.SeekG(position);
    return bytes;
}

// Whether the document buffer keeps part of its content in a file.
inline bool IsSpilled(const Vorsk::BinaryStreamBuf& buffer)
{
    return dynamic_cast<const VorskFile::DiskBuffer&>(buffer).IsSpilled();
}

} // namespace Tolvan::Testing

#include <Tolvan/Sentence.h>

#include <initializer_list>

namespace Tolvan::Testing {

inline HighlightList Highlights(std::initializer_list<Highlight> highlights)
{
    HighlightList list;
    for (const Highlight& highlight : highlights)
        list.push_back(highlight);
    return list;
}

} // namespace Tolvan::Testing
