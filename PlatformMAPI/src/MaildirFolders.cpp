/*
 * Reaches the folders of a Maildir store by descriptor, starting at a root opened once in the
 * constructor, and keeps a bounded set of them open for later calls. Names that turn out to be
 * links are tallied per folder path and leave as log lines when the tally is reported, at the
 * latest on destruction. The open folders and the tally have separate locks, which are not held
 * together.
 */
#include "MaildirFolders.h"

#include <cerrno>

namespace Platform::MailModel {

MaildirFolders::MaildirFolders(const std::string& root) : m_RootPath(root)
{
    // The links of the root's path above its last name are followed as
    // configured; a root that is itself a link is no store (its owner could
    // point it anywhere).
    const int error = WalkedFolder::OpenStart(root, m_Groups, m_Root);
    if (error == ELOOP) {
        const auto slash = root.find_last_of('/');
        // For "/srv/mail" this tallies "mail" under "/srv"; without a slash, npos + 1 wraps to 0
        // and the whole root is the name.
        LinkPassedOver(slash == std::string::npos ? std::string() : root.substr(0, slash), root.substr(slash + 1));
        ReportLinks();
    }
    if (error != 0)
        m_Root.reset();
}

MaildirFolders::~MaildirFolders() { ReportLinks(); }

void MaildirFolders::LinkPassedOver(const std::string& folder, const std::string& name)
{
    std::lock_guard<std::mutex> hold(m_LinksLock);
    Links& links = m_Links[folder];
    ++links.count;
    if (links.first.size() < NAMES_SAID)
        links.first.push_back(name);
}

void MaildirFolders::ReportLinks()
{
    std::map<std::string, Links> tallied;
    {
        std::lock_guard<std::mutex> hold(m_LinksLock);
        // Swapping empties the tally under the lock, so each link is reported once and logging
        // holds up no other thread.
        tallied.swap(m_Links);
    }
    for (const auto& [folder, links] : tallied) {
        std::string names;
        for (const std::string& name : links.first)
            names += (names.empty() ? "" : ", ") + name;
        // With 7 links, five names are listed and the ellipsis stands for the other two.
        if (links.count > links.first.size())
            names += ", ...";
        const std::string what = links.count == 1 ? "1 name was" : std::to_string(links.count) + " names were";
        m_Log.Send(SYSLOG_WARNING, "The Maildir store " + m_RootPath + ": in " + folder + ", " + what +
                                       " passed over (" + names +
                                       "): a symbolic link stands in each place, and no link is followed.");
    }
}

int MaildirFolders::Open(const std::string& dirName, Part part, WalkedFolder::Ptr& folder)
{
    if (!m_Root)
        return ENOENT;
    const std::pair<std::string, Part> key{dirName, part};
    {
        // The lock is dropped before the folder is opened, so two threads may open the same one at
        // once.
        std::lock_guard<std::mutex> hold(m_Lock);
        const auto found = m_Open.find(key);
        if (found != m_Open.end()) {
            folder = found->second;
            return 0;
        }
    }
    WalkedFolder::Ptr opened = m_Root;
    std::string reached = m_RootPath;
    if (dirName != "INBOX") {
        WalkedFolder::Ptr next;
        if (const int error = opened->OpenFolder(dirName, m_Groups, next)) {
            if (error == ELOOP)
                LinkPassedOver(opened->Path(), dirName);
            return error;
        }
        opened = std::move(next);
    }
    if (part != FOLDER) {
        WalkedFolder::Ptr next;
        if (const int error = opened->OpenFolder(PartName(part), m_Groups, next)) {
            if (error == ELOOP)
                LinkPassedOver(opened->Path(), PartName(part));
            return error;
        }
        opened = std::move(next);
    }
    std::lock_guard<std::mutex> hold(m_Lock);
    // Only the thread whose insertion succeeds queues the key, which keeps m_Order and m_Open
    // holding the same keys; the other still returns the folder it opened.
    if (m_Open.emplace(key, opened).second) {
        m_Order.push_back(key);
        while (m_Order.size() > KEPT) {
            m_Open.erase(m_Order.front());
            m_Order.pop_front();
        }
    }
    folder = std::move(opened);
    return 0;
}

} // namespace Platform::MailModel
