// The Maildir provider through the mail library: a Maildir++ tree built
// from the sample mails of Python's test suite (libpython3.11-testsuite).

#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <PlatformMAPI/MAPICodes.h>

#include <Platform/Utf8.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <memory>
#include <sstream>

namespace VorskMAPIMaildirTests {

const std::string SAMPLES = "/usr/lib/python3.11/test/test_email/data/";

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The names of a message's attachments as the MIME classes give them, in
// text order: parts with a file name, and message/rfc822 parts.
void AttachmentNames(const Vorsk::SmartPtr<VorskNetwork::MIMEMessage::Section>& section,
                     std::vector<std::u16string>& names, std::u16string& body, bool& bodyFound)
{
    std::string type = section->ContentTypeStr();
    for (char& c : type)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (type.rfind("message/rfc822", 0) == 0 && section->HasContent()) {
        Vorsk::ByteStreamBuf content;
        section->GetContent(content, VorskNetwork::MIMEMessage::Section::RAW);
        Vorsk::ByteStreamBuf inner(content.Bytes());
        names.push_back(Platform::WidenUtf8(VorskNetwork::InternetMessage(inner).Subject()));
        return;
    }
    if (!section->IsMultipart() && section->HasContent()) {
        if (!section->Name().empty()) {
            names.push_back(Platform::WidenUtf8(section->Name()));
        } else if (!bodyFound && (type.empty() || type.rfind("text/plain", 0) == 0)) {
            Vorsk::ByteStreamBuf text;
            section->GetContent(text, VorskNetwork::MIMEMessage::Section::UNICODE_TEXT);
            body.assign(reinterpret_cast<const char16_t*>(text.Bytes().data()), text.Bytes().size() / 2);
            bodyFound = true;
        }
    }
    for (std::uint32_t index = section->GetNbSubSections(); index-- > 0;)
        AttachmentNames(section->GetSubSection(index), names, body, bodyFound);
}

// A Maildir++ tree in a scratch directory, served as the store "Local
// mail" of the default profile "Mail".
class MaildirFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        store.Reset();
        session.Reset();
        if (m_Old.empty())
            unsetenv("KYTO_MAPI_PROFILES");
        else
            setenv("KYTO_MAPI_PROFILES", m_Old.c_str(), 1);
    }
    // Makes the folders ("" the inbox, "/.Lists.Debian" a nested one).
    void MakeFolders(const std::vector<std::string>& folders)
    {
        root = scratch.File("Maildir");
        for (const std::string& folder : folders)
            for (const char* sub : {"", "/cur", "/new", "/tmp"})
                ASSERT_EQ(mkdir((root + folder + sub).c_str(), 0700), 0);
    }
    void Open()
    {
        const std::string profiles = scratch.Create(
            "profiles.conf", "# test profiles\n[Mail]\ndefault = yes\nstore = Local mail | " + root + "\n");
        if (const char* old = std::getenv("KYTO_MAPI_PROFILES"))
            m_Old = old;
        setenv("KYTO_MAPI_PROFILES", profiles.c_str(), 1);
        session = VorskMAPI::SessionPtr(new VorskMAPI::Session(false));
        session->Logon(u"Mail");
        store = session->OpenDefaultMsgStore();
    }
    void Place(const std::string& folder, const std::string& name, const std::string& sample,
               const char* sub = "/cur")
    {
        std::ofstream(root + folder + sub + "/" + name, std::ios::binary) << FileText(SAMPLES + sample);
    }
    VorskMAPI::Folder Sub(const VorskMAPI::Folder& folder, const std::u16string& name)
    {
        return folder.OpenSubFolder(name);
    }
    std::vector<VorskMAPI::Message> Messages(const VorskMAPI::Folder& folder)
    {
        const std::atomic<bool> running{false};
        VorskMAPI::EntryIDVector ids;
        folder.GetMessages(running, ids);
        std::vector<VorskMAPI::Message> messages;
        for (const auto& id : ids)
            messages.push_back(folder.OpenMessage(*id));
        return messages;
    }

    Vorsk::Testing::ScratchDirectory scratch;
    std::string root;
    VorskMAPI::SessionPtr session;
    VorskMAPI::MessageStorePtr store;

private:
    std::string m_Old;
};

class MaildirTest : public MaildirFixture {
protected:
    void SetUp() override
    {
        if (access((SAMPLES + "msg_01.txt").c_str(), R_OK) != 0)
            GTEST_SKIP() << "libpython3.11-testsuite is not installed";
        MakeFolders({"", "/.Lists", "/.Lists.Debian", "/.Sent"});
        Place("", "1700000001.M1P1.host:2,S", "msg_01.txt");
        Place("", "1700000002.M2P2.host:2,", "msg_07.txt");
        Place("", "1700000003.M3P3.host:2,S", "msg_11.txt");
        Place("/.Lists.Debian", "1700000004.M4P4.host:2,", "msg_13.txt");
        Place("/.Sent", "1700000005.M5P5.host:2,S", "msg_04.txt");
        Open();
    }
};

