/*
 * Checks how exceptions get their text, what a copy keeps and how they are thrown again through a
 * base reference. The fixture registers one message, and Invalid builds the information from which
 * the tests construct exceptions. The text is formatted during construction, so later catalogue or
 * language changes do not reach it. Copy and Throw act on the dynamic class, which lets code that
 * holds a BaseException pass an error on without slicing it.
 */
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using namespace Vorsk;

// Two levels of inheritance, so that a rethrown error can be caught as its own class, as its
// parent and as Exception.
VORSK_DECLARE_EXCEPTION(TreeException, Exception);
VORSK_DECLARE_EXCEPTION(TreeCorruptException, TreeException);
VORSK_DEFINE_EXCEPTION(TreeException)
VORSK_DEFINE_EXCEPTION(TreeCorruptException)

class ExceptionTest : public testing::Test {
protected:
    // Members are constructed before this body runs, so m_Catalogue already exists when the
    // message is added.
    ExceptionTest() { VorskMessages::AddMessage(u"The B-Tree %1 is invalid.", "TestTree", 4, 0); }

    SmartPtr<MessageInfo> Invalid(const char* name) { return VORSK_MESSAGE("TestTree", 4, name); }

    VorskMessagesInit m_Catalogue;
};

TEST_F(ExceptionTest, BuiltFromAMessageFormatsAtOnceAndKeepsTheInformation)
{
    const BaseException error(Invalid("index.bt"));
    EXPECT_EQ(error.What(), u"The B-Tree index.bt is invalid.");
    ASSERT_TRUE(error.GetMessageInfo());
    EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), 4);
    EXPECT_STREQ(error.GetMessageInfo()->GetModule(), "TestTree");

    // Changing the language later does not change the text.
    VorskMessages::AddMessage(u"L'arbre %1 est invalide.", "TestTree", 4, VorskMessages::FRENCH);
    // An existing exception keeps its English text; one built after the switch takes the French
    // text for the same id.
    VorskMessages::CurrentLanguage(VorskMessages::FRENCH);
    EXPECT_EQ(error.What(), u"The B-Tree index.bt is invalid.");
    EXPECT_EQ(BaseException(Invalid("x")).What(), u"L'arbre x est invalide.");
}

TEST_F(ExceptionTest, LibraryCopiesKeepTheTextOnly)
{
    const TreeException error(Invalid("a"));
    ASSERT_TRUE(error.GetMessageInfo());
    // Copy construction of a declared class carries just the text, so the message id must be read
    // before the copy is made.
    const TreeException copy(error);
    EXPECT_EQ(copy.What(), error.What());
    EXPECT_FALSE(copy.GetMessageInfo());

    TreeException assigned;
    // Assignment differs from copy construction: the information comes along.
    assigned = error;
    EXPECT_TRUE(assigned.GetMessageInfo());

    // BaseException and SEHException keep the information when copied, and so does SEHException's
    // Copy.
    const BaseException base(Invalid("b"));
    EXPECT_TRUE(BaseException(base).GetMessageInfo());
    const SEHException fault(Invalid("c"));
    EXPECT_TRUE(SEHException(fault).GetMessageInfo());
    std::unique_ptr<BaseException> faultCopy(fault.Copy());
    EXPECT_TRUE(faultCopy->GetMessageInfo());
}

TEST_F(ExceptionTest, CopyAndThrowKeepTheDynamicClass)
{
    const TreeCorruptException error(u"corrupt");
    // Called through the base to show that the dynamic class decides. The caller owns the result.
    std::unique_ptr<BaseException> copy(static_cast<const BaseException&>(error).Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(typeid(*copy), typeid(TreeCorruptException));
    EXPECT_EQ(copy->What(), u"corrupt");

    // Throw leaves the object usable, so the same copy can be thrown repeatedly.
    EXPECT_THROW(copy->Throw(), TreeCorruptException);
    EXPECT_THROW(copy->Throw(), TreeException);
    EXPECT_THROW(copy->Throw(), Exception);
    try {
        copy->Throw();
    } catch (const BaseException& caught) {
        EXPECT_EQ(caught.What(), u"corrupt");
        // The original was built from plain text, so there was no message information to carry.
        EXPECT_FALSE(caught.GetMessageInfo());
    }

    const MessageException message(u"m");
    std::unique_ptr<BaseException> messageCopy(message.Copy());
    EXPECT_EQ(typeid(*messageCopy), typeid(MessageException));
    EXPECT_THROW(messageCopy->Throw(), Exception);
}

TEST_F(ExceptionTest, UnknownMessageThrowsMessageExceptionInstead)
{
    try {
        // The lookup fails while the TreeException is still being constructed, so the
        // MessageException escapes from its constructor and takes its place.
        throw TreeException(VORSK_MESSAGE("NoSuchModule", 1));
    } catch (const MessageException& error) {
        EXPECT_EQ(error.What(), u"VorskMessages Error: Message not found in database.");
        // Returning here skips the failure below, which is reached when another exception or none
        // arrives.
        return;
    } catch (...) {
    }
    ADD_FAILURE() << "expected MessageException";
}

TEST(Exception, StreamExceptionsHaveNoText)
{
    EXPECT_EQ(BinaryStreamPutEOFException().What(), u"");
    EXPECT_EQ(BinaryStreamGetEOFException().What(), u"");
    EXPECT_EQ(BinaryStreamOperationStopped().What(), u"");
    EXPECT_THROW(BinaryStreamGetEOFException().Throw(), BinaryStreamException);
}

TEST(Exception, TextConstructors)
{
    EXPECT_EQ(BaseException(u"text").What(), u"text");
    EXPECT_EQ(TreeException(std::u16string(u"wide")).What(), u"wide");
    // A null pointer is accepted and gives empty text.
    EXPECT_EQ(TreeException(static_cast<const char16_t*>(nullptr)).What(), u"");
    BaseException error;
    error.SetWhat(u"set");
    EXPECT_EQ(error.GetWhat(), u"set");
    // U+00E9 becomes the two bytes C3 A9 in UTF-8.
    EXPECT_EQ(BaseException(u"caf\u00E9").WhatUtf8(), "caf\xC3\xA9");
}

} // namespace
