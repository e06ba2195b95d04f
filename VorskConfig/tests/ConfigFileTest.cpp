// The configuration file: loading, the checks of Init, the saved text,
// recovery copies.

#include "ConfigTestSupport.h"

#include <VorskConfig/VorskConfigMessageIds.h>
#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskXML/VorskXMLExceptions.h>

#include <VorskFile/VorskFileExceptions.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace ConfigFileTests {

using namespace VorskConfig;
using namespace std::string_literals;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using Vorsk::Testing::Utf8;
using SectionPtr = XMLConfig::SectionPtr;

// The default tree the tests load. Level has a default of 3 and a maximum of 5, Source is a
// sequence whose entry serves as a pattern for new sections, and Group brings a ready instance
// "one" that sets V to 7 but leaves W to the pattern.
const std::string DEFINITIONS = R"(<Config Name="Main" version="2">
  <Logs>
    <Level default="3" type="int" maxInclusive="5"/>
    <Folder default="/var/log" type="filePath"/>
  </Logs>
  <Source Sequence="true">
    <Address default="" type="string"/>
  </Source>
  <Hosts><Hosts type="hostname"/></Hosts>
  <Group>
    <Item Sequence="true"><V type="int" default="1" maxInclusive="9"/><W default="w"/></Item>
    <Item Instance="one"><V value="7"/></Item>
  </Group>
</Config>)";

// Builds a values document with the extra elements placed just before the closing tag. Level
// repeats its default while Folder differs from it, and Extra does not appear in the definitions,
// so each of these cases shows up in the saved text.
std::string Values(const std::string& extra = std::string())
{
    // Twelve items are needed to reach the numbers 10 and 11, where the order as text departs from
    // the order as numbers.
    std::string hosts;
    for (int i = 0; i < 12; ++i)
        hosts += "<Hosts value=\"h" + std::to_string(i) + "\"/>";
    return R"(<Config Name="Main" DefaultFile="defs.xml" version="2" xmlns="urn:kyto">
  <Logs><Level value="3"/><Folder value="/srv/log"/></Logs>
  <Source ID="web"><Address value="http://x/?a=1&amp;b=&quot;2&quot;"/></Source>
  <Hosts valuesequence="true">)" +
           hosts + R"(</Hosts>
  <Extra Sequence="yes"><X value="1"/></Extra>)" +
           extra + "\n</Config>";
}

