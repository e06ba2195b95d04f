#pragma once
// The folders of one Maildir store as the provider reaches them: from a
// descriptor of the store's root, each folder and its cur/ or new/ opened
// from its parent's descriptor without following a link (Platform/
// WalkedFolder.h), so that a link put in place of a folder, or swapped in
// while the store is read, takes nothing from outside the store. The most
// recently used folders stay open (a bounded number: a store of many
// folders holds few descriptors); the others are opened again from the
// root when asked for. The links of the root's path above its last name
// are followed as configured; a root that is itself a link is no store. A
// name that is a link is passed over, and said so in the system log: one
// line for each folder that held links, with their count and the first
// few names, once the folder is listed (a store's owner may put any number
// of links in a folder; the machine's log gets a line per folder). Shared
// by the store and its read-ahead threads: every member is safe from
// several threads.

#include <Platform/KernelReaders.h>
#include <Platform/SystemLog.h>
#include <Platform/WalkedFolder.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Platform::MailModel {

class MaildirFolders {
public:
    // The parts of a folder messages are in.
    enum Part : std::uint8_t { CUR = 0, NEW = 1, FOLDER = 2 };
    static const char* PartName(Part part) { return part == CUR ? "cur" : part == NEW ? "new" : ""; }

    // Opens the store's root; IsOpen tells whether it could be.
    explicit MaildirFolders(const std::string& root);
    // Says what is still tallied.
    ~MaildirFolders();
    MaildirFolders(const MaildirFolders&) = delete;
    MaildirFolders& operator=(const MaildirFolders&) = delete;

    bool IsOpen() const { return m_Root != nullptr; }
    const WalkedFolder::Ptr& Root() const { return m_Root; }
    const std::string& RootPath() const { return m_RootPath; }
    // The store's account database, shared by every reader of its rights.
    AccountGroups& Groups() { return m_Groups; }

    // The folder `dirName` ("INBOX" for the root's own messages, else a
    // dot-named folder of the root), or its cur/ or new/. 0 or an errno
    // value (ELOOP for a link, logged).
    int Open(const std::string& dirName, Part part, WalkedFolder::Ptr& folder);

    // Tallies the link `name` of the folder at `folder`, passed over.
    void LinkPassedOver(const std::string& folder, const std::string& name);
    // Says in the system log what was tallied: one line per folder.
    void ReportLinks();

    // The names a line of the system log gives, at most.
    static constexpr std::size_t NAMES_SAID = 5;

private:
    static constexpr std::size_t KEPT = 16;

    struct Links {
        std::uint64_t count = 0;
        std::vector<std::string> first;
    };

    WalkedFolder::Ptr m_Root;
    std::string m_RootPath;
    AccountGroups m_Groups;
    SystemLog m_Log{"kyto-maildir"};
    std::mutex m_Lock;
    std::map<std::pair<std::string, Part>, WalkedFolder::Ptr> m_Open;
    std::deque<std::pair<std::string, Part>> m_Order;
    std::mutex m_LinksLock;
    std::map<std::string, Links> m_Links;  // by folder path
};

} // namespace Platform::MailModel
