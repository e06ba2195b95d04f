// The local file connection: files read as they are, folders listed as
// pages of links that read back to their entries through the page
// tokenizer and the address classes, and the failures with their paths.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskLocalConnection.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>

#include <VorskParser/VorskHtmlStreamParser.h>
#include <VorskParser/VorskSGMLDecoder.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskPath.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace VorskNetwork::LocalConnectionTesting {

using Testing::ExpectCatalogueError;
using Vorsk::Testing::Utf8;
namespace Ids = ProtocolMessages;

// Addresses and error texts are UTF-16 while the paths in these tests are UTF-8 bytes; this
// converts one way and Utf8 the other.
std::u16string Wide(const std::string& text) { return Platform::WidenUtf8(text); }

// The file address of a local path, written as the listing writes it.
URI FileAddress(const std::string& path) { return URI(Wide("file://" + path)); }

// The small piece makes Read resume again and again in the middle of the content: 100000 bytes
// take at least 14286 calls. A count of 0 is the end.
std::string ReadAll(Connection& connection)
{
    std::string bytes;
    char piece[7];
    while (const std::uint32_t count = connection.Read(piece, sizeof piece))
        bytes.append(piece, count);
    return bytes;
}

// Builds the page expected for `entries`, in the order given. Names go in unescaped, so this fits
// only names without characters that the listing has to escape. With no entries it is 30 bytes
// long: 7 + 7 + 8 + 8.
std::string Listing(const std::vector<std::string>& entries)
{
    std::string page = "<HTML>\n<BODY>\n";
    for (const std::string& entry : entries)
        page += "<A HREF=\"file://" + entry + "\">file://" + entry + "</A><BR>\n";
    return page + "</BODY>\n</HTML>\n";
}

struct Link {
    std::u16string address; // the HREF as a page reader decodes it
    std::u16string text;    // the anchor's text, decoded
};

// The links of a listing as the crawler reads them: the tokenizer's tags,
// their HREF attribute, and the SGML decoding of address and text.
std::vector<Link> ReadLinks(const std::string& page)
{
    Vorsk::ByteStreamBuf buffer(page);
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
    std::vector<Link> links;
    // Set between an opening and a closing anchor tag, so the line breaks between the links are
    // not taken for link text.
    bool inAnchor = false;
    unsigned int start = 0;
    unsigned int end = 0;
    std::string element;
    while (!parser.EndOfFile()) {
        const VorskParser::ElementType type = parser.GetNext(start, end, element);
        if (type == VorskParser::ElementTag) {
            std::u16string name;
            std::string attributes;
            bool endTag = false;
            bool emptyTag = false;
            parser.ParseTag(element, name, attributes, endTag, emptyTag);
            // The listing writes "<A HREF=", yet the comparison is with a lower-case name:
            // ParseTag has to deliver names in lower case, and the lookup of "href" has to find
            // HREF.
            if (name != u"a")
                continue;
            inAnchor = !endTag;
            std::string href;
            if (!endTag && parser.FindSingleAttributeKey("href", attributes, href)) {
                // A link begins with its address; the text that follows inside the anchor goes to
                // the newest link.
                links.emplace_back();
                VorskParser::DecodeSGMLURI(Vorsk::CHARSET_UTF8, href, links.back().address);
            }
        } else if (type == VorskParser::ElementText && inAnchor && !links.empty()) {
            VorskParser::DecodeSGMLText(Vorsk::CHARSET_UTF8, element, links.back().text);
        }
    }
    return links;
}

// Runs `check` in a child process without root's rights (as "nobody"
// when the tests run as root); true when it passed.
bool PassesWithoutRoot(const std::function<bool()>& check)
{
    // A process that has given up root cannot simply take it back, so the change is made in a
    // child and the test process keeps its rights. Failed gtest checks in the child would not
    // reach the parent, which is why `check` answers with a bool.
    const pid_t child = ::fork();
    if (child == 0) {
        if (::geteuid() == 0) {
            const gid_t nobody = 65534;
            // The order matters: groups first and the user last, because after setresuid the
            // process may no longer change its groups. Dropping the supplementary groups keeps
            // root's from still granting access.
            if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
                ::setresuid(nobody, nobody, nobody) != 0)
                ::_exit(2);
        }
        // An exception that leaves `check` counts as a failure too; it must not unwind into the
        // child's copy of the test run.
        bool passed = false;
        try {
            passed = check();
        } catch (...) {
        }
        ::_exit(passed ? 0 : 1);
    }
    int status = 0;
    // waitpid also returns -1 when a signal interrupts it, so the wait is repeated.
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child killed by a signal has no exit code and counts as not passed.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class LocalConnectionTest : public ::testing::Test {
protected:
    LocalConnectionTest() : m_Connection(CreateConnection(URI::SCHEME_FILE, nullptr, false)) {}

    // A folder of the scratch folder, made with its parents' path.
    std::string MakeFolder(const std::string& name) const
    {
        const std::string path = m_Scratch.File(name);
        // EXPECT and not ASSERT, because gtest's ASSERT macros need a function that returns void.
        EXPECT_EQ(::mkdir(path.c_str(), 0755), 0) << path;
        return path;
    }

    // Members are destroyed in reverse order, so the connection goes before the folder whose files
    // it may hold open.
    Vorsk::Testing::ScratchDirectory m_Scratch;
    std::unique_ptr<Connection> m_Connection;
};

