// UUIDs: generation, text forms, ProgIDs through the machine hive, and the
// text beside Python's uuid module for the same bytes.

#include <VorskWindows/VorskRegistry.h>
#include <VorskWindows/VorskUuid.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace VorskWindows::UuidTesting {

// Checks how Uuid parses, prints and generates values, with the registry kept in a scratch folder.
// SetUp sets KYTO_REGISTRY_DIR before a test touches the registry, so RegisterProgId writes to the
// same private hive that the Uuid constructor reads. A text may be a UUID or a ProgID registered
// there; one that yields no class id either way makes the constructor throw. Generated values are
// read back through Platform::UuidFromString and compared with Python's text for the same bytes.
class UuidTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("KYTO_REGISTRY_DIR", m_Folder.File("machine").c_str(), 1); }
    void TearDown() override { unsetenv("KYTO_REGISTRY_DIR"); }

    // A class id for a ProgID, as the class registry writes it.
    static void RegisterProgId(const std::string& progId, const std::string& clsid)
    {
        // The class id is stored just as it is passed, with or without braces, which the tests of
        // malformed ids rely on.
        RegKey::Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" + progId + "\\CLSID", RegKey::OPEN_OR_CREATE)
            ->CreateStringValue("", clsid);
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(UuidTest, TextForms)
{
    EXPECT_EQ(Uuid().AsString(), "00000000-0000-0000-0000-000000000000");
    EXPECT_EQ(Uuid().AsWString(), u"00000000-0000-0000-0000-000000000000");
    // Parsing accepts either case, even mixed, and the output is lower case.
    const Uuid parsed("6B29FC40-CA47-1067-b31d-00DD010662DA");
    EXPECT_EQ(parsed.AsString(), "6b29fc40-ca47-1067-b31d-00dd010662da");
    // The fields hold numbers, not text order: the first group is Data1, and the fourth group,
    // b31d, begins with the byte Data4[0], which is 0xB3.
    EXPECT_EQ(parsed.GetUUID().Data1, 0x6B29FC40u);
    EXPECT_EQ(parsed.GetUUID().Data2, 0xCA47u);
    EXPECT_EQ(parsed.GetUUID().Data4[0], 0xB3u);
    EXPECT_EQ(Uuid(u"6b29fc40-ca47-1067-b31d-00dd010662da").AsString(), parsed.AsString());
    Uuid copy;
    copy = parsed;
    EXPECT_EQ(copy.AsString(), parsed.AsString());
    EXPECT_EQ(Uuid(parsed.GetUUID()).AsString(), parsed.AsString());

    // Neither a UUID nor a registered ProgID.
    for (const char* text : {"", "{6b29fc40-ca47-1067-b31d-00dd010662da}", "6b29fc40-ca47-1067-b31d-00dd010662d",
                             "6b29fc40-ca47-1067-b31d-00dd010662dax", "6b29fc40xca47-1067-b31d-00dd010662da",
                             "6b29fc40-ca47-1067-b31d-00dd010662dg", "Kyto.Unknown"})
        EXPECT_THROW(Uuid{std::string(text)}, WindowsInvalidUUIDStringException) << text;
    EXPECT_THROW(Uuid{std::u16string()}, WindowsInvalidUUIDStringException);
}

TEST_F(UuidTest, ProgIdsResolveThroughTheMachineHive)
{
    RegisterProgId("Kyto.Search.3.0", "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    RegisterProgId("Kyto.Bare", "6B29FC40-CA47-1067-B31D-00DD010662DA");
    RegisterProgId("Kyto.Junk", "{6B29FC40-CA47-1067-B31D-00DD010662DA}x");
    EXPECT_EQ(Uuid("Kyto.Search.3.0").AsString(), "6b29fc40-ca47-1067-b31d-00dd010662da");
    // Key names are found regardless of case, so a ProgID in lower case resolves as well.
    EXPECT_EQ(Uuid("kyto.search.3.0").AsString(), "6b29fc40-ca47-1067-b31d-00dd010662da");
    EXPECT_EQ(Uuid(u"Kyto.Search.3.0").AsString(), "6b29fc40-ca47-1067-b31d-00dd010662da");
    // Only a class id of 38 characters counts.
    EXPECT_THROW(Uuid("Kyto.Bare"), WindowsInvalidUUIDStringException);
    // This one has 39 characters, the braced 38 and an x; the bare one above has 36.
    EXPECT_THROW(Uuid("Kyto.Junk"), WindowsInvalidUUIDStringException);
    // A class id that is no text.
    RegKey::Create("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\Kyto.Number\\CLSID", RegKey::OPEN_OR_CREATE)
        ->CreateDWORDValue("", 1);
    // A value of the wrong type ends in the same exception as an unknown name, not in a registry
    // error.
    EXPECT_THROW(Uuid("Kyto.Number"), WindowsInvalidUUIDStringException);
}

TEST_F(UuidTest, AMillionGeneratedAreDistinctAndReadBack)
{
    constexpr std::size_t COUNT = 1000000;
    // One slot for each value, allocated before the loop; std::array compares byte by byte, which
    // the sort below needs.
    std::vector<std::array<std::uint8_t, 16>> seen(COUNT);
    for (std::size_t i = 0; i < COUNT; ++i) {
        const Uuid uuid = Uuid::Generate();
        const Platform::GUID& guid = uuid.GetUUID();
        // The version is the top four bits of the 16-bit Data3: 0x4ABC >> 12 gives 4.
        ASSERT_EQ(guid.Data3 >> 12, 4) << "version";
        // The variant is the top two bits: 0xB3 is 10110011 in binary, and shifted by 6 it leaves
        // 10, which is 2.
        ASSERT_EQ(guid.Data4[0] >> 6, 2) << "variant";
        const std::string text = uuid.AsString();
        Platform::GUID back;
        ASSERT_TRUE(Platform::UuidFromString(text, back));
        ASSERT_TRUE(back == guid) << text;
        std::memcpy(seen[i].data(), &guid, 16);
    }
    // Sorting puts equal values side by side, so looking at neighbours finds any duplicate without
    // comparing every pair.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

TEST_F(UuidTest, TextIsPythonsForTheSameBytes)
{
    if (std::system("python3 -c 'import uuid' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is missing";
    // The GUID's bytes as they lie in memory: the fields little-endian, as
    // Python reads them with bytes_le.
    const std::string input = m_Folder.File("bytes.txt");
    std::vector<std::string> expected;
    {
        // The inner block closes the file, so that all lines are written out before Python reads
        // them.
        std::ofstream out(input);
        for (int i = 0; i < 2000; ++i) {
            // The first value is the nil UUID, so leading zeros in every group are compared too.
            const Uuid uuid = i == 0 ? Uuid() : Uuid::Generate();
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(&uuid.GetUUID());
            for (int b = 0; b < 16; ++b) {
                // Two digits and the terminating NUL.
                char hex[3];
                std::snprintf(hex, sizeof hex, "%02x", bytes[b]);
                out << hex;
            }
            out << '\n';
            expected.push_back(uuid.AsString());
        }
    }
    const std::string output = m_Folder.File("python.txt");
    // The newline after the import is needed, since Python does not accept a for statement after a
    // semicolon; the shell keeps it inside the single quotes.
    const std::string command = "python3 -c 'import sys, uuid\nfor line in sys.stdin: "
                                "print(uuid.UUID(bytes_le=bytes.fromhex(line.strip())))' < " +
                                input + " > " + output;
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(output);
    std::string line;
    std::size_t index = 0;
    while (std::getline(in, line)) {
        // Stops before an extra line would index past the end; the check after the loop catches
        // missing lines.
        ASSERT_LT(index, expected.size());
        EXPECT_EQ(line, expected[index]) << index;
        ++index;
    }
    EXPECT_EQ(index, expected.size());
}

} // namespace VorskWindows::UuidTesting