TEST_F(MaildirTest, FoldersAndStore)
{
    std::u16string name;
    store->GetName(name);
    EXPECT_EQ(name, u"Local mail");
    EXPECT_FALSE(store->IsRTFSupported());
    EXPECT_FALSE(store->IsOffline());
    const VorskMAPI::Folder top = store->GetIPMRootFolder();
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDAndStringVector folders;
    top.GetSubFolders(running, folders);
    std::vector<std::u16string> names;
    for (const auto& folder : folders) {
        names.push_back(folder->second);
        EXPECT_TRUE(folder->first.LongTerm());
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Inbox", u"Lists", u"Sent"}));
    Sub(Sub(top, u"Lists"), u"Debian").GetName(name);
    EXPECT_EQ(name, u"Debian");
    try {
        Sub(top, u"Debian");
        ADD_FAILURE();
    } catch (const VorskMAPI::MAPICOMException& error) {
        EXPECT_EQ(error.Error(), static_cast<Platform::HRESULT>(0x8004010F));
    }
    // The owner is the root directory's owner.
    const VorskSecurity::SecurityIDPtr owner = store->GetMailboxOwner();
    ASSERT_TRUE(owner);
    std::u16string sid;
    owner->AsString(sid);
    EXPECT_EQ(sid, u"S-1-22-1-" + Platform::WidenUtf8(std::to_string(getuid())));
}

TEST_F(MaildirTest, MessagesReadAsTheMIMEClassesReadThem)
{
    const VorskMAPI::Folder inbox = Sub(store->GetIPMRootFolder(), u"Inbox");
    const std::vector<VorskMAPI::Message> messages = Messages(inbox);
    ASSERT_EQ(messages.size(), 3u);
    const char* samples[] = {"msg_01.txt", "msg_07.txt", "msg_11.txt"};
    std::size_t attachments = 0;
    for (std::size_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(samples[index]);
        Vorsk::ByteStreamBuf text(FileText(SAMPLES + samples[index]));
        const VorskNetwork::InternetMessage mail(text);
        const VorskMAPI::Message& message = messages[index];
        std::u16string value;
        message.GetSubject(value);
        EXPECT_EQ(value, Platform::WidenUtf8(mail.Subject()));
        message.GetSenderEmailAddress(value);
        EXPECT_EQ(value, Platform::WidenUtf8(mail.From().Address()));
        message.GetSenderAddrType(value);
        EXPECT_EQ(value, u"SMTP");
        message.GetMessageClass(value);
        EXPECT_EQ(value, u"IPM.Note");
        message.GetTo(value);
        std::u16string to;
        for (const auto& address : mail.To()) {
            const std::string& shown = address.Name().empty() ? address.Address() : address.Name();
            if (!shown.empty())
                to += (to.empty() ? u"" : u"; ") + Platform::WidenUtf8(shown);
        }
        EXPECT_EQ(value, to);
        EXPECT_NE(message.GetDeliveryTime(), Vorsk::DateTime::minimum);
        std::vector<std::u16string> expected;
        std::u16string body;
        bool bodyFound = false;
        AttachmentNames(mail.GetFirstSection(), expected, body, bodyFound);
        VorskMAPI::Message::AttachAttrVector list;
        message.GetAttachments(list);
        ASSERT_EQ(list.size(), expected.size());
        for (std::size_t at = 0; at < list.size(); ++at) {
            EXPECT_EQ(list[at]->name, expected[at]);
            EXPECT_NE(list[at]->type, VorskMAPI::Message::AttachmentOther);
        }
        attachments += list.size();
        if (bodyFound) {
            const std::unique_ptr<VorskCOM::IStreamBuffer> stream(message.TextBody());
            ASSERT_NE(stream, nullptr);
            std::string bytes;
            char block[512];
            for (std::uint32_t got; (got = stream->Get(block, sizeof block)) != 0;)
                bytes.append(block, got);
            EXPECT_EQ(bytes, std::string(reinterpret_cast<const char*>(body.data()), body.size() * 2));
        }
        EXPECT_EQ(message.RTFBody(), nullptr);
    }
    EXPECT_GE(attachments, 2u);
    // The embedded message of msg_11 opens, and its attached bytes read.
    const VorskMAPI::Message& outer = messages[2];
    VorskMAPI::Message::AttachAttrVector list;
    outer.GetAttachments(list);
    for (const auto& attachment : list) {
        if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
            bool hidden = true;
            std::u16string subject;
            outer.OpenMessageAttachment(attachment->number, hidden).GetSubject(subject);
            EXPECT_FALSE(hidden);
            EXPECT_EQ(subject, attachment->name);
        }
    }
}

