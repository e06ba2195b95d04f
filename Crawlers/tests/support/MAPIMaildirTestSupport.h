#pragma once
// A Maildir tree served by the Maildir provider to the mail-store crawler's
// tests, as the store "Local mail" of the profile "Mail": folders in the
// Maildir++ layout, messages written, flagged, moved and deleted as a mail
// reader would, and the sample mails of Python's test suite
// (libpython3.11-testsuite) to fill them.

#include "MAPICrawlerTestSupport.h"

#include <Crawlers/MAPIAddress.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Tolvan::MAPITesting {

inline const std::string PYTHON_MAIL_SAMPLES = "/usr/lib/python3.11/test/test_email/data/";

inline bool PythonMailSamplesInstalled()
{
    return std::filesystem::exists(PYTHON_MAIL_SAMPLES + "msg_01.txt");
}

// The sample mails, by file name ("msg_01.txt" ...), in name order.
inline std::vector<std::string> PythonMailSamples()
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(PYTHON_MAIL_SAMPLES, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("msg_") && name.ends_with(".txt"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string PythonMailSample(const std::string& name)
{
    std::ifstream in(PYTHON_MAIL_SAMPLES + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The identifier addresses of a message's attachments and of theirs, read
// through the mail library.
inline void AttachmentAddresses(const VorskMAPI::Message& message, const std::u16string& uri,
                                std::set<std::u16string>& out)
{
    VorskMAPI::Message::AttachAttrVector listed;
    message.GetAttachments(listed);
    for (const auto& attachment : listed) {
        const std::u16string address = uri + u"?" + MAPIAddress::AttachmentStep(attachment->recordKey);
        if (attachment->type == VorskMAPI::Message::AttachmentByValue) {
            out.insert(address);
        } else if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
            out.insert(address);
            bool hidden = false;
            AttachmentAddresses(message.OpenMessageAttachment(attachment->number, hidden), address, out);
        }
    }
}

// What an index in step with the store holds below a folder.
inline void FolderAddresses(const VorskMAPI::Folder& folder, const std::u16string& uri, std::set<std::u16string>& out)
{
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDVector messages;
    folder.GetMessages(running, messages);
    for (const auto& id : messages) {
        const std::u16string address = uri + u"/" + MAPIAddress::IdentifierStep(*id, true);
        out.insert(address);
        AttachmentAddresses(folder.OpenMessage(*id), address, out);
    }
    VorskMAPI::EntryIDVector folders;
    folder.GetSubFolders(running, folders);
    for (const auto& id : folders)
        FolderAddresses(folder.OpenSubFolder(*id), uri + u"/" + MAPIAddress::IdentifierStep(*id, true), out);
}

// ...and below the top of the store of that name.
inline std::set<std::u16string> StoreAddresses(const VorskMAPI::SessionPtr& session, const std::u16string& name)
{
    const VorskMAPI::MessageStorePtr store = session->OpenMsgStore(name);
    VorskMAPI::EntryID id;
    store->GetEntryID(id);
    const VorskMAPI::Folder root = store->GetIPMRootFolder();
    VorskMAPI::EntryID rootId;
    root.GetEntryID(rootId);
    std::set<std::u16string> addresses;
    FolderAddresses(root,
                    u"mapi://" + MAPIAddress::IdentifierStep(id, true) + u"/" + MAPIAddress::IdentifierStep(rootId, true),
                    addresses);
    return addresses;
}

class MaildirTree {
public:
    static constexpr char16_t STORE[] = u"Local mail";

    explicit MaildirTree(const std::filesystem::path& folder) : m_Root(folder / "Maildir")
    {
        MakeFolder(m_Root);
        const std::string profiles = (folder / "profiles.conf").string();
        std::ofstream(profiles) << "[Mail]\ndefault = yes\nstore = Local mail | " << m_Root.string() << "\n";
        if (const char* old = std::getenv("KYTO_MAPI_PROFILES")) {
            m_HadOld = true;
            m_Old = old;
        }
        ::setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
    }
    ~MaildirTree()
    {
        if (m_HadOld)
            ::setenv("KYTO_MAPI_PROFILES", m_Old.c_str(), 1);
        else
            ::unsetenv("KYTO_MAPI_PROFILES");
    }
    MaildirTree(const MaildirTree&) = delete;
    MaildirTree& operator=(const MaildirTree&) = delete;

    const std::filesystem::path& Root() const { return m_Root; }

    // The directory of a folder: "" or "Inbox" the root's own, "A/B" ".A.B".
    std::filesystem::path FolderPath(const std::string& folder) const
    {
        if (folder.empty() || folder == "Inbox")
            return m_Root;
        std::string name = "." + folder;
        std::replace(name.begin(), name.end(), '/', '.');
        return m_Root / name;
    }

    void AddFolder(const std::string& folder) { MakeFolder(FolderPath(folder)); }
    void RemoveFolder(const std::string& folder) { std::filesystem::remove_all(FolderPath(folder)); }

    // Writes a message file "<unique>:2,<flags>" into the folder's cur/.
    std::filesystem::path AddMessage(const std::string& folder, const std::string& unique, const std::string& text,
                                     const std::string& flags = "S")
    {
        const std::filesystem::path path = FolderPath(folder) / "cur" / (unique + ":2," + flags);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The file of a message by its unique part, or an empty path.
    std::filesystem::path Find(const std::string& folder, const std::string& unique) const
    {
        for (const char* sub : {"cur", "new"}) {
            std::error_code error;
            for (const auto& entry : std::filesystem::directory_iterator(FolderPath(folder) / sub, error)) {
                const std::string name = entry.path().filename().string();
                if (name == unique || name.starts_with(unique + ":"))
                    return entry.path();
            }
        }
        return {};
    }

    void RemoveMessage(const std::string& folder, const std::string& unique)
    {
        std::filesystem::remove(Find(folder, unique));
    }

    // A flag change: the file is renamed, the unique part stays.
    void Flag(const std::string& folder, const std::string& unique, const std::string& flags)
    {
        const std::filesystem::path from = Find(folder, unique);
        std::filesystem::rename(from, from.parent_path() / (unique + ":2," + flags));
    }

    void MoveMessage(const std::string& from, const std::string& unique, const std::string& to)
    {
        const std::filesystem::path path = Find(from, unique);
        std::filesystem::rename(path, FolderPath(to) / "cur" / path.filename());
    }

private:
    static void MakeFolder(const std::filesystem::path& path)
    {
        for (const char* sub : {"", "/cur", "/new", "/tmp"})
            ::mkdir((path.string() + sub).c_str(), 0755);
    }

    std::filesystem::path m_Root;
    std::string m_Old;
    bool m_HadOld = false;
};

} // namespace Tolvan::MAPITesting
