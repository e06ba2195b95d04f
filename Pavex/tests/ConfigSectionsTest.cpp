// Settings sections over the registry storages, and the fallback from the
// user's hive to the machine's.

#include "PersistenceTestClasses.h"
#include "RegistryTestSupport.h"

#include <Pavex/PavexBaseConfig.h>
#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexRegistryConfigStorage.h>
#include <Pavex/PavexStreams.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace PavexConfigTest {

// The console's settings, as the console declares them.
class TConsoleConfigSection : public Pavex::TBaseConfigSection {
    PAVEX_DECLARE_CLASS(TConsoleConfigSection, Pavex::TBaseConfigSection)

public:
    // The class is passed explicitly because the base constructor runs before the derived object
    // exists, when a virtual call could not reach this class.
    explicit TConsoleConfigSection(Pavex::TBaseConfigStorage* storage) : TBaseConfigSection(storage, StaticClass()) {}
    // The numbers in these accessors are the Index values of the property table below. The two
    // must be changed together, or an accessor reads another property's value.
    bool AlwaysOnTop() const { return GetBoolean(0); }
    std::int32_t ConsoleMaxLines() const { return GetInteger(1); }
    void SetConsoleMaxLines(std::int32_t value) { SetInteger(1, value); }
    std::string WindowPos() const { return GetString(2); }
    bool AutoScroll() const { return GetBoolean(3); }
    void SetAutoScroll(bool value) { SetBoolean(3, value); }
    std::string Server() const { return GetString(5); }
    void SetServer(const std::string& value) { SetString(5, value); }
    std::int32_t UpdateSpeed() const { return GetInteger(6); }
};

using C = TConsoleConfigSection;
using namespace Pavex::Published;
// Properties of one type share a getter and setter and are told apart by Index alone. The indexes
// must run from 0 without a gap, in the order listed, or the section's constructor fails.
// UpdateSpeed gives no default and reads as 0 when nothing is stored.
PAVEX_DEFINE_CLASS_PROPERTIES(
    TConsoleConfigSection,
    Bool<&C::GetBoolean, &C::SetBoolean>("AlwaysOnTop", Pavex::PropOptions().Default(0).Index(0)),
    Integer<&C::GetInteger, &C::SetInteger>("ConsoleMaxLines", Pavex::PropOptions().Default(500).Index(1)),
    String<&C::GetString, &C::SetString>("WindowPos", Pavex::PropOptions().Index(2)),
    Bool<&C::GetBoolean, &C::SetBoolean>("AutoScroll", Pavex::PropOptions().Default(1).Index(3)),
    String<&C::GetString, &C::SetString>("ListViewHeader", Pavex::PropOptions().Index(4)),
    String<&C::GetString, &C::SetString>("Server", Pavex::PropOptions().Index(5)),
    Integer<&C::GetInteger, &C::SetInteger>("UpdateSpeed", Pavex::PropOptions().Index(6)))

// A section whose indexes skip one.
class TBadSection : public Pavex::TBaseConfigSection {
    PAVEX_DECLARE_CLASS(TBadSection, Pavex::TBaseConfigSection)

public:
    explicit TBadSection(Pavex::TBaseConfigStorage* storage) : TBaseConfigSection(storage, StaticClass()) {}
};
PAVEX_DEFINE_CLASS_PROPERTIES(
    TBadSection, Bool<&TBadSection::GetBoolean, &TBadSection::SetBoolean>("First", Pavex::PropOptions().Index(0)),
    Bool<&TBadSection::GetBoolean, &TBadSection::SetBoolean>("Second", Pavex::PropOptions().Index(2)))

