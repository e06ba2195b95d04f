/*
 * Tests the hive's text form and the file store beneath the registry calls, with no key handles
 * involved. The hive tests format and parse strings in memory only. The store tests go through
 * Update, which loads a hive file, lets a function change it and writes it back, and check the
 * outcome with Read, with IsTrustedPath or by comparing the file's text. Each of those works in a
 * temporary folder of its own, while the path test only sets environment variables and compares
 * strings.
 */
#include <Platform/Registry.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace Platform;

// A private folder for one test's hive files.
struct RegistryFolder {
    std::string path;
    RegistryFolder()
    {
        // mkdtemp writes the chosen name over the six X's, so it needs an array it may change, not
        // a literal.
        char name[] = "/tmp/kyto-registry-test-XXXXXX";
        path = mkdtemp(name);
    }
    ~RegistryFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string Hive() const { return path + "/HKEY_LOCAL_MACHINE.reg"; }
};

std::string ReadText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(RegistryHiveText, KeysAndValuesRoundTrip)
{
    RegistryHive hive;
    hive.SetValue(u"SOFTWARE\\Classes\\VorskCOM.Thing", u"", RegistryValue::Text(u"Thing \"Class\" C:\\x"));
    hive.SetValue(u"SOFTWARE\\Classes\\VorskCOM.Thing\\CLSID", u"", RegistryValue::Text(u"{1}"));
    // Another spelling of the first key: the value joins that key, which therefore has two value
    // names below, and the spelling first used is the one written out.
    hive.SetValue(u"software\\classes\\vorskcom.thing", u"Count", RegistryValue::Number(42));
    hive.SetValue(u"SOFTWARE\\Classes\\Other", u"Lines", RegistryValue::Text(u"a\nb"));
    RegistryValue binary;
    binary.type = REG_BINARY;
    binary.data = {0x01, 0xFF};
    hive.SetValue(u"SOFTWARE\\Classes\\Other", u"Data", binary);

    const std::string text = hive.Format();
    EXPECT_NE(text.find("[SOFTWARE\\Classes\\VorskCOM.Thing]\n@=\"Thing \\\"Class\\\" C:\\\\x\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Count\"=dword:0000002a"), std::string::npos) << text;
    EXPECT_NE(text.find("\"Data\"=hex:01,ff"), std::string::npos) << text;
    // A line break does not go into a quoted line, so the text is written as bytes: a, line break,
    // b and the null that Text adds, 4 units or 8 bytes.
    EXPECT_NE(text.find("\"Lines\"=hex(1):61,00,0a,00,62,00,00,00"), std::string::npos) << text;

    RegistryHive back;
    ASSERT_TRUE(back.Parse(text));
    EXPECT_EQ(back.Format(), text);
    RegistryValue value;
    std::u16string read;
    ASSERT_TRUE(back.GetValue(u"Software\\CLASSES\\VorskCOM.THING", u"", value));
    ASSERT_TRUE(value.AsText(read));
    EXPECT_EQ(read, u"Thing \"Class\" C:\\x");
    std::uint32_t number = 0;
    ASSERT_TRUE(back.GetValue(u"SOFTWARE\\Classes\\VorskCOM.Thing", u"COUNT", value));
    ASSERT_TRUE(value.AsNumber(number));
    EXPECT_EQ(number, 42u);
    ASSERT_TRUE(back.GetValue(u"SOFTWARE\\Classes\\Other", u"Lines", value));
    ASSERT_TRUE(value.AsText(read));
    EXPECT_EQ(read, u"a\nb");
    // Direct children only, in name order and not in order of creation; CLSID lies one level
    // deeper and is not listed.
    EXPECT_EQ(back.SubKeys(u"SOFTWARE\\Classes"), (std::vector<std::u16string>{u"Other", u"VorskCOM.Thing"}));
    EXPECT_EQ(back.ValueNames(u"SOFTWARE\\Classes\\VorskCOM.Thing").size(), 2u);

    EXPECT_TRUE(back.DeleteKey(u"software\\classes\\VORSKCOM.THING"));
    EXPECT_FALSE(back.KeyExists(u"SOFTWARE\\Classes\\VorskCOM.Thing\\CLSID"));
    EXPECT_TRUE(back.KeyExists(u"SOFTWARE\\Classes\\Other"));
    EXPECT_FALSE(back.DeleteKey(u"SOFTWARE\\Classes\\VorskCOM.Thing"));
    EXPECT_TRUE(back.DeleteValue(u"SOFTWARE\\Classes\\Other", u"data"));
    EXPECT_FALSE(back.GetValue(u"SOFTWARE\\Classes\\Other", u"Data", value));
}

TEST(RegistryHiveText, BadTextIsRefused)
{
    RegistryHive hive;
    std::size_t line = 0;
    // In turn: a value before a key, a dword that is not hex, an unclosed string, a name without
    // quotes, an unclosed bracket and bytes of one digit instead of two.
    for (const char* bad : {"\"x\"=\"before any key\"", "[A]\n\"x\"=dword:zz", "[A]\n\"x\"=\"open",
                            "[A]\nname=\"unquoted\"", "[A\n", "[A]\n\"x\"=hex:1,2"}) {
        EXPECT_FALSE(hive.Parse(bad, &line)) << bad;
        EXPECT_GT(line, 0u);
    }
    // Accepted: a comment, a blank line, CRLF line ends and a byte list carried on over the next
    // line by a closing backslash. 61,00 and 00,00 together give the 4 bytes.
    EXPECT_TRUE(hive.Parse("; comment\r\n\r\n[A\\B]\r\n\"v\"=hex(7):61,00,\\\n  00,00\r\n"));
    RegistryValue value;
    ASSERT_TRUE(hive.GetValue(u"a\\b", u"V", value));
    EXPECT_EQ(value.type, REG_MULTI_SZ);
    EXPECT_EQ(value.data.size(), 4u);
}

