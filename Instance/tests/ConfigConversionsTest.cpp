// The keyword conversions: their tables, case rules and errors.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <CrawlersEngine/InformationSource.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskScheduler/VorskSchedule.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;

// A conversion as a number: the enumeration's value.
using Conversion = std::function<std::int32_t(const std::u16string&)>;

// One row of the table below. Fails decides how Expected is read: {"highest", 2, false} must
// return 2, while {" highest", 96, true} must throw, and 96 then picks the message whose text is
// compared.
struct Case {
    // Goes into the failure trace alone; no check depends on it.
    const char* Name;
    Conversion Convert;
    // Must not be null, because a std::u16string is built from it for the conversion.
    const char16_t* Text;
    std::int32_t Expected; // the value, or the message id when Fails
    bool Fails;
};

// Gives the converter conversion, which has two output arguments, the one-number form that
// Conversion needs. An exception passes straight through, so failing rows work as they do for the
// other functions.
std::int32_t ConverterNumber(const std::u16string& text)
{
    // Both outputs start with values that a missed write would expose: with detect left true,
    // "html" would give -100, and with the type left at XML it would give 13 instead of 4.
    bool detect = true;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM type = ZorvoConvertersNS::CONVERTER_TYPE_XML;
    CH::StringToConverterType(text, detect, type);
    // The converter rows expect types from 3 to 16, so -100 cannot be mistaken for one. The type
    // is dropped when detect is set; ConverterTypeClearsItsOutputsFirst checks it for that case.
    return detect ? -100 : type; // -100 stands for the detect flag
}

// Expands to two initializers, the function's name as text and a lambda calling it, so a row with
// CONV and three more values fills the five members of Case. The cast lets enumerations and bool
// share one column: StringToBool("true") is expected as 1.
#define CONV(f) #f, [](const std::u16string& t) { return static_cast<std::int32_t>(CH::f(t)); }

