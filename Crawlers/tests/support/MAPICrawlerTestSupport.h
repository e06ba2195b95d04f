#pragma once
// Shared by the mail-store crawler's tests: a world of the in-memory mail
// provider with one profile and store, a log that keeps what it is told,
// settings streams and mail-store sources.

#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIInformationSource.h>

#include <PlatformMAPI/InMemoryMail.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace Tolvan::MAPITesting {

namespace Mail = Platform::InMemoryMail;

// Keeps every entry it is told of, and which were closed.
class RecordingLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Added.push_back(entry);
    }
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Closed.push_back(entry);
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        m_Cancelled.push_back(entry);
    }
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> Added() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Added;
    }
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> Closed() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Closed;
    }
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> Cancelled() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Cancelled;
    }
    // Entries told of and neither closed nor cancelled yet.
    std::size_t Open() const
    {
        const std::lock_guard<std::mutex> lock(m_Mutex);
        std::size_t open = 0;
        for (const auto& entry : m_Added) {
            const auto ended = [&entry](const auto& other) { return other.Get() == entry.Get(); };
            if (std::none_of(m_Closed.begin(), m_Closed.end(), ended) &&
                std::none_of(m_Cancelled.begin(), m_Cancelled.end(), ended))
                ++open;
        }
        return open;
    }

private:
    mutable std::mutex m_Mutex;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Added;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Closed;
    std::vector<Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>> m_Cancelled;
};

// A fresh folder for one test, removed with everything in it at the end.
class ScratchDirectory {
public:
    ScratchDirectory()
    {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_Path = std::filesystem::temp_directory_path() /
                 ("kyto-mapi-" + std::to_string(::getpid()) + "-" + std::string(test->test_suite_name()) + "-" +
                  test->name() + "-" + std::to_string(s_Count++));
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~ScratchDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_Path, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }
    // The folder as a database directory: UTF-8, ending with "/".
    std::string Directory() const { return m_Path.string() + "/"; }

private:
    static inline int s_Count = 0;
    std::filesystem::path m_Path;
};

// The bytes of a settings stream.
inline std::string SettingsBytes(const std::u16string& profile, const std::string& directory,
                                 std::uint32_t priority = 0, std::uint32_t threads = 2)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << profile << directory << priority << threads;
    return buffer.Bytes();
}

// A settings stream to read from.
class SettingsStream {
public:
    explicit SettingsStream(const std::string& bytes) : m_Buffer(bytes), m_Stream(m_Buffer) {}
    Vorsk::BinaryStream& operator*() { return m_Stream; }

private:
    Vorsk::ByteStreamBuf m_Buffer;
    Vorsk::BinaryStream m_Stream;
};

// A mail-store source (2, 3, key id) named "Mail" of collection "Mails".
inline MAPIInformationSourcePtr MailSource(const InformationSource::URIList& uris, std::uint16_t id = 7,
                                           bool recursive = true)
{
    return MAPIInformationSourcePtr(new MAPIInformationSource(
        id, u"Mail", uris, 3, 2, u"Mails", true, false, true, false, false, true, false, recursive,
        static_cast<VorskLanguage::Language::StemmingType>(0), PRIORITY_NORMAL, 0, false));
}

// A world with the default profile "Test" holding the store "Mailbox".
class MailWorldFixture : public ::testing::Test {
protected:
    MailWorldFixture()
    {
        profile = &world->AddProfile(u"Test", true);
        store = &world->AddStore(u"Mailbox");
        profile->stores.push_back(store);
    }

    VorskMAPI::SessionPtr LoggedOnSession()
    {
        VorskMAPI::SessionPtr session(new VorskMAPI::Session(false));
        session->Logon(u"Test");
        return session;
    }

    // The mail library's folder of the store's folder `name` below the top.
    Vorsk::SmartPtr<VorskMAPI::Folder> OpenFolder(const VorskMAPI::SessionPtr& session, const std::u16string& name)
    {
        const VorskMAPI::Folder root = session->OpenMsgStore(u"Mailbox")->GetIPMRootFolder();
        return Vorsk::SmartPtr<VorskMAPI::Folder>(new VorskMAPI::Folder(root.OpenSubFolder(name)));
    }

    Mail::ScopedWorld world;
    Mail::Profile* profile = nullptr;
    Mail::Store* store = nullptr;
};

} // namespace Tolvan::MAPITesting
