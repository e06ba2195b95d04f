/*
 * Checks how COM error objects turn a code into text, share an error information object and travel
 * as copies. An error information object on the stack counts its references, so each build, copy,
 * assignment and destruction of an exception can be followed by number. The later tests cover the
 * dispatch and scripting exceptions, the message catalogue, and the core error text function,
 * which must give the same text for a COM code as the exception does.
 */
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskCOMHelperMessageIds.h>
#include <VorskCOMHelper/VorskDispatchDriver.h>
#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskUtilities.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Platform;

// An error information object that counts its references and texts.
struct CountedErrorInfo : IErrorInfo {
    // Starts at one, the creator's own reference, which the exception built from it takes over.
    int references = 1;
    int releases = 0;
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    std::uint32_t AddRef() override { return static_cast<std::uint32_t>(++references); }
    std::uint32_t Release() override
    {
        // Only counts and never deletes, because the object lives on the test's stack; reaching
        // zero is just a number to compare.
        ++releases;
        return static_cast<std::uint32_t>(--references);
    }
    HRESULT GetGUID(GUID*) override { return E_NOTIMPL; }
    // Each call allocates a new string, which the caller has to free.
    HRESULT GetSource(BSTR* text) override
    {
        *text = SysAllocString(u"Source.Object");
        return S_OK;
    }
    HRESULT GetDescription(BSTR* text) override
    {
        *text = SysAllocString(u"The description");
        return S_OK;
    }
    HRESULT GetHelpFile(BSTR*) override { return E_NOTIMPL; }
    HRESULT GetHelpContext(std::uint32_t*) override { return E_NOTIMPL; }
};

TEST(COMException, WhatGivesTheCodeTextWithItsFallbacks)
{
    EXPECT_EQ(VorskCOM::Exception(E_FAIL, nullptr).What(), u"The operation failed.");
    // The number is the distance from 0x80040200, so 0x80040205 gives #5. The base itself has
    // distance 0 and gets the unknown text with its code in hexadecimal.
    EXPECT_EQ(VorskCOM::Exception(static_cast<HRESULT>(0x80040205u), nullptr).What(), u"IDispatch error #5");
    EXPECT_EQ(VorskCOM::Exception(static_cast<HRESULT>(0x80040200u), nullptr).What(),
              u"Unknown error 0x80040200");
    EXPECT_EQ(VorskCOM::Exception(static_cast<HRESULT>(0x80040200u), nullptr).Error(),
              static_cast<HRESULT>(0x80040200u));
}

TEST(COMException, TheMessageIsFormedOnce)
{
    const VorskCOM::Exception error(E_INVALIDARG, nullptr);
    // Addresses are compared as well as text: an equal address shows that the second call returns
    // the stored string and does not build another.
    const std::u16string* message = &error.COMError().ErrorMessage();
    const std::u16string& first = error.What();
    EXPECT_EQ(&error.COMError().ErrorMessage(), message);
    EXPECT_EQ(&error.What(), &first);
    EXPECT_EQ(first, u"An argument is not valid.");
}

TEST(COMException, CopiesCountTheErrorInformation)
{
    // Declared outside the inner block so that it outlives the exceptions that release it.
    CountedErrorInfo info;
    {
        auto first = std::make_unique<VorskCOM::Exception>(E_ACCESSDENIED, &info);
        EXPECT_EQ(info.references, 1); // taken over, not added to
        VorskCOM::Exception copy(*first);
        EXPECT_EQ(info.references, 2);
        EXPECT_EQ(copy.Error(), E_ACCESSDENIED);
        EXPECT_EQ(copy.What(), first->What());
        EXPECT_EQ(copy.COMError().ErrorInfo(), &info);
        EXPECT_EQ(copy.COMError().Description(), u"The description");
        EXPECT_EQ(copy.COMError().Source(), u"Source.Object");
        // The description is never part of What.
        EXPECT_EQ(copy.What(), u"Access is denied.");

        VorskCOM::Exception assigned(E_FAIL, nullptr);
        // The target held no error information before, so the assignment only adds a reference,
        // taking 2 to 3.
        assigned = copy;
        EXPECT_EQ(info.references, 3);
        EXPECT_EQ(assigned.What(), u"Access is denied.");

        // Copy returns a heap object that the caller owns. It holds its own reference, so
        // destroying the original first does no harm to it.
        std::unique_ptr<Vorsk::BaseException> heap(first->Copy());
        auto* typed = dynamic_cast<VorskCOM::Exception*>(heap.get());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->Error(), E_ACCESSDENIED);
        EXPECT_EQ(info.references, 4);
        first.reset();
        heap.reset();
        EXPECT_EQ(info.references, 2);
    }
    // Four holders existed, first, copy, assigned and heap, and each released once: 4 falls to 2
    // after the resets and to 0 at the end of the block.
    EXPECT_EQ(info.references, 0);
    EXPECT_EQ(info.releases, 4);
    info.references = 1; // the stack object outlives the test's holders
}

