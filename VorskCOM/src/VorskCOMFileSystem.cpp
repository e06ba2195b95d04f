/*
 * Gives scripts a few file operations: testing a path, reading its date, reading and writing whole
 * text files, listing a folder and opening a path up to other users. The methods take their path
 * through PathText, which rejects null or empty input before the disk is touched. Text files are
 * converted between a single charset on disk and UTF-16 in memory. The permission method is the
 * largest part: it works on one open descriptor, grants through POSIX ACLs, and falls back to mode
 * bits where the file system has no ACLs.
 */
#include <VorskCOM/VorskCOMFileSystem.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <acl/libacl.h>
#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <mutex>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace VorskCOM {

namespace FileSystemDetail {

// Guards the group name, which SetAdministratorsGroup may change while another thread is granting
// permissions.
std::mutex g_GroupMutex;
std::string g_AdministratorsGroup = "kyto-admin";

// Cuts the path at its first zero unit. The test of the first unit makes sure that something is
// left after the cut.
std::u16string PathText(Platform::BSTR path)
{
    CheckPointer(path);
    CheckArgument(Platform::SysStringLen(path) > 0 && path[0] != 0);
    std::u16string text(path, Platform::SysStringLen(path));
    const std::size_t zero = text.find(u'\0');
    if (zero != std::u16string::npos)
        text.resize(zero);
    return text;
}

// The administrators' group id; false when the group does not exist.
bool AdministratorsGroup(gid_t& gid)
{
    std::string name;
    {
        // The name is copied so that the lock is not held during the group lookup, which may have
        // to ask a slow directory service.
        std::lock_guard<std::mutex> lock(g_GroupMutex);
        name = g_AdministratorsGroup;
    }
    group entry;
    group* found = nullptr;
    // Holds the strings that the entry points to, so it has to live as long as the entry is used.
    // A lookup that fails, also for lack of room here, counts as no group.
    std::vector<char> buffer(16384);
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
        return false;
    gid = found->gr_gid;
    return true;
}

// Owns an ACL.
struct AclHolder {
    acl_t acl = nullptr;
    ~AclHolder()
    {
        if (acl != nullptr)
            acl_free(acl);
    }
};

// Sets the permission bits of one entry.
bool SetEntryPermissions(acl_entry_t entry, bool read, bool write, bool execute)
{
    // Clears the old bits first, so the entry ends up with exactly the requested permissions and
    // not with a union of old and new.
    acl_permset_t permissions;
    if (acl_get_permset(entry, &permissions) != 0 || acl_clear_perms(permissions) != 0)
        return false;
    if ((read && acl_add_perm(permissions, ACL_READ) != 0) || (write && acl_add_perm(permissions, ACL_WRITE) != 0) ||
        (execute && acl_add_perm(permissions, ACL_EXECUTE) != 0))
        return false;
    return acl_set_permset(entry, permissions) == 0;
}

// The entry of `tag` (and group id for ACL_GROUP), made when missing.
bool FindOrAddEntry(acl_t* acl, acl_tag_t tag, const gid_t* gid, acl_entry_t& found)
{
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(*acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t entryTag;
        if (acl_get_tag_type(entry, &entryTag) != 0 || entryTag != tag)
            continue;
        // Several ACL_GROUP entries can exist, one for each named group, so the tag alone is not
        // enough and the ids are compared.
        if (gid != nullptr) {
            auto* qualifier = static_cast<gid_t*>(acl_get_qualifier(entry));
            const bool same = qualifier != nullptr && *qualifier == *gid;
            acl_free(qualifier);
            if (!same)
                continue;
        }
        found = entry;
        return true;
    }
    if (acl_create_entry(acl, &found) != 0 || acl_set_tag_type(found, tag) != 0)
        return false;
    return gid == nullptr || acl_set_qualifier(found, gid) == 0;
}

// Adds the grants to `acl`: others read (and search on folders), the
// administrators' group read, write (and search).
bool AddGrants(acl_t* acl, bool folder, const gid_t* administrators)
{
    acl_entry_t entry;
    if (!FindOrAddEntry(acl, ACL_OTHER, nullptr, entry))
        return false;
    acl_permset_t permissions;
    // Read before SetEntryPermissions clears the bits, so that a program others could run stays
    // runnable for them.
    int otherExecute = 0;
    if (acl_get_permset(entry, &permissions) == 0)
        otherExecute = acl_get_perm(permissions, ACL_EXECUTE);
    // Others lose write access here if they had it. On a folder, execute is the right to search
    // it, without which its files could not be reached.
    if (!SetEntryPermissions(entry, true, false, folder || otherExecute == 1))
        return false;
    // A null group id means that the group was not found; only the grant to others is made then.
    if (administrators != nullptr) {
        if (!FindOrAddEntry(acl, ACL_GROUP, administrators, entry) || !SetEntryPermissions(entry, true, true, folder))
            return false;
    }
    // The mask limits what named groups really get, and an ACL with a named group is not valid
    // without one. It is computed last, from the finished entries.
    return acl_calc_mask(acl) == 0;
}

// Grants through ACLs; EOPNOTSUPP when the file system has none.
int GrantWithAcl(int fd, bool folder, const gid_t* administrators)
{
    AclHolder access;
    access.acl = acl_get_fd(fd);
    if (access.acl == nullptr)
        return errno;
    // EINVAL stands in when errno is 0, as returning 0 would report success.
    if (!AddGrants(&access.acl, folder, administrators))
        return errno != 0 ? errno : EINVAL;
    if (acl_set_fd(fd, access.acl) != 0)
        return errno;
    if (!folder)
        return 0;
    // The folder's default entries, so that what is made in it inherits them.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    AclHolder defaults;
    // The ACL library has no descriptor call for default entries. The path under /proc leads to
    // the open folder itself, even if it was renamed meanwhile.
    defaults.acl = acl_get_file(self.c_str(), ACL_TYPE_DEFAULT);
    if (defaults.acl == nullptr)
        return errno;
    // A folder without defaults gets a copy of its access ACL, which already holds the grants.
    // Existing defaults are kept and only extended.
    if (acl_entries(defaults.acl) <= 0) {
        acl_free(defaults.acl);
        // The old ACL was freed just before; a failed copy stores null here, so the holder does
        // not free it a second time.
        defaults.acl = acl_dup(access.acl);
        if (defaults.acl == nullptr)
            return errno;
    } else if (!AddGrants(&defaults.acl, true, administrators)) {
        return errno != 0 ? errno : EINVAL;
    }
    return acl_set_file(self.c_str(), ACL_TYPE_DEFAULT, defaults.acl) == 0 ? 0 : errno;
}

} // namespace FileSystemDetail

