// The "COMMANDSDISPATCHER" catalogue and the dispatcher's exception.

#include "CommandTestSupport.h"

#include <CommandDispatcher/CommandDispatcherException.h>
#include <VorskBase/VorskMessages.h>
#include <WemboCommandDispatcher/WemboCommandDispatcherMessageIds.h>

#include <gtest/gtest.h>

#include <memory>

namespace Tolvan {
namespace {

// The position in the array is the message id, so a new text goes at the end; one put in the
// middle would shift every id after it.
const std::u16string TEXTS[] = {
    u"Cannot create remote converter on %1. %2",
    u"Converting: %uri%",
    u"Indexed: %uri%",
    u"Loading queued commands from disk.",
    u"Pending conversion: %uri%",
    u"Pending indexing operations: %uri%",
    u"Indexed by reference%lasterror%: %uri%",
    u"Removed: %uri%",
    u"Saving queued commands to file.",
    u"Invalid version %1,  required: %2 for file %3",
    u"Unable to start the local converter (%1). At least one converter must be running.",
    u"The converter on %1 is unavailable (%2).",
    u"Removed (document is empty): %uri%",
    u"Refused an attachment whose address is not one of its document's (%1): %uri%",
    u"Attachments more than %1 levels below the crawled document are not converted: %uri%",
    u"Attachments past the first %1 of the crawled document are not converted: %uri%",
    u"Attachments past %1 KiB in all for the crawled document are not converted: %uri%",
    u"Not converted, the index keeps what it had of the document (%1): %uri%",
};
// Must equal the number of texts above. It bounds the loops and is itself the first id past the
// end, which the test expects to be refused.
constexpr std::int32_t TEXT_COUNT = 18;

TEST(CommandDispatcherMessagesTest, TextsAreVerbatimAndOtherLanguagesFallBackToEnglish)
{
    EXPECT_EQ(std::string(CommandDispatcherMessages::MODULE), "COMMANDSDISPATCHER");
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("CommandDispatcherMsg-I"));
    for (std::int32_t id = 0; id < TEXT_COUNT; ++id)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("COMMANDSDISPATCHER", id, Vorsk::VorskMessages::ENGLISH),
                  TEXTS[id])
            << id;
    // Ties the named constant to its place in the table, so the two cannot drift apart.
    EXPECT_EQ(CommandDispatcherMessages::INVALID_VERSION, 9);
    // Checks the table itself: the two spaces after the comma belong to the text, and tidying them
    // away would fail here.
    EXPECT_NE(TEXTS[9].find(u",  required"), std::u16string::npos);
    // From here on reads without a language argument run with French as the current language and
    // must still give the English texts.
    const Vorsk::Testing::LanguageScope french(Vorsk::VorskMessages::FRENCH);
    for (std::int32_t id = 0; id < TEXT_COUNT; ++id)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("COMMANDSDISPATCHER", id), TEXTS[id]) << id;
    EXPECT_THROW(Vorsk::VorskMessages::ReadMessage("COMMANDSDISPATCHER", TEXT_COUNT), Vorsk::MessageException);
}

// The catalogue stream form with two language slots, English present and
// the second empty, of the first 13 texts.
TEST(CommandDispatcherMessagesTest, TwoSlotImageIs1366Bytes)
{
    // Each text takes 36 fixed bytes (4 + 18 for the module, 4 for the id, 4 for the slot count, 1
    // + 4 before the English text, 1 for the empty slot) plus two per UTF-16 unit. With 447 units
    // in all: 4 + 13 * 36 + 2 * 447 = 1366.
    Testing::Bytes image;
    const std::string module = "COMMANDSDISPATCHER";
    image.U32(13);
    for (std::int32_t id = 0; id < 13; ++id) {
        image.U32(static_cast<std::uint32_t>(module.size())).Raw(module);
        image.U32(static_cast<std::uint32_t>(id)).U32(2);
        image.U8(1).U32(static_cast<std::uint32_t>(TEXTS[id].size() * 2));
        for (char16_t unit : TEXTS[id])
            image.U16(unit);
        // The empty second slot is one zero byte, with no length after it.
        image.U8(0);
    }
    EXPECT_EQ(image.Get().size(), 1366u);
}

TEST(CommandDispatcherExceptionTest, CopyAndThrowKeepClassAndText)
{
    const CommandDispatcherException error(
        VORSK_MESSAGE(CommandDispatcherMessages::MODULE, CommandDispatcherMessages::INVALID_VERSION, 7u, 20040315u,
                      std::string("/spool/CDSpooledCommands.lst")));
    EXPECT_EQ(error.What(), u"Invalid version 7,  required: 20040315 for file /spool/CDSpooledCommands.lst");
    ASSERT_TRUE(error.GetMessageInfo());

    // The caller owns the copy. It is held by its base type, so the cast below shows that the
    // derived class was kept.
    const std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
    ASSERT_NE(dynamic_cast<CommandDispatcherException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), error.What());
    try {
        // Thrown through a base reference: a plain throw of that reference would slice the object
        // to the base class, and the handler below would not catch it.
        static_cast<const Vorsk::BaseException&>(error).Throw();
    } catch (const CommandDispatcherException& thrown) {
        EXPECT_EQ(thrown.What(), error.What());
    }
    EXPECT_THROW(copy->Throw(), CommandDispatcherException);

    CommandDispatcherException assigned(u"other");
    assigned = error;
    EXPECT_EQ(assigned.What(), error.What());
    // Compares pointers: after assignment both exceptions share one message info object.
    EXPECT_EQ(assigned.GetMessageInfo().Get(), error.GetMessageInfo().Get());
    EXPECT_EQ(CommandDispatcherException().What(), u"");
    EXPECT_EQ(CommandDispatcherException(std::u16string(u"t")).What(), u"t");
}

} // namespace
} // namespace Tolvan