TEST_F(LocalConnectionTest, TheFactoryGivesTheLocalConnectionForFileAddresses)
{
    EXPECT_NE(dynamic_cast<LocalConnection*>(m_Connection.get()), nullptr);
    EXPECT_FALSE(m_Connection->IsConnected());
    // Reading while not connected is no error: it returns 0, as at the end of a file.
    EXPECT_EQ(m_Connection->Read(nullptr, 0), 0u);
}

TEST_F(LocalConnectionTest, AFileIsReadAsItIs)
{
    const std::string content = Testing::PatternBytes(100000, 7);
    const std::string path = m_Scratch.Create("data.bin", content);
    struct stat status;
    ASSERT_EQ(::stat(path.c_str(), &status), 0);

    const URI address = FileAddress(path);
    // The two strings behind the address have no part in opening a local file; the other tests
    // pass empty ones.
    m_Connection->Connect(address, u"ignored", u"ignored");
    EXPECT_TRUE(m_Connection->IsConnected());
    EXPECT_EQ(m_Connection->GetSize(), content.size());
    EXPECT_EQ(m_Connection->GetLastModified().UTCTime(), status.st_mtim.tv_sec);
    // A local file carries neither a content type nor an ETag, so callers get empty strings and
    // have to cope with them.
    EXPECT_EQ(m_Connection->GetContentType(), "");
    EXPECT_EQ(m_Connection->GetETag(), "");
    EXPECT_EQ(m_Connection->GetContentLocation(), address.GetUnescapedURI());
    EXPECT_EQ(ReadAll(*m_Connection), content);
    EXPECT_EQ(m_Connection->Read(nullptr, 0), 0u);
    m_Connection->Disconnect();
    EXPECT_FALSE(m_Connection->IsConnected());

    // "localhost" names this machine too; the stream form reads it whole.
    m_Connection->Connect(URI(Wide("file://localhost" + path)), u"", u"");
    Vorsk::ByteStreamBuf received;
    Vorsk::BinaryStream stream(received);
    // This overload takes no count: one call copies everything up to the end of the file.
    m_Connection->Read(stream);
    EXPECT_EQ(received.Bytes(), content);
}

TEST_F(LocalConnectionTest, AFolderIsAPageOfLinksInNameOrder)
{
    const std::string folder = MakeFolder("docs");
    Vorsk::Testing::WriteFile(folder + "/a.txt", "a");
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);

    m_Connection->Connect(FileAddress(folder), u"", u"");
    const std::string expected = Listing({folder + "/a.txt", folder + "/sub"});
    // The length of the page is known before the first Read, so the whole listing counts and not
    // just what has been delivered. The folder "sub" is listed like a file, without a trailing
    // "/", and "." and ".." do not appear.
    EXPECT_EQ(m_Connection->GetSize(), expected.size());
    EXPECT_EQ(ReadAll(*m_Connection), expected);
    EXPECT_EQ(m_Connection->GetContentType(), "");

    // A trailing "/" adds no second separator; a second folder on the same
    // connection lists only itself, and an empty one is the four lines.
    const std::string empty = MakeFolder("empty");
    m_Connection->Connect(FileAddress(empty + "/"), u"", u"");
    EXPECT_EQ(ReadAll(*m_Connection), "<HTML>\n<BODY>\n</BODY>\n</HTML>\n");
    EXPECT_EQ(m_Connection->GetSize(), 30u);
    // Connecting again needs no Disconnect between; each Connect starts from its own address, at
    // the first byte.
    m_Connection->Connect(FileAddress(folder + "/"), u"", u"");
    EXPECT_EQ(ReadAll(*m_Connection), expected);
}