// The dispatch ids should stay as they are for callers that stored them. An int16_t or a double
// does not show that it means a boolean or a date, so those types are named explicitly; parameter
// 2, counted from 0, is the overwrite flag.
const DispatchTable& VorskCOMFileSystem::Table()
{
    static const DispatchTable table{
        DispatchMethod<&IVorskFileSystem::FileExists>(u"FileExists", 1).Returns(Platform::VT_BOOL),
        DispatchMethod<&IVorskFileSystem::DateLastModified>(u"DateLastModified", 2).Returns(Platform::VT_DATE),
        DispatchMethod<&IVorskFileSystem::ReadTextFile>(u"ReadTextFile", 3),
        DispatchMethod<&IVorskFileSystem::WriteTextFile>(u"WriteTextFile", 4).Param(2, Platform::VT_BOOL),
        DispatchMethod<&IVorskFileSystem::GetFolderFiles>(u"GetFolderFiles", 5),
        DispatchMethod<&IVorskFileSystem::SetEveryonePermissions>(u"SetEveryonePermissions", 6),
    };
    return table;
}

void VorskCOMFileSystem::SetAdministratorsGroup(const std::string& name)
{
    std::lock_guard<std::mutex> lock(FileSystemDetail::g_GroupMutex);
    FileSystemDetail::g_AdministratorsGroup = name;
}

