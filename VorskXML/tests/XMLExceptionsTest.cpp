// The XML library's errors and its message catalogue.

#include "VorskTestSupport.h"

#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLMessageIds.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <memory>

namespace XMLExceptionsTests {

using namespace VorskXML;
using Vorsk::Testing::Utf8;

TEST(XMLExceptions, CatalogueTexts)
{
    using Vorsk::VorskMessages;
    const std::string module = XMLMessages::MODULE;
    EXPECT_EQ(module, "VorskXML");
    // The position in this array is the message id, so the order must follow the catalogue. The
    // texts are the raw templates, with %1 to %3 not yet filled in.
    const char* expected[] = {
        "A keyword definition must have a name, a field name and a data type.",
        "MSXML 4.0 is not properly installed on your machine. You must reinstall MSXML 4.0.",
        "There is an invalid input string to unescape (position: %1).",
        "An XML element name cannot be empty.",
        "There is an XML parsing error: \"%1\", line %2, column %3",
    };
    // The bound matches the array size by hand; a further text needs both changed.
    for (int id = 0; id < 5; ++id) {
        EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, id)), expected[id]);
        // Every language falls back to English.
        EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, id, VorskMessages::GERMAN)), expected[id]);
    }
}

TEST(XMLExceptions, ParsingErrorText)
{
    // The arguments after 58 fill %1, %2 and %3 in that order. The source name and 58 itself do
    // not appear in the text.
    const XMLException error(
        Vorsk::MakeMessage(XMLMessages::MODULE, XMLMessages::PARSING_ERROR, "VorskXMLDOMTree", 58, u"M", 12, 7));
    EXPECT_EQ(Utf8(error.What()), "There is an XML parsing error: \"M\", line 12, column 7");
    // An empty message shows the catalogue's placeholder.
    const XMLException empty(Vorsk::MakeMessage(XMLMessages::MODULE, XMLMessages::PARSING_ERROR, "VorskXMLDOMTree",
                                                58, std::u16string(), 1, 1));
    EXPECT_EQ(empty.What(),
              u"There is an XML parsing error: \"" + Vorsk::MessageInfo::EMPTY_PARAM_VALUE + u"\", line 1, column 1");
}

// Copy keeps the class, the text and the shared message record; Throw
// raises the same class.
template <class E>
void CheckCopyAndThrow(const E& original)
{
    // Copy returns a heap object that the caller owns, so the smart pointer deletes it.
    const std::unique_ptr<Vorsk::BaseException> copy(original.Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<E*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), original.What());
    // This compares addresses: the copy must share the very same record, and one with equal
    // contents would not do.
    EXPECT_EQ(copy->GetMessageInfo().Get(), original.GetMessageInfo().Get());
    try {
        // The call goes through the base pointer, so it works only if Throw raises the derived
        // class. Any exception that is not an E passes the handler below and fails the calling
        // test.
        copy->Throw();
        FAIL() << "Throw returned";
    } catch (const E& thrown) {
        EXPECT_EQ(thrown.What(), original.What());
        EXPECT_EQ(thrown.GetMessageInfo().Get(), original.GetMessageInfo().Get());
    }
}

TEST(XMLExceptions, CopiesKeepClassTextAndRecord)
{
    const auto unescape = Vorsk::MakeMessage(XMLMessages::MODULE, XMLMessages::INVALID_UNESCAPE_INPUT,
                                             "VorskXMLEntities", 231, 2);
    CheckCopyAndThrow(XMLException(unescape));
    CheckCopyAndThrow(XMLEntitiesInvalidInputStringException(unescape));
    CheckCopyAndThrow(XMLMSXMLCreationException(Vorsk::MakeMessage(
        XMLMessages::MODULE, XMLMessages::READER_NOT_INSTALLED, "VorskXMLMSXMLParser", 1101)));
    CheckCopyAndThrow(XMLParsingException(u"", 3, 4));

    const XMLParsingException parsing(u"", 3, 4);
    const std::unique_ptr<Vorsk::BaseException> copy(parsing.Copy());
    // Line and column are read through the derived class, hence the cast. The values differ so
    // that swapping them would be noticed.
    EXPECT_EQ(dynamic_cast<XMLParsingException&>(*copy).Line(), 3);
    EXPECT_EQ(dynamic_cast<XMLParsingException&>(*copy).Column(), 4);

    // The copy constructor keeps the text only; assignment shares the record.
    const XMLEntitiesInvalidInputStringException original(unescape);
    // Code that needs the record later must therefore use Copy, because a copy-constructed error
    // reports a null one.
    const XMLEntitiesInvalidInputStringException copied(original);
    EXPECT_EQ(copied.What(), original.What());
    EXPECT_EQ(copied.GetMessageInfo().Get(), nullptr);
    XMLException assigned;
    assigned = original;
    EXPECT_EQ(assigned.GetMessageInfo().Get(), unescape.Get());
}

TEST(XMLExceptions, FamilyTree)
{
    try {
        // The handler names the base class, so this also proves that parsing errors can be caught
        // as XMLException. The empty text stays empty here, without the catalogue's placeholder.
        throw XMLParsingException(u"");
    } catch (const XMLException& error) {
        EXPECT_TRUE(error.What().empty());
    }
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument in two.
    EXPECT_TRUE((std::is_base_of_v<Vorsk::Exception, XMLException>));
    EXPECT_TRUE((std::is_base_of_v<XMLException, XMLEntitiesInvalidInputStringException>));
    EXPECT_TRUE((std::is_base_of_v<XMLException, XMLMSXMLCreationException>));
}

} // namespace XMLExceptionsTests
