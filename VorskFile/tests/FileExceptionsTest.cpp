/*
 * Checks that file exceptions can be caught by their base classes, keep their class when copied
 * and rethrown through a base pointer, and give the expected text. VORSK_MESSAGE ties a module and
 * a message id to string arguments, and What() returns the finished UTF-16 text. The last test
 * compares catalogue entries word for word, so a changed wording must be changed here too.
 */
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>

#include "VorskTestSupport.h"

#include <memory>

namespace {

using namespace VorskFile;

TEST(FileExceptions, WriteErrorsAreCaughtByTheirBases)
{
    const auto info = VORSK_MESSAGE(FileMessages::MODULE, FileMessages::CANNOT_WRITE, std::string("/data/a.bin"));
    try {
        throw WriteErrorException(info);
    } catch (const FilePermissionDeniedException& e) {
        // Catching by reference keeps the thrown object whole. Caught by value, it would be sliced
        // to the base and this cast would fail.
        EXPECT_NE(dynamic_cast<const WriteErrorException*>(&e), nullptr);
        EXPECT_EQ(e.What(), u"An error occurred while writing data in the file /data/a.bin.");
    }
    EXPECT_THROW(throw FileNotEnoughFreeSpace(info), WriteErrorException);
    EXPECT_THROW(throw WriteErrorException(info), FileException);
    EXPECT_THROW(throw WriteErrorException(info), Vorsk::Exception);
}

TEST(FileExceptions, CopyAndThrowKeepTheClassAndText)
{
    const SharingViolationException original(
        VORSK_MESSAGE(FileMessages::MODULE, FileMessages::CANNOT_OPEN_READ, std::string("/data/x")));
    // The caller owns the copy, so a unique_ptr takes it at once.
    std::unique_ptr<Vorsk::BaseException> copy(original.Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<SharingViolationException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), original.What());
    EXPECT_EQ(copy->What(), u"An error occurred while opening the read-only file /data/x.");
    // Throw is called through the base pointer yet raises the derived class. A plain throw of the
    // dereferenced pointer would use the static type and lose it.
    EXPECT_THROW(copy->Throw(), SharingViolationException);

    // The classes of refused requests carry no text.
    const SeekOutOfRangeException seek;
    EXPECT_TRUE(seek.What().empty());
    std::unique_ptr<Vorsk::BaseException> seekCopy(seek.Copy());
    EXPECT_THROW(seekCopy->Throw(), SeekOutOfRangeException);
    EXPECT_THROW(EmptyListInvalidBlock().Throw(), FileException);
    EXPECT_THROW(InvalidPathException().Throw(), FileException);
}

TEST(FileExceptions, CatalogueTexts)
{
    struct Case {
        std::int32_t id;
        const char16_t* text;
    };
    const Case cases[] = {
        {FileMessages::CANNOT_OPEN_CONFIG_SOURCE, u"It is impossible to open the configuration source P."},
        {FileMessages::CANNOT_COPY, u"An error occurred while copying the file P to Q."},
        {FileMessages::DRIVE_DOES_NOT_EXIST, u"The drive P in Q does not exist."},
        {FileMessages::CANNOT_LIST_ALL_FILES, u"An error occurred while listing files and subfolders from: P."},
        {FileMessages::INVALID_CONFIG_SOURCE, u"The configuration source is invalid."},
        {FileMessages::CANNOT_GET_ATTRIBUTES, u"An error occurred while getting the file attributes for P."},
    };
    for (const Case& c : cases) {
        // Each case gets both arguments, and a text uses those it has places for: the drive
        // message uses P and Q, the attributes message just P, the invalid source message neither.
        const FileException e(VORSK_MESSAGE(FileMessages::MODULE, c.id, std::string("P"), std::string("Q")));
        EXPECT_EQ(e.What(), c.text) << c.id;
    }
    EXPECT_STREQ(FileMessages::MODULE, "VorskFile");
}

} // namespace
