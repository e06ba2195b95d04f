#include "MaildirFolders.h"

#include <cerrno>

namespace Platform::MailModel {

MaildirFolders::MaildirFolders(const std::string& root) : m_RootPath(root)
{
    // The links of the root's path above its last name are followed as
    // configured; a root that is itself a link is no store (its owner could
    // point it anywhere).
    const int error = WalkedFolder::OpenStart(root, m_Groups, m_Root);
    if (error == ELOOP)
        LinkPassedOver(root);
    if (error != 0)
        m_Root.reset();
}

void MaildirFolders::LinkPassedOver(const std::string& path)
{
    m_Log.Send(SYSLOG_WARNING, "The Maildir store " + m_RootPath + ": " + path +
                                   " was passed over: a symbolic link stands in its place, and no link is followed.");
}

int MaildirFolders::Open(const std::string& dirName, Part part, WalkedFolder::Ptr& folder)
{
    if (!m_Root)
        return ENOENT;
    const std::pair<std::string, Part> key{dirName, part};
    {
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
                LinkPassedOver(opened->PathOf(dirName));
            return error;
        }
        opened = std::move(next);
    }
    if (part != FOLDER) {
        WalkedFolder::Ptr next;
        if (const int error = opened->OpenFolder(PartName(part), m_Groups, next)) {
            if (error == ELOOP)
                LinkPassedOver(opened->PathOf(PartName(part)));
            return error;
        }
        opened = std::move(next);
    }
    std::lock_guard<std::mutex> hold(m_Lock);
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