TEST_F(LocalConnectionTest, NamesOutsideAsciiAreWrittenTwiceInUtf8)
{
    // Byte escapes fix the UTF-8 bytes whatever encoding the compiler assumes for the source. A
    // hex escape runs on through any hex digits, so take care with the character that follows one:
    // "t" and "." end it, a letter from a to f would not.
    const std::string folder = MakeFolder("\xC3\xA9t\xC3\xA9");
    const std::string name = "\xD0\x9C\xD0\xB8\xD1\x80 \xE6\x97\xA5\xE6\x9C\xAC.txt";
    Vorsk::Testing::WriteFile(folder + "/" + name, "world");
    m_Connection->Connect(FileAddress(folder), u"", u"");
    const std::string page = ReadAll(*m_Connection);
    EXPECT_EQ(page, Listing({folder + "/" + name}));

    const std::vector<Link> links = ReadLinks(page);
    ASSERT_EQ(links.size(), 1u);
    // The way back is the real test: the page's bytes are decoded to UTF-16, made into an address
    // and turned into a path again, and that path has to open the same file.
    m_Connection->Connect(URI(links[0].address), u"", u"");
    EXPECT_EQ(ReadAll(*m_Connection), "world");
}

TEST_F(LocalConnectionTest, EveryLinkReadsBackToItsEntry)
{
    const std::string folder = MakeFolder("names");
    // Each special character would change the meaning somewhere if left as it is: "%41" would
    // unescape to "A", "&amp;" would shrink to "&", "#" would begin a fragment, "?" a query, and a
    // quote would end the attribute.
    const std::vector<std::string> names = {"%41.txt", "a\"quote\".txt", "<b>bold", "x&amp;y", "#hash",
                                            "what?.txt", "q?a=1&b=2", "plain name.txt", "50%", "a#b?c#d"};
    for (const std::string& name : names)
        Vorsk::Testing::WriteFile(folder + "/" + name, "content of " + name);
    ASSERT_EQ(::mkdir((folder + "/sub#?x").c_str(), 0755), 0);

    m_Connection->Connect(FileAddress(folder), u"", u"");
    const std::string page = ReadAll(*m_Connection);
    // Names without the characters that need it stay as they are.
    EXPECT_NE(page.find("<A HREF=\"file://" + folder + "/plain name.txt\">"), std::string::npos) << page;
    const std::vector<Link> links = ReadLinks(page);
    // One link for each of the ten files and one for the subfolder.
    ASSERT_EQ(links.size(), names.size() + 1) << page;
    std::size_t files = 0;
    for (const Link& link : links) {
        const URI address(link.address);
        EXPECT_EQ(address.SchemeType(), URI::SCHEME_FILE) << Utf8(link.address);
        // A "#" in a name has to arrive escaped; otherwise the rest of the name would land here
        // and the path would be cut.
        EXPECT_TRUE(address.Fragment().empty()) << Utf8(link.address);
        // The text shows the entry's path as it stands.
        ASSERT_EQ(link.text.substr(0, 7), u"file://");
        const std::string path = Utf8(link.text.substr(7));
        VorskFile::PathT<char16_t> native;
        address.GetPath(native);
        // Address and text are escaped by different rules, so both are decoded and have to meet in
        // the same path.
        EXPECT_EQ(Utf8(native.FullPath()), path);

        m_Connection->Connect(address, u"", u"");
        const std::string content = ReadAll(*m_Connection);
        if (path == folder + "/sub#?x") {
            EXPECT_EQ(content, Listing({}));
        } else {
            // Each file contains its own name, so a link that opens the wrong entry is noticed.
            // For "50%" the content is "content of 50%".
            EXPECT_EQ(content, "content of " + path.substr(folder.size() + 1)) << Utf8(link.address);
            ++files;
        }
    }
    EXPECT_EQ(files, names.size());
}

TEST_F(LocalConnectionTest, GetSizeIsTheByteCountRead)
{
    // An empty file has to connect and read as nothing; 65536 and 65537 lie on either side of the
    // 64 KiB mark.
    for (const std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(65536), std::size_t(65537)}) {
        const std::string path = m_Scratch.Create("sized" + std::to_string(size), Testing::PatternBytes(size, 3));
        m_Connection->Connect(FileAddress(path), u"", u"");
        Vorsk::ByteStreamBuf received;
        Vorsk::BinaryStream stream(received);
        m_Connection->Read(stream);
        EXPECT_EQ(m_Connection->GetSize(), size);
        EXPECT_EQ(received.Bytes().size(), size);
    }
}