TEST_F(MaildirTest, IdentifiersSurviveAFlagChange)
{
    const VorskMAPI::Folder inbox = Sub(store->GetIPMRootFolder(), u"Inbox");
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDVector ids;
    inbox.GetMessages(running, ids);
    ASSERT_EQ(ids.size(), 3u);
    std::u16string text;
    ids[1]->AsString(text);
    ASSERT_EQ(rename((root + "/cur/1700000002.M2P2.host:2,").c_str(), (root + "/cur/1700000002.M2P2.host:2,RS").c_str()),
              0);
    // A new session sees the renamed file under the same identifier, and
    // the stored text form opens it.
    const VorskMAPI::SessionPtr later(new VorskMAPI::Session(false));
    later->Logon(u"Mail");
    const VorskMAPI::MessageStorePtr again = later->OpenDefaultMsgStore();
    std::u16string subject;
    again->OpenDirectMessage(VorskMAPI::EntryID(text)).GetSubject(subject);
    Vorsk::ByteStreamBuf sample(FileText(SAMPLES + "msg_07.txt"));
    EXPECT_EQ(subject, Platform::WidenUtf8(VorskNetwork::InternetMessage(sample).Subject()));
    VorskMAPI::EntryIDVector relisted;
    Sub(again->GetIPMRootFolder(), u"Inbox").GetMessages(running, relisted);
    ASSERT_EQ(relisted.size(), 3u);
    std::u16string relistedText;
    relisted[1]->AsString(relistedText);
    EXPECT_EQ(relistedText, text);
}

TEST_F(MaildirTest, PermissionRowsFollowModesAndAccessLists)
{
    const VorskMAPI::AddressBook book = session->OpenAddressBook();
    struct Rights {
        VorskMAPI::EntryIDVector users, lists;
        Vorsk::FastVector<std::uint32_t> userRights, listRights;
        std::uint32_t defaultRights = 0, anonymousRights = 0, ownRights = 0;
    };
    const auto rightsOf = [&](const std::u16string& name) {
        Rights rights;
        Sub(store->GetIPMRootFolder(), name)
            .GetAccessRights(rights.users, rights.lists, rights.userRights, rights.listRights, rights.defaultRights,
                             rights.anonymousRights, rights.ownRights, book);
        return rights;
    };
    Rights sent = rightsOf(u"Sent");
    // 0700: the owner alone.
    EXPECT_EQ(sent.defaultRights, 0u);
    EXPECT_EQ(sent.anonymousRights, 0u);
    EXPECT_EQ(sent.ownRights, 0x401u);
    ASSERT_EQ(sent.users.size(), 1u);
    EXPECT_EQ(sent.userRights[0], 0x401u);
    VorskSecurity::SecurityIDList accounts;
    book.GetSecurityIDsForUsers(sent.users, accounts);
    ASSERT_TRUE(accounts[0]);
    std::u16string sid;
    accounts[0]->AsString(sid);
    EXPECT_EQ(sid, u"S-1-22-1-" + Platform::WidenUtf8(std::to_string(getuid())));
    EXPECT_TRUE(sent.lists.empty());

    // 0755: the owning group and everybody read too.
    ASSERT_EQ(chmod((root + "/.Sent").c_str(), 0755), 0);
    sent = rightsOf(u"Sent");
    EXPECT_EQ(sent.defaultRights, 0x401u);
    EXPECT_EQ(sent.lists.size(), 1u);

    // A named user of an access list.
    if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "setfacl is not installed";
    ASSERT_EQ(chmod((root + "/.Sent").c_str(), 0700), 0);
    ASSERT_EQ(std::system(("setfacl -m u:nobody:r-x,m::r-x '" + root + "/.Sent'").c_str()), 0);
    sent = rightsOf(u"Sent");
    EXPECT_EQ(sent.defaultRights, 0u);
    ASSERT_EQ(sent.users.size(), 2u);
    book.GetSecurityIDsForUsers(sent.users, accounts);
    ASSERT_TRUE(accounts[1]);
    accounts[1]->AsString(sid);
    EXPECT_EQ(sid, u"S-1-22-1-65534");
}

// What Python's email package reads from one sample (maildir_expected.py).
struct PythonReading {
    std::string file, defects, subject, sender, senderAddress, to, cc, date;
    std::size_t attachments = 0;
    std::vector<std::string> names;
};

std::string Unescaped(const std::string& text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[++i];
            result.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next);
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

