// A stand-alone run, as root, whose mail source reads the Maildir++ store of
// a test account, as its owner fills it: a message whose header holds 32 MiB
// of short fields, messages whose only body is HTML (7-bit, base64 UTF-8,
// quoted-printable Latin-1), and a folder whose cur/ holds 20,000 symbolic
// links to a file of root's, and a chain of 126 nested folders. The big header raises the service's peak
// memory by at most 16 times the 1 MiB bound of a header block, at the
// refresh that finds it and at the next, unchanged one, and its body word is
// found; the HTML messages' words are found, their markup, attribute
// values, scripts and styles are not; the links send a few lines to the
// system log per refresh, and nothing of what they name is indexed; the
// messages of the deepest folders are indexed.

#include "MailSourceSupport.h"
#include "SetupClientSupport.h"
#include "StandaloneInstance.h"

#include <VorskReadersTree.h>
#include <VorskTestSupport.h>

#include "DatagramTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace KytoServiceNS::Testing::MailStoreCosts {

using Tolvan::Testing::StandaloneInstance;
using Vorsk::Testing::ReadersTree;

const std::string OWNER = "kyt-mh";
// The bound of one header block, and how many of them the big header may
// cost the service at most.
constexpr std::uint64_t HEADER_BOUND = 1u << 20;
constexpr std::uint64_t ALLOWED_PEAK = 16 * HEADER_BOUND;

// A field of /proc/<pid>/status in bytes ("VmHWM", "VmRSS").
std::uint64_t StatusBytes(pid_t process, const std::string& field)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field + ":"))
            return std::stoull(line.substr(field.size() + 1)) * 1024;
    return 0;
}

// Starts the process's peak memory afresh at what it holds now.
void ResetPeak(pid_t process)
{
    std::ofstream("/proc/" + std::to_string(process) + "/clear_refs") << "5";
}

class MailStoreCostsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!ReadersTree::Available())
            GTEST_SKIP() << "needs root, useradd, setpriv and setfacl";
        m_Accounts = std::make_unique<Vorsk::Testing::SystemAccounts>(std::vector<std::string>{OWNER});
        m_Accounts->AddUser(OWNER);
        char pattern[] = "/tmp/kyt-m-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Base = pattern;
        ASSERT_EQ(::chmod(m_Base.c_str(), 0755), 0);

        m_Store = m_Base + "/owner/Maildir";
        Folder(m_Base + "/owner", 0755);
        for (const std::string folder : {"", "/.Links"})
            for (const char* part : {"", "/cur", "/new", "/tmp"})
                Folder(m_Store + folder + part, 0700);
        Message("/cur/1000.M1.host:2,S", Plain("kytmplainzq"));
        Message("/cur/1001.M2.host:2,S",
                Html("Content-Type: text/html; charset=us-ascii\n\n", "<html><head><title>Note</title>"
                     "<style>p { color: kytmstyleazq; }</style><script>var kytmscriptazq = 1;</script></head>"
                     "<body class=\"kytmclassazq\"><!-- kytmcommentazq --><p>About kytmhtmlazq&nbsp;words</p>"
                     "<a href=\"http://kytmhrefazq.example/\">here</a></body></html>\n"));
        // <p class="kytmclassbzq">Café kytmhtmlbzq</p>
        Message("/cur/1002.M3.host:2,S",
                Html("Content-Type: text/html; charset=utf-8\nContent-Transfer-Encoding: base64\n\n",
                     "PHAgY2xhc3M9Imt5dG1jbGFzc2J6cSI+Q2Fmw6kga3l0bWh0bWxienE8L3A+\n"));
        Message("/cur/1003.M4.host:2,S",
                Html("Content-Type: text/html; charset=iso-8859-1\nContent-Transfer-Encoding: quoted-printable\n\n",
                     "<div title=3D\"kytmtitleczq\">Gr=FC=DFe kytmhtml=\nczq</div>\n"));
        // A chain of 126 nested folders (".a", ".a.a", ...: the longest
        // directory name a file system takes), messages at depths 69 and 126.
        std::string deep;
        for (int depth = 1; depth <= DEPTH; ++depth) {
            deep += ".a";
            for (const char* part : {"", "/cur", "/new", "/tmp"})
                Folder(m_Store + "/" + deep + part, 0700);
            if (depth == 69)
                Message("/" + deep + "/cur/3000.M1.host:2,S", Plain("kytmmiddlezq"));
        }
        Message("/" + deep + "/cur/3001.M1.host:2,S", Plain("kytmdeepzq"));
        // What the links name: a file of root's in a 0700 folder.
        Folder(m_Base + "/root", 0700, "root");
        Vorsk::Testing::WriteFile(m_Base + "/root/secret", Plain("kytmsecretzq"));
        for (int index = 0; index < LINKS; ++index) {
            const std::string link = m_Store + "/.Links/cur/" + std::to_string(2000 + index) + ".M1.host:2,S";
            ASSERT_EQ(::symlink((m_Base + "/root/secret").c_str(), link.c_str()), 0);
        }

        const std::string profiles = m_Base + "/profiles.conf";
        Vorsk::Testing::WriteFile(profiles, "[Mail]\ndefault = yes\nstore = OwnerMail | " + m_Store + "\n");
        ::setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);

        // The instance names its system log socket (KYTO_SYSLOG_SOCKET).
        m_Instance = std::make_unique<StandaloneInstance>();
        m_Syslog = std::make_unique<VorskWindows::Testing::DatagramSocket>(m_Instance->Folder().File("syslog"));
        // Drains the log as a slow reader would not: every datagram of the
        // store's tag is counted.
        m_Reader = std::thread([this] {
            while (!m_Stopping) {
                const std::string datagram = m_Syslog->Receive(200);
                if (datagram.find("kyto-maildir:") != std::string::npos)
                    ++m_StoreLines;
            }
        });

        ASSERT_EQ(m_Instance->StartAndSetUp(), "no error");
        ASSERT_EQ(AddMailSource(*m_Instance, {u"OwnerMail"}), "no error") << m_Instance->Errors();
    }
    void TearDown() override
    {
        if (m_Instance && m_Instance->Program().Running())
            m_Instance->Kill();
        m_Instance.reset();
        m_Stopping = true;
        if (m_Reader.joinable())
            m_Reader.join();
        ::unsetenv("KYTO_MAPI_PROFILES");
        if (!m_Base.empty())
            std::filesystem::remove_all(m_Base);
    }

    static void Folder(const std::string& path, unsigned mode, const std::string& owner = OWNER)
    {
        std::filesystem::create_directories(path);
        ReadersTree::Own(path, owner, owner, mode);
    }
    static std::string Envelope(const std::string& subject)
    {
        return "From: Sender <sender@example.org>\nTo: Reader <reader@example.org>\nSubject: " + subject +
               "\nDate: Mon, 1 Jan 2024 10:00:00 +0000\nMIME-Version: 1.0\n";
    }
    static std::string Plain(const std::string& word) { return Envelope("Note") + "\nA note about " + word + ".\n"; }
    static std::string Html(const std::string& type, const std::string& body) { return Envelope("Page") + type + body; }
    void Message(const std::string& name, const std::string& text)
    {
        Vorsk::Testing::WriteFile(m_Store + name, text);
        ReadersTree::Own(m_Store + name, OWNER, OWNER, 0600);
    }

    void Refresh() { ASSERT_TRUE(m_Instance->RefreshToEnd(MAIL_SOURCE)) << m_Instance->Errors(); }
    // Waits until, once committed, each word finds one document.
    ::testing::AssertionResult FindsEach(const std::vector<std::string>& words) const
    {
        std::string last;
        const bool found = StandaloneInstance::WaitUntil([&] {
            if (m_Instance->Commit() != "no error")
                return false;
            for (const std::string& word : words) {
                last = word + ": " + m_Instance->Matches(Platform::WidenUtf8(word), 3);
                if (last != word + ": 1")
                    return false;
            }
            return true;
        });
        return found ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << last << "\n"
                                                                                    << m_Instance->Errors();
    }
    // The peak memory the service took above what it held before `run`.
    template <class Run>
    std::uint64_t PeakOver(const Run& run)
    {
        const pid_t service = m_Instance->Program().ProcessID();
        ResetPeak(service);
        const std::uint64_t before = StatusBytes(service, "VmRSS");
        run();
        const std::uint64_t peak = StatusBytes(service, "VmHWM");
        return peak > before ? peak - before : 0;
    }

    static constexpr int LINKS = 20000;
    static constexpr int DEPTH = 126;
    std::unique_ptr<Vorsk::Testing::SystemAccounts> m_Accounts;
    std::unique_ptr<StandaloneInstance> m_Instance;
    std::string m_Base;
    std::string m_Store;
    std::unique_ptr<VorskWindows::Testing::DatagramSocket> m_Syslog;
    std::thread m_Reader;
    std::atomic<bool> m_Stopping{false};
    std::atomic<std::uint64_t> m_StoreLines{0};
};

