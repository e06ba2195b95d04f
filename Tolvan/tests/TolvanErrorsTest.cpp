// The indexer's errors and the "TOLVAN" catalogue.

#include "VorskTestSupport.h"

#include <Tolvan/TolvanException.h>

#include <WemboTolvan/WemboTolvanMessageIds.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace TolvanErrorsTests {

using Vorsk::VorskMessages;
using Vorsk::Testing::Utf8;

// Checks the message catalogue and the exceptions built from it. The table is indexed by message
// id, 0 to 10, so its order must follow the ids. The first tests read the catalogue directly and
// try to register a rival under the same name. The later ones make errors whose text comes from a
// catalogue entry with %1 filled in, and follow what happens to text and message record when an
// error is copied, thrown or assigned.
const char* const CATALOGUE_TEXTS[] = {
    "The following field expression is invalid: %1",
    "The following date expression is invalid: %1",
    "The following date with operation is invalid: %1",
    "The following exact phrase expression is invalid: %1",
    "The following Near expression is invalid: %1",
    "The following query syntax is invalid: %1",
    "The regular expression %1 is invalid.",
    "The following term is invalid: %1",
    "The following weighted Near expression is invalid: %1",
    "The query has too many terms and some of them will be ignored.",
    "The wildcard expression is too general.  Only the most common terms matching the expression will be used.",
};

TEST(TolvanCatalogue, Texts)
{
    const std::string module = Tolvan::TolvanMessages::MODULE;
    EXPECT_EQ(module, "TOLVAN");
    EXPECT_TRUE(VorskMessages::IsLoaded("TolvanMsg-I"));
    // The same English text is expected in each language slot, so a request in another language
    // still gives a readable message.
    for (int id = 0; id <= 10; ++id)
        for (int language = 0; language < VorskMessages::LANGUAGE_COUNT; ++language)
            EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, id, language)), CATALOGUE_TEXTS[id])
                << id << " " << language;
    // 11 is the first id past the end of the table, and an unknown id must throw instead of giving
    // an empty text.
    EXPECT_THROW(VorskMessages::ReadMessage(module, 11), Vorsk::MessageException);
}

TEST(TolvanCatalogue, SecondRegistrationAddsNothing)
{
    // An image under the same name whose one entry would replace message 0
    // and add message 11.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    const std::u16string text = u"other";
    // The image starts with its number of entries. Each entry is the module name's length and
    // bytes, the id, a slot count of 7 and then the slots.
    stream << std::uint32_t{2};
    for (std::uint32_t id : {0u, 11u}) {
        stream << std::uint32_t{6};
        stream.Write("TOLVAN", 6);
        // The first slot is marked 1 and followed by its length in bytes, not characters: "other"
        // has 5 UTF-16 units, so 10 is written. The six remaining slots are a lone 0 with no text.
        stream << id << std::uint32_t{7} << std::uint8_t{1} << static_cast<std::uint32_t>(text.size() * 2);
        stream.Write(text.data(), static_cast<std::uint32_t>(text.size() * 2));
        for (int slot = 1; slot < 7; ++slot)
            stream << std::uint8_t{0};
    }
    {
        // Lives in an inner block so that its destructor runs before the last check of the test.
        const Vorsk::VorskMessagesInit second(buffer.Bytes().data(), static_cast<std::uint32_t>(buffer.Bytes().size()),
                                              "TolvanMsg-I");
        EXPECT_EQ(Utf8(VorskMessages::ReadMessage("TOLVAN", 0)), CATALOGUE_TEXTS[0]);
        // Id 11 still fails, so the second image is ignored as a whole, not merged for the ids
        // that were free.
        EXPECT_THROW(VorskMessages::ReadMessage("TOLVAN", 11), Vorsk::MessageException);
    }
    // The second registrar's end leaves the library's catalogue in place.
    EXPECT_EQ(Utf8(VorskMessages::ReadMessage("TOLVAN", 6)), CATALOGUE_TEXTS[6]);
}