// Python's reading of each message file (a path without quotes).
std::vector<PythonReading> ReadWithPython(const std::vector<std::string>& files)
{
    std::string command = std::string(VORSK_PYTHON3) + " " + VORSK_MAILDIR_EXPECTED;
    for (const std::string& file : files)
        command += " '" + file + "'";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        for (std::size_t got; (got = fread(block, 1, sizeof block, pipe)) > 0;)
            output.append(block, got);
        EXPECT_EQ(pclose(pipe), 0) << command;
    }
    std::vector<PythonReading> readings;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string field; std::getline(cut, field, '\t');)
            fields.push_back(Unescaped(field));
        fields.resize(10);
        PythonReading reading{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7], 0, {}};
        reading.attachments = std::stoul(fields[8].empty() ? "0" : fields[8]);
        std::istringstream names(fields[9]);
        for (std::string name; std::getline(names, name);)
            reading.names.push_back(name);
        reading.names.resize(reading.attachments);
        readings.push_back(std::move(reading));
    }
    return readings;
}

// Every sample mail of Python's test suite in a Maildir++ tree of nested
// folders, half of them still in new/ (no flags).
class MaildirSamplesTest : public MaildirFixture {
protected:
    static constexpr std::int64_t FILE_TIME = 1600000000;

    struct Placed {
        std::string sample;
        std::vector<std::u16string> folder;  // the path of folder names from the top
    };

    void SetUp() override
    {
        if (access((SAMPLES + "msg_01.txt").c_str(), R_OK) != 0)
            GTEST_SKIP() << "libpython3.11-testsuite is not installed";
        const std::vector<std::pair<std::string, std::vector<std::u16string>>> folders = {
            {"", {u"Inbox"}},
            {"/.Lists", {u"Lists"}},
            {"/.Lists.Python", {u"Lists", u"Python"}},
            {"/.Lists.Python.Email", {u"Lists", u"Python", u"Email"}},
            {"/.Archive", {u"Archive"}},
        };
        std::vector<std::string> dirs;
        for (const auto& folder : folders)
            dirs.push_back(folder.first);
        MakeFolders(dirs);
        std::vector<std::string> samples;
        for (const auto& entry : std::filesystem::directory_iterator(SAMPLES))
            if (entry.path().filename().string().starts_with("msg_"))
                samples.push_back(entry.path().filename().string());
        std::sort(samples.begin(), samples.end());
        for (std::size_t index = 0; index < samples.size(); ++index) {
            const auto& [dir, path] = folders[index % folders.size()];
            const std::string unique = std::to_string(1700000000 + index) + ".M" + std::to_string(index) + "P1.host";
            const bool seen = index % 2 == 0;
            Place(dir, seen ? unique + ":2,S" : unique, samples[index], seen ? "/cur" : "/new");
            const std::string file = root + dir + (seen ? "/cur/" + unique + ":2,S" : "/new/" + unique);
            const struct timeval times[2] = {{FILE_TIME, 0}, {FILE_TIME, 0}};
            ASSERT_EQ(utimes(file.c_str(), times), 0);
            placed.push_back(Placed{samples[index], path});
        }
        Open();
    }

    VorskMAPI::Folder FolderOf(const std::vector<std::u16string>& path)
    {
        VorskMAPI::Folder folder = store->GetIPMRootFolder();
        for (const std::u16string& name : path)
            folder = Sub(folder, name);
        return folder;
    }

    std::vector<Placed> placed;
};

// The mails that Python reads with defects, and what the store shows of
// them where it differs from Python's reading: the envelope always agrees;
// the attachments are the parts the MIME classes could read.
struct DefectiveMail {
    std::size_t attachments;
};
const std::map<std::string, DefectiveMail> DEFECTIVE = {
    // Addresses without a domain ("From: foo", "To: XX") or an empty one
    // ("MAILER DAEMON <>"): shown as Python shows them.
    {"msg_05.txt", {1}},
    {"msg_43.txt", {0}},
    // An inner multipart that reuses the outer boundary: the MIME classes
    // still reach the GIF after it, Python does not.
    {"msg_15.txt", {1}},
    // A declared boundary that never occurs, or none declared: no part can
    // be cut, and the body is left out.
    {"msg_17.txt", {0}},
    {"msg_25.txt", {0}},
    {"msg_31.txt", {0}},
    {"msg_41.txt", {0}},
    // No header at all, or no empty line after it: the envelope is what the
    // header block gives, the text no part.
    {"msg_19.txt", {0}},
    {"msg_35.txt", {0}},
    // Delimiter lines inside a part's text: the parts without a header are
    // left out.
    {"msg_38.txt", {0}},
    // Inner multiparts that reuse the outer boundary: the MIME classes cut
    // every one of the six application/octet-stream parts; Python finds two.
    {"msg_39.txt", {6}},
    // An embedded message whose multipart body holds only its closing
    // delimiter: listed all the same, as Python lists it.
    {"msg_42.txt", {1}},
};

