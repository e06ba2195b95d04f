// The engine's errors and the texts of its catalogue.

#include <KeywordIndexEngine/KIEException.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tolvan::KIEException;

// Reads one raw text from the engine's catalogue, with the module fixed so that a caller gives
// only the number. Nothing is filled in here: placeholders such as %1 come back as they are
// stored, which is how the table below expects them.
std::u16string KIECatalogueText(std::int32_t id, std::int32_t language = Vorsk::VorskMessages::ENGLISH)
{
    return Vorsk::VorskMessages::ReadMessage(Tolvan::KIEMessages::MODULE, id, language);
}

TEST(KIECatalogue, HoldsEveryTextUnderItsModuleAndRegistrationName)
{
    // The ids are written as plain numbers rather than as KIEMessages constants, so renumbering a
    // message shows up as a mismatch here. Texts must match to the character, placeholders and
    // closing punctuation included.
    const std::vector<std::pair<std::int32_t, std::u16string>> texts = {
        {0, u"Applying transaction: %1"},
        {1, u"Index compaction was canceled."},
        {3, u"Writing the transaction."},
        {4, u"The configuration of the keyword index engine cannot be changed while the system is running."},
        {5, u"The mirror cannot not be changed in configuration of the keyword index engine."},
        {6, u"The physical index cannot not be changed in configuration of the keyword index engine."},
        {7, u"The slice cannot not be changed in configuration of the keyword index engine."},
        {8, u"This collection (id: %1) is not supported by the keyword index engine."},
        {9, u"The document was not found: %1"},
        {10, u"A document was added to an invalid index (id: %1). Therefore, it cannot be processed."},
        {11, u"Invalid collection (id: %1). This collection already exists in the index."},
        {12, u"The configuration of the index engine is invalid."},
        {13, u"Invalid field %1."},
        {14, u"User field %1 already exists with a different type in the index."},
        {15, u"Invalid path for the index engine (path: %1)."},
        {16, u"Invalid index version: %1, this version is required: %2."},
        {17, u"Invalid mirror (id: %1). This mirror is not part of the index (id: %2)"},
        {18, u"The multiplier is invalid. It must be smaller than or equal to: %1"},
        {19, u"The index (id: %1) does not exist."},
        {20, u"Invalid slice (id: %1). This slice does not exist for the mirror (id: %2) and index (id: %3)."},
        {21, u"The number of documents to refine is invalid. It must be smaller than or equal to: %1"},
        {22, u"This invalid query cannot be executed: %1"},
        {23, u"There is not enough free space to add documents to the index. At least %1 MB is needed."},
        {24, u"There is not enough free space to compact the index. At least %1 MB is needed."},
        {25, u"There is not enough free space on %1 to compact the index. At least %2 MB is needed."},
        {26, u"There is not enough free space to start the index. At least %1 MB is needed."},
        {27, u"There is no space left on device."},
        {29, u"The slice (id: %1) already exists in this index (id: %2) and mirror (id: %3)."},
        {30, u"There are too many documents in the index. Try using the Compact Index option."},
        {31, u"The index compaction is completed."},
        {32, u"Retrieving files from the previous compaction operation."},
        {33, u"Deleting files from the previous compaction operation and returning to your original index."},
        {34, u"The state of the index is invalid. Proceeding with recovery..."},
        {35, u"The transaction reader is resuming the operations from: %1."},
        {36, u"The state of the transaction writer is invalid. Proceeding with recovery..."},
        {37, u"The state of the transaction writer is invalid. Proceeding with rollback..."},
        {38, u"The state of the transaction reader is invalid. Proceeding with rollback on: %1"},
        {39, u"Compacting the indexes."},
        {40, u"Transaction %1 written. (%2 documents to add; %3 documents to delete)"},
        {41, u"Document cannot be added to the index because its URL is too long (%1)."},
    };
    // STREQ compares the characters; a plain EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(Tolvan::KIEMessages::MODULE, "KEYWORDINDEXENGINE");
    // The name checked here differs from the module name: texts are looked up by module, while
    // loading is asked about by registration name.
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("KIEMsg-I"));
    // The checks in the loop are EXPECTs, so one wrong text doesn't hide the others, and the
    // streamed id tells which entry failed.
    for (const auto& [id, text] : texts) {
        EXPECT_EQ(KIECatalogueText(id), text) << "message " << id;
        // The French slot is empty, so French readers get the English text.
        EXPECT_EQ(KIECatalogueText(id, Vorsk::VorskMessages::FRENCH), text) << "message " << id;
    }
    // Ids 2 and 28 are gaps in the table and 42 is the first number after its last entry, 41.
    // Looking them up must throw rather than return an empty text. A new message that takes one of
    // these ids has to leave this list and join the table.
    for (std::int32_t unused : {2, 28, 42})
        EXPECT_THROW(KIECatalogueText(unused), Vorsk::MessageException) << "message " << unused;
}