// The UTF-16LE bytes of a saved text, with its mark.
std::string Saved(const std::string& utf8)
{
    // The mark is FF FE and the low byte of each unit goes first, so "A" becomes 41 00. Callers
    // that search for a fragment inside a file cut the mark off with substr(2).
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : Platform::WidenUtf8(utf8)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The folder has to stay the first member: members are initialised in declaration order, and the
// two paths below are made from it.
struct Files {
    ScratchDirectory folder;
    std::string values = folder.File("values.xml");
    std::string definitions = folder.Create("defs.xml", DEFINITIONS);
    explicit Files(const std::string& valuesText = Values()) { folder.Create("values.xml", valuesText); }
    bool Exists(const std::string& path) const { return ::access(path.c_str(), F_OK) == 0; }
};

TEST(ConfigFile, LoadsAndSavesTheDesignedText)
{
    Files files;
    XMLConfigFile config(files.values, "");
    // The document says only "defs.xml"; the name reported is the full path in the folder of the
    // values file.
    EXPECT_EQ(config.DefaultFile(), files.definitions);
    EXPECT_EQ(Utf8(config.GetConstValue(u"/Main/Logs/Level")->WSValue()), "3");
    config.Save();
    // Sections come out sorted by name. Level is missing because 3 is its default, while Folder
    // stays because it differs. Extra, marked as a sequence, is written with an ID. The Hosts
    // items follow their numbers sorted as text, so 10 and 11 stand between 1 and 2.
    const std::string expected =
        "<?xml version=\"1.0\"?>\r\n"
        "<Config Name=\"Main\" DefaultFile =\"" +
        files.definitions +
        "\" version=\"2\" xmlns=\"urn:kyto\">\r\n"
        "  <Extra ID=\"Extra\">\r\n"
        "    <X value=\"1\"/>\r\n"
        "  </Extra>\r\n"
        "\r\n"
        "  <Hosts valuesequence=\"true\">\r\n"
        "    <Hosts value=\"h0\"/>\r\n"
        "    <Hosts value=\"h1\"/>\r\n"
        "    <Hosts value=\"h10\"/>\r\n"
        "    <Hosts value=\"h11\"/>\r\n"
        "    <Hosts value=\"h2\"/>\r\n"
        "    <Hosts value=\"h3\"/>\r\n"
        "    <Hosts value=\"h4\"/>\r\n"
        "    <Hosts value=\"h5\"/>\r\n"
        "    <Hosts value=\"h6\"/>\r\n"
        "    <Hosts value=\"h7\"/>\r\n"
        "    <Hosts value=\"h8\"/>\r\n"
        "    <Hosts value=\"h9\"/>\r\n"
        "  </Hosts>\r\n"
        "\r\n"
        "  <Logs>\r\n"
        "    <Folder value=\"/srv/log\"/>\r\n"
        "  </Logs>\r\n"
        "\r\n"
        "  <Source ID=\"web\">\r\n"
        "    <Address value=\"http://x/?a=1&amp;b=&quot;2&quot;\"/>\r\n"
        "  </Source>\r\n"
        "</Config>\r\n";
    EXPECT_EQ(ReadFile(files.values), Saved(expected));
    EXPECT_FALSE(files.Exists(XMLConfigFile::RecoveryName(files.values)));

    // Read back: the same tree; the value left to its default reads it; the
    // items of the value sequence are numbered in the written order.
    XMLConfigFile again(files.values, "");
    EXPECT_EQ(Utf8(again.GetConstValue(u"/Main/Logs/Level")->WSValue()), "3");
    // h10 was written third, so it gets number 2 on reading.
    EXPECT_EQ(Utf8(again.GetConstValue(u"/Main/Hosts/2")->WSValue()), "h10");
    // The saved text has no Sequence attribute any more, so the ID alone has to bring the property
    // back.
    EXPECT_TRUE(again.GetSection(u"/Main/Extra")->IsSequence());
    EXPECT_EQ(Utf8(again.GetVersion()), "2");
    // Saved again, the items keep their new numbers: h8 and h9 now come
    // before h10.
    again.Save(files.folder.File("copy.xml"));
    const std::string copy = ReadFile(files.folder.File("copy.xml"));
    // On reading, h9 became item 11 and h10 item 2, and "11" sorts before "2" as text, so h9 now
    // comes first.
    EXPECT_LT(copy.find(Saved("\"h9\"").substr(2)), copy.find(Saved("\"h10\"").substr(2)));
}

TEST(ConfigFile, SaveLoadSaveGivesAnEqualTree)
{
    // Sequences, a short value sequence, and a default instance copied into
    // a new section.
    Files files(R"(<Config Name="Main" version="2">
  <Logs><Level value="4"/></Logs>
  <Source ID="web"><Address value="http://x"/></Source>
  <Source ID="files"><Address value="file:///srv"/></Source>
  <Hosts valuesequence="true"><Hosts value="a.b"/><Hosts value="c.d"/><Hosts value="e.f"/></Hosts>
</Config>)");
    XMLConfigFile config(files.values, files.definitions);
    // The new section takes its type from Source and so owns an Address at once, which the next
    // statement relies on.
    const SectionPtr added = config.Root()->CreateSection(u"mail", u"Source");
    *added->GetValue(u"Address") = u"caf\u00e9 \U0001D11E <&>";
    *config.GetValue(u"/Main/Logs/Level") = std::int32_t{5};
    // Creating Group also copies its default instance, so "one" exists without being created here.
    const SectionPtr group = config.Root()->CreateSection(u"Group", u"");
    ASSERT_TRUE(group->SectionExists(u"one"));
    EXPECT_EQ(Utf8(group->GetSection(u"one")->GetConstValue(u"V")->WSValue()), "7");
    config.CommitModifications();
    config.Save();
    const XMLConfigFile again(files.values, files.definitions);
    EXPECT_TRUE(*again.Root() == *config.Root());
    // The text mixes an accented letter, a character that needs a surrogate pair and XML markup
    // characters, so both encoding and escaping are exercised.
    EXPECT_EQ(again.GetConstValue(u"/Main/mail/Address")->WSValue(), u"caf\u00e9 \U0001D11E <&>");
    // The instance "one" does not set W, so the "w" comes from the pattern.
    EXPECT_EQ(Utf8(again.GetConstValue(u"/Main/Group/one/W")->WSValue()), "w");
    // The pattern's maximum of 9 still applies to the copied instance after a reload, so 10 is
    // refused.
    EXPECT_THROW(*again.GetValue(u"/Main/Group/one/V") = std::int32_t{10}, XMLConfig::InvalidValueException);
    // The definitions were named by the creator: no DefaultFile is written.
    EXPECT_EQ(ReadFile(files.values).find(Saved("DefaultFile").substr(2)), std::string::npos);
}

TEST(ConfigFile, TextsXMLCannotHoldFailTheSave)
{
    Files files;
    XMLConfigFile config(files.values, "");
    // Kept for comparison at the end: a refused save must leave the file exactly as it was.
    const std::string before = ReadFile(files.values);
    *config.GetValue(u"/Main/web/Address") = std::u16string(u"bad\u0001text");
    EXPECT_THROW(config.Save(), XMLConfig::InvalidValueException);
    *config.GetValue(u"/Main/web/Address") = std::u16string(u"lone \xD800 surrogate", 17);
    try {
        config.Save();
        FAIL() << "saved";
    } catch (const XMLConfig::InvalidValueException& error) {
        // A result of 0 from rfind with start 0 means the text begins with the path, so the error
        // names the value that could not be written.
        EXPECT_EQ(Utf8(error.What()).rfind("/Main/web/Address", 0), 0U);
    }
    EXPECT_EQ(ReadFile(files.values), before);
    // No recovery copy is left behind by the refused saves either.
    EXPECT_FALSE(files.Exists(XMLConfigFile::RecoveryName(files.values)));
}

TEST(ConfigFile, RecoveryCopies)
{
    Files files;
    const std::string copy = XMLConfigFile::RecoveryName(files.values);
    // A recovery copy is read instead of the file, which is rebuilt from it.
    files.folder.Create("values.xml.rcv", Values("<Recovered value=\"yes\"/>"));
    // The values file is broken on purpose, so the load below can only succeed from the copy.
    files.folder.Create("values.xml", "<Config><half");
    {
        const XMLConfigFile config(files.values, "");
        EXPECT_EQ(Utf8(config.GetConstValue(u"/Main/Recovered")->WSValue()), "yes");
    }
    EXPECT_FALSE(files.Exists(copy));
    // The copy is gone by now, so finding the value again shows that the file itself was
    // rewritten.
    EXPECT_EQ(Utf8(XMLConfigFile(files.values, "").GetConstValue(u"/Main/Recovered")->WSValue()), "yes");

    // Saving keeps the old file as the copy until the new one is closed; a
    // copy that exists already is kept and deleted at the end.
    static std::vector<std::string>* observed = nullptr;
    std::vector<std::string> states;
    observed = &states;
    static std::string watched;
    watched = files.values;
    // The observer captures nothing and reaches the test's data through the static variables
    // above.
    XMLConfigFile::SetSaveStepObserver([](XMLConfigFile::SaveStep step) {
        const bool copyExists = ::access(XMLConfigFile::RecoveryName(watched).c_str(), F_OK) == 0;
        // Each entry is the step number followed by "+" when the recovery copy exists at that
        // moment and "-" when it does not.
        observed->push_back(std::to_string(step) + (copyExists ? "+" : "-"));
    });
    XMLConfigFile config(files.values, "");
    config.Save();
    // The copy appears with step 2, stays while the new file is written and is gone from step 9
    // on.
    EXPECT_EQ(states, (std::vector<std::string>{"1-", "2+", "3+", "4+", "5+", "6+", "7+", "8+", "9-", "10-"}));
    states.clear();
    files.folder.Create("values.xml.rcv", "old copy");
    config.Save();
    // With a copy already in place steps 2 and 3 do not occur, and the copy is there from the
    // first step.
    EXPECT_EQ(states, (std::vector<std::string>{"1+", "4+", "5+", "6+", "7+", "8+", "9-", "10-"}));
    // The observer must be removed before the test ends, because it writes to a local vector that
    // is about to be destroyed.
    XMLConfigFile::SetSaveStepObserver(nullptr);
}

// A saved file is the owner's alone, whether it is new, replaces a file
// that others could read, or replaces what an interrupted save left.
TEST(ConfigFile, SavedFilesAreTheOwnersAlone)
{
    Files files;
    const auto mode = [](const std::string& path) {
        struct stat status {};
        EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
        // The mask drops the file type and keeps the permission bits, including the set-ID and
        // sticky ones.
        return status.st_mode & 07777;
    };
    // The file starts out readable by others, so the check after the save cannot pass on the old
    // mode alone.
    ASSERT_EQ(::chmod(files.values.c_str(), 0644), 0);
    XMLConfigFile config(files.values, "");
    config.Save();
    EXPECT_EQ(mode(files.values), 0600u);
    config.Save(files.folder.File("new.xml"));
    EXPECT_EQ(mode(files.folder.File("new.xml")), 0600u);
    // An existing copy makes the save skip steps, so the mode is checked on that path too.
    files.folder.Create("values.xml.rcv", Values());
    ASSERT_EQ(::chmod(files.values.c_str(), 0644), 0);
    config.Save();
    EXPECT_EQ(mode(files.values), 0600u);
    EXPECT_FALSE(files.Exists(XMLConfigFile::RecoveryName(files.values)));
}

TEST(ConfigFile, MissingUnreadableAndBrokenFiles)
{
    Files files;
    // An absent values file: an empty tree, the definitions still apply.
    XMLConfigFile fresh(files.folder.File("absent.xml"), files.definitions);
    // Defaults do not count as content: the tree is empty although Level can be read from the
    // definitions.
    EXPECT_TRUE(fresh.Empty());
    EXPECT_EQ(Utf8(fresh.GetConstValue(u"/Main/Logs/Level")->WSValue()), "3");
    // Saved without a version of its own: the definitions' version.
    fresh.Save();
    EXPECT_NE(ReadFile(files.folder.File("absent.xml")).find(Saved(" version=\"2\"").substr(2)), std::string::npos);

    // A file that exists but cannot be opened fails the load, and nothing
    // is renamed or rebuilt.
    ::mkdir(files.folder.File("folder.xml").c_str(), 0700);
    // A folder stands in for a file that exists but cannot be read as one, which must not be taken
    // for an absent file.
    EXPECT_THROW(XMLConfigFile(files.folder.File("folder.xml"), files.definitions), VorskFile::FileException);
    ::mkdir(files.folder.File("values.xml.rcv").c_str(), 0700);
    ::mkdir(files.folder.File("values.xml.rcv/x").c_str(), 0700);
    // (a recovery "copy" that is no file is not one)
    EXPECT_NO_THROW(XMLConfigFile(files.values, files.definitions));
    ::rmdir(files.folder.File("values.xml.rcv/x").c_str());
    ::rmdir(files.folder.File("values.xml.rcv").c_str());

    // A broken document names its file.
    const std::string broken = files.folder.Create("broken.xml", "<Config><open></Config>");
    try {
        XMLConfigFile config(broken, files.definitions);
        FAIL() << "loaded";
    } catch (const VorskXML::XMLException& error) {
        // The error has to carry both the parser's reason and, in brackets, the name of the
        // document.
        EXPECT_NE(Utf8(error.What()).find("mismatched tag"), std::string::npos);
        EXPECT_NE(Utf8(error.What()).find(" (" + broken + ")"), std::string::npos);
    }
    files.folder.Create("broken.xml.rcv", "<Config><still broken");
    // Now the copy is broken as well. The load fails, and both files must remain untouched, as the
    // next two checks show.
    EXPECT_THROW(XMLConfigFile(broken, files.definitions), VorskXML::XMLException);
    EXPECT_TRUE(files.Exists(broken + ".rcv"));
    EXPECT_EQ(ReadFile(broken), "<Config><open></Config>");

    // Missing definitions fail the load.
    EXPECT_THROW(XMLConfigFile(files.values, files.folder.File("nodefs.xml")), VorskFile::FileException);
    // A definitions name with a folder is used as given.
    const std::string elsewhere = files.folder.File("sub");
    ::mkdir(elsewhere.c_str(), 0700);
    const std::string definitions = files.folder.Create("sub/d.xml", DEFINITIONS);
    // The definitions lie in a subfolder here, so the name must come back without the values
    // file's folder put in front.
    EXPECT_EQ(XMLConfigFile(files.values, definitions).DefaultFile(), definitions);
}

TEST(ConfigFile, InitChecks)
{
    // Problems logged while reading.
    Files logged(R"(<Config Name="Main"><Hosts valuesequence="true"><Other value="a.b"/></Hosts></Config>)");
    try {
        XMLConfigFile config(logged.values, logged.definitions);
        FAIL() << "loaded";
    } catch (const XMLConfig::InvalidConfigException& error) {
        // The value sequence Hosts contains an element with another name. The message gives the
        // path of that element after a leading line break.
        EXPECT_EQ(Utf8(error.What()), "\r\nInvalid valuesequence format for : /Main/Hosts/Other\n");
    }
    // Versions that differ.
    Files versions(R"(<Config Name="Main" version="1"><Logs><Level value="2"/></Logs></Config>)");
    try {
        XMLConfigFile config(versions.values, versions.definitions);
        FAIL() << "loaded";
    } catch (const XMLConfig::InvalidConfigException& error) {
        EXPECT_EQ(Utf8(error.What()),
                  "The current version (1) of the configuration is different from the default settings (2).");
        ASSERT_NE(error.GetMessageInfo().Get(), nullptr);
        // The record is checked besides the text, so callers can tell a version mismatch by its id
        // without parsing the message.
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), ConfigMessages::VERSION_MISMATCH);
        EXPECT_STREQ(error.GetMessageInfo()->GetContextFile(), "VorskXMLConfigFile");
        EXPECT_EQ(error.GetMessageInfo()->GetContextLine(), 209);
    }
    // ... unless the values tree is empty.
    Files empty(R"(<Config Name="Main" version="1"/>)");
    // Versions 1 and 2 differ here too, but a tree without content is accepted.
    EXPECT_NO_THROW(XMLConfigFile(empty.values, empty.definitions));
    // A stored value its rule refuses.
    Files refused(R"(<Config Name="Main"><Logs><Level value="9"/></Logs></Config>)");
    // Level 9 is above the maximum of 5. The document gives no version, so the refusal comes from
    // the rule and not from the version check.
    EXPECT_THROW(XMLConfigFile(refused.values, refused.definitions), XMLConfig::InvalidValueException);
}

TEST(ConfigFile, FromABuffer)
{
    Vorsk::ByteStreamBuf buffer(Values());
    char skipped[3];
    // Taking three bytes first moves the read position. The load still has to see the whole
    // document, which would not parse without its opening characters.
    buffer.Get(skipped, sizeof skipped);
    const XMLConfigFile config(buffer);
    EXPECT_EQ(Utf8(config.GetConstValue(u"/Main/Logs/Level")->WSValue()), "3");
    // A buffer has no folder, so the name stays as the document gives it.
    EXPECT_EQ(config.DefaultFile(), "defs.xml");
    // Nothing committed, nothing attached.
    XMLConfig::ModificationList records;
    config.GetModifications(records);
    // Building the tree from the buffer leaves its modification records pending.
    EXPECT_FALSE(records.empty());
    // No default section is linked, so the Level read above came from the document itself.
    EXPECT_TRUE(config.GetSection(u"/Main/Logs")->DefaultSection().IsNull());
    // Wide names.
    Files files;
    const XMLConfigFile wide(Platform::WidenUtf8(files.values), std::u16string());
    // The name passed in wide form comes back as the same narrow text.
    EXPECT_EQ(wide.FileName(), files.values);
}

} // namespace ConfigFileTests
