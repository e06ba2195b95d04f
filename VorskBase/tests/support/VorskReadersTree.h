#pragma once
// A tree of folders and files of many modes for the tests of who may read
// what through an index, made as root with real accounts, and the kernel's
// own answer for each account and file: the account's `cat` of the file,
// run through setpriv with the groups the account database gives it.
//
// Accounts: kyt-fa in kyt-fg1, kyt-fb whose primary group is kyt-fg1,
// kyt-fc in kyt-fg2, kyt-fd in no group of the tree's. Folders below the
// share (itself 0755, in a 0755 folder under /tmp): "open" 0755, "private"
// 0700 of kyt-fa, "team" 0750 of group kyt-fg1 with "team/inner" 0755,
// "passage" 0711, "named" 0700 whose access list lets kyt-fc search it,
// "masked" 0750 of group kyt-fg2 whose mask leaves its group entries
// reading but not searching. Each folder, the share too, holds "wide.txt"
// 0644 (kyt-fa, kyt-fg1), "group.txt" 0640 (root, kyt-fg1) and "own.txt"
// 0600 (kyt-fc), each with a word of its own.

#include "VorskTestSupport.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Vorsk::Testing {

class ReadersTree {
public:
    // Whether the tree can be made here: root, the account tools, setpriv
    // and setfacl.
    static bool Available()
    {
        return SystemAccounts::Available() && std::system("command -v setpriv >/dev/null 2>&1") == 0 &&
               std::system("command -v setfacl >/dev/null 2>&1") == 0;
    }

    static const std::vector<std::string>& Accounts()
    {
        static const std::vector<std::string> ACCOUNTS{"kyt-fa", "kyt-fb", "kyt-fc", "kyt-fd"};
        return ACCOUNTS;
    }

    // The word only the file `index` holds: letters alone, ending where no
    // stemmer cuts.
    static std::string WordOf(std::size_t index)
    {
        return std::string("kytf") + static_cast<char>('a' + index / 26) + static_cast<char>('a' + index % 26) + "zq";
    }

    // Makes the accounts and the tree.
    ReadersTree() : m_Accounts({"kyt-fg1", "kyt-fg2", "kyt-fa", "kyt-fb", "kyt-fc", "kyt-fd"})
    {
        m_Accounts.AddGroup("kyt-fg1");
        m_Accounts.AddGroup("kyt-fg2");
        m_Accounts.AddUser("kyt-fa", {}, {"kyt-fg1"});
        m_Accounts.AddUser("kyt-fb", "kyt-fg1");
        m_Accounts.AddUser("kyt-fc", {}, {"kyt-fg2"});
        m_Accounts.AddUser("kyt-fd");
        char pattern[] = "/tmp/kyt-f-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            throw std::runtime_error("cannot make the tree's folder");
        m_Base = pattern;
        ::chmod(m_Base.c_str(), 0755);
        const struct Folder {
            const char* path;
            unsigned mode;
            const char* owner;
            const char* group;
            const char* acl;
        } folders[] = {
            {"", 0755, "root", "root", ""},
            {"open", 0755, "root", "root", ""},
            {"private", 0700, "kyt-fa", "kyt-fa", ""},
            {"team", 0750, "root", "kyt-fg1", ""},
            {"team/inner", 0755, "kyt-fa", "kyt-fg1", ""},
            {"passage", 0711, "kyt-fb", "kyt-fg1", ""},
            {"named", 0700, "root", "root", "u:kyt-fc:rx"},
            {"masked", 0750, "root", "kyt-fg2", "g:kyt-fg1:rx,m::r"},
        };
        const struct File {
            const char* name;
            unsigned mode;
            const char* owner;
            const char* group;
        } files[] = {
            {"wide.txt", 0644, "kyt-fa", "kyt-fg1"},
            {"group.txt", 0640, "root", "kyt-fg1"},
            {"own.txt", 0600, "kyt-fc", "kyt-fc"},
        };
        for (const Folder& folder : folders) {
            const std::string path = FolderPath(folder.path);
            std::filesystem::create_directories(path);
            for (const File& file : files) {
                const std::string name = path + "/" + file.name;
                WriteFile(name, "File\n" + WordOf(m_Files.size()) + "\n");
                Own(name, file.owner, file.group, file.mode);
                m_Files.push_back(name);
            }
        }
        // The folders get their modes once every file is in, from the
        // deepest up.
        for (auto folder = std::rbegin(folders); folder != std::rend(folders); ++folder)
            Own(FolderPath(folder->path), folder->owner, folder->group, folder->mode, folder->acl);
    }
    ~ReadersTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Base, ignored);
    }
    ReadersTree(const ReadersTree&) = delete;
    ReadersTree& operator=(const ReadersTree&) = delete;

    std::string Share() const { return m_Base + "/share"; }
    std::string FolderPath(const std::string& below) const { return below.empty() ? Share() : Share() + "/" + below; }
    // Every file, in the order of their words.
    const std::vector<std::string>& Files() const { return m_Files; }

    // Gives the path its owner, group, mode and access list entries
    // (setfacl -m); a failure throws.
    static void Own(const std::string& path, const std::string& owner, const std::string& group, unsigned mode,
                    const std::string& acl = {})
    {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%o", mode);
        std::string command = "chown " + owner + ":" + group + " '" + path + "' && chmod " + octal + " '" + path + "'";
        if (!acl.empty())
            command += " && setfacl -m " + acl + " '" + path + "'";
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("failed: " + command);
    }

    // Runs the shell command `command` as `account`, with its uid, primary
    // group and the groups the account database gives it; its output.
    static std::string AsAccount(const std::string& account, const std::string& command)
    {
        return CommandOutput("setpriv --reuid=" + std::to_string(SystemAccounts::Uid(account)) +
                             " --regid=" + std::to_string(SystemAccounts::Gid(account)) + " --init-groups " + command);
    }

    // The files of `files` the kernel lets `account` read.
    static std::set<std::string> KernelReadable(const std::string& account, const std::vector<std::string>& files)
    {
        std::string list;
        for (const std::string& file : files)
            list += " '" + file + "'";
        const std::string output =
            AsAccount(account, "sh -c 'for f; do cat -- \"$f\" >/dev/null 2>&1 && echo \"$f\"; done' sh" + list);
        std::set<std::string> readable;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (!line.empty())
                readable.insert(line);
        return readable;
    }
    std::set<std::string> KernelReadable(const std::string& account) const { return KernelReadable(account, m_Files); }

private:
    SystemAccounts m_Accounts;
    std::string m_Base;
    std::vector<std::string> m_Files;
};

} // namespace Vorsk::Testing
