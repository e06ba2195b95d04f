/*
 * Tests ConfigFile from text to tables and back to disk. Loading splits the text into lines, fills
 * the table of sections, adds defaults and keeps a snapshot. Save compares the table with that
 * snapshot to find the changes, merges them into what the file holds by then, or overwrites it,
 * and keeps the comments and layout it finds. The later tests cover the replacement itself: new
 * content passes through a ".tmp" and a ".new" file, and locks on these keep two writers apart.
 */
#include <VorskFile/VorskConfigFile.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <Platform/Utf8.h>

#include "FileTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace VorskFile;
using VorskFile::Testing::Exists;
using VorskFile::Testing::ReadFile;
using VorskFile::Testing::RunUnprivileged;
using VorskFile::Testing::ScratchDirectory;
using Sections = Vorsk::Config::SectionTable;

// Exposes the tables and the parsing steps.
class TestConfigFile : public ConfigFile {
public:
    using ConfigFile::ConfigFile;
    // Lets a test give a file name alone or together with defaults. The inherited constructors
    // serve the other sources, such as a memory buffer.
    TestConfigFile(const std::string& fileName, const Vorsk::SmartPtrToConst<Vorsk::Config>& defaults = {})
        : ConfigFile(fileName, defaults)
    {
    }

    using ConfigFile::LoadFromVector;
    using ConfigFile::LoadWStringInVector;

    // The first table is the one that edits change. The second is the snapshot against which Save
    // measures them, so many tests check both.
    const Sections& Current() const { return m_Sections; }
    const Sections& Original() const { return m_OriginalSections; }
};

// The sections as one line of text: "S{x=1|y=a\nb}T{}", names as stored.
std::string Dump(const Sections& sections)
{
    // Entries come out in the order of the tables, not of the file: a size read from the file and
    // a mode added by defaults print as "mode=fast|size=10". Line feeds inside a value stay as
    // they are.
    std::string text;
    for (const auto& [name, values] : sections) {
        text += Platform::NarrowToUtf8(name) + "{";
        bool first = true;
        for (const auto& [valueName, entry] : values) {
            text += (first ? "" : "|") + Platform::NarrowToUtf8(valueName) + "=" + Platform::NarrowToUtf8(entry.text);
            first = false;
        }
        text += "}";
    }
    return text;
}

// Runs the two parsing steps without a file, defaults or snapshot. An InvalidConfigException
// passes through to the caller.
std::string ParseAndDump(const std::string& text)
{
    std::vector<std::u16string> lines;
    TestConfigFile::LoadWStringInVector(Platform::WidenUtf8(text), lines);
    Sections sections;
    TestConfigFile::LoadFromVector(lines, sections);
    return Dump(sections);
}

// Builds a configuration with one section to serve as defaults. Its key is used as a pattern for
// section names, not as a plain name.
Vorsk::SmartPtr<Vorsk::Config> Defaults(const std::u16string& key,
                                        std::initializer_list<std::pair<const char16_t*, const char16_t*>> values)
{
    Vorsk::SmartPtr<Vorsk::Config> defaults(new Vorsk::Config);
    // The section is a handle onto the configuration, so values created through it, even through
    // this const one, end up in the result.
    const Vorsk::Config::Section section = defaults->CreateSection(key);
    for (const auto& [name, text] : values)
        section.CreateValue(name, text);
    return defaults;
}

// gtest builds a new fixture for each test, so each one starts with its own scratch directory and
// no config.ini.
class ConfigFileTest : public ::testing::Test {
protected:
    // Replaces the whole file, which lets a test play another writer after a load, and returns the
    // path.
    std::string Write(const std::string& content) { return scratch.Create("config.ini", content); }
    std::string Read() const { return ReadFile(scratch.File("config.ini")); }

    ScratchDirectory scratch;
};

// ---- Reading ------------------------------------------------------------------------