TEST_F(MaildirSamplesTest, EveryMailShowsWhatPythonReads)
{
    std::vector<std::string> samples;
    for (const Placed& mail : placed)
        samples.push_back(SAMPLES + mail.sample);
    const std::vector<PythonReading> readings = ReadWithPython(samples);
    ASSERT_EQ(readings.size(), placed.size());
    // The messages of each folder in the order of their files.
    std::map<std::vector<std::u16string>, std::vector<VorskMAPI::Message>> byFolder;
    std::map<std::vector<std::u16string>, std::size_t> taken;
    std::size_t defective = 0;
    for (std::size_t index = 0; index < placed.size(); ++index) {
        const PythonReading& python = readings[index];
        SCOPED_TRACE(python.file);
        ASSERT_EQ(python.file, placed[index].sample);
        auto& messages = byFolder[placed[index].folder];
        if (messages.empty())
            messages = Messages(FolderOf(placed[index].folder));
        const std::size_t at = taken[placed[index].folder]++;
        ASSERT_LT(at, messages.size());
        const VorskMAPI::Message& message = messages[at];

        std::u16string value;
        message.GetSubject(value);
        EXPECT_EQ(value, Platform::WidenUtf8(python.subject));
        message.GetFrom(value);
        EXPECT_EQ(value, Platform::WidenUtf8(python.sender));
        message.GetSenderEmailAddress(value);
        if (python.senderAddress != "<>") {  // Python's word for an empty address
            EXPECT_EQ(value, Platform::WidenUtf8(python.senderAddress));
        }
        message.GetTo(value);
        EXPECT_EQ(value, Platform::WidenUtf8(python.to));
        message.GetCc(value);
        EXPECT_EQ(value, Platform::WidenUtf8(python.cc));
        // Without a date the message keeps its file's time.
        EXPECT_EQ(message.GetDeliveryTime().UTCTime(), python.date.empty() ? FILE_TIME : std::stoll(python.date));

        VorskMAPI::Message::AttachAttrVector list;
        message.GetAttachments(list);
        const auto listed = DEFECTIVE.find(python.file);
        if (!python.defects.empty()) {
            ++defective;
            if (listed == DEFECTIVE.end())
                ADD_FAILURE() << "read with defects (" << python.defects << "), not listed; the store shows "
                              << list.size() << " attachments, Python " << python.attachments;
            else
                EXPECT_EQ(list.size(), listed->second.attachments);
            continue;
        }
        EXPECT_EQ(listed, DEFECTIVE.end()) << "listed as defective, read without defects";
        ASSERT_EQ(list.size(), python.attachments);
        for (std::size_t at = 0; at < list.size(); ++at) {
            if (python.names[at] != "*") {
                EXPECT_EQ(list[at]->name, Platform::WidenUtf8(python.names[at])) << at;
            }
        }
    }
    EXPECT_GE(placed.size(), 40u);
    EXPECT_EQ(defective, DEFECTIVE.size());
}

// Every attachment stored by value, in the mails and in the messages they
// attach, reads through its stream to its end as a reader that reads until
// nothing comes back reads it: every byte, one short read, then 0, and 0
// again after that.
void ReadEveryAttachment(const VorskMAPI::Message& message, std::size_t& read, int depth)
{
    VorskMAPI::Message::AttachAttrVector list;
    message.GetAttachments(list);
    for (const auto& attachment : list) {
        SCOPED_TRACE(Platform::NarrowToUtf8(attachment->name));
        if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
            bool hidden = false;
            if (depth < 8)
                ReadEveryAttachment(message.OpenMessageAttachment(attachment->number, hidden), read, depth + 1);
            continue;
        }
        if (attachment->type != VorskMAPI::Message::AttachmentByValue)
            continue;
        const std::unique_ptr<VorskCOM::IStreamBuffer> stream(message.OpenBinaryAttachment(attachment->number));
        ASSERT_NE(stream, nullptr);
        const std::uint32_t size = stream->Size();
        std::string bytes;
        char block[1000];
        std::uint32_t got = 0;
        std::size_t shortReads = 0;
        while ((got = stream->Get(block, sizeof block)) != 0) {
            bytes.append(block, got);
            if (got < sizeof block)
                ++shortReads;
        }
        EXPECT_EQ(bytes.size(), size);
        EXPECT_LE(shortReads, 1u);
        EXPECT_EQ(stream->Get(block, sizeof block), 0u);
        // A copy to the end stops there too.
        ASSERT_EQ(stream->SeekG(0, Vorsk::BinaryStreamBuf::BEGIN), 0u);
        Vorsk::ByteStreamBuf copy;
        EXPECT_EQ(stream->Copy(copy, size + 4096), size);
        EXPECT_EQ(copy.Bytes(), bytes);
        ++read;
    }
}