TEST_F(MailStoreCostsTest, HeadersHtmlBodiesAndLinksCostWhatTheirBoundsAllow)
{
    Refresh();
    ASSERT_TRUE(FindsEach({"kytmplainzq"}));
    // Messages of deep folders are indexed.
    EXPECT_TRUE(FindsEach({"kytmmiddlezq", "kytmdeepzq"}));
    EXPECT_TRUE(FindsEach({"kytmhtmlazq", "kytmhtmlbzq", "kytmhtmlczq"}));
    // Markup, attribute values, comments, scripts and styles give no words.
    for (const char* word : {"kytmstyleazq", "kytmscriptazq", "kytmclassazq", "kytmcommentazq", "kytmhrefazq",
                             "kytmclassbzq", "kytmtitleczq", "kytmsecretzq"})
        EXPECT_EQ(m_Instance->Matches(Platform::WidenUtf8(word), 3), "0") << word;
    // The links of the folder are said in the system log.
    EXPECT_TRUE(StandaloneInstance::WaitUntil([&] { return m_StoreLines >= 1; }));

    // The owner's message of 32 MiB of short header fields.
    std::string big = Envelope("Big") + "Message-ID: <big@example.org>\n";
    char field[32];
    for (int index = 0; big.size() < (32u << 20); ++index) {
        std::snprintf(field, sizeof field, "X%07d: v\n", index);
        big += field;
    }
    big += "\nThe kytmbigbodyzq word.\n";
    Message("/cur/1005.M6.host:2,S", big);
    std::string().swap(big);
    const std::uint64_t found = PeakOver([&] {
        Refresh();
        EXPECT_TRUE(FindsEach({"kytmbigbodyzq"}));
    });
    EXPECT_LE(found, ALLOWED_PEAK) << "the refresh that found the big header";
    const std::uint64_t unchanged = PeakOver([&] { Refresh(); });
    EXPECT_LE(unchanged, ALLOWED_PEAK) << "the unchanged refresh";
    std::printf("peak over the service's memory: %.1f MiB finding the big header, %.1f MiB unchanged\n",
                static_cast<double>(found) / (1 << 20), static_cast<double>(unchanged) / (1 << 20));
    EXPECT_TRUE(FindsEach({"kytmbigbodyzq", "kytmplainzq", "kytmhtmlazq"}));
    EXPECT_EQ(m_Instance->Matches(u"kytmsecretzq", 3), "0");
    // Three refreshes of a folder of 20,000 links: a line or two for each.
    EXPECT_LE(m_StoreLines, 6u);
    std::printf("lines of the store in the system log: %llu\n", static_cast<unsigned long long>(m_StoreLines.load()));
}

} // namespace KytoServiceNS::Testing::MailStoreCosts