TEST(ConfigFileParse, LinesAndValues)
{
    // Text on the left, the expected Dump on the right. CRLF, LF and CR alone end a line. Blanks
    // around a value go and those inside stay, the first equals sign splits the line, and a header
    // runs to its last bracket, so "[a]]" names the section "a]".
    struct Case {
        const char* text;
        const char* sections;
    };
    const Case cases[] = {
        {"[S]\r\nx=1\r\n", "S{x=1}"},
        {"[S]\n  x   =   1  \n", "S{x=1}"},
        {"[S]\rx =\ry = \r", "S{x=|y=}"},
        {"[S]\nx = a  b\t\n", "S{x=a  b}"},
        {"[ A ]\n[a]]\n", " A {}a]{}"},
        {"  [S]\t\nv.1_Z = a=b;c [d]\n", "S{v.1_Z=a=b;c [d]}"},
        {"; head\n\n   \n[S]\n\t; note\nx = 1\n", "S{x=1}"},
        // Lines of one name join with LF, whatever their case.
        {"[S]\nx = 1\nX = 2\nx =\n", "S{x=1\n2\n}"},
        {"", ""},
        // NEL (0x85) and FF are ordinary characters of a line.
        {"[S\xC2\x85]\n;\x0C\xC2\x85\n", "S\xC2\x85{}"},
    };
    // The text is added to the message so that a failing row can be told from the others.
    for (const Case& c : cases)
        EXPECT_EQ(ParseAndDump(c.text), c.sections) << c.text;
}

// One bad line refuses the whole text. Loading is strict in this, while Save drops such lines when
// it rewrites a file.
TEST(ConfigFileParse, InvalidLines)
{
    const char* const texts[] = {
        "[A]\nx = 1\n[a]\n",     // section names ignore case
        "[A] ; note\n",          // a header with anything after it
        "[A]\nx-y = 1\n",        // a value name outside the grammar
        "x = 1\n[A]\n",          // a value before any header
        "\xEF\xBB\xBF[A]\n",     // a byte-order mark is no blank
        "[]\n",                  // a header needs a name
        "[A]\nno equals sign\n", // neither header, value, blank nor comment
    };
    for (const char* text : texts)
        EXPECT_THROW(ParseAndDump(text), Vorsk::Config::InvalidConfigException) << text;
}

TEST_F(ConfigFileTest, LoadsBytesAsCharacters)
{
    // The byte E9 alone is not valid UTF-8. Loading takes a byte as the character of the same
    // number, here U+00E9, and decodes nothing.
    Write("[S]\r\nname = caf\xE9\r\n");
    const TestConfigFile config(scratch.File("config.ini"));
    EXPECT_EQ(config.Current().at(u"S").at(u"name").text, u"caf\u00E9");
    // Right after loading nothing has changed, so the snapshot equals the working table.
    EXPECT_EQ(Dump(config.Original()), Dump(config.Current()));
    EXPECT_EQ(config.GetFileName(), scratch.File("config.ini"));
}

// Loading a name that does not exist is no error: it creates an empty file and gives an empty
// configuration.
TEST_F(ConfigFileTest, MissingFileIsCreatedEmpty)
{
    const TestConfigFile config(scratch.File("config.ini"));
    EXPECT_TRUE(config.Empty());
    EXPECT_TRUE(Exists(scratch.File("config.ini")));
    EXPECT_EQ(Read(), "");
}

TEST_F(ConfigFileTest, UnreadableSourcesThrowCannotOpen)
{
    ::mkdir(scratch.File("dir").c_str(), 0777);
    try {
        TestConfigFile config(scratch.File("dir"));
        FAIL() << "a directory loaded";
    } catch (const Vorsk::Config::CannotOpenSourceException& exception) {
        EXPECT_NE(exception.WhatUtf8().find("It is impossible to open the configuration source " +
                                            scratch.File("dir") + "."),
                  std::string::npos)
            << exception.WhatUtf8();
    }
    // A missing file is created, but a missing folder is not, so this load fails.
    EXPECT_THROW(TestConfigFile(scratch.File("none/config.ini")), Vorsk::Config::CannotOpenSourceException);
}