TEST_F(MaildirSamplesTest, EveryAttachmentStreamReadsToItsEnd)
{
    std::size_t read = 0;
    std::map<std::vector<std::u16string>, bool> done;
    for (const Placed& mail : placed) {
        if (done[mail.folder])
            continue;
        done[mail.folder] = true;
        for (const VorskMAPI::Message& message : Messages(FolderOf(mail.folder)))
            ReadEveryAttachment(message, read, 0);
    }
    EXPECT_GE(read, 10u);
}

// Mails in Cyrillic single-byte charsets: encoded words in KOI8-R and
// Windows-1251 (two adjacent words across a fold), and bodies in them, shown
// as a mail reader shows them and as Python's email package reads them.
class MaildirCharsetsTest : public MaildirFixture {
protected:
    void SetUp() override
    {
        MakeFolders({""});
        for (const auto& [name, text] : MAILS) {
            files.push_back(root + "/cur/" + name);
            std::ofstream(files.back(), std::ios::binary) << text;
        }
        Open();
    }

    static constexpr std::pair<const char*, const char*> MAILS[] = {
        {"1700000001.M1P1.host:2,S",
         "From: =?koi8-r?b?6dfBziDwxdTSz9c=?= <ivan@example.ru>\n"
         "To: =?KOI8-R?Q?=E1=CE=CE=C1?= <anna@example.ru>\n"
         "Subject: =?KOI8-R?B?79Teo9Qg2sEgzcHS1A==?=\n"
         "Date: Mon, 03 Apr 2023 10:15:00 +0300\n"
         "MIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=koi8-r\n"
         "Content-Transfer-Encoding: 8bit\n\n"
         "\xe4\xcf\xc2\xd2\xd9\xca \xc4\xc5\xce\xd8! \xef\xd4\xde\xa3\xd4 \xd7\xcf \xd7\xcc\xcf\xd6\xc5\xce\xc9\xc9.\n"},
        {"1700000002.M2P2.host:2,S",
         "From: =?windows-1251?B?zuvl7eAgr+bg6g==?= <olena@example.ua>\n"
         "To: ivan@example.ru\n"
         "Subject: =?windows-1251?Q?=CF=F0=E8=E2=E5=F2=2C_=EC=E8=F0_=97?=\n"
         " =?windows-1251?Q?_=E2=F1=F2=F0=E5=F7=E0_=E2_=EF=FF=F2=ED=E8=F6=F3?=\n"
         "Date: Fri, 07 Apr 2023 18:00:00 +0300\n"
         "MIME-Version: 1.0\n"
         "Content-Type: text/plain; charset=\"windows-1251\"\n"
         "Content-Transfer-Encoding: quoted-printable\n\n"
         "=C7=F3=F1=F2=F0=B3=F7 =EE =EF'=FF=F2=B3=E9, =B4=E0=ED=EE=EA.\n"},
    };

    std::vector<std::string> files;
};

