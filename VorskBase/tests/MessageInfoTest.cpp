/*
 * Checks how MessageInfo turns a module name, an id and parameters into a finished text. The
 * fixture fills the shared VorskMessages catalogue with a few English texts, then each test adds
 * parameters in order and compares what GetMsg returns. Further tests cover the system error text
 * that goes in parentheses behind a catalogue text, the source position that GetMsg(true) appends,
 * and the fallback from an untranslated language to English.
 */
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

using namespace Vorsk;

class MessageInfoTest : public testing::Test {
protected:
    // The member m_Catalogue is built before this body runs, so the catalogue already exists when
    // AddMessage needs it.
    MessageInfoTest()
    {
        VorskMessages::AddMessage(u"The fixed record size is not valid for B-Tree %1.", "VorskBTree", 2, 0);
        VorskMessages::AddMessage(u"%1 and %2", "Test", 1, 0);
        VorskMessages::AddMessage(u"%1%2%3%4%5%6%7%8%9%10%11", "Test", 11, 0);
        VorskMessages::AddMessage(u"100%1 %x %0 %", "Test", 3, 0);
    }

    // Parameters are added in list order, so the first one fills %1. A short list leaves the later
    // tokens unfilled.
    std::u16string Format(const char* module, std::int32_t id, std::initializer_list<const char16_t*> params)
    {
        MessageInfo info(module, id, "f.cpp", 1);
        for (const char16_t* p : params)
            info.AddParameter(p);
        return info.GetMsg(false);
    }

    VorskMessagesInit m_Catalogue;
};

TEST_F(MessageInfoTest, FillsParameters)
{
    EXPECT_EQ(Format("VorskBTree", 2, {u"docs.bt"}), u"The fixed record size is not valid for B-Tree docs.bt.");
    EXPECT_EQ(Format("Test", 1, {u"a", u"b"}), u"a and b");
    // A token without a parameter stays as it is.
    EXPECT_EQ(Format("Test", 1, {u"a"}), u"a and %2");
    // Only %1 is a token that has a parameter here, so "100%1" becomes "1000", while %x, %0 and
    // the lone % stay as plain text.
    EXPECT_EQ(Format("Test", 3, {u"0"}), u"1000 %x %0 %");
}

TEST_F(MessageInfoTest, InsertedTextIsNeverScannedAgain)
{
    EXPECT_EQ(Format("Test", 1, {u"%2", u"b"}), u"%2 and b");
    // Replacing token by token would find %2 inside the inserted "%20" and give "x0 and x".
    EXPECT_EQ(Format("Test", 1, {u"%20", u"x"}), u"%20 and x");
}

TEST_F(MessageInfoTest, TenthParameterIsNotTakenForTheFirst)
{
    // The longest number must win: reading %10 as %1 followed by a zero would put "a0" where "J"
    // belongs.
    EXPECT_EQ(Format("Test", 11, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i", u"J", u"K"}),
              u"abcdefghiJK");
    // With fewer parameters %10 names none and stays.
    EXPECT_EQ(Format("Test", 11, {u"a", u"b", u"c", u"d", u"e", u"f", u"g", u"h", u"i"}), u"abcdefghi%10%11");
}

TEST_F(MessageInfoTest, ParameterForms)
{
    MessageInfo info("Test", 1, "f.cpp", 1);
    info.AddParameter(std::int32_t(-42));
    info.AddParameter(std::uint32_t(4000000000u));
    info.AddParameter(2.5);
    // Doubles keep six significant digits and no trailing zeros, as 2.5 above shows.
    info.AddParameter(1.0 / 3.0);
    info.AddParameter(std::string());
    info.AddParameter(std::string("caf\xC3\xA9"));
    // A lone E9 byte is not valid UTF-8, so it is read as a single-byte character and gives the
    // same text as the UTF-8 form before it.
    info.AddParameter(std::string("caf\xE9"));
    // Long values are cut: 2000 characters go in and 1024 are kept.
    info.AddParameter(std::string(2000, 'x'));
    const auto& p = info.GetParameters();
    ASSERT_EQ(p.size(), 8u);
    EXPECT_EQ(p[0], u"-42");
    EXPECT_EQ(p[1], u"4000000000");
    EXPECT_EQ(p[2], u"2.5");
    EXPECT_EQ(p[3], u"0.333333");
    EXPECT_EQ(p[4], MessageInfo::EMPTY_PARAM_VALUE);
    EXPECT_EQ(p[4], u"\"\"");
    EXPECT_EQ(p[5], u"caf\u00E9");
    EXPECT_EQ(p[6], u"caf\u00E9");
    EXPECT_EQ(p[7].size(), 1024u);
}

TEST_F(MessageInfoTest, SystemErrors)
{
    // The cast selects the constructor that takes a system error code. Such an object has no
    // module, and its id is -1.
    const MessageInfo notFound(std::uint32_t(ENOENT), "f.cpp", 1);
    EXPECT_EQ(notFound.GetModule(), nullptr);
    EXPECT_EQ(notFound.GetMessageId(), -1);
    EXPECT_FALSE(notFound.GetLastError().empty());
    // No catalogue text: the system text alone, without parentheses.
    EXPECT_EQ(notFound.GetMsg(false), notFound.GetLastError());
    EXPECT_EQ(notFound.GetLastError().find(u'\n'), std::u16string::npos);

    const MessageInfo none(std::uint32_t(0), "f.cpp", 1);
    EXPECT_EQ(none.GetMsg(false), u"");

    MessageInfo both("VorskBTree", 2, "f.cpp", 1);
    both.AddParameter(u"t");
    both.SetLastError(u"Disk full");
    EXPECT_EQ(both.GetMsg(false), u"The fixed record size is not valid for B-Tree t. (Disk full)");
    // Error code 0 means no error, so it clears the text set before.
    both.SetLastError(std::uint32_t(0));
    EXPECT_EQ(both.GetLastError(), u"");
}

TEST_F(MessageInfoTest, ContextIsAppendedOnRequest)
{
    MessageInfo info("VorskBTree", 2, "src/VorskBTree", 42);
    info.AddParameter(u"t");
    EXPECT_EQ(info.GetMsg(true), u"The fixed record size is not valid for B-Tree t. (src/VorskBTree:42)");

    // The macro takes its trailing arguments as parameters, "x" for %1 and 5 for %2, and records
    // the file and line of the call.
    const auto made = VORSK_MESSAGE("Test", 1, "x", 5);
    EXPECT_EQ(made->GetMsg(false), u"x and 5");
    EXPECT_GT(made->GetContextLine(), 0);
    EXPECT_NE(std::strstr(made->GetContextFile(), "MessageInfoTest.cpp"), nullptr);
}

TEST_F(MessageInfoTest, FrenchFallsBackToEnglish)
{
    EXPECT_EQ(Format("Test", 1, {u"a", u"b"}), u"a and b");
    MessageInfo info("Test", 1, "f.cpp", 1);
    info.AddParameter(u"a");
    info.AddParameter(u"b");
    // No French text was added for this key, so the English one is filled instead.
    EXPECT_EQ(info.GetMsg(false, VorskMessages::FRENCH), u"a and b");
}

} // namespace