TEST_F(ConfigFileTest, FromBuffer)
{
    // UTF-16 is read from the buffer's read position.
    MemoryBuffer wide;
    const std::u16string skipped = u"ignored";
    const std::u16string text = u"[\u0416]\r\nx = \u4E2D\r\n";
    // Sizes are in bytes, two for a UTF-16 unit here: "ignored" takes 14, and copying those 14 out
    // moves the read position to the start of the real text.
    wide.Write(skipped.data(), static_cast<std::uint32_t>(skipped.size() * 2));
    wide.Write(text.data(), static_cast<std::uint32_t>(text.size() * 2));
    std::u16string discard;
    wide.Copy(discard, static_cast<std::uint32_t>(skipped.size() * 2));
    const TestConfigFile fromWide(wide, Vorsk::CHARSET_UCS2LE);
    EXPECT_EQ(fromWide.Current().at(u"\u0416").at(u"x").text, u"\u4E2D");
    // Without a file there is nothing to measure changes against, so the snapshot stays empty, as
    // does the name.
    EXPECT_TRUE(fromWide.Original().empty());
    EXPECT_TRUE(fromWide.GetFileName().empty());

    // Any other charset converts the whole content, from the start.
    MemoryBuffer narrow;
    const std::string bytes = "[S]\nx = \x80\n";
    narrow.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    std::string part;
    // The 4 bytes taken out are "[S]" and its line feed. If reading went on from there, the value
    // would come before any header and the load would throw.
    narrow.Copy(part, 4);
    const TestConfigFile fromNarrow(narrow, Vorsk::CHARSET_CP1252);
    // Byte 80 is the euro sign in code page 1252. Taken as a character number it would have become
    // U+0080.
    EXPECT_EQ(fromNarrow.Current().at(u"S").at(u"x").text, u"\u20AC");
}

// ---- Defaults -----------------------------------------------------------------------

TEST_F(ConfigFileTest, DefaultsFillSectionsAndStayOutOfTheFile)
{
    // The pattern fits Index1 but not Other, so just the first section gains the missing mode. The
    // size from the file equals its default, which matters when saving.
    Write("[Index1]\r\nsize = 10\r\n[Other]\r\n");
    const auto defaults = Defaults(u"Index[0-9]+", {{u"size", u"10"}, {u"mode", u"fast"}});
    TestConfigFile config(scratch.File("config.ini"), defaults);
    EXPECT_EQ(Dump(config.Current()), "Index1{mode=fast|size=10}Other{}");
    // The defaults enter the snapshot as well, otherwise they would look like changes made by the
    // user.
    EXPECT_EQ(Dump(config.Original()), "Index1{mode=fast|size=10}Other{}");

    config[u"Index1"][u"mode"] = u"slow";
    config.Save("", false);
    // The size line is gone although nobody touched it: a value equal to its default is left out
    // of the file. Changing mode to "slow" makes it differ from its default, so it is written.
    EXPECT_EQ(Read(), "[Index1]\r\nmode = slow\r\n\r\n[Other]\r\n");

    // A value set back to its default leaves the file.
    config[u"Index1"][u"mode"] = u"fast";
    config.Save("", false);
    EXPECT_EQ(Read(), "[Index1]\r\n\r\n[Other]\r\n");
    // The snapshot keeps the default-valued entries.
    EXPECT_EQ(Dump(config.Original()), "Index1{mode=fast|size=10}Other{}");
}

// ---- Saving -------------------------------------------------------------------------

TEST_F(ConfigFileTest, SaveKeepsCommentsAndTheWrittenFormOfNames)
{
    Write("; Settings of the server\r\n"
          "\r\n"
          "[Server]\r\n"
          "  Port   =   80\r\n"
          "; the host\r\n"
          "Host=example\r\n"
          "; end of server\r\n"
          "   \r\n"
          "[Gone]\r\n"
          "; a comment of a removed section\r\n"
          "old = 1\r\n"
          "[Paths]\r\n"
          "data = /var/data\r\n");
    TestConfigFile config(scratch.File("config.ini"));
    // The lower-case name finds the value "Port", and the file must keep its own spelling.
    config[u"Server"][u"port"] = u"8080";
    config[u"Server"].CreateValue(u"Timeout", u"30");
    config[u"Paths"].RemoveValue(u"data");
    config.RemoveSection(u"Gone");
    config.CreateSection(u"New").CreateValue(u"a", u"b");
    config.Save("", false);

    // Of a kept line everything up to the equals sign stays, followed by one blank and the value,
    // so "Host=example" becomes "Host= example". New values go to the end of their section. The
    // header and values of a removed section go, but its comment stays and so ends up below
    // Server. New sections come last, and a blank line is put before a later header.
    EXPECT_EQ(Read(), "; Settings of the server\r\n"
                      "\r\n"
                      "[Server]\r\n"
                      "  Port   = 8080\r\n"
                      "; the host\r\n"
                      "Host= example\r\n"
                      "; end of server\r\n"
                      "   \r\n"
                      "Timeout = 30\r\n"
                      "; a comment of a removed section\r\n"
                      "\r\n"
                      "[Paths]\r\n"
                      "\r\n"
                      "[New]\r\n"
                      "a = b\r\n");
    const TestConfigFile reloaded(scratch.File("config.ini"));
    // Loading the result must give the same values as in memory, whatever the layout became.
    EXPECT_EQ(Dump(reloaded.Current()), Dump(config.Current()));
}

