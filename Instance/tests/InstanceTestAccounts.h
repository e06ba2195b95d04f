#pragma once
// The accounts that the instance library's tests resolve, described in
// files (KYTO_ACCOUNT_FILES) so that no test needs root: users root (0),
// jdoe (1000) and admin (1001); groups root (0), staff (1500, listing jdoe)
// and admin (1001, also a user's name). In force for the object's life;
// the account caches are emptied when it starts and when it ends.

#include <VorskWindows/VorskNTNetwork.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskTestSupport.h>

#include <cstdlib>

namespace Tolvan::Testing {

class TestAccountFiles {
public:
    TestAccountFiles()
    {
        m_Files.Create("passwd", "root:x:0:0::/root:/bin/sh\n"
                                 "jdoe:x:1000:1000::/home/jdoe:/bin/sh\n"
                                 "admin:x:1001:1001::/home/admin:/bin/sh\n");
        m_Files.Create("group", "root:x:0:\n"
                                "staff:x:1500:jdoe\n"
                                "admin:x:1001:\n");
        ::setenv("KYTO_ACCOUNT_FILES", m_Files.Path().c_str(), 1);
        Forget();
    }
    ~TestAccountFiles()
    {
        Forget();
        ::unsetenv("KYTO_ACCOUNT_FILES");
    }
    TestAccountFiles(const TestAccountFiles&) = delete;
    TestAccountFiles& operator=(const TestAccountFiles&) = delete;

    // Empties the caches of identifiers and of group answers.
    static void Forget()
    {
        VorskSecurity::SecurityIDCache::Clear();
        VorskWindows::NTNetwork::ClearCache();
    }

private:
    Vorsk::Testing::ScratchDirectory m_Files;
};

} // namespace Tolvan::Testing