TEST_F(LocalConnectionTest, FilesOf4GiBOrMoreReportTheLargestSize)
{
    // A sparse file takes no room on the disk.
    const std::string path = m_Scratch.File("huge");
    Vorsk::Testing::WriteFile(path, "");
    // 0x100000010 is 4 GiB + 16. Cut to 32 bits that would be 16, a believable but wrong size; the
    // largest value is reported instead.
    ASSERT_EQ(::truncate(path.c_str(), 0x100000010ll), 0);
    m_Connection->Connect(FileAddress(path), u"", u"");
    EXPECT_EQ(m_Connection->GetSize(), 0xFFFFFFFFu);
    char piece[16];
    // Only the reported size is limited: the file still opens and reads.
    EXPECT_EQ(m_Connection->Read(piece, sizeof piece), sizeof piece);
}

TEST_F(LocalConnectionTest, FailuresNameTheLocalPath)
{
    const std::string missing = m_Scratch.File("missing.txt");
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { m_Connection->Connect(FileAddress(missing), u"", u""); }, Ids::FILE_NOT_FOUND);
    try {
        // This second attempt is for the message. It needs no failure for a missing exception, as
        // the check above has already demanded one.
        m_Connection->Connect(FileAddress(missing), u"", u"");
    } catch (const NetworkFileNotFoundException& error) {
        EXPECT_NE(Utf8(error.What()).find(missing), std::string::npos) << Utf8(error.What());
    }
    EXPECT_FALSE(m_Connection->IsConnected());

    // No network paths: another server names nothing here.
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { m_Connection->Connect(URI(std::u16string(u"file://fileserver/share/a.txt")), u"", u""); },
        Ids::FILE_NOT_FOUND);
    // Neither file nor folder.
    ExpectCatalogueError<NetworkFileNotFoundException>(
        [&] { m_Connection->Connect(FileAddress("/dev/null"), u"", u""); }, Ids::FILE_NOT_FOUND);
    // Not a file address.
    ExpectCatalogueError<NetworkInvalidURIException>(
        [&] { m_Connection->Connect(URI(std::u16string(u"http://127.0.0.1/")), u"", u""); },
        Ids::INVALID_HTTP_URI);

    // A failure after a success leaves the connection closed; a good
    // address opens it again.
    const std::string present = m_Scratch.Create("present.txt", "here");
    m_Connection->Connect(FileAddress(present), u"", u"");
    // The earlier file must not stay readable behind a failed Connect, or a caller could take its
    // bytes for those of the new address.
    EXPECT_THROW(m_Connection->Connect(FileAddress(missing), u"", u""), NetworkFileNotFoundException);
    EXPECT_FALSE(m_Connection->IsConnected());
    EXPECT_EQ(m_Connection->Read(nullptr, 0), 0u);
    m_Connection->Connect(FileAddress(present), u"", u"");
    EXPECT_EQ(ReadAll(*m_Connection), "here");
}

TEST_F(LocalConnectionTest, AFileHeldExclusivelyIsASharingViolation)
{
    const std::string path = m_Scratch.Create("locked.txt", "locked");
    {
        VorskFile::CFileT<std::uint64_t> holder(path);
        // Both opens happen in this one process, so the hold has to work between two handles and
        // not just between processes. It ends with the block, where `holder` is destroyed, and the
        // same path then opens.
        holder.Open(VorskFile::CFileBase::MODE_READ_WRITE);
        try {
            m_Connection->Connect(FileAddress(path), u"", u"");
            ADD_FAILURE() << "a held file was opened";
        } catch (const NetworkFileSharingViolation& error) {
            EXPECT_EQ(Utf8(error.What()), path);
        }
        EXPECT_FALSE(m_Connection->IsConnected());
    }
    m_Connection->Connect(FileAddress(path), u"", u"");
    EXPECT_EQ(ReadAll(*m_Connection), "locked");
}

TEST_F(LocalConnectionTest, AnUnreadableFileOrFolderIsAccessDenied)
{
    const std::string file = m_Scratch.Create("secret.txt", "secret");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const std::string folder = MakeFolder("closed");
    ASSERT_EQ(::chmod(folder.c_str(), 0), 0);
    // The other user needs to pass through the scratch folder. Without this the refusal could come
    // from the folder above and not from the entry under test.
    ASSERT_EQ(::chmod(m_Scratch.Path().c_str(), 0755), 0);
    for (const std::string& path : {file, folder}) {
        // Root may read files whatever their mode bits say, so the check has to run without its
        // rights.
        EXPECT_TRUE(PassesWithoutRoot([&path] {
            LocalConnection connection(nullptr);
            try {
                connection.Connect(FileAddress(path), u"", u"");
            } catch (const NetworkAccessDenied& error) {
                // The message is the path alone, with no text around it.
                return Utf8(error.What()) == path && !connection.IsConnected();
            }
            return false;
        })) << path;
    }
}

} // namespace VorskNetwork::LocalConnectionTesting
