#include <Platform/Accounts.h>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <type_traits>

namespace Platform {

namespace AccountDatabase {

// The directory that replaces NSS, or null.
const char* AccountFilesDirectory()
{
    const char* directory = std::getenv("KYTO_ACCOUNT_FILES");
    return directory != nullptr && *directory != '\0' ? directory : nullptr;
}

void Fill(const passwd& entry, UserAccount& user)
{
    user.name = entry.pw_name != nullptr ? entry.pw_name : "";
    user.uid = entry.pw_uid;
    user.gid = entry.pw_gid;
}

void Fill(const group& entry, GroupAccount& group)
{
    group.name = entry.gr_name != nullptr ? entry.gr_name : "";
    group.gid = entry.gr_gid;
    group.members.clear();
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
        group.members.emplace_back(*member);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Calls `step(buffer, size)` with a growing buffer while it answers ERANGE.
template <class Step>
int WithBuffer(Step step)
{
    std::size_t size = 1024;
    for (;;) {
        std::unique_ptr<char[]> buffer(new char[size]);
        const int result = step(buffer.get(), size);
        if (result != ERANGE || size >= (std::size_t(1) << 24))
            return result;
        size *= 2;
    }
}

// Walks the file `name` of the account directory entry by entry (passwd or
// group); `visit` returns true to stop. Returns 0 or the errno of the read.
template <class Entry, class Visit>
int WalkFile(const char* directory, const char* name, Visit visit)
{
    const std::string path = std::string(directory) + "/" + name;
    FilePtr file(std::fopen(path.c_str(), "re"));
    if (!file)
        return errno;
    return WithBuffer([&](char* buffer, std::size_t size) {
        std::rewind(file.get());
        for (;;) {
            Entry entry;
            Entry* result = nullptr;
            int error;
            if constexpr (std::is_same_v<Entry, passwd>)
                error = ::fgetpwent_r(file.get(), &entry, buffer, size, &result);
            else
                error = ::fgetgrent_r(file.get(), &entry, buffer, size, &result);
            if (error == ENOENT || (error == 0 && result == nullptr))
                return 0;
            if (error != 0)
                return error;
            if (visit(*result))
                return 0;
        }
    });
}

template <class Account, class Entry, class Match>
int FindInFile(const char* directory, const char* name, Match match, Account& account)
{
    bool found = false;
    const int error = WalkFile<Entry>(directory, name, [&](const Entry& entry) {
        if (!match(entry))
            return false;
        Fill(entry, account);
        found = true;
        return true;
    });
    if (error != 0)
        return error;
    return found ? 0 : ENOENT;
}

// NSS's enumeration keeps one position per process.
std::mutex& EnumerationLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace AccountDatabase

namespace AccountDatabase {

// One NSS lookup (getpwuid_r, getgrnam_r...) with a growing buffer.
template <class Account, class Entry, class Key, class Lookup>
int FindInNss(Lookup lookup, const Key& key, Account& account)
{
    return WithBuffer([&](char* buffer, std::size_t size) {
        Entry entry;
        Entry* result = nullptr;
        const int error = lookup(key, &entry, buffer, size, &result);
        if (error != 0)
            return error;
        if (result == nullptr)
            return ENOENT;
        Fill(entry, account);
        return 0;
    });
}

// Every entry of the account file `fileName`, or of NSS's enumeration.
template <class Account, class Entry, class Next>
int ListAccounts(const char* fileName, void (*open)(), Next next, void (*close)(), std::vector<Account>& accounts)
{
    std::vector<Account> found;
    int error;
    if (const char* directory = AccountFilesDirectory()) {
        error = WalkFile<Entry>(directory, fileName, [&](const Entry& entry) {
            Fill(entry, found.emplace_back());
            return false;
        });
    } else {
        std::lock_guard<std::mutex> hold(EnumerationLock());
        open();
        error = WithBuffer([&](char* buffer, std::size_t size) {
            found.clear();
            for (;;) {
                Entry entry;
                Entry* result = nullptr;
                const int step = next(&entry, buffer, size, &result);
                if (step == ENOENT || (step == 0 && result == nullptr))
                    return 0;
                if (step != 0)
                    return step;
                Fill(entry, found.emplace_back());
            }
        });
        close();
    }
    if (error == 0)
        accounts.insert(accounts.end(), found.begin(), found.end());
    return error;
}

} // namespace AccountDatabase

int FindUser(std::uint32_t uid, UserAccount& user)
{
    using namespace AccountDatabase;
    if (const char* directory = AccountFilesDirectory())
        return FindInFile<UserAccount, passwd>(
            directory, "passwd", [uid](const passwd& entry) { return entry.pw_uid == uid; }, user);
    return FindInNss<UserAccount, passwd>(::getpwuid_r, static_cast<uid_t>(uid), user);
}

int FindUser(const std::string& name, UserAccount& user)
{
    using namespace AccountDatabase;
    if (name.empty())
        return ENOENT;
    if (const char* directory = AccountFilesDirectory())
        return FindInFile<UserAccount, passwd>(
            directory, "passwd", [&name](const passwd& entry) { return name == entry.pw_name; }, user);
    return FindInNss<UserAccount, passwd>(::getpwnam_r, name.c_str(), user);
}

int FindGroup(std::uint32_t gid, GroupAccount& group)
{
    using namespace AccountDatabase;
    if (const char* directory = AccountFilesDirectory())
        return FindInFile<GroupAccount, struct group>(
            directory, "group", [gid](const struct group& entry) { return entry.gr_gid == gid; }, group);
    return FindInNss<GroupAccount, struct group>(::getgrgid_r, static_cast<gid_t>(gid), group);
}

int FindGroup(const std::string& name, GroupAccount& group)
{
    using namespace AccountDatabase;
    if (name.empty())
        return ENOENT;
    if (const char* directory = AccountFilesDirectory())
        return FindInFile<GroupAccount, struct group>(
            directory, "group", [&name](const struct group& entry) { return name == entry.gr_name; }, group);
    return FindInNss<GroupAccount, struct group>(::getgrnam_r, name.c_str(), group);
}

int ListUsers(std::vector<UserAccount>& users)
{
    return AccountDatabase::ListAccounts<UserAccount, passwd>("passwd", ::setpwent, ::getpwent_r, ::endpwent, users);
}

int ListGroups(std::vector<GroupAccount>& groups)
{
    return AccountDatabase::ListAccounts<GroupAccount, group>("group", ::setgrent, ::getgrent_r, ::endgrent, groups);
}

int UserGroupIds(const std::string& user, std::uint32_t primaryGid, std::vector<std::uint32_t>& gids)
{
    using namespace AccountDatabase;
    std::vector<std::uint32_t> found{primaryGid};
    if (const char* directory = AccountFilesDirectory()) {
        const int error = WalkFile<group>(directory, "group", [&](const group& entry) {
            for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member)
                if (user == *member && std::find(found.begin(), found.end(), entry.gr_gid) == found.end())
                    found.push_back(entry.gr_gid);
            return false;
        });
        if (error != 0)
            return error;
    } else {
        int count = 32;
        for (;;) {
            std::vector<gid_t> list(static_cast<std::size_t>(count));
            int asked = count;
            if (::getgrouplist(user.c_str(), primaryGid, list.data(), &asked) >= 0) {
                for (int i = 0; i < asked; ++i)
                    if (std::find(found.begin(), found.end(), list[i]) == found.end())
                        found.push_back(list[i]);
                break;
            }
            // The list was too small: `asked` holds the size it needs.
            if (asked <= count || asked > 65536)
                return ENOMEM;
            count = asked;
        }
    }
    gids.insert(gids.end(), found.begin(), found.end());
    return 0;
}

} // namespace Platform