TEST_F(MaildirCharsetsTest, CyrillicSubjectsNamesAndBodies)
{
    struct Shown {
        std::u16string subject, sender, to, body;
    };
    const Shown expected[] = {
        {u"Отчёт за март", u"Иван Петров", u"Анна", u"Добрый день! Отчёт во вложении.\n"},
        {u"Привет, мир — встреча в пятницу", u"Олена Їжак", u"ivan@example.ru", u"Зустріч о п'ятій, ґанок.\n"},
    };
    const std::vector<VorskMAPI::Message> messages = Messages(Sub(store->GetIPMRootFolder(), u"Inbox"));
    ASSERT_EQ(messages.size(), 2u);
    const std::vector<PythonReading> readings = ReadWithPython(files);
    ASSERT_EQ(readings.size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const VorskMAPI::Message& message = messages[index];
        const PythonReading& python = readings[index];
        EXPECT_EQ(python.defects, "");
        std::u16string value;
        message.GetSubject(value);
        EXPECT_EQ(value, expected[index].subject);
        EXPECT_EQ(value, Platform::WidenUtf8(python.subject));
        message.GetFrom(value);
        EXPECT_EQ(value, expected[index].sender);
        EXPECT_EQ(value, Platform::WidenUtf8(python.sender));
        message.GetTo(value);
        EXPECT_EQ(value, expected[index].to);
        EXPECT_EQ(value, Platform::WidenUtf8(python.to));

        const std::unique_ptr<VorskCOM::IStreamBuffer> stream(message.TextBody());
        ASSERT_NE(stream, nullptr);
        std::string bytes;
        char block[512];
        for (std::uint32_t got; (got = stream->Get(block, sizeof block)) != 0;)
            bytes.append(block, got);
        const std::u16string body(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        EXPECT_EQ(body, expected[index].body);
    }
}

// A folder of many messages opened in one session: each message file is
// read ahead of the one opened before it, on other threads.
class MaildirReadAheadTest : public MaildirFixture {
protected:
    static constexpr std::size_t MESSAGES = 120;

    void SetUp() override
    {
        if (access((SAMPLES + "msg_01.txt").c_str(), R_OK) != 0)
            GTEST_SKIP() << "libpython3.11-testsuite is not installed";
        std::vector<std::string> samples;
        for (const auto& entry : std::filesystem::directory_iterator(SAMPLES)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("msg_") && name.ends_with(".txt"))
                samples.push_back(name);
        }
        std::sort(samples.begin(), samples.end());
        MakeFolders({""});
        // Neighbours hold different samples and every file has a time of
        // its own, so a message given another's file shows it; half of them
        // wait in new/.
        for (std::size_t index = 0; index < MESSAGES; ++index) {
            char name[64];
            std::snprintf(name, sizeof name, "1700000000.M%03zuP1.host%s", index, index % 2 == 0 ? ":2,S" : "");
            const char* sub = index % 2 == 0 ? "/cur" : "/new";
            Place("", name, samples[index % samples.size()], sub);
            const timeval times[2] = {{static_cast<time_t>(1500000000 + index * 60), 0},
                                      {static_cast<time_t>(1500000000 + index * 60), 0}};
            ASSERT_EQ(utimes((root + sub + "/" + name).c_str(), times), 0);
        }
        Open();
    }

    // What a reader sees of a message: its envelope, body, attachments and
    // the file's size and time.
    static std::u16string Seen(const VorskMAPI::Message& message)
    {
        std::u16string seen;
        std::u16string value;
        message.GetSubject(value);
        seen += u"subject:" + value;
        message.GetSenderEmailAddress(value);
        seen += u" from:" + value;
        seen += u" delivered:" + Platform::WidenUtf8(std::to_string(message.GetDeliveryTime().AsVariantTimeUTC()));
        seen += u" modified:" + Platform::WidenUtf8(std::to_string(message.GetLastModificationTime().AsVariantTimeUTC()));
        if (const std::unique_ptr<VorskCOM::IStreamBuffer> body(message.TextBody()); body) {
            std::string bytes;
            char block[512];
            for (std::uint32_t got; (got = body->Get(block, sizeof block)) != 0;)
                bytes.append(block, got);
            seen += u" body:" + Platform::WidenUtf8(std::to_string(bytes.size())) + u":" +
                    std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        }
        VorskMAPI::Message::AttachAttrVector attachments;
        message.GetAttachments(attachments);
        for (const auto& attachment : attachments)
            seen += u" attachment:" + attachment->name;
        return seen;
    }

    // The inbox's messages, listed through the fixture's store or another
    // session's inbox.
    std::vector<VorskMAPI::EntryIDPtr> Listed() const { return Listed(store->GetIPMRootFolder().OpenSubFolder(u"Inbox")); }
    static std::vector<VorskMAPI::EntryIDPtr> Listed(const VorskMAPI::Folder& inbox)
    {
        const std::atomic<bool> running{false};
        VorskMAPI::EntryIDVector ids;
        inbox.GetMessages(running, ids);
        return std::vector<VorskMAPI::EntryIDPtr>(ids.begin(), ids.end());
    }

    // The inbox of a session of its own, logged on here.
    static VorskMAPI::Folder OwnInbox(const VorskMAPI::SessionPtr& own)
    {
        own->Logon(u"Mail");
        return own->OpenDefaultMsgStore()->GetIPMRootFolder().OpenSubFolder(u"Inbox");
    }

    // What each message shows when it is the only one a session opens.
    std::vector<std::u16string> EachAlone()
    {
        std::vector<std::u16string> alone;
        const std::vector<VorskMAPI::EntryIDPtr> ids = Listed();
        for (const auto& id : ids) {
            const VorskMAPI::SessionPtr own(new VorskMAPI::Session(false));
            alone.push_back(Seen(OwnInbox(own).OpenMessage(*id)));
        }
        return alone;
    }
};