// Expected values are plain numbers instead of enumerators, so renumbering an enumeration fails
// here even though the code still compiles. The case rules show in pairs of rows: "HIGHEST" gives
// the same 2 as "highest", but "Web" gives 3 where "web" gives 0, and "Sunday" fails where
// "sunday" gives 1. A function with a fallback value has rows for it with Fails false, such as
// "Day" giving -1.
const Case CASES[] = {
    // Thread priorities, case-insensitive, never trimmed.
    {CONV(StringToThreadPriority), u"highest", 2, false},
    {CONV(StringToThreadPriority), u"HIGHEST", 2, false},
    {CONV(StringToThreadPriority), u"Highest", 2, false},
    {CONV(StringToThreadPriority), u"abovenormal", 1, false},
    {CONV(StringToThreadPriority), u"Normal", 0, false},
    {CONV(StringToThreadPriority), u"belownormal", -1, false},
    {CONV(StringToThreadPriority), u"lowest", -2, false},
    {CONV(StringToThreadPriority), u" highest", 96, true},
    {CONV(StringToThreadPriority), u"idle", 96, true},
    // Source priorities: an empty text is normal.
    {CONV(StringToSourcePriority), u"", 4, false},
    {CONV(StringToSourcePriority), u"highest", 16, false},
    {CONV(StringToSourcePriority), u"AboveNormal", 8, false},
    {CONV(StringToSourcePriority), u"belownormal", 2, false},
    {CONV(StringToSourcePriority), u"lowest", 1, false},
    {CONV(StringToSourcePriority), u"high", 90, true},
    // Address pattern kinds: an empty text is neither.
    {CONV(StringToAddressPatternType), u"", 0, false},
    {CONV(StringToAddressPatternType), u"Wildcard", 2, false},
    {CONV(StringToAddressPatternType), u"regularexpression", 1, false},
    {CONV(StringToAddressPatternType), u"regex", 66, true},
    // Log levels: no word gives 1.
    {CONV(StringToMinimumSeverity), u"all", 0, false},
    {CONV(StringToMinimumSeverity), u"Warnings", 2, false},
    {CONV(StringToMinimumSeverity), u"errors", 3, false},
    {CONV(StringToMinimumSeverity), u"FATALERRORS", 4, false},
    {CONV(StringToMinimumSeverity), u"important", 83, true},
    // Stemmers: "stemmy" without digits is the first suffix-table one.
    {CONV(StringToStemmingType), u"nostemming", 0, false},
    {CONV(StringToStemmingType), u"Porter", 1, false},
    {CONV(StringToStemmingType), u"stemmy", 2, false},
    {CONV(StringToStemmingType), u"stemmy301", 3, false},
    {CONV(StringToStemmingType), u"stemmy300", 92, true},
    // Robots.
    {CONV(StringToSupportedRobots), u"robotstxtonly", 1, false},
    {CONV(StringToSupportedRobots), u"robotsmetaonly", 2, false},
    {CONV(StringToSupportedRobots), u"all", 3, false},
    {CONV(StringToSupportedRobots), u"None", 0, false},
    {CONV(StringToSupportedRobots), u"robots", 93, true},
    // Reputations: an empty text is no reputation.
    {CONV(StringToReputation), u"lowest", 0, false},
    {CONV(StringToReputation), u"low", 1, false},
    {CONV(StringToReputation), u"belowmedium", 2, false},
    {CONV(StringToReputation), u"Medium", 3, false},
    {CONV(StringToReputation), u"abovemedium", 4, false},
    {CONV(StringToReputation), u"high", 5, false},
    {CONV(StringToReputation), u"higher", 6, false},
    {CONV(StringToReputation), u"HIGHEST", 7, false},
    {CONV(StringToReputation), u"", 89, true},
    // Field types.
    {CONV(StringToFieldType), u"long", 3, false},
    {CONV(StringToFieldType), u"Double", 1, false},
    {CONV(StringToFieldType), u"string", 0, false},
    {CONV(StringToFieldType), u"DATE", 2, false},
    {CONV(StringToFieldType), u"int", 80, true},
    // Schemes, exact: anything else is none, never an error.
    {CONV(StringToSchemeType), u"web", 0, false},
    {CONV(StringToSchemeType), u"files", 1, false},
    {CONV(StringToSchemeType), u"exchange", 2, false},
    {CONV(StringToSchemeType), u"Web", 3, false},
    {CONV(StringToSchemeType), u"", 3, false},
    // Extension actions; on error only the last two words.
    {CONV(StringToExtensionAction), u"retrieve", 1, false},
    {CONV(StringToExtensionAction), u"Reference", 2, false},
    {CONV(StringToExtensionAction), u"ignore", 3, false},
    {CONV(StringToExtensionAction), u"skip", 77, true},
    {CONV(StringToExtensionActionOnError), u"reference", 1, false},
    {CONV(StringToExtensionActionOnError), u"IGNORE", 2, false},
    {CONV(StringToExtensionActionOnError), u"retrieve", 77, true},
    // Converters ("detect" shows as -100).
    {"StringToConverterType", ConverterNumber, u"detect", -100, false},
    {"StringToConverterType", ConverterNumber, u"DETECT", -100, false},
    {"StringToConverterType", ConverterNumber, u"html", 4, false},
    {"StringToConverterType", ConverterNumber, u"wordperfect", 11, false},
    {"StringToConverterType", ConverterNumber, u"rtf", 9, false},
    {"StringToConverterType", ConverterNumber, u"Excel", 12, false},
    {"StringToConverterType", ConverterNumber, u"word", 3, false},
    {"StringToConverterType", ConverterNumber, u"pdf", 7, false},
    {"StringToConverterType", ConverterNumber, u"powerpoint", 8, false},
    {"StringToConverterType", ConverterNumber, u"plaintext", 10, false},
    {"StringToConverterType", ConverterNumber, u"zip", 14, false},
    {"StringToConverterType", ConverterNumber, u"xml", 13, false},
    {"StringToConverterType", ConverterNumber, u"Custom", 16, false},
    {"StringToConverterType", ConverterNumber, u"record", 70, true},
    {"StringToConverterType", ConverterNumber, u"mime", 70, true},
    {"StringToConverterType", ConverterNumber, u"keyview", 70, true},
    // Frequencies, exact: anything else is -1.
    {CONV(StringToScheduleType), u"hour", 0, false},
    {CONV(StringToScheduleType), u"day", 1, false},
    {CONV(StringToScheduleType), u"week", 2, false},
    {CONV(StringToScheduleType), u"month", 3, false},
    {CONV(StringToScheduleType), u"fixedinterval", 4, false},
    {CONV(StringToScheduleType), u"Day", -1, false},
    // Week days, exact.
    {CONV(StringToWeekDay), u"sunday", 1, false},
    {CONV(StringToWeekDay), u"monday", 2, false},
    {CONV(StringToWeekDay), u"tuesday", 3, false},
    {CONV(StringToWeekDay), u"wednesday", 4, false},
    {CONV(StringToWeekDay), u"thursday", 5, false},
    {CONV(StringToWeekDay), u"friday", 6, false},
    {CONV(StringToWeekDay), u"saturday", 7, false},
    {CONV(StringToWeekDay), u"Sunday", 98, true},
    // Booleans, exact.
    {CONV(StringToBool), u"true", 1, false},
    {CONV(StringToBool), u"false", 0, false},
    {CONV(StringToBool), u"True", 67, true},
    {CONV(StringToBool), u"1", 67, true},
    // Task types, exact: anything else is no task.
    {CONV(StringToTaskType), u"periodicrefresh", 0, false},
    {CONV(StringToTaskType), u"refreshlinksrankingengine", 6, false},
    {CONV(StringToTaskType), u"PeriodicRefresh", -1, false},
};