TEST(TolvanErrors, InvalidRegExInEveryLanguage)
{
    const Tolvan::InvalidRegEx error = Tolvan::MakeInvalidRegEx(u"a(b");
    // The message is the text of id 6 with %1 replaced by the expression as given.
    EXPECT_EQ(Utf8(error.What()), "The regular expression a(b is invalid.");
    const auto& info = error.GetMessageInfo();
    ASSERT_FALSE(info.IsNull());
    EXPECT_STREQ(info->GetModule(), "TOLVAN");
    EXPECT_EQ(info->GetMessageId(), 6);
    EXPECT_STREQ(info->GetContextFile(), "Tolvan\\src\\AddressPattern");
    for (int language = 0; language < VorskMessages::LANGUAGE_COUNT; ++language)
        EXPECT_EQ(Utf8(info->GetMsg(false, language)), "The regular expression a(b is invalid.") << language;

    // Caught as the library's base and as the system's.
    EXPECT_THROW(error.Throw(), Tolvan::InvalidRegEx);
    EXPECT_THROW(error.Throw(), Tolvan::Exception);
    EXPECT_THROW(error.Throw(), Vorsk::Exception);
}

// Copying, by Copy, by the copy constructor or by Throw, keeps the text but leaves the message
// record null. Assignment does carry the record. Code that needs the record after a catch can't
// get it from the thrown object.
TEST(TolvanErrors, CopiesCarryTheTextAssignmentTheRecord)
{
    const Tolvan::InvalidRegEx error = Tolvan::MakeInvalidRegEx(u"[");

    // Copy returns a new object that the caller must delete, hence the owning pointer.
    const std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
    // The copy must keep its derived type even though it is returned as the base.
    ASSERT_NE(dynamic_cast<Tolvan::InvalidRegEx*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), error.What());
    EXPECT_TRUE(copy->GetMessageInfo().IsNull());

    try {
        error.Throw();
    } catch (const Tolvan::InvalidRegEx& thrown) {
        EXPECT_EQ(thrown.What(), error.What());
        EXPECT_TRUE(thrown.GetMessageInfo().IsNull());
    }

    const Tolvan::InvalidRegEx copied(error);
    EXPECT_TRUE(copied.GetMessageInfo().IsNull());

    Tolvan::Exception target(u"before");
    target = error;
    EXPECT_EQ(target.What(), error.What());
    // Comparing addresses shows that both errors now share one record, not two equal ones.
    EXPECT_EQ(target.GetMessageInfo().Get(), error.GetMessageInfo().Get());
    // Assigns the object to itself through a second name. The record must survive, which it would
    // not if the old one were dropped before the new one is taken.
    const Tolvan::Exception& same = target;
    target = same;
    EXPECT_EQ(target.GetMessageInfo().Get(), error.GetMessageInfo().Get());

    const Tolvan::Exception base(u"text");
    const std::unique_ptr<Vorsk::BaseException> baseCopy(base.Copy());
    // Compares the exact type, because a cast to the base would also accept a derived class.
    EXPECT_EQ(typeid(*baseCopy), typeid(Tolvan::Exception));
    EXPECT_EQ(baseCopy->What(), u"text");
}

TEST(TolvanErrors, Constructors)
{
    EXPECT_TRUE(Tolvan::Exception().What().empty());
    EXPECT_TRUE(Tolvan::Exception().GetMessageInfo().IsNull());
    const char16_t* terminated = u"terminated";
    EXPECT_EQ(Tolvan::Exception(terminated).What(), u"terminated");
    EXPECT_EQ(Tolvan::Exception(std::u16string(u"wide")).What(), u"wide");
    // Built from a record, the error takes its text from the catalogue: id 7 with %1 replaced by
    // "xyz". The arguments "here" and 1 don't show up in the text. Unlike a copy, this object
    // keeps its record.
    const Tolvan::Exception fromRecord(Vorsk::MakeMessage(Tolvan::TolvanMessages::MODULE,
                                                          Tolvan::TolvanMessages::INVALID_TERM, "here", 1, "xyz"));
    EXPECT_EQ(Utf8(fromRecord.What()), "The following term is invalid: xyz");
    EXPECT_FALSE(fromRecord.GetMessageInfo().IsNull());
}

} // namespace TolvanErrorsTests
