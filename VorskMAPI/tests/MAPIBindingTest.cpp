// The binding of the platform library, the failures and the catalogue.

#include "../src/VorskMAPILibrary.h"

#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskMAPIMessageIds.h>

#include <PlatformMAPI/MAPICodes.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace VorskMAPIBindingTests {

// Sets an environment variable for one scope.
class ScopedLibraryPath {
public:
    explicit ScopedLibraryPath(const char* path)
    {
        if (const char* old = std::getenv("KYTO_MAPI_LIBRARY"))
            m_Old = old;
        setenv("KYTO_MAPI_LIBRARY", path, 1);
    }
    ~ScopedLibraryPath()
    {
        if (m_Old.empty())
            unsetenv("KYTO_MAPI_LIBRARY");
        else
            setenv("KYTO_MAPI_LIBRARY", m_Old.c_str(), 1);
    }

private:
    std::string m_Old;
};

TEST(MAPIBindingTest, InstalledLibraryBindsEveryFunction)
{
    EXPECT_NO_THROW(VorskMAPI::Detail::CheckMAPIInstalled());
    const VorskMAPI::Detail::MAPIFunctions& functions = VorskMAPI::Detail::MAPI();
    EXPECT_NE(functions.LogonEx, nullptr);
    EXPECT_NE(functions.WrapCompressedRTFStream, nullptr);
    // Bound once: the same table again.
    EXPECT_EQ(&VorskMAPI::Detail::MAPI(), &functions);
}

TEST(MAPIBindingTest, MissingLibraryOrFunctionIsEFail)
{
    {
        const ScopedLibraryPath missing("/nonexistent/libPlatformMAPI.so");
        try {
            VorskMAPI::Detail::CheckMAPIInstalled();
            ADD_FAILURE() << "no exception";
        } catch (const VorskMAPI::MAPICOMException& error) {
            EXPECT_EQ(error.Error(), Platform::E_FAIL);
        }
    }
    {
        // A library that is no mail library.
        const ScopedLibraryPath other("libc.so.6");
        EXPECT_THROW(VorskMAPI::Detail::CheckMAPIInstalled(), VorskMAPI::MAPICOMException);
    }
}

TEST(MAPIExceptionTest, PlatformCodesHaveNoSystemText)
{
    const VorskMAPI::MAPICOMException error(Platform::MAPI_E_NOT_FOUND);
    EXPECT_EQ(error.WhatUtf8(), "Unknown error 0x8004010F");
    EXPECT_EQ(error.Error(), static_cast<Platform::HRESULT>(0x8004010F));
    const Vorsk::BaseException& held = error;
    EXPECT_THROW(held.Throw(), VorskMAPI::MAPICOMException);
    std::unique_ptr<Vorsk::BaseException> copy(held.Copy());
    ASSERT_NE(dynamic_cast<VorskMAPI::MAPICOMException*>(copy.get()), nullptr);
    EXPECT_EQ(dynamic_cast<VorskMAPI::MAPICOMException&>(*copy).Error(), Platform::MAPI_E_NOT_FOUND);
    EXPECT_THROW(VorskMAPI::CheckMAPI(Platform::MAPI_E_BAD_CHARWIDTH), VorskMAPI::MAPICOMException);
    EXPECT_EQ(VorskMAPI::CheckMAPI(Platform::MAPI_W_ERRORS_RETURNED), Platform::MAPI_W_ERRORS_RETURNED);
}

TEST(MAPIExceptionTest, CatalogueMessageInEveryLanguage)
{
    for (std::int32_t language = 0; language < Vorsk::VorskMessages::GetMaxLanguage(); ++language)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage(VorskMAPI::MAPIMessages::MODULE,
                                                    VorskMAPI::MAPIMessages::STORE_OBSERVING_NOT_SUPPORTED, language),
                  u"The message store does not support store observing.")
            << language;
    const VorskMAPI::MAPIException error(
        VORSK_MESSAGE(VorskMAPI::MAPIMessages::MODULE, VorskMAPI::MAPIMessages::STORE_OBSERVING_NOT_SUPPORTED));
    EXPECT_EQ(error.WhatUtf8(), "The message store does not support store observing.");
    EXPECT_THROW(VorskMAPI::EntryIDNotFoundException().Throw(), VorskMAPI::MAPIException);
}

} // namespace VorskMAPIBindingTests
