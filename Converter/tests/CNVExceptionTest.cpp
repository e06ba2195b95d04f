// The conversion errors and the "CONVERTER" catalogue.

#include <Converter/CNVException.h>
#include <WemboConverter/WemboConverterMessageIds.h>

#include <VorskBase/VorskMessages.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>

namespace Tolvan {
namespace {

// The position in this array is the message id, so the order must match the catalogue.
const std::u16string TEXTS[] = {
    u"The conversion failed: %1: %2",
    u"This is a copy protected document",
    u"This is a corrupted document",
    u"This is an encrypted document",
    u"Invalid build number (%1) for remote converter on %2. Build %3 is required.",
    u"The provided temporary path is not valid (%1)",
    u"The conversion timed out (time out value is set to %1 seconds)",
    u"Converter specific failure (%1)",
    u"The conversion produced an unhandled exception",
    u"The conversion produced an unhandled exception (%1)",
    u"The charset is not supported",
    u"The file format is not supported",
    u"The language is not supported",
    u"The version is not supported",
};

// Reads each message twice, once asking for English explicitly and once under a German setting,
// and expects the same text both times.
TEST(ConverterMessagesTest, TextsAreVerbatimAndOtherLanguagesFallBackToEnglish)
{
    EXPECT_EQ(std::string(ConverterMessages::MODULE), "CONVERTER");
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("ConverterMsg-I"));
    for (std::int32_t id = 0; id < 14; ++id)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CONVERTER", id, Vorsk::VorskMessages::ENGLISH), TEXTS[id]) << id;
    // Spot checks tie the named constants to catalogue positions, which the loops over plain
    // numbers cannot do.
    EXPECT_EQ(ConverterMessages::INVALID_BUILD_FOR_REMOTE_CONVERTER, 4);
    EXPECT_EQ(ConverterMessages::CONVERSION_TIMED_OUT, 6);
    EXPECT_EQ(ConverterMessages::UNSUPPORTED_VERSION, 13);
    // The scope object must stay alive through the second loop, whose calls pass no language and
    // so depend on the current setting.
    const Vorsk::Testing::LanguageScope german(Vorsk::VorskMessages::GERMAN);
    for (std::int32_t id = 0; id < 14; ++id)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CONVERTER", id), TEXTS[id]) << id;
    // Ids run from 0 to 13, so 14 is the first one past the end and must raise an error instead of
    // returning a text.
    EXPECT_THROW(Vorsk::VorskMessages::ReadMessage("CONVERTER", 14), Vorsk::MessageException);
}

using Subclasses =
    std::tuple<ConverterUnavailableException, ConversionStoppedException, EncryptedDocumentException,
               CopyProtectedDocumentException, CorruptedDocumentException, UnsupportedCharsetException,
               UnsupportedVersionException, UnsupportedFileFormatException, UnsupportedLanguageException,
               UnsupportedSourceException, TimeoutConversionException, UnhandledConversionException,
               InvalidFormatCustomConversionException, InvalidCustomConverterException, RejectedDocumentException>;

// Whether T derives from another class of the family than CNVException.
template <class T, std::size_t... I>
constexpr bool DerivesFromASibling(std::index_sequence<I...>)
{
    // The is_same test is needed because is_base_of is true for a class and itself; without it
    // each class would count as its own sibling.
    return ((!std::is_same_v<T, std::tuple_element_t<I, Subclasses>> &&
             std::is_base_of_v<std::tuple_element_t<I, Subclasses>, T>) ||
            ...);
}

template <std::size_t... I>
constexpr bool EachDerivesDirectly(std::index_sequence<I...> indices)
{
    return ((std::is_base_of_v<CNVException, std::tuple_element_t<I, Subclasses>> &&
             !DerivesFromASibling<std::tuple_element_t<I, Subclasses>>(indices)) &&
            ...);
}

// The literal 15 is repeated in the index sequences below; this check stops the build if the list
// grows or shrinks without them.
static_assert(std::tuple_size_v<Subclasses> == 15);
static_assert(std::is_base_of_v<Vorsk::Exception, CNVException>);
// Since no listed class derives from another, a handler for one of them in CheckClass cannot catch
// a different one from the list by accident.
static_assert(EachDerivesDirectly(std::make_index_sequence<15>()));

// For every class: Throw through a CNVException reference is caught as the
// class itself, Copy keeps class and text, the copy constructor the text.
template <class T>
void CheckClass(const char* name)
{
    // Adds the class name to failure messages, because the same lines run for many types.
    SCOPED_TRACE(name);
    const T original(std::u16string(u"text of ") + std::u16string(name, name + std::char_traits<char>::length(name)));
    // Calling through the base reference is the point of the test: Throw and Copy must find the
    // real class by virtual dispatch. An implementation inherited from the base that threw a copy
    // of itself would lose the derived type.
    const CNVException& base = original;
    bool caught = false;
    try {
        base.Throw();
    } catch (const T& thrown) {
        caught = true;
        EXPECT_EQ(thrown.What(), original.What());
    } catch (...) {
    }
    // Checked after the handlers, so that both a wrong type, swallowed by the catch-all, and no
    // throw at all are reported.
    EXPECT_TRUE(caught);

    // Copy returns a new object that the caller owns.
    const std::unique_ptr<Vorsk::BaseException> copy(base.Copy());
    // Stops this call before a null copy is dereferenced below. It leaves only CheckClass, so the
    // remaining classes are still tested.
    ASSERT_NE(dynamic_cast<T*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), original.What());
    EXPECT_EQ(T(original).What(), original.What());
    // A default-constructed exception must have an empty text.
    EXPECT_EQ(T().What(), u"");
}

