// Scrambled passwords: the form itself, its way back, and the completion
// that scrambles every password of a configuration before it is kept.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Tolvan::ConfigHelpers;
using VorskConfig::XMLConfig;

// These literals pin the form exactly: the mark ':' and then Base64 of the stream bytes. A change
// to the mark, the byte order or the count in front of the units breaks them, and with them
// passwords already kept in configurations.
TEST(ConfigScramblingTest, ScrambledFormOfKnownTexts)
{
    // Twelve Base64 characters with one '=' are 8 bytes: a two-byte count and three two-byte
    // units, 2 + 3 * 2.
    EXPECT_EQ(u":AwBhAGIAYwA=", ConfigHelpers::StringToEncryptedString(u"abc"));
    EXPECT_EQ(u":BgBzAGUAYwByAGUAdAA=", ConfigHelpers::StringToEncryptedString(u"secret"));
    // An empty text still has its two-byte count, so it becomes a marked text and not an empty
    // one; completion, tested below, leaves an empty password empty.
    EXPECT_EQ(u":AAA=", ConfigHelpers::StringToEncryptedString(u""));
}

// The stream bytes of a text, as the binary stream writes a wide string.
std::string StreamBytes(const std::u16string& text)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << text;
    return buffer.Bytes();
}

TEST(ConfigScramblingTest, ScrambledFormIsCoreutilsBase64OfTheStreamBytes)
{
    if (std::system("command -v base64 >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "coreutils base64 is not installed";
    const Vorsk::Testing::ScratchDirectory scratch;
    // The second text adds units outside ASCII and a surrogate pair; the third has 70000 units,
    // more than the 65535 a two-byte count can hold, and so exercises the long count.
    for (const std::u16string& text :
         {std::u16string(u"abc"), std::u16string(u"pass word \u00e9\u4e2d\U0001F600"), std::u16string(70000, u'x')}) {
        const std::string input = scratch.Create("clear", StreamBytes(text));
        // Without -w0 the tool breaks its output every 76 characters and ends it with a newline,
        // and the comparison would fail.
        const std::string command = "base64 -w0 '" + input + "'";
        const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        ASSERT_TRUE(pipe);
        std::string encoded;
        char chunk[4096];
        std::size_t read = 0;
        while ((read = std::fread(chunk, 1, sizeof chunk, pipe.get())) > 0)
            encoded.append(chunk, read);
        EXPECT_EQ(u":" + Platform::WidenUtf8(encoded), ConfigHelpers::StringToEncryptedString(text));
    }
}

TEST(ConfigScramblingTest, EveryTextComesBack)
{
    // The long texts step over the limit of the two-byte count one unit at a time: 65534, 65535
    // and 65536. The text that begins with the mark shows that a clear ':' is scrambled like the
    // rest.
    const std::u16string texts[] = {
        u"",
        u"abc",
        u":starts with the mark",
        u"\u041f\u0430\u0440\u043e\u043b\u044c \u5bc6\u7801 \U0001F511",
        std::u16string(65534, u'a'),
        std::u16string(65535, u'b'),
        std::u16string(65536, u'c'),
        std::u16string(70000, u'\u00e9'),
    };
    for (const std::u16string& text : texts) {
        const std::u16string scrambled = ConfigHelpers::StringToEncryptedString(text);
        // Unmarked text comes back as it is, so a scrambling that did nothing would pass the round
        // trip for "abc"; this check rules that out.
        ASSERT_EQ(u':', scrambled.front());
        EXPECT_EQ(text, ConfigHelpers::EncryptedStringToString(scrambled)) << text.size();
    }
}

TEST(ConfigScramblingTest, ClearTextsComeBackUnchanged)
{
    // The mark counts in first position alone: "a:b" and " :leading blank" contain it further on
    // and stay clear.
    for (const std::u16string text : {u"", u"plain", u"a:b", u" :leading blank"})
        EXPECT_EQ(text, ConfigHelpers::EncryptedStringToString(text));
}

TEST(ConfigScramblingTest, TextsNeverScrambledEndInTheStreamsError)
{
    // ":" alone, a count with no units behind it, and a long count that
    // claims 4 GiB: each ends at the end of the decoded bytes, without
    // reserving what the count claims.
    for (const std::u16string text : {u":", u":BQBhAA==", u"://///w==", u":////////", u":////////YQA="}) {
        // A lone ':' is not the form of an empty text, which carries a count; here even the count
        // is missing.
        EXPECT_THROW(ConfigHelpers::EncryptedStringToString(text), Vorsk::BinaryStreamGetEOFException)
            << Platform::NarrowToUtf8(text);
    }
}

// /Kyto/Global with the three global passwords, and sources below two
// physical indexes (one without collections, one collection without
// sources).
class ConfigCompletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const XMLConfig::SectionPtr root = m_Config.Root();
        m_Global = root->CreateSection(ConfigHelpers::SECTION_NAME_GLOBAL, u"");
        m_Global->CreateValue(ConfigHelpers::WEB_PROXY_PASSWORD_NAME, u"proxy");
        m_Global->CreateValue(ConfigHelpers::SUPPORT_SITE_PASSWORD_NAME, u"");
        // Already in scrambled form, so completion must leave it alone.
        m_Global->CreateValue(ConfigHelpers::MA_SMTP_PASSWORD_NAME, u":AwBhAGIAYwA=");
        const XMLConfig::SectionPtr indexes = root->CreateSection(ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES, u"");
        indexes->CreateSection(u"1", ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
        const XMLConfig::SectionPtr collections =
            indexes->CreateSection(u"2", ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX)
                ->CreateSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS, u"");
        collections->CreateSection(u"1", ConfigHelpers::SECTION_TYPE_COLLECTION);
        const XMLConfig::SectionPtr sources = collections->CreateSection(u"2", ConfigHelpers::SECTION_TYPE_COLLECTION)
                                                  ->CreateSection(ConfigHelpers::SECTION_TYPE_SOURCES, u"");
        m_Clear = sources->CreateSection(u"1", ConfigHelpers::SECTION_TYPE_SOURCE);
        m_Clear->CreateValue(ConfigHelpers::PASSWORD_NAME, u"secret");
        sources->CreateSection(u"2", ConfigHelpers::SECTION_TYPE_SOURCE)
            ->CreateValue(ConfigHelpers::PASSWORD_NAME, u"");
        // Committing empties the list of modifications, so what a test reads later is the work of
        // CompleteConfig and not of this setup.
        m_Config.CommitModifications();
    }

    XMLConfig::ModificationList Modifications() const
    {
        XMLConfig::ModificationList modifications;
        m_Config.GetModifications(modifications);
        return modifications;
    }

    XMLConfig m_Config{u"Kyto"};
    XMLConfig::SectionPtr m_Global;
    XMLConfig::SectionPtr m_Clear;
};