#undef CONV

// Rows are independent and the checks are non-fatal, so a wrong value or text in one row does not
// keep the later rows from running.
TEST(ConfigConversionsTest, EachTableWithItsCaseRuleAndError)
{
    for (const Case& c : CASES) {
        // All rows share the same few check lines, so without this trace a failure would not tell
        // which function and text caused it. The quotes make blanks and an empty text visible.
        SCOPED_TRACE(std::string(c.Name) + " \"" + Testing::N(c.Text) + "\"");
        if (!c.Fails) {
            // An exception here is not caught by the loop: it ends the test as a failure, and the
            // rows after it are not run.
            EXPECT_EQ(c.Convert(c.Text), c.Expected);
            continue;
        }
        // A try block instead of EXPECT_THROW, because the message has to be compared as well as
        // the class. An exception of another class leaves the loop and fails the test.
        try {
            c.Convert(c.Text);
            // Reached when the conversion returned instead of throwing.
            ADD_FAILURE() << "accepted";
        } catch (const CH::InvalidConversionException& error) {
            // %1 is the text exactly as given, blanks and all.
            const std::u16string expected = Vorsk::MessageInfo(InstanceMsg::MODULE, c.Expected, "", 0).GetMsg(false);
            // An empty text appears in messages as two quote marks, so the row for
            // StringToReputation with "" expects "" in place of %1.
            const std::u16string shown = std::u16string(c.Text).empty() ? u"\"\"" : std::u16string(c.Text);
            std::u16string filled = expected;
            // The template was fetched without parameters, so its placeholder is still there to be
            // filled by hand. A message lacking %1 makes find return npos, and replace then throws
            // std::out_of_range, which fails the test.
            filled.replace(filled.find(u"%1"), 2, shown);
            EXPECT_EQ(error.What(), filled);
        }
    }
}

// The table test takes its wording from the message catalogue and would follow a change there;
// this one spells the sentence out. Of the two blanks before "highest", one belongs to the
// sentence and one to the input.
TEST(ConfigConversionsTest, LeadingBlankIsShownInTheMessage)
{
    EXPECT_EQ(Testing::ErrorText([] { CH::StringToThreadPriority(u" highest"); }),
              u"The value  highest is not a valid thread priority.");
}