TEST(RegistryFileStore, UpdatesAreAtomicAndSerialised)
{
    RegistryFolder folder;
    // The folder "nested" does not exist yet, so the first Update has to make it.
    const std::string hive = folder.path + "/nested/HKEY_LOCAL_MACHINE.reg";
    RegistryHive read;
    EXPECT_EQ(RegistryStore::Read(hive, read), 0); // missing: empty
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run.
        writers.emplace_back([&hive, t] {
            for (int i = 0; i < 10; ++i) {
                EXPECT_EQ(RegistryStore::Update(hive,
                                                [&](RegistryHive& h) {
                                                    RegistryValue value;
                                                    std::uint32_t count = 0;
                                                    if (h.GetValue(u"Counters", u"All", value))
                                                        value.AsNumber(count);
                                                    // Each step reads the stored count and adds 1, so 4
                                                    // threads of 10 steps reach 40 only if no two
                                                    // updates overlap.
                                                    h.SetValue(u"Counters", u"All", RegistryValue::Number(count + 1));
                                                    h.CreateKey(u"Writers\\" + std::u16string(1, u'0' + t));
                                                    return true;
                                                }),
                          0);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    bool trusted = false;
    ASSERT_EQ(RegistryStore::Read(hive, read, &trusted), 0);
    RegistryValue value;
    std::uint32_t count = 0;
    ASSERT_TRUE(read.GetValue(u"Counters", u"All", value));
    value.AsNumber(count);
    EXPECT_EQ(count, 40u);
    EXPECT_EQ(read.SubKeys(u"Writers").size(), 4u);
    EXPECT_TRUE(trusted);
    EXPECT_TRUE(RegistryStore::IsTrustedPath(hive));

    // A change that answers false writes nothing; an unreadable hive is kept.
    const std::string before = ReadText(hive);
    EXPECT_EQ(RegistryStore::Update(hive, [](RegistryHive& h) {
                  h.DeleteKey(u"");
                  return false;
              }),
              0);
    EXPECT_EQ(ReadText(hive), before);
    {
        std::ofstream out(hive);
        out << "garbage without a key\n";
    }
    EXPECT_EQ(RegistryStore::Update(hive, [](RegistryHive&) { return true; }), EINVAL);
    EXPECT_EQ(ReadText(hive), "garbage without a key\n");
    EXPECT_EQ(RegistryStore::Read(hive, read), EINVAL);
}

TEST(RegistryFileStore, TrustNeedsAPrivateFileAndFolder)
{
    RegistryFolder folder;
    const std::string hive = folder.Hive();
    ASSERT_EQ(RegistryStore::Update(hive, [](RegistryHive& h) {
                  h.CreateKey(u"K");
                  return true;
              }),
              0);
    EXPECT_TRUE(RegistryStore::IsTrustedPath(hive));
    chmod(hive.c_str(), 0666);
    EXPECT_FALSE(RegistryStore::IsTrustedPath(hive));
    RegistryHive read;
    // Starts as true so that the false below must come from Read, which still loads a hive it does
    // not trust.
    bool trusted = true;
    EXPECT_EQ(RegistryStore::Read(hive, read, &trusted), 0);
    EXPECT_FALSE(trusted);
    // One cause at a time: the file is closed to others' writes again, so the next refusal is due
    // to the folder alone; the folder is then put right before the link is tried.
    chmod(hive.c_str(), 0644);
    chmod(folder.path.c_str(), 0777);
    EXPECT_FALSE(RegistryStore::IsTrustedPath(hive));
    chmod(folder.path.c_str(), 0700);
    const std::string link = folder.path + "/link.reg";
    ASSERT_EQ(symlink(hive.c_str(), link.c_str()), 0);
    EXPECT_FALSE(RegistryStore::IsTrustedPath(link));
    // Read refuses the link itself with ELOOP and does not follow it to a hive it could load.
    EXPECT_EQ(RegistryStore::Read(link, read, &trusted), ELOOP);
}

TEST(RegistryFileStore, HivePaths)
{
    // The paths follow the environment at each call; a value kept from the first call would fail
    // the check after unsetenv.
    setenv("KYTO_REGISTRY_DIR", "/srv/reg", 1);
    EXPECT_EQ(RegistryStore::MachineHivePath(), "/srv/reg/HKEY_LOCAL_MACHINE.reg");
    unsetenv("KYTO_REGISTRY_DIR");
    EXPECT_EQ(RegistryStore::MachineHivePath(), "/etc/kyto/registry/HKEY_LOCAL_MACHINE.reg");
    setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    EXPECT_EQ(RegistryStore::UserHivePath(), "/home/u/.cfg/kyto/registry/HKEY_CURRENT_USER.reg");
    unsetenv("XDG_CONFIG_HOME");
}

} // namespace