TEST_F(ConfigFileTest, MultiLineValues)
{
    // Two lines whose names differ in case form one value, joined by a line feed.
    Write("[S]\r\nx = 1\r\nX = 2\r\n");
    TestConfigFile config(scratch.File("config.ini"));
    EXPECT_EQ(config.Current().at(u"S").at(u"x").text, u"1\n2");
    config.Save("", false);
    // Rewritten at the place of the first line; the second line dropped.
    EXPECT_EQ(Read(), "[S]\r\nx = 1\r\nx = 2\r\n");

    // In place, empty pieces are left out; a new value keeps them.
    config[u"S"][u"x"] = u"a\n\nb";
    // The same text behaves differently by its place: x already has lines in the file and gives
    // "a" and "b", while the new y also gets a line for the empty piece in the middle.
    config[u"S"].CreateValue(u"y", u"a\n\nb");
    config.Save("", false);
    EXPECT_EQ(Read(), "[S]\r\nx = a\r\nx = b\r\ny = a\r\ny = \r\ny = b\r\n");

    // A CR inside a value rewritten in place cuts the line too, so the file
    // still loads.
    config[u"S"][u"x"] = u"c\rd";
    config.Save("", false);
    const TestConfigFile reloaded(scratch.File("config.ini"));
    // The value does not come back exactly as set: the CR cut it into two lines, and loading joins
    // them with a line feed.
    EXPECT_EQ(reloaded.Current().at(u"S").at(u"x").text, u"c\nd");
}

TEST_F(ConfigFileTest, InvalidLinesAreDroppedWhenRewriting)
{
    Write("[S]\r\nx = 1\r\n");
    TestConfigFile config(scratch.File("config.ini"));
    // Another writer spoils the file after the load.
    Write("[S] ; note\r\nx-y = 1\r\n[S]\r\nx = 1\r\n");
    // Even when overwriting, the present text of the file serves as the pattern for the layout.
    // Its bad header and bad value line are dropped rather than refused, which would have made the
    // save fail.
    config.Save("", true);
    EXPECT_EQ(Read(), "[S]\r\nx = 1\r\n");
}

// A merge of three states. The snapshot has a=1, b=2, c=3, memory has a=10, b=2 and no c, and the
// disk has b=20 and a section T. Changes against the snapshot win, so a becomes 10 and c goes; b
// was not changed here, so the 20 and T stay.
TEST_F(ConfigFileTest, SaveMergesWithChangesMadeByOthers)
{
    Write("[S]\r\na = 1\r\nb = 2\r\nc = 3\r\n");
    TestConfigFile config(scratch.File("config.ini"));
    config[u"S"][u"a"] = u"10";
    config[u"S"].RemoveValue(u"c");

    // Meanwhile another writer changes b and adds a section.
    {
        TestConfigFile other(scratch.File("config.ini"));
        other[u"S"][u"b"] = u"20";
        other.CreateSection(u"T").CreateValue(u"t", u"1");
        other.Save("", false);
    }

    // Saving a copy leaves the first object with its old table and snapshot, which the overwrite
    // at the end needs.
    TestConfigFile merged(config);
    merged.Save("", false);
    EXPECT_EQ(Read(), "[S]\r\na = 10\r\nb = 20\r\n\r\n[T]\r\nt = 1\r\n");

    // Overwriting writes the configuration as it stands in memory.
    config.Save("", true);
    // Overwriting ignores the work of the other writer: b is 2 again and T is gone.
    EXPECT_EQ(Read(), "[S]\r\na = 10\r\nb = 2\r\n");
}