namespace {

const char* const CONSOLE_KEY = "\\SOFTWARE\\Zorvo\\Kyto\\3.50\\Console";
// Set by RunSelf in the child process and looked for by ConfigChildTest, which skips itself when
// it is absent.
const char* const CHILD_VARIABLE = "PAVEX_CONFIG_CHILD";

class ConfigSectionsTest : public PavexTesting::RegistryFixture {
protected:
    // The last flag allows missing keys to be created. The tests pass the returned pointer to a
    // section and never delete it themselves.
    static Pavex::TPavexRegistryConfigStorage* UserStorage(const std::string& key = CONSOLE_KEY)
    {
        return new Pavex::TPavexRegistryConfigStorage(Pavex::HKEY_CURRENT_USER, false, true, key);
    }
};

TEST_F(ConfigSectionsTest, TheConsoleSectionHasSevenIndexedPropertiesWithDefaults)
{
    C section(UserStorage());
    ASSERT_EQ(section.PropInfos().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(section.PropInfos()[i]->Index, static_cast<std::int32_t>(i));
    EXPECT_FALSE(section.AlwaysOnTop());
    EXPECT_EQ(section.ConsoleMaxLines(), 500);
    EXPECT_EQ(section.WindowPos(), "");
    EXPECT_TRUE(section.AutoScroll());
    EXPECT_EQ(section.GetString(4), "");
    EXPECT_EQ(section.Server(), "");
    EXPECT_EQ(section.UpdateSpeed(), 0);
    // Reading a missing key created it (creation allowed), with no value.
    EXPECT_NE(UserHiveText().find("[SOFTWARE\\Zorvo\\Kyto\\3.50\\Console]"), std::string::npos);
}

TEST_F(ConfigSectionsTest, ValuesAtTheirDefaultsAreDeleted)
{
    C section(UserStorage());
    // AutoScroll defaults to true, so false has to be stored as 0, while setting true again
    // removes the value. The getter then answers from the default, so the two states look alike to
    // a reader but not in the hive.
    section.SetAutoScroll(false);
    EXPECT_FALSE(section.AutoScroll());
    EXPECT_NE(UserHiveText().find("\"AutoScroll\"=dword:00000000"), std::string::npos) << UserHiveText();
    section.SetAutoScroll(true);
    EXPECT_TRUE(section.AutoScroll());
    EXPECT_EQ(UserHiveText().find("AutoScroll"), std::string::npos);
    section.SetConsoleMaxLines(1000);
    EXPECT_EQ(section.ConsoleMaxLines(), 1000);
    section.SetConsoleMaxLines(500);
    EXPECT_EQ(UserHiveText().find("ConsoleMaxLines"), std::string::npos);
    EXPECT_EQ(section.ConsoleMaxLines(), 500);
    section.SetServer("indexer");
    EXPECT_EQ(section.Server(), "indexer");
    section.SetServer("");
    EXPECT_EQ(UserHiveText().find("Server"), std::string::npos);
}

TEST_F(ConfigSectionsTest, LeadingBackslashOrNotOpensTheSameKey)
{
    C with(UserStorage("\\SOFTWARE\\Zorvo\\Test"));
    C without(UserStorage("SOFTWARE\\Zorvo\\Test"));
    with.SetServer("one");
    // Each section sees what the other has just written, so a value must be read from the registry
    // and not from a copy kept in the section.
    EXPECT_EQ(without.Server(), "one");
    without.SetServer("two");
    EXPECT_EQ(with.Server(), "two");
}

TEST_F(ConfigSectionsTest, DeletingAValueOfAMissingKeyCreatesNothing)
{
    Pavex::TPavexRegistryConfigStorage storage(Pavex::HKEY_CURRENT_USER, false, true, "\\SOFTWARE\\Nothing");
    // Creation is allowed for this storage, yet a deletion has nothing to remove and so must not
    // make the key.
    storage.DeleteValue("Anything");
    Pavex::TPavexRegistry registry(Pavex::HKEY_CURRENT_USER, Pavex::KEY_QUERY_VALUE);
    EXPECT_FALSE(registry.KeyExists("\\SOFTWARE\\Nothing"));
    // Without creation, reads and writes of a missing key fail quietly.
    Pavex::TPavexRegistryConfigStorage fixed(Pavex::HKEY_CURRENT_USER, false, false, "\\SOFTWARE\\Nothing");
    std::int32_t value = 0;
    EXPECT_FALSE(fixed.ReadInteger("X", value));
    EXPECT_FALSE(fixed.WriteInteger("X", 1));
    EXPECT_FALSE(registry.KeyExists("\\SOFTWARE\\Nothing"));
}

TEST_F(ConfigSectionsTest, ASectionWithNonSequentialIndexesFails)
{
    // Index 1 in the message is the place where the sequence breaks: the second property carries 2
    // there.
    PAVEX_EXPECT_THROW_TEXT(TBadSection section(UserStorage()), Pavex::EPavexAssertionFailed,
                            "Index unique and sequential (0, 1, 2, ...) --> TBadSection[Index: 1]");
    PAVEX_EXPECT_THROW_TEXT(C section(nullptr), Pavex::EPavexAssertionFailed, "ConfigReader is not assigned");
}

TEST_F(ConfigSectionsTest, FormatsOfTheStoredValues)
{
    Pavex::TPavexRegistryConfigStorage storage(Pavex::HKEY_CURRENT_USER, false, true, "\\SOFTWARE\\Formats");
    EXPECT_TRUE(storage.WriteBool("Bool", true));
    EXPECT_TRUE(storage.WriteFloat("Float", 1.5));
    Pavex::TMemoryStream bytes;
    bytes.WriteBuffer("\xAA\xBB", 2);
    EXPECT_TRUE(storage.WriteStream("Stream", &bytes));
    EXPECT_TRUE(storage.WriteString("Text", "t"));
    const std::string hive = UserHiveText();
    EXPECT_NE(hive.find("\"Bool\"=dword:00000001"), std::string::npos) << hive;
    // A float is stored as the eight bytes of an IEEE double, lowest byte first: 1.5 is
    // 3FF8000000000000 in hexadecimal, so f8 and 3f come last.
    EXPECT_NE(hive.find("\"Float\"=hex:00,00,00,00,00,00,f8,3f"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"Stream\"=hex:aa,bb"), std::string::npos) << hive;
    double value = 0;
    ASSERT_TRUE(storage.ReadFloat("Float", value));
    EXPECT_EQ(value, 1.5);
    Pavex::TMemoryStream read;
    ASSERT_TRUE(storage.ReadStream("Stream", &read));
    // The stream comes back rewound, so a caller can load from it at once.
    EXPECT_EQ(read.Position(), 0);
    EXPECT_EQ(read.DataString(), "\xAA\xBB");
    // A value of another type reads as none.
    std::int32_t number = 0;
    EXPECT_FALSE(storage.ReadInteger("Text", number));
    // The boolean was stored as a dword, not as the eight bytes of a double, so it must be refused
    // rather than converted.
    EXPECT_FALSE(storage.ReadFloat("Bool", value));
}

TEST_F(ConfigSectionsTest, ReadPersistentReadsAStoredObject)
{
    PavexPersistenceTest::RegisterTestClasses();
    PavexPersistenceTest::TAllKinds stored;
    stored.SetCaption("from the registry");
    stored.SetCount(7);
    Pavex::TMemoryStream stream;
    Pavex::SaveToStream(&stored, stream);
    // The pointer is kept because the storage is used again after the section has received it; the
    // section must stay alive for as long as that.
    auto* storage = UserStorage();
    ASSERT_TRUE(storage->WriteStream("Object", &stream));
    C section(storage);
    PavexPersistenceTest::TAllKinds read;
    ASSERT_TRUE(section.ReadPersistent("Object", &read));
    EXPECT_EQ(read.Caption(), "from the registry");
    EXPECT_EQ(read.Count(), 7);
    EXPECT_FALSE(section.ReadPersistent("Missing", &read));
    // A value that does not read is no value.
    Pavex::TMemoryStream junk;
    junk.WriteBuffer("\x01\x05junk!", 7);
    storage->WriteStream("Junk", &junk);
    // Data that cannot be read as an object must give false like a missing value, with no
    // exception reaching the caller.
    EXPECT_FALSE(section.ReadPersistent("Junk", &read));
}

TEST_F(ConfigSectionsTest, WithoutAUserKeyTheMachineKeyIsUsed)
{
    {
        Pavex::TPavexRegistry machine(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        machine.OpenKey(CONSOLE_KEY, true);
        machine.WriteString("Server", "machine-server");
    }
    C section(new Pavex::TPavexRegistryExConfigStorage(CONSOLE_KEY, false, true));
    EXPECT_EQ(section.Server(), "machine-server");
    section.SetConsoleMaxLines(77);
    // The write follows the read: with no user key it goes to the machine hive and must not create
    // a user value.
    EXPECT_NE(MachineHiveText().find("ConsoleMaxLines"), std::string::npos);
    EXPECT_EQ(UserHiveText().find("ConsoleMaxLines"), std::string::npos);
    // With a user key, the user's.
    {
        Pavex::TPavexRegistry user(Pavex::HKEY_CURRENT_USER, Pavex::KEY_ALL_ACCESS);
        user.OpenKey(CONSOLE_KEY, true);
        user.WriteString("Server", "user-server");
    }
    // Built after the user key exists, so the test does not show whether an already open section
    // would change hives.
    C userSection(new Pavex::TPavexRegistryExConfigStorage(CONSOLE_KEY, false, true));
    EXPECT_EQ(userSection.Server(), "user-server");
    // The fallback works for the whole key, not value by value. The machine hive still holds 77,
    // but the user key exists without this value, so the default of 500 is returned.
    EXPECT_EQ(userSection.ConsoleMaxLines(), 500);
}

// Runs this test program again, limited to the given filter and started through the prefix command
// if there is one, and returns its exit code. A separate process is needed because the user is
// changed by the command that starts it.
int RunSelf(const std::vector<std::string>& prefix, const std::string& filter)
{
    std::string self(4096, '\0');
    // readlink writes no terminating zero and returns the length, so the buffer is cut to that
    // length.
    self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv(CHILD_VARIABLE, "1", 1);
        std::vector<std::string> words = prefix;
        words.push_back(self);
        words.push_back("--gtest_filter=" + filter);
        std::vector<char*> arguments;
        // The pointers lead into the strings of words, which must stay unchanged until exec. The
        // reference in the loop matters, as a copy would be gone after each round.
        for (std::string& word : words)
            arguments.push_back(word.data());
        // exec finds the end of the arguments by this null pointer.
        arguments.push_back(nullptr);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that did not exit normally, for example one ended by a signal, gives 128, so it can
    // never pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// An unprivileged user reads the machine key (or the defaults when there is
// none) and its writes there are silently not kept.
TEST_F(ConfigSectionsTest, AnUnprivilegedUserKeepsNothingInTheMachineHive)
{
    {
        Pavex::TPavexRegistry machine(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        machine.OpenKey(CONSOLE_KEY, true);
        // The opposite of the default, so the child can tell a value read from the machine hive
        // from a default.
        machine.WriteBool("AutoScroll", false);
    }
    const std::string before = MachineHiveText();
    // The child's own configuration folder, where it may write.
    const std::string childConfig = m_Folder.File("child-config");
    ASSERT_EQ(::mkdir(childConfig.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so the full permissions are set again for a child that
    // runs as another user.
    ASSERT_EQ(::chmod(childConfig.c_str(), 0777), 0);
    // The other user must be able to pass through the test folder to reach both the hive and its
    // own folder.
    ASSERT_EQ(::chmod(m_Folder.Path().c_str(), 0755), 0);
    ::setenv("XDG_CONFIG_HOME", childConfig.c_str(), 1);
    std::vector<std::string> prefix;
    // Permission bits do not hold root back, so under root the child has to run as another user.
    // Without setpriv the test cannot show anything and is skipped.
    if (::geteuid() == 0) {
        if (::access("/usr/bin/setpriv", X_OK) != 0)
            GTEST_SKIP() << "needs setpriv to drop root";
        prefix = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
    } else {
        // The machine hive and its folder are read-only to a plain user.
        ASSERT_EQ(::chmod(m_Folder.File("machine/HKEY_LOCAL_MACHINE.reg").c_str(), 0444), 0);
        // The folder is closed as well as the file, since a writable folder would still allow the
        // file to be replaced.
        ASSERT_EQ(::chmod(m_Folder.File("machine").c_str(), 0555), 0);
    }
    EXPECT_EQ(RunSelf(prefix, "ConfigChildTest.UnprivilegedReadsAndWrites"), 0);
    // Compares the complete hive text, so an added key or a lost value would show as well as a
    // changed one.
    EXPECT_EQ(MachineHiveText(), before);
}

// Runs in the child of the test above.
TEST(ConfigChildTest, UnprivilegedReadsAndWrites)
{
    if (std::getenv(CHILD_VARIABLE) == nullptr)
        GTEST_SKIP() << "run by ConfigSectionsTest.AnUnprivilegedUserKeepsNothingInTheMachineHive";
    // This test has no fixture, so it installs the throwing contract handler itself for the length
    // of the test.
    Pavex::ContractHandlerScope contracts(&Pavex::ThrowingContractHandler);
    C section(new Pavex::TPavexRegistryExConfigStorage(CONSOLE_KEY, false, true));
    EXPECT_FALSE(section.AutoScroll());
    section.SetConsoleMaxLines(42);
    // The write reports no error, and the value read back is still the default, since nothing was
    // stored.
    EXPECT_EQ(section.ConsoleMaxLines(), 500);
    section.SetServer("mine");
    EXPECT_EQ(section.Server(), "");
    section.SetAutoScroll(true);
    // Setting the default would normally delete the stored value. The child may not do that, so
    // the machine's false remains.
    EXPECT_FALSE(section.AutoScroll());
    // A key the machine hive lacks: the defaults, and nothing kept.
    C other(new Pavex::TPavexRegistryExConfigStorage("\\SOFTWARE\\Zorvo\\Other", false, true));
    EXPECT_TRUE(other.AutoScroll());
    other.SetAutoScroll(false);
    EXPECT_TRUE(other.AutoScroll());
    EXPECT_EQ(other.ConsoleMaxLines(), 500);
}

} // namespace
} // namespace PavexConfigTest
