// The library's exception classes and catalogue.

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityMessageIds.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

namespace VorskSecurity {

TEST(SecurityExceptionsTest, ThrowKeepsTheMostDerivedClass)
{
    const SecurityInvalidSID invalid;
    const Vorsk::BaseException& base = invalid;
    EXPECT_THROW(base.Throw(), SecurityInvalidSID);
    EXPECT_TRUE(invalid.What().empty());
    const std::unique_ptr<Vorsk::BaseException> copy(base.Copy());
    EXPECT_NE(dynamic_cast<SecurityInvalidSID*>(copy.get()), nullptr);
}

TEST(SecurityExceptionsTest, CatalogueTexts)
{
    const SecurityLibraryException library(
        VORSK_MESSAGE(SecurityMessages::MODULE, SecurityMessages::LOAD_LIBRARY, "security.dll"));
    EXPECT_EQ(library.WhatUtf8(), "Unable to load library: security.dll.");

    try {
        VORSK_THROW_PROCESS_INFORMATION_ERROR(EACCES);
    } catch (const SecurityException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Unable to get the process information. (Permission denied)");
    }
    const SecurityInvalidUserOrGroup unknown(VORSK_SYSTEM_ERROR_MESSAGE(ENOENT));
    EXPECT_EQ(unknown.WhatUtf8(), "No such file or directory");
}

} // namespace VorskSecurity