TEST(COMException, ThrowKeepsTheClassAndTheCode)
{
    const VorskCOM::Exception error(DISP_E_TYPEMISMATCH, nullptr);
    try {
        error.Throw();
    } catch (const VorskCOM::Exception& caught) {
        EXPECT_EQ(caught.Error(), DISP_E_TYPEMISMATCH);
        return;
    }
    // Reached only when Throw returns; an exception of another class would escape the handler and
    // fail the test as well.
    FAIL();
}

TEST(COMException, DispatchErrorTexts)
{
    const VorskCOM::DispatchDriver::Exception plain(DISP_E_UNKNOWNNAME);
    EXPECT_EQ(plain.What(), u"The name is not known.");
    EXPECT_EQ(plain.Error(), DISP_E_UNKNOWNNAME);

    EXCEPINFO info = {};
    info.bstrSource = SysAllocString(u"S");
    info.bstrDescription = SysAllocString(u"D");
    const VorskCOM::DispatchDriver::Exception raised(DISP_E_EXCEPTION, info);
    EXPECT_EQ(raised.What(), u"The called object raised an exception. - S - D");
    // The text is read again further down, after these strings are gone, so the exception must not
    // depend on them.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);

    EXCEPINFO empty = {};
    // Null source and description count as empty, but both separators stay, which leaves two
    // spaces in the middle and one at the end.
    EXPECT_EQ(VorskCOM::DispatchDriver::Exception(DISP_E_EXCEPTION, empty).What(),
              u"The called object raised an exception. -  - ");

    // Copies made for another thread keep the text only.
    std::unique_ptr<Vorsk::BaseException> copy(raised.Copy());
    EXPECT_EQ(copy->What(), raised.What());
    EXPECT_EQ(dynamic_cast<VorskCOM::DispatchDriver::Exception*>(copy.get()), nullptr);
}

TEST(COMException, CatalogueAndLibraryClasses)
{
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("VorskCOMHelperMsg-I"));
    EXPECT_EQ(Vorsk::VorskMessages::ReadMessage(VorskCOM::Messages::MODULE, VorskCOM::Messages::SCRIPT_ERROR),
              u"An error occured while executing a script.");
    // Uses a literal name and number in place of the constants, so a renumbered message shows up
    // here.
    EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("VORSKCOMHELPER", 2), u"The scripting engine does not exist.");

    const VorskCOM::ActiveScriptsException scripts(VORSK_MESSAGE(VorskCOM::Messages::MODULE,
                                                                 VorskCOM::Messages::ENGINE_FEATURE_NOT_SUPPORTED));
    std::unique_ptr<Vorsk::BaseException> copy(scripts.Copy());
    // Unlike the dispatch exception, this one keeps its class when copied.
    EXPECT_NE(dynamic_cast<VorskCOM::ActiveScriptsException*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), u"The scripting engine does not support the requested feature.");
    try {
        VorskCOM::BaseSafeArray::InvalidSafeArrayException().Throw();
    } catch (const VorskCOM::BaseSafeArray::SafeArrayException& e) {
        // The handler is entered only if the thrown object is a SafeArrayException or derives from
        // it; it carries no text of its own.
        EXPECT_TRUE(e.What().empty());
    }
}

TEST(COMException, CoreErrorTextsKnowCOMCodes)
{
    EXPECT_EQ(Vorsk::GetLastErrorMessage(E_OUTOFMEMORY), u"There is not enough memory.");
    // The cast is needed because the function takes an int and 0x80040205 is above the largest
    // positive int.
    EXPECT_EQ(Vorsk::GetLastErrorMessage(static_cast<int>(0x80040205u)), u"IDispatch error #5");
}

} // namespace