Platform::HRESULT VorskCOMFileSystem::FileExists(Platform::BSTR path, std::int16_t* exists)
{
    return Guard([&] {
        const std::u16string text = FileSystemDetail::PathText(path);
        CheckPointer(exists);
        *exists = VorskFile::PathT<char16_t>(text).IsFile() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMFileSystem::DateLastModified(Platform::BSTR path, double* date)
{
    return Guard([&] {
        const std::u16string text = FileSystemDetail::PathText(path);
        CheckPointer(date);
        *date = VorskFile::PathT<char16_t>(text).GetLastModificationDate().AsVariantTimeUTC();
        return Platform::S_OK;
    });
}

// Reads the whole file into a new BSTR that the caller has to free. Any file error, on opening or
// while reading, gives E_INVALIDARG.
Platform::HRESULT VorskCOMFileSystem::ReadTextFile(Platform::BSTR path, Platform::BSTR* text)
{
    return Guard([&] {
        const std::string name = Platform::NarrowToUtf8(FileSystemDetail::PathText(path));
        CheckPointer(text);
        std::u16string content;
        try {
            VorskFile::CFileT<unsigned int> file(name);
            file.Open(VorskFile::CFileBase::MODE_READ);
            Vorsk::SmartPtr<VorskFile::ICFileBufferT<unsigned int>> input(
                new VorskFile::ICFileBufferT<unsigned int>(&file, 4096));
            VorskCharset::Conv::Convert(1252, 1201, *input, content);
        } catch (const VorskFile::FileException&) {
            return Platform::E_INVALIDARG;
        }
        *text = Platform::SysAllocStringLen(content.data(), static_cast<std::uint32_t>(content.size()));
        return *text != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
    });
}

// Writes or appends text; an empty text is rejected, so this method cannot be used to empty a
// file.
Platform::HRESULT VorskCOMFileSystem::WriteTextFile(Platform::BSTR path, Platform::BSTR text, std::int16_t overwrite)
{
    return Guard([&] {
        const std::string name = Platform::NarrowToUtf8(FileSystemDetail::PathText(path));
        CheckPointer(text);
        CheckArgument(Platform::SysStringLen(text) > 0 && text[0] != 0);
        std::u16string value(text, Platform::SysStringLen(text));
        const std::size_t zero = value.find(u'\0');
        if (zero != std::u16string::npos)
            value.resize(zero);
        // Declared before the output buffer, which holds its address and must be destroyed first.
        VorskFile::CFileT<unsigned int> file(name);
        Vorsk::SmartPtr<VorskFile::OCFileBufferT<unsigned int>> output;
        try {
            // VARIANT_FALSE appends at the end of the file; any other value, not just
            // VARIANT_TRUE, creates it anew.
            if (overwrite == Platform::VARIANT_FALSE) {
                file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
                file.Seek(0, VorskFile::CFileBase::FROM_END, VorskFile::CFileBase::FORWARD);
            } else {
                file.Open(VorskFile::CFileBase::MODE_CREATE);
            }
            output = new VorskFile::OCFileBufferT<unsigned int>(&file, 4096);
            VorskCharset::Conv::Convert(1201, 1252, value, *output);
        } catch (const VorskFile::FileException&) {
            return Platform::E_INVALIDARG;
        }
        try {
            // Up to 4096 bytes may still wait in the buffer. Flushing here lets a failed write
            // reach the caller, as E_UNEXPECTED, which sets it apart from the E_INVALIDARG of the
            // steps above.
            output->Flush();
        } catch (const VorskFile::FileException&) {
            return Platform::E_UNEXPECTED;
        }
        return Platform::S_OK;
    });
}

// Returns bare file names without the folder; subfolders are left out. A path that is not a folder
// is an invalid argument.
Platform::HRESULT VorskCOMFileSystem::GetFolderFiles(Platform::BSTR folder, Platform::VARIANT* files)
{
    return Guard([&] {
        const std::u16string text = FileSystemDetail::PathText(folder);
        CheckPointer(files);
        const VorskFile::PathT<char16_t> path(text);
        CheckArgument(path.IsDirectory());
        std::vector<VorskFile::PathT<char16_t>> entries;
        path.GetFileList(entries, VorskFile::PathT<char16_t>::PATH_DEFAULT_FILTER);
        std::vector<std::u16string> names;
        for (const auto& entry : entries)
            if (entry.IsFile())
                names.push_back(entry.FileName());
        BSTRSafeArray array(names);
        files->vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
        files->parray = array.GetSafeArrayAndRelease();
        return Platform::S_OK;
    });
}

// Lets others read the path and the administrators' group read and write it. All steps use the
// same descriptor, so they act on one object even if the name is given to another meanwhile. A
// final link is refused with E_INVALIDARG.
Platform::HRESULT VorskCOMFileSystem::SetEveryonePermissions(Platform::BSTR path)
{
    return Guard([&] {
        const std::string name = Platform::NarrowToUtf8(FileSystemDetail::PathText(path));
        // The path itself, never what a link points at.
        const int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        // O_NONBLOCK above keeps the open from hanging on a pipe without a writer. Opening needs
        // read permission, so a path the process cannot read also ends here.
        if (fd < 0)
            return Platform::E_INVALIDARG;
        struct stat status;
        if (fstat(fd, &status) != 0) {
            close(fd);
            return Platform::E_INVALIDARG;
        }
        const bool folder = S_ISDIR(status.st_mode);
        gid_t administrators = 0;
        const bool haveGroup = FileSystemDetail::AdministratorsGroup(administrators);
        int result = FileSystemDetail::GrantWithAcl(fd, folder, haveGroup ? &administrators : nullptr);
        // Only a lack of ACL support leads to the mode bits; other errors are reported as they
        // are. The administrators' group gains nothing this way, because mode bits have room for
        // the owning group only.
        if (result == EOPNOTSUPP || result == ENOTSUP) {
            // No ACLs here: others get read (and search) through the mode bits.
            const mode_t mode = (status.st_mode & 07777) | S_IROTH | (folder ? S_IXOTH : 0);
            // Bits are only added: a file with 0640 becomes 0644, a folder with 0750 becomes 0755.
            result = fchmod(fd, mode) == 0 ? 0 : errno;
        }
        close(fd);
        return result == 0 ? Platform::S_OK : Platform::E_UNEXPECTED;
    });
}

} // namespace VorskCOM
