/*
 * Checks that the message catalogue is available once the library is loaded, and that exceptions
 * built from it carry the finished text. VORSK_MESSAGE joins a module name, a message id and the
 * values for %1 and %2, and What() then returns the filled-in sentence. The tests also pin what
 * survives when an exception is copied, assigned or rethrown through a base pointer.
 */
#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskCoreExceptions.h>
#include <VorskCore/VorskCoreMessageIds.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

using namespace Vorsk;

TEST(CoreMessages, CatalogueIsRegisteredWhenTheLibraryLoads)
{
    EXPECT_TRUE(VorskMessages::IsLoaded("VorskMsg-I"));
    EXPECT_GE(VorskMessagesInit::Count(), 1);
    struct Case {
        std::int32_t id;
        const char16_t* text;
    };
    const Case cases[] = {
        {CoreMessages::SECTION_NOT_FOUND, u"The section %1 does not exist."},
        {CoreMessages::VALUE_NOT_FOUND, u"The value %1 does not exist."},
        {CoreMessages::INVALID_CONVERSION, u"Unable to convert the value %1::%2 to the requested type."},
        {CoreMessages::INVALID_DATE_TIME, u"Invalid date time '%1'."},
        {CoreMessages::SECTION_ALREADY_EXISTS, u"The section %1 already exists."},
        {CoreMessages::DAYS, u"days"},
        {CoreMessages::VALUE_ALREADY_EXISTS, u"The value %1::%2 already exists."},
        {CoreMessages::VALUE_HAS_NO_DEFAULT, u"The value %1::%2 has no initial parameter."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VorskMessages::ReadMessage(CoreMessages::MODULE, c.id), c.text) << c.id;
    EXPECT_STREQ(CoreMessages::MODULE, "VORSK");
}

TEST(CoreMessages, ExceptionTextsComeFromTheCatalogue)
{
    const Config::CannotFindSectionException missing(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::SECTION_NOT_FOUND, "Net"));
    EXPECT_EQ(missing.What(), u"The section Net does not exist.");

    const Config::CannotFindValueException value(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::VALUE_NOT_FOUND, "Port"));
    // Copy() hands over a new object that the caller must delete. It keeps the dynamic type and
    // the text but not the message info, so the id can be read from the original alone.
    std::unique_ptr<BaseException> copy(value.Copy());
    EXPECT_EQ(typeid(*copy), typeid(Config::CannotFindValueException));
    EXPECT_EQ(copy->What(), u"The value Port does not exist.");
    EXPECT_FALSE(copy->GetMessageInfo());
    EXPECT_THROW(copy->Throw(), Config::ConfigException);

    // With French selected the text still comes out in English. The language outlives this block,
    // so it is set back to English below for whatever runs next.
    VorskMessages::CurrentLanguage(VorskMessages::FRENCH);
    const Config::InvalidConversionException conversion(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::INVALID_CONVERSION, "Net", "Port"));
    EXPECT_EQ(conversion.What(), u"Unable to convert the value Net::Port to the requested type.");
    VorskMessages::CurrentLanguage(VorskMessages::ENGLISH);
}

TEST(CoreExceptions, FollowTheLibraryPattern)
{
    const LogException log(VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::DAYS));
    EXPECT_EQ(log.What(), u"days");
    EXPECT_TRUE(log.GetMessageInfo());
    LogException assigned;
    assigned = log;
    EXPECT_TRUE(assigned.GetMessageInfo());
    // Assignment keeps the message info, while copy construction drops it.
    EXPECT_FALSE(LogException(log).GetMessageInfo());

    EXPECT_THROW(DateTimeException(u"bad").Throw(), Exception);
    EXPECT_THROW(FatalException().Throw(), FatalException);
    EXPECT_THROW(Config::ValueHasNoDefaultException(u"x").Throw(), Config::ConfigException);
}

} // namespace