TEST_F(ConfigCompletionTest, ScramblesClearPasswordsOnly)
{
    ConfigHelpers::CompleteConfig(m_Config);

    EXPECT_EQ(u":BgBzAGUAYwByAGUAdAA=", m_Clear->GetConstValue(ConfigHelpers::PASSWORD_NAME)->WSValue());
    EXPECT_EQ(ConfigHelpers::StringToEncryptedString(u"proxy"),
              m_Global->GetConstValue(ConfigHelpers::WEB_PROXY_PASSWORD_NAME)->WSValue());
    EXPECT_EQ(u"", m_Global->GetConstValue(ConfigHelpers::SUPPORT_SITE_PASSWORD_NAME)->WSValue());
    EXPECT_EQ(u":AwBhAGIAYwA=", m_Global->GetConstValue(ConfigHelpers::MA_SMTP_PASSWORD_NAME)->WSValue());

    const XMLConfig::ModificationList modifications = Modifications();
    // Of the five passwords two are clear and not empty, "secret" and "proxy"; two are empty and
    // one is already marked.
    ASSERT_EQ(2U, modifications.size());
    for (const auto& modification : modifications)
        EXPECT_EQ(XMLConfig::VALUE_UPDATED, modification.Type);

    m_Config.CommitModifications();
    // A second run must change nothing: a marked value scrambled again would need two ways back,
    // and the last check, which unscrambles once, would not give "secret".
    ConfigHelpers::CompleteConfig(m_Config);
    EXPECT_TRUE(Modifications().empty());
    EXPECT_EQ(u"secret",
              ConfigHelpers::EncryptedStringToString(m_Clear->GetConstValue(ConfigHelpers::PASSWORD_NAME)->WSValue()));
}

TEST_F(ConfigCompletionTest, MissingPasswordIsTheConfigurationsError)
{
    m_Global->RemoveValue(ConfigHelpers::SUPPORT_SITE_PASSWORD_NAME);
    // Keeps the removal itself out of the count below.
    m_Config.CommitModifications();
    // Two modifications remain afterwards, and just two passwords can change, so both the source's
    // and the proxy's are done before the missing one is looked up; the exception takes nothing
    // back.
    EXPECT_THROW(ConfigHelpers::CompleteConfig(m_Config), XMLConfig::CannotFindValueException);
    // What was done before stays recorded.
    EXPECT_EQ(2U, Modifications().size());
}

} // namespace