template <std::size_t... I>
void CheckEveryClass(std::index_sequence<I...>)
{
    // Paired with Subclasses by index, so both lists must keep the same order; a mismatch would
    // only mislabel failures.
    static const char* const names[] = {
        "ConverterUnavailableException",  "ConversionStoppedException",      "EncryptedDocumentException",
        "CopyProtectedDocumentException", "CorruptedDocumentException",      "UnsupportedCharsetException",
        "UnsupportedVersionException",    "UnsupportedFileFormatException",  "UnsupportedLanguageException",
        "UnsupportedSourceException",     "TimeoutConversionException",      "UnhandledConversionException",
        "InvalidFormatCustomConversionException", "InvalidCustomConverterException", "RejectedDocumentException",
    };
    (CheckClass<std::tuple_element_t<I, Subclasses>>(names[I]), ...);
}

TEST(CNVExceptionTest, ThrowAndCopyKeepTheMostDerivedClass)
{
    CheckEveryClass(std::make_index_sequence<15>());
    // The base is not in Subclasses and needs its own call.
    CheckClass<CNVException>("CNVException");

    // A handler of the stopped conversion catches it through the base.
    const std::unique_ptr<CNVException> held(new ConversionStoppedException());
    EXPECT_THROW(held->Throw(), ConversionStoppedException);
    EXPECT_THROW(held->Throw(), CNVException);
}

// Follows the message information attached by VORSK_MESSAGE: copying, copy construction and Throw
// must drop it while keeping the text, whereas assignment must pass it on.
TEST(CNVExceptionTest, CatalogueMessagesFormatAndCopiesDropTheirInformation)
{
    const TimeoutConversionException timeout(
        VORSK_MESSAGE(ConverterMessages::MODULE, ConverterMessages::CONVERSION_TIMED_OUT, 120u));
    // The argument 120u replaces %1 in the text of message 6.
    EXPECT_EQ(timeout.What(), u"The conversion timed out (time out value is set to 120 seconds)");
    // The original must carry information, or the later checks that copies have none would prove
    // nothing.
    ASSERT_TRUE(timeout.GetMessageInfo());

    const std::unique_ptr<Vorsk::BaseException> copy(timeout.Copy());
    ASSERT_NE(dynamic_cast<TimeoutConversionException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), timeout.What());
    EXPECT_FALSE(copy->GetMessageInfo());
    EXPECT_FALSE(TimeoutConversionException(timeout).GetMessageInfo());
    try {
        // The cast makes the call go through the base type, as a handler that knows only
        // CNVException would make it.
        static_cast<const CNVException&>(timeout).Throw();
    } catch (const TimeoutConversionException& thrown) {
        EXPECT_EQ(thrown.What(), timeout.What());
        EXPECT_FALSE(thrown.GetMessageInfo());
    }

    // Assignment copies the text and shares the information.
    TimeoutConversionException assigned(u"other");
    // The target starts with a different text, so the comparison shows that assignment really
    // replaced it.
    assigned = timeout;
    EXPECT_EQ(assigned.What(), timeout.What());
    // Comparing the pointers proves that both exceptions refer to one information object, not to
    // two equal ones.
    EXPECT_EQ(assigned.GetMessageInfo().Get(), timeout.GetMessageInfo().Get());

    // Repeats the assignment check on the base class itself, this time with a message that takes
    // two arguments, filled into %1 and %2 in order.
    CNVException base(u"before");
    const CNVException failed(VORSK_MESSAGE(ConverterMessages::MODULE, ConverterMessages::CONVERSION_FAILED,
                                            std::u16string(u"This is an encrypted document"),
                                            std::u16string(u"file:///srv/share/secret.pdf")));
    EXPECT_EQ(failed.What(), u"The conversion failed: This is an encrypted document: file:///srv/share/secret.pdf");
    base = failed;
    EXPECT_EQ(base.What(), failed.What());
    EXPECT_EQ(base.GetMessageInfo().Get(), failed.GetMessageInfo().Get());
    // Covers construction from a null-terminated pointer, as opposed to a std::u16string.
    EXPECT_EQ(CNVException(static_cast<const char16_t*>(u"terminated")).What(), u"terminated");
}

} // namespace
} // namespace Tolvan
