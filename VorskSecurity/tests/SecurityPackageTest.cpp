// Security packages: the provider library and the lookup by name.

#include <VorskSecurity/VorskSecurityPackage.h>

#include <Platform/SecurityProviders.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace VorskSecurity {

TEST(SecurityPackageTest, FindsARegisteredPackageInAnyCase)
{
    // The provider library is made at the first look-up, not before. The
    // tests before this one in the same process may have made it, so that
    // is seen in a process of its own (the binary run anew for this test:
    // a forked child would inherit the library).
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool before = SecurityLibrary::IsCreated();
            const bool found = SecurityPackage("Digest").IsExist();
            const bool made = SecurityLibrary::IsCreated() && SecurityLibrary::GetInstance().GetHandle() != nullptr;
            std::_Exit(!before && !found && made ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");

    EXPECT_FALSE(SecurityPackage("Digest").IsExist());
    EXPECT_TRUE(SecurityLibrary::IsCreated());
    EXPECT_NE(SecurityLibrary::GetInstance().GetHandle(), nullptr);

    Platform::RegisterSecurityPackage("Kerberos", "Kerberos test provider", 12000);
    Platform::RegisterSecurityPackage("Digest", "Digest test provider", 4000);
    const SecurityPackage digest("digest");
    EXPECT_TRUE(digest.IsExist());
    EXPECT_EQ(digest.Name(), "Digest");
    EXPECT_EQ(digest.MaxTokenSize(), 4000u);
    EXPECT_EQ(SecurityPackage("KERBEROS").MaxTokenSize(), 12000u);

    const SecurityPackage unknown("Negotiate");
    EXPECT_FALSE(unknown.IsExist());
    EXPECT_TRUE(unknown.Name().empty());
    EXPECT_EQ(unknown.MaxTokenSize(), 0u);

    Platform::UnregisterSecurityPackage("DIGEST");
    EXPECT_FALSE(SecurityPackage("Digest").IsExist());
    Platform::UnregisterSecurityPackage("Kerberos");
    // The library's own package is there from the start.
    const SecurityPackage ntlm("ntlm");
    EXPECT_TRUE(ntlm.IsExist());
    EXPECT_EQ(ntlm.Name(), "NTLM");
    EXPECT_EQ(ntlm.MaxTokenSize(), 2888u);
}

TEST(SecurityPackageTest, OnlyTheSecurityLibraryOpens)
{
    EXPECT_EQ(Platform::OpenSecurityProvider("other.dll"), nullptr);
    void* provider = Platform::OpenSecurityProvider("SECURITY.DLL");
    ASSERT_NE(provider, nullptr);
    EXPECT_NE(Platform::SecurityProviderEntryPoint(provider, "FreeContextBuffer"), nullptr);
    EXPECT_EQ(Platform::SecurityProviderEntryPoint(provider, "AcquireCredentialsHandleA"), nullptr);
    for (const char* name : {"AcquireCredentialsHandleW", "InitializeSecurityContextW", "DeleteSecurityContext",
                             "FreeCredentialsHandle"})
        EXPECT_NE(Platform::SecurityProviderEntryPoint(provider, name), nullptr) << name;
}

} // namespace VorskSecurity