TEST_F(ConfigFileTest, SaveToAnotherFile)
{
    Write("[S]\r\na = 1\r\n");
    TestConfigFile config(scratch.File("config.ini"));
    config[u"S"][u"a"] = u"2";
    const std::string copy = scratch.File("copy.ini");
    // The target does not exist yet, and the whole configuration is written to it, not just the
    // change.
    config.Save(copy, false);
    EXPECT_EQ(ReadFile(copy), "[S]\r\na = 2\r\n");
    // The snapshot still measures changes against the own file.
    EXPECT_EQ(Dump(config.Original()), "S{a=1}");
    EXPECT_EQ(Read(), "[S]\r\na = 1\r\n");

    // The own file named again counts as the own file.
    config.Save(scratch.Path() + "/./config.ini", false);
    // The path is spelled differently but leads to the same file, so the save counts as one to the
    // own file and renews the snapshot.
    EXPECT_EQ(Dump(config.Original()), "S{a=2}");
}

TEST_F(ConfigFileTest, SaveWithoutAnyFileName)
{
    TestConfigFile config;
    // The section has to survive the failed save, since the save under a wide name below writes
    // it.
    config.CreateSection(u"S");
    try {
        config.Save("", false);
        FAIL() << "saved without a file";
    } catch (const Vorsk::Config::CannotOpenSourceException& exception) {
        EXPECT_NE(exception.WhatUtf8().find("It is impossible to open the configuration source"), std::string::npos);
    }
    // A wide name is accepted too.
    config.Save(Platform::WidenUtf8(scratch.File("wide.ini")), false);
    EXPECT_EQ(ReadFile(scratch.File("wide.ini")), "[S]\r\n");
}

TEST_F(ConfigFileTest, RefusesWhatTheFileCannotHold)
{
    Write("[S]\r\na = 1\r\n");
    // Loads a fresh object for each change, so refused edits do not pile up. A refusal must come
    // before anything is written: both the file and the snapshot are checked to be as before.
    const auto refused = [&](const std::function<void(TestConfigFile&)>& change) {
        TestConfigFile config(scratch.File("config.ini"));
        change(config);
        EXPECT_THROW(config.Save("", true), Vorsk::Config::InvalidConfigException);
        EXPECT_EQ(Read(), "[S]\r\na = 1\r\n");
        EXPECT_EQ(Dump(config.Original()), "S{a=1}");
    };
    // Four things the file cannot hold: a value character above one byte, a value name with a
    // blank, a section name with a line break, and a section name with a character above one byte.
    refused([](TestConfigFile& c) { c[u"S"][u"a"] = u"\u4E2D"; });
    refused([](TestConfigFile& c) { c[u"S"].CreateValue(u"my value", u"1"); });
    refused([](TestConfigFile& c) { c.CreateSection(u"A\nB"); });
    refused([](TestConfigFile& c) { c.CreateSection(u"\u0416"); });
}

// ---- Replacing the file ---------------------------------------------------------------

TEST_F(ConfigFileTest, SaveReplacesTheFileWhole)
{
    Write("[S]\r\na = 1\r\n");
    ::chmod(scratch.File("config.ini").c_str(), 0640);
    struct stat before;
    ASSERT_EQ(::stat(scratch.File("config.ini").c_str(), &before), 0);
    TestConfigFile config(scratch.File("config.ini"));
    config[u"S"][u"a"] = u"2";
    config.Save("", false);

    struct stat after;
    ASSERT_EQ(::stat(scratch.File("config.ini").c_str(), &after), 0);
    // A different inode shows that a new file took the name, instead of the old one being written
    // over in place. The permissions have to be carried over for that reason, and the helper files
    // must be gone.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_FALSE(Exists(scratch.File("config.ini.tmp")));
    EXPECT_FALSE(Exists(scratch.File("config.ini.new")));
}