TEST(KIECatalogue, FillsParametersInOrder)
{
    // The arguments go to %1, %2 and %3 in the order given: slice 3, mirror 1, index 2. Three
    // different values make any swap visible in the text.
    const Tolvan::KIEInvalidSliceID slice(KIE_MESSAGE(Tolvan::KIEMessages::INVALID_SLICE, 3, 1, 2));
    EXPECT_EQ(slice.What(),
              u"Invalid slice (id: 3). This slice does not exist for the mirror (id: 1) and index (id: 2).");
    // Numbers are signed decimal text.
    const Tolvan::KIEInvalidIndexVersionException version(
        KIE_MESSAGE(Tolvan::KIEMessages::INVALID_INDEX_VERSION, static_cast<std::int32_t>(0xFFFFFFFF), 200403111));
    // The bits 0xFFFFFFFF read as a signed 32-bit number are -1, so the text must not show
    // 4294967295. The nine-digit version also shows that digits are not grouped.
    EXPECT_EQ(version.What(), u"Invalid index version: -1, this version is required: 200403111.");
    // The record of where and what stays with the exception, not its copies.
    ASSERT_TRUE(slice.GetMessageInfo());
    // The ASSERT before this line ends the test when there is no record, so the pointer is not
    // followed while null.
    EXPECT_EQ(slice.GetMessageInfo()->GetMessageId(), Tolvan::KIEMessages::INVALID_SLICE);
}

// One class of the family: how to raise it and how to tell it apart.
struct KIEClassCase {
    const char* name;
    // The caller owns the new exception, which is held through the family's root class.
    std::function<std::unique_ptr<KIEException>(const std::u16string&)> make;
    // True only for exactly this class; an object of a derived or a base class does not count.
    std::function<bool(const Vorsk::BaseException&)> isSameClass;
    std::function<void(const Vorsk::BaseException&)> throwAndCatchAsClass;
};

// E is named only inside the lambdas, so each instantiation keeps its class after the returned
// struct no longer mentions it.
template <class E>
KIEClassCase KIEClassCaseOf(const char* name)
{
    return {name, [](const std::u16string& text) { return std::make_unique<E>(text); },
            [](const Vorsk::BaseException& error) { return typeid(error) == typeid(E); },
            [](const Vorsk::BaseException& error) {
                try {
                    // If the object were thrown as one of its base classes, the handler for E
                    // would not match and the exception would leave the lambda, which GoogleTest
                    // reports as a failure.
                    error.Throw();
                } catch (const E& caught) {
                    EXPECT_EQ(caught.What(), error.What());
                    // The handler also accepts classes derived from E, and for KIEException that
                    // means the whole family, so the exact type is checked as well.
                    EXPECT_EQ(typeid(caught), typeid(E));
                }
            }};
}