TEST_F(MaildirReadAheadTest, EveryMessageShowsItsOwnFileInWhateverOrderTheyAreOpened)
{
    const std::vector<std::u16string> alone = EachAlone();
    ASSERT_EQ(alone.size(), MESSAGES);
    for (std::size_t index = 1; index < MESSAGES; ++index)
        ASSERT_NE(alone[index], alone[index - 1]) << index;
    struct Order {
        const char* name;
        std::vector<std::size_t> indexes;
    };
    std::vector<Order> orders{{"forward", {}}, {"backward", {}}, {"by sevens", {}}, {"each twice", {}}};
    for (std::size_t index = 0; index < MESSAGES; ++index) {
        orders[0].indexes.push_back(index);
        orders[1].indexes.push_back(MESSAGES - 1 - index);
        orders[2].indexes.push_back(index * 7 % MESSAGES);
        orders[3].indexes.push_back(index);
        orders[3].indexes.push_back(index);
    }
    for (const Order& order : orders) {
        SCOPED_TRACE(order.name);
        const VorskMAPI::SessionPtr own(new VorskMAPI::Session(false));
        const VorskMAPI::Folder inbox = OwnInbox(own);
        const std::vector<VorskMAPI::EntryIDPtr> ids = Listed(inbox);
        ASSERT_EQ(ids.size(), MESSAGES);
        for (std::size_t index : order.indexes)
            ASSERT_EQ(Seen(inbox.OpenMessage(*ids[index])), alone[index]) << index;
    }
}

TEST_F(MaildirReadAheadTest, AFileRenamedOrGoneAfterTheListingIsReadAsWhenItIsOpened)
{
    const std::vector<std::u16string> alone = EachAlone();
    const VorskMAPI::Folder inbox = store->GetIPMRootFolder().OpenSubFolder(u"Inbox");
    const std::atomic<bool> running{false};
    VorskMAPI::EntryIDVector ids;
    inbox.GetMessages(running, ids);
    ASSERT_EQ(ids.size(), MESSAGES);
    // Listed, not yet read: message 1 gets a flag, message 2 goes.
    ASSERT_EQ(rename((root + "/new/1700000000.M001P1.host").c_str(), (root + "/cur/1700000000.M001P1.host:2,S").c_str()),
              0);
    ASSERT_EQ(unlink((root + "/cur/1700000000.M002P1.host:2,S").c_str()), 0);
    EXPECT_EQ(Seen(inbox.OpenMessage(*ids[0])), alone[0]);
    EXPECT_EQ(Seen(inbox.OpenMessage(*ids[1])), alone[1]);
    // A file gone leaves a message without envelope.
    std::u16string subject;
    inbox.OpenMessage(*ids[2]).GetSubject(subject);
    EXPECT_EQ(subject, u"");
    for (std::size_t index = 3; index < MESSAGES; ++index)
        ASSERT_EQ(Seen(inbox.OpenMessage(*ids[index])), alone[index]) << index;
}

// The niceness of each thread of the process, by thread id.
std::map<std::string, int> ThreadNiceness()
{
    std::map<std::string, int> niceness;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const std::string stat = FileText(task.path().string() + "/stat");
        // The fields after the command name (in parentheses): the 19th of
        // the line is the niceness.
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int index = 3; index <= 19 && fields >> field; ++index)
            if (index == 19)
                niceness[task.path().filename().string()] = std::stoi(field);
    }
    return niceness;
}

TEST_F(MaildirReadAheadTest, FilesAreReadAheadOnThreadsNicerThanTheReader)
{
    const std::map<std::string, int> before = ThreadNiceness();
    const int own = before.at(std::to_string(gettid()));
    const std::vector<VorskMAPI::EntryIDPtr> ids = Listed();
    const VorskMAPI::Folder inbox = store->GetIPMRootFolder().OpenSubFolder(u"Inbox");
    std::u16string subject;
    inbox.OpenMessage(*ids[0]).GetSubject(subject);
    // The files after the first are being read: the threads that read them
    // are there, and yield to those that do what is needed now.
    std::size_t readers = 0;
    for (const auto& [thread, niceness] : ThreadNiceness()) {
        if (before.count(thread) != 0)
            continue;
        EXPECT_EQ(niceness, std::min(own + 10, 19)) << thread;
        ++readers;
    }
    EXPECT_GE(readers, 1u);
    for (std::size_t index = 1; index < ids.size(); ++index)
        inbox.OpenMessage(*ids[index]).GetSubject(subject);
}

TEST_F(MaildirReadAheadTest, ASessionLetGoWhileFilesAreReadAheadEndsAtOnce)
{
    // Each session opens one message, which sets the threads reading the
    // ones after it, and goes while they read.
    for (int round = 0; round < 20; ++round) {
        const VorskMAPI::SessionPtr own(new VorskMAPI::Session(false));
        const VorskMAPI::Folder inbox = OwnInbox(own);
        const std::vector<VorskMAPI::EntryIDPtr> ids = Listed(inbox);
        ASSERT_EQ(ids.size(), MESSAGES);
        std::u16string subject;
        inbox.OpenMessage(*ids[static_cast<std::size_t>(round) * 5]).GetSubject(subject);
    }
}

} // namespace VorskMAPIMaildirTests