TEST_F(ConfigFileTest, LoadingFinishesAnInterruptedReplacement)
{
    // A crash after the new content was moved to ".new": it is complete.
    Write("[S]\r\na = old\r\n");
    scratch.Create("config.ini.new", "[S]\r\na = new\r\n");
    // A crash while the temporary file was written: it is ignored.
    scratch.Create("config.ini.tmp", "[S]\r\na = ha");
    // The load completes the replacement before it reads: ".new" takes the place of config.ini, so
    // the new value is seen and the helper name disappears. The half-written ".tmp" plays no part.
    const TestConfigFile config(scratch.File("config.ini"));
    EXPECT_EQ(config.Current().at(u"S").at(u"a").text, u"new");
    EXPECT_FALSE(Exists(scratch.File("config.ini.new")));
    EXPECT_EQ(Read(), "[S]\r\na = new\r\n");

    // The old file may be gone already.
    ::unlink(scratch.File("config.ini").c_str());
    scratch.Create("config.ini.new", "[S]\r\na = newer\r\n");
    // Without config.ini the load must still find the ".new" file, and not create an empty one as
    // it does for a name that is missing altogether.
    const TestConfigFile again(scratch.File("config.ini"));
    EXPECT_EQ(again.Current().at(u"S").at(u"a").text, u"newer");

    // Saving over a stale temporary file works.
    TestConfigFile changed(again);
    changed[u"S"][u"a"] = u"last";
    changed.Save("", false);
    EXPECT_EQ(Read(), "[S]\r\na = last\r\n");
}

TEST_F(ConfigFileTest, ANewFileOfAWriterAtWorkIsLeftAlone)
{
    Write("[S]\r\na = old\r\n");
    const std::string fresh = scratch.Create("config.ini.new", "[S]\r\na = half");
    const int held = ::open(fresh.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // An flock belongs to the open descriptor, so this one counts against the load below although
    // both are in one process. It plays the writer that is still filling the file.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    const TestConfigFile config(scratch.File("config.ini"));
    // The lock is what tells a file in progress from one left by a crash. Without that check the
    // half-written value would have replaced the old one.
    EXPECT_EQ(config.Current().at(u"S").at(u"a").text, u"old");
    EXPECT_TRUE(Exists(fresh));
    ::close(held);
}

TEST_F(ConfigFileTest, ASecondWriterFailsWithoutHarm)
{
    Write("[S]\r\na = 1\r\n");
    TestConfigFile config(scratch.File("config.ini"));
    const std::string temporary = scratch.Create("config.ini.tmp", "");
    const int held = ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    // The lock on the temporary file marks a writer at work. A temporary file without one is just
    // a leftover, and saving over it succeeds.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    config[u"S"][u"a"] = u"2";
    EXPECT_THROW(config.Save("", false), Vorsk::Config::CannotOpenSourceException);
    EXPECT_EQ(Read(), "[S]\r\na = 1\r\n");
    // The snapshot must stay at 1, because the change has not reached the file and a later save
    // still has to see it as a change.
    EXPECT_EQ(Dump(config.Original()), "S{a=1}");
    ::close(held);
}

TEST_F(ConfigFileTest, SaveThroughALinkReplacesItsTarget)
{
    const std::string target = scratch.Create("real.ini", "[S]\r\na = 1\r\n");
    // The target is relative, so it is looked up in the folder of the link.
    ASSERT_EQ(::symlink("real.ini", scratch.File("config.ini").c_str()), 0);
    TestConfigFile config(scratch.File("config.ini"));
    config[u"S"][u"a"] = u"2";
    config.Save("", false);
    struct stat status;
    // lstat looks at the link itself, where stat would follow it. Replacing the name config.ini
    // directly would have turned the link into a plain file and left real.ini with the old value.
    ASSERT_EQ(::lstat(scratch.File("config.ini").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(ReadFile(target), "[S]\r\na = 2\r\n");
}

TEST_F(ConfigFileTest, AReadOnlyDirectoryRefusesTheSave)
{
    // As root the check runs in a child that has dropped its privileges.
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0755), 0);
    const std::string content = "[S]\r\na = 1\r\n";
    const std::string name = Write(content);
    // The file itself is writable for everyone, so the refusal can come just from the folder: a
    // save needs to create files beside it, and mode 0555 forbids that. Loading still works.
    ASSERT_EQ(::chmod(name.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(scratch.Path().c_str(), 0555), 0);
    EXPECT_TRUE(RunUnprivileged([&] {
        TestConfigFile config(name);
        config[u"S"][u"a"] = u"2";
        try {
            config.Save("", false);
        } catch (const Vorsk::Config::CannotOpenSourceException& exception) {
            // The content is compared inside the child and returned with the check of the message
            // as one bool, since a failed expectation there would not reach the parent.
            return ReadFile(name) == content && exception.WhatUtf8().find(name) != std::string::npos;
        }
        return false;
    }));
}

} // namespace
