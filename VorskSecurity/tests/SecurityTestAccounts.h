#pragma once
// Accounts for the security tests, described in files through the
// KYTO_ACCOUNT_FILES seam so that no test needs root: users alice (1000),
// bob (1001, primary group users) and staff (1002), groups alice, users
// (100), staff (1002, also a user's name) and kyto-admin (1500). The
// identity cache is emptied before and after every test.

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace VorskSecurity::Testing {

class SecurityAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteAccounts("alice:x:1000:1000::/home/alice:/bin/sh\n"
                      "bob:x:1001:100::/home/bob:/bin/sh\n"
                      "staff:x:1002:1002::/:/bin/sh\n",
                      "alice:x:1000:\n"
                      "users:x:100:alice,bob\n"
                      "staff:x:1002:bob\n"
                      "kyto-admin:x:1500:alice\n");
        ::setenv("KYTO_ACCOUNT_FILES", m_Accounts.Path().c_str(), 1);
        SecurityIDCache::Clear();
    }
    void TearDown() override
    {
        SecurityIDCache::Clear();
        ::unsetenv("KYTO_ACCOUNT_FILES");
    }

    void WriteAccounts(const std::string& passwd, const std::string& group)
    {
        m_Accounts.Create("passwd", passwd);
        m_Accounts.Create("group", group);
    }

    // An identifier as a stream would deliver it: any name, domain and type,
    // no lookup.
    static Vorsk::SmartPtr<SecurityID> Streamed(const std::string& sidBytes, const std::u16string& name,
                                                const std::u16string& domain,
                                                SecurityID::SIDType type = SecurityID::Alias)
    {
        Vorsk::ByteStreamBuf buffer;
        Vorsk::BinaryStream stream(buffer);
        stream << name << domain << static_cast<std::uint32_t>(type) << static_cast<std::uint16_t>(sidBytes.size())
               << std::uint8_t{1};
        stream.Write(sidBytes.data(), static_cast<std::uint32_t>(sidBytes.size()));
        Vorsk::SmartPtr<SecurityID> identifier(new SecurityID);
        stream >> *identifier;
        return identifier;
    }

    static SecurityIDPtr FromText(const std::u16string& text, const std::u16string& machine = {})
    {
        return SecurityIDCache::CreateSecurityIDFromSIDAsString(text, machine);
    }

    Vorsk::Testing::ScratchDirectory m_Accounts;
};

} // namespace VorskSecurity::Testing