// Runs two conversions on the same pair of variables, to show that the result of a call does not
// depend on what the caller left in them.
TEST(ConfigConversionsTest, ConverterTypeClearsItsOutputsFirst)
{
    bool detect = true;
    // "Detect" names no type, so a conversion that set just the flag would leave PDF standing here
    // instead of NONE.
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM type = ZorvoConvertersNS::CONVERTER_TYPE_PDF;
    CH::StringToConverterType(u"Detect", detect, type);
    EXPECT_TRUE(detect);
    EXPECT_EQ(type, ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    // detect is still true from the first call, so the false expected below can come from nothing
    // but this call.
    CH::StringToConverterType(u"zip", detect, type);
    EXPECT_FALSE(detect);
    EXPECT_EQ(type, ZorvoConvertersNS::CONVERTER_TYPE_ZIP);
}

// ValidateSourceScheme returns nothing: a fitting address passes silently and a mismatch throws,
// so the two outcomes need different checks.
TEST(ConfigConversionsTest, SourceSchemeFitsItsKind)
{
    struct SchemeCase {
        CH::SourceType Type;
        const char16_t* Address;
        bool Fits;
    };
    // Web sources take http, https and ftp, file sources take file, and exchange sources take
    // mapi. SOURCE_TYPE_NONE refuses addresses that other kinds accept, so an unset kind does not
    // count as "no restriction".
    const SchemeCase cases[] = {
        {CH::SOURCE_TYPE_WEB, u"http://www.example.org/", true},
        {CH::SOURCE_TYPE_WEB, u"https://www.example.org/", true},
        {CH::SOURCE_TYPE_WEB, u"ftp://ftp.example.org/pub/", true},
        {CH::SOURCE_TYPE_WEB, u"file:///srv/share/", false},
        {CH::SOURCE_TYPE_FILES, u"file:///srv/share/", true},
        {CH::SOURCE_TYPE_FILES, u"http://www.example.org/", false},
        {CH::SOURCE_TYPE_EXCHANGE, u"mapi://Mailbox - Jane/Inbox", true},
        {CH::SOURCE_TYPE_EXCHANGE, u"file:///srv/share/", false},
        {CH::SOURCE_TYPE_NONE, u"http://www.example.org/", false},
        {CH::SOURCE_TYPE_NONE, u"file:///srv/share/", false},
    };
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(Testing::N(c.Address));
        // Built outside the try block, so an error while parsing the address cannot pass for a
        // scheme mismatch.
        const VorskNetwork::URI address(std::u16string(c.Address), false, true);
        if (c.Fits) {
            EXPECT_NO_THROW(CH::ValidateSourceScheme(c.Type, address));
            continue;
        }
        try {
            CH::ValidateSourceScheme(c.Type, address);
            ADD_FAILURE() << "accepted";
        } catch (const CH::InvalidConversionException& error) {
            // The expected text takes the address from the URI object, not from the row, so it
            // stays right if the object writes the address differently.
            EXPECT_EQ(error.What(), u"The URI " + address.GetUnescapedURI() + u" does not have a valid source type.");
        }
    }
    // The message names the address unescaped.
    const VorskNetwork::URI escaped(std::u16string(u"file:///srv/my%20share/"), false, true);
    // "%20" must come out as a blank. The text is literal here, since building it with
    // GetUnescapedURI would not show what that function returns.
    EXPECT_EQ(Testing::ErrorText([&] { CH::ValidateSourceScheme(CH::SOURCE_TYPE_WEB, escaped); }),
              u"The URI file:///srv/my share/ does not have a valid source type.");
}

// Copy and Throw are called through a base class pointer, yet must keep the real class. Otherwise
// an error that is stored and thrown again later would slip past the handlers for its own type.
TEST(ConfigConversionsTest, CopyAndThrowKeepClassAndText)
{
    try {
        CH::StringToWeekDay(u"Sunday");
        // FAIL leaves the test function at once, so the checks after this block do not run if
        // "Sunday" is accepted.
        FAIL();
    } catch (const CH::ConfigHelpersException& error) {
        // The caller owns what Copy returns; the unique_ptr frees it when the handler ends.
        const std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
        // Fatal, because the copy is dereferenced next. A null copy stops here too, since
        // dynamic_cast of null gives null.
        ASSERT_NE(dynamic_cast<CH::InvalidConversionException*>(copy.get()), nullptr);
        EXPECT_EQ(copy->What(), u"Sunday is not a valid week day.");
        try {
            // The handler below names the derived class, so an exception thrown with the base type
            // would not match it and would fail the test.
            copy->Throw();
        } catch (const CH::InvalidConversionException& thrown) {
            EXPECT_EQ(thrown.What(), error.What());
        }
    }
    // Built directly instead of being provoked by a conversion; LogFilesPath becomes the subject
    // of the sentence checked below.
    const CH::InvalidConfigException config(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::VALUE_EMPTY,
                                                                 CH::MESSAGE_CONTEXT, 1, u"LogFilesPath"));
    const std::unique_ptr<Vorsk::BaseException> copy(config.Copy());
    EXPECT_NE(dynamic_cast<CH::InvalidConfigException*>(copy.get()), nullptr);
    // The two classes must stay separate: a handler for conversion errors must not pick up a
    // configuration error.
    EXPECT_EQ(dynamic_cast<CH::InvalidConversionException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), u"LogFilesPath must not be empty.");
    EXPECT_THROW(copy->Throw(), CH::InvalidConfigException);
}

} // namespace
} // namespace Tolvan