TEST(KIEExceptions, CopyAndThrowKeepClassAndText)
{
    // The list is kept by hand: a new exception class is covered only once it is added here, and
    // it needs a constructor taking a std::u16string.
    const std::vector<KIEClassCase> cases = {
        KIEClassCaseOf<Tolvan::KIEException>("KIEException"),
        KIEClassCaseOf<Tolvan::KIEInvalidIndexVersionException>("KIEInvalidIndexVersionException"),
        KIEClassCaseOf<Tolvan::KIEIndexAlreadyStarted>("KIEIndexAlreadyStarted"),
        KIEClassCaseOf<Tolvan::KIEIndexNotStarted>("KIEIndexNotStarted"),
        KIEClassCaseOf<Tolvan::KIEInvalidCollectionID>("KIEInvalidCollectionID"),
        KIEClassCaseOf<Tolvan::KIEInvalidPhysicalIndexID>("KIEInvalidPhysicalIndexID"),
        KIEClassCaseOf<Tolvan::KIEInvalidMirrorID>("KIEInvalidMirrorID"),
        KIEClassCaseOf<Tolvan::KIEInvalidSliceID>("KIEInvalidSliceID"),
        KIEClassCaseOf<Tolvan::KIEInvalidConfiguration>("KIEInvalidConfiguration"),
        KIEClassCaseOf<Tolvan::KIEIndexReadOnly>("KIEIndexReadOnly"),
        KIEClassCaseOf<Tolvan::KIECannotDoRecoveryIndexIsReadOnly>("KIECannotDoRecoveryIndexIsReadOnly"),
        KIEClassCaseOf<Tolvan::KIEInvalidIndexPath>("KIEInvalidIndexPath"),
        KIEClassCaseOf<Tolvan::KIEInvalidCustomField>("KIEInvalidCustomField"),
        KIEClassCaseOf<Tolvan::KIEQueryException>("KIEQueryException"),
        KIEClassCaseOf<Tolvan::KIENoSpaceLeft>("KIENoSpaceLeft"),
        KIEClassCaseOf<Tolvan::KIECannotAddDocumentToFileURI>("KIECannotAddDocumentToFileURI"),
        KIEClassCaseOf<Tolvan::KIETooManyDocuments>("KIETooManyDocuments"),
        KIEClassCaseOf<Tolvan::KIEDocumentNotFound>("KIEDocumentNotFound"),
    };
    for (const KIEClassCase& c : cases) {
        // Adds the class name to failures inside this pass, since the checks are the same for each
        // case.
        SCOPED_TRACE(c.name);
        const std::unique_ptr<KIEException> original = c.make(u"text of " + std::u16string(u"the error"));
        // Copy hands over a raw pointer, and the unique_ptr takes ownership of it.
        const std::unique_ptr<Vorsk::BaseException> copy(original->Copy());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(c.isSameClass(*copy));
        EXPECT_EQ(copy->What(), original->What());
        // Throwing the copy rather than the original tests the two steps in a row: class and text
        // must survive Copy and then Throw.
        c.throwAndCatchAsClass(*copy);
        // Every class is caught as the family's root.
        try {
            copy->Throw();
        } catch (const KIEException& caught) {
            // Catching by reference keeps the dynamic type, so the concrete class can still be
            // recognised in a handler for the root.
            EXPECT_TRUE(c.isSameClass(caught));
        }
    }
}

TEST(KIEExceptions, RefusalsCarryNoText)
{
    EXPECT_TRUE(Tolvan::KIEIndexNotStarted().What().empty());
    EXPECT_TRUE(Tolvan::KIEIndexReadOnly().What().empty());
    EXPECT_TRUE(Tolvan::KIEIndexAlreadyStarted().What().empty());
    // The temporary is destroyed at the end of this statement, so the copy has to stand on its own
    // when its text is read next.
    const std::unique_ptr<Vorsk::BaseException> copy(Tolvan::KIEIndexNotStarted().Copy());
    EXPECT_TRUE(copy->What().empty());
}

} // namespace
