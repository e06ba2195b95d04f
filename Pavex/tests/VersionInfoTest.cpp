// Version blocks: built and queried in memory, read back from a program
// that carries one, missing and damaged blocks, the cached value lookups,
// the product version taken apart and the ".rdl" stand-in.

#include "PavexTestSupport.h"

#include <Pavex/PavexFiles.h>
#include <Pavex/PavexVersionInfo.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

namespace {

using Pavex::TFileVersionInfo;

// Checks version blocks from building to reading. The first test builds a block in memory and
// queries it by path; the later ones read the block of a separate program, whose path the build
// supplies in this constant, through the caching reader and the class that splits the product
// version. Damaged and substitute files are made by reading that program's bytes, changing them
// where needed and writing them to a scratch folder.
const std::string VERSIONED = PAVEX_VERSIONED_PROGRAM;

// Binary mode keeps the bytes unchanged; a file that can't be opened gives an empty string, not an
// error.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Writes the bytes under the given name, sets mode 0755 so the copy is executable like a program,
// and returns its full path.
std::string CopyTo(const Vorsk::Testing::ScratchDirectory& folder, const std::string& name, const std::string& bytes)
{
    const std::string path = folder.Create(name, bytes);
    ::chmod(path.c_str(), 0755);
    return path;
}

class VersionInfoTest : public PavexTesting::ThrowingContracts {
protected:
    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(VersionInfoTest, VersionNumbersAndBlocksInMemory)
{
    std::uint32_t ms = 0;
    std::uint32_t ls = 0;
    ASSERT_TRUE(Pavex::ParseVersionNumbers("6.0.2800.1106", ms, ls));
    // The first two numbers share one 32-bit value, the first in the upper half: 6 * 65536 + 0 =
    // 393216.
    EXPECT_EQ(ms, 393216u);
    EXPECT_EQ(ls, (2800u << 16) | 1106u);
    // A single number is enough; it goes to the upper half and the missing second number counts as
    // 0.
    EXPECT_TRUE(Pavex::ParseVersionNumbers("3", ms, ls));
    EXPECT_EQ(ms, 3u << 16);
    // Refused are an empty text, an empty part at either end, a fifth part, a number above the
    // 16-bit limit of 65535 and a letter.
    for (const char* bad : {"", "1.", ".1", "1.2.3.4.5", "1.70000", "1.a"})
        EXPECT_FALSE(Pavex::ParseVersionNumbers(bad, ms, ls)) << bad;

    Pavex::TVersionBlockContents contents;
    contents.Fixed.FileVersionMS = 0x00010002;
    contents.Strings = {{"ProductName", "Kyto"}, {"Comments", ""}};
    const std::vector<std::uint8_t> block = Pavex::BuildVersionBlock(contents);
    const std::uint8_t* value = nullptr;
    std::uint32_t length = 0;
    ASSERT_TRUE(Pavex::QueryVersionValue(block, "\\", value, length));
    // The root path "\\" answers the fixed part, thirteen 32-bit fields or 52 bytes.
    EXPECT_EQ(length, 52u);
    // The path is written in other letter case than usual, so names must match without regard to
    // case.
    ASSERT_TRUE(Pavex::QueryVersionValue(block, "\\varfileinfo\\TRANSLATION", value, length));
    EXPECT_EQ(length, 4u);
    // The language is stored low byte first; contents sets no translation, so 0x0409 is the
    // default.
    EXPECT_EQ(value[0] | (value[1] << 8), 0x0409);
    // The middle part of the path is the language 0409 followed by the code page 04E4, both in
    // hex.
    ASSERT_TRUE(Pavex::QueryVersionValue(block, "\\StringFileInfo\\040904E4\\ProductName", value, length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value)), "Kyto");
    EXPECT_FALSE(Pavex::QueryVersionValue(block, "\\StringFileInfo\\040904E4\\Missing", value, length));
    // A block cut short answers nothing.
    std::vector<std::uint8_t> cut(block.begin(), block.end() - 3);
    EXPECT_FALSE(Pavex::QueryVersionValue(cut, "\\", value, length));
}

TEST_F(VersionInfoTest, AProgramsBlockIsReadBack)
{
    EXPECT_EQ(Pavex::FileVersionMS(VERSIONED), 393216u);
    TFileVersionInfo info(VERSIONED);
    EXPECT_EQ(info.FixedInfo().Signature, 0xFEEF04BDu);
    EXPECT_EQ(info.FixedInfo().FileVersionLS, (2800u << 16) | 1106u);
    // The %s is where the value name goes, so the translation is settled once for all lookups.
    EXPECT_EQ(info.StringPrefix(), "\\StringFileInfo\\040904E4\\%s");
    EXPECT_EQ(info.GetValue("ProductVersion"), "Code 3.5 ENU");
    EXPECT_EQ(info.GetValue("FileVersion"), "6.0.2800.1106");
    EXPECT_EQ(info.GetValue("OriginalFileName"), "PavexVersionedProgram");
    // A missing name is asked for once and answers "" every time.
    const std::int32_t queries = info.QueryCount();
    EXPECT_EQ(info.GetValue("SpecialBuild"), "");
    EXPECT_EQ(info.GetValue("SpecialBuild"), "");
    // Two requests for the missing name cost one query, so the failed lookup is cached as well.
    EXPECT_EQ(info.QueryCount(), queries + 1);
    EXPECT_EQ(info.GetValue("ProductVersion"), "Code 3.5 ENU");
    EXPECT_EQ(info.QueryCount(), queries + 1);
    PAVEX_EXPECT_THROW_TEXT(info.GetValue(""), Pavex::EPavexAssertionFailed, "PRE: AValueName <> ''");
}

TEST_F(VersionInfoTest, FilesWithoutABlockOrWithADamagedOne)
{
    // This test program carries no block.
    const std::string self = Pavex::ModuleFileName(nullptr, true);
    PAVEX_EXPECT_THROW_TEXT(TFileVersionInfo info(self), Pavex::EFileVersionInfoNotFound, "No version information.");
    // The same file makes the constructor raise, while FileVersionMS answers 0, so its callers
    // can't tell a missing block from version 0.0.
    EXPECT_EQ(Pavex::FileVersionMS(self), 0u);
    const std::string text = m_Folder.Create("notes.txt", "no program at all");
    EXPECT_THROW(TFileVersionInfo info(text), Pavex::EFileVersionInfoNotFound);
    // A catch block is used because both the stored error code and the text are checked; ENOENT is
    // 2 on Linux.
    try {
        TFileVersionInfo info(m_Folder.File("missing"));
        ADD_FAILURE() << "no error for a missing file";
    } catch (const Pavex::EFileVersionInfoError& error) {
        EXPECT_EQ(error.Error(), ENOENT);
        EXPECT_EQ(std::string(error.what()), "EFileVersionInfoError (Error Code: 2)");
    }
    EXPECT_EQ(Pavex::FileVersionMS(m_Folder.File("missing")), 0u);
    // An empty name is a broken precondition and raises, unlike a file that doesn't exist.
    PAVEX_EXPECT_THROW_TEXT(Pavex::FileVersionMS(""), Pavex::EPavexAssertionFailed, "PRE: AFileName <> ''");
    // A block whose length runs past the section is damaged, not read past.
    std::string bytes = ReadBytes(VERSIONED);
    // The length 8 is passed explicitly because the marker ends in a zero byte, which a plain C
    // string would drop.
    const std::size_t magic = bytes.find(std::string("KYTOVER\0", 8));
    ASSERT_NE(magic, std::string::npos);
    // The length follows the eight-byte marker, and 0xFF in its first two bytes makes it far too
    // large.
    bytes[magic + 8] = '\xFF';
    bytes[magic + 9] = '\xFF';
    const std::string damaged = CopyTo(m_Folder, "damaged", bytes);
    EXPECT_THROW(TFileVersionInfo info(damaged), Pavex::EFileVersionInfoError);
    EXPECT_EQ(Pavex::FileVersionMS(damaged), 0u);
}

TEST_F(VersionInfoTest, TheProductVersionTakenApart)
{
    Pavex::TMarivellVersionInfo info(VERSIONED);
    EXPECT_EQ(info.ProductCode, "Code");
    EXPECT_EQ(info.VersionText, "3.5");
    EXPECT_EQ(info.LanguageCode, "ENU");
    EXPECT_EQ(info.ProductName, "Versioned Program");
    EXPECT_EQ(info.FileDescription, "A program with a version block");
    EXPECT_EQ(info.CompanyName, "Marivell");
    // The digits are "6.0.2800.1106" without its dots, and the build number is its last part.
    EXPECT_EQ(info.FileVersionDigits, "6028001106");
    EXPECT_EQ(info.BuildNumber, "1106");
    struct Case {
        const char* text;
        const char* code;
        const char* version;
        const char* language;
    };
    // The first word is the code, a last word of letters is the language cut to three characters,
    // and what lies between is the version: "Kyto Console 2.1 DEUX" gives "Kyto", "Console 2.1"
    // and "DEU".
    for (const Case& c : {Case{"Code 3.5 ENU", "Code", "3.5", "ENU"}, Case{"Code", "Code", "", ""},
                          Case{"Code ENU", "Code", "", "ENU"}, Case{"Kyto Console 2.1 DEUX", "Kyto", "Console 2.1", "DEU"}}) {
        std::string code, version, language;
        Pavex::TMarivellVersionInfo::ParseProductVersion(c.text, code, version, language);
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
        EXPECT_EQ(language, c.language) << c.text;
    }
}

TEST_F(VersionInfoTest, AnRdlFileBesideTheProgramIsReadInstead)
{
    // The copy is of this test program, which carries no block, so any version found later must
    // come from the other file.
    const std::string program = CopyTo(m_Folder, "Console.bin", ReadBytes(Pavex::ModuleFileName(nullptr, true)));
    // This check has to come before the .rdl file is created, since that file turns the failure
    // into a success.
    EXPECT_THROW(Pavex::TMarivellVersionInfo info(program), Pavex::EFileVersionInfoNotFound);
    CopyTo(m_Folder, "Console.rdl", ReadBytes(VERSIONED));
    Pavex::TMarivellVersionInfo info(program);
    EXPECT_EQ(info.SourceFile, m_Folder.File("Console.rdl"));
    EXPECT_EQ(info.ProductCode, "Code");
}

} // namespace
