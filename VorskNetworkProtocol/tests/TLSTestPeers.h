#pragma once
// Certificates and TLS servers for the tests, all made at test time:
// - TestCertificates: a test authority and the leaves it signed with
//   "openssl req" and "openssl ca" (EC keys, quick to make), and a second
//   authority that signed nothing the servers use;
// - OpenSSLServer: "openssl s_server" on 127.0.0.1 with one of the leaves,
//   answering in a mode of its own (-WWW serves files of a folder, -rev
//   answers each line reversed).

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskTrustedCertificates.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace VorskNetwork::Testing {

class TestCertificates {
public:
    static constexpr const char* OPENSSL = "/usr/bin/openssl";

    enum class Leaf {
        LOCAL,      // localhost and 127.0.0.1
        NAME_ONLY,  // localhost only
        OTHER_NAME, // other.example only
        EXPIRED,    // localhost and 127.0.0.1, valid during 2020
    };

    static bool Available() { return ::access(OPENSSL, X_OK) == 0; }
    static TestCertificates& Instance()
    {
        static TestCertificates certificates;
        return certificates;
    }

    bool Made() const { return m_Made; }
    // The test authority's certificate (PEM), which the clients trust.
    std::string AuthorityFile() const { return m_Folder.File("ca.pem"); }
    // An authority that signed none of the leaves.
    std::string OtherAuthorityFile() const { return m_Folder.File("other-ca.pem"); }
    std::string CertificateFile(Leaf leaf) const { return m_Folder.File(Name(leaf) + ".pem"); }
    std::string KeyFile(Leaf leaf) const { return m_Folder.File(Name(leaf) + ".key"); }
    std::string Folder() const { return m_Folder.Path(); }

private:
    static std::string Name(Leaf leaf)
    {
        switch (leaf) {
        case Leaf::LOCAL: return "local";
        case Leaf::NAME_ONLY: return "name-only";
        case Leaf::OTHER_NAME: return "other-name";
        case Leaf::EXPIRED: return "expired";
        }
        return "unknown";
    }

    // Runs an openssl command; true when it succeeded.
    bool Run(const std::string& arguments) const
    {
        const std::string command = std::string(OPENSSL) + " " + arguments + " >>'" + m_Folder.File("openssl.log") +
                                    "' 2>&1 && echo ok";
        return Vorsk::Testing::CommandOutput(command) == "ok\n";
    }

    bool MakeAuthority(const std::string& name, const std::string& subject) const
    {
        return Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 3650 -subj '/CN=" +
                   subject + "' -addext 'basicConstraints=critical,CA:TRUE' -addext 'keyUsage=critical,keyCertSign,cRLSign'"
                   " -keyout '" + m_Folder.File(name + ".key") + "' -out '" + m_Folder.File(name + ".pem") + "'");
    }

    bool MakeLeaf(Leaf leaf, const std::string& names, const std::string& dates) const
    {
        const std::string name = Name(leaf);
        Vorsk::Testing::WriteFile(m_Folder.File(name + ".ext"),
                                  "basicConstraints = CA:FALSE\nkeyUsage = digitalSignature\n"
                                  "extendedKeyUsage = serverAuth\nsubjectAltName = " + names + "\n");
        return Run("req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + name +
                   "' -keyout '" + m_Folder.File(name + ".key") + "' -out '" + m_Folder.File(name + ".csr") + "'") &&
               Run("ca -batch -notext -config '" + m_Folder.File("ca.cnf") + "' -extfile '" +
                   m_Folder.File(name + ".ext") + "' " + dates + " -in '" + m_Folder.File(name + ".csr") +
                   "' -out '" + m_Folder.File(name + ".pem") + "'");
    }

    TestCertificates()
    {
        const std::string folder = m_Folder.Path();
        ::mkdir(m_Folder.File("issued").c_str(), 0700);
        Vorsk::Testing::WriteFile(m_Folder.File("index.txt"), "");
        Vorsk::Testing::WriteFile(m_Folder.File("serial"), "1000\n");
        Vorsk::Testing::WriteFile(m_Folder.File("ca.cnf"),
                                  "[ca]\ndefault_ca = test_ca\n"
                                  "[test_ca]\n"
                                  "database = " + folder + "/index.txt\n"
                                  "new_certs_dir = " + folder + "/issued\n"
                                  "certificate = " + folder + "/ca.pem\n"
                                  "private_key = " + folder + "/ca.key\n"
                                  "serial = " + folder + "/serial\n"
                                  "default_md = sha256\ndefault_days = 365\nunique_subject = no\n"
                                  "policy = any_name\n"
                                  "[any_name]\ncommonName = supplied\n");
        m_Made = MakeAuthority("ca", "Kyto Test Authority") && MakeAuthority("other-ca", "Kyto Other Authority") &&
                 MakeLeaf(Leaf::LOCAL, "DNS:localhost,IP:127.0.0.1", "") &&
                 MakeLeaf(Leaf::NAME_ONLY, "DNS:localhost", "") &&
                 MakeLeaf(Leaf::OTHER_NAME, "DNS:other.example", "") &&
                 MakeLeaf(Leaf::EXPIRED, "DNS:localhost,IP:127.0.0.1",
                          "-startdate 20200101000000Z -enddate 20201231000000Z");
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    bool m_Made = false;
};

// "openssl s_server" on 127.0.0.1, run in `folder` (where -WWW finds its
// files), with a leaf of TestCertificates and the given options.
class OpenSSLServer {
public:
    OpenSSLServer(TestCertificates::Leaf leaf, const std::vector<std::string>& options, const std::string& folder,
                  const std::vector<std::string>& environment = {})
    {
        const TestCertificates& certificates = TestCertificates::Instance();
        // The server binds a port of its own choosing and names it: a port
        // found free beforehand could be taken by another program's
        // listener before the server binds it, and a probe connection to
        // see it listen would be one more connection for a server that
        // serves one at a time.
        std::string command = "cd '" + folder + "' && exec " + TestCertificates::OPENSSL +
                              " s_server -accept 127.0.0.1:0 -cert '" + certificates.CertificateFile(leaf) +
                              "' -key '" + certificates.KeyFile(leaf) + "'";
        for (const std::string& option : options)
            command += " " + option;
        m_Process = std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c", command},
                                                   m_Log.File("server.log"), environment);
        m_Port = AcceptedPort();
        m_Started = m_Port != 0;
    }

    std::uint16_t Port() const { return m_Port; }
    bool Started() const { return m_Started; }
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Log.File("server.log")); }

private:
    // The port of the server's "ACCEPT 127.0.0.1:<port>" line, which it
    // writes once it listens (up to 20 seconds); 0 when it ends first.
    std::uint16_t AcceptedPort() const
    {
        const std::string mark = "ACCEPT 127.0.0.1:";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline && m_Process->Running()) {
            const std::string log = Log();
            const std::size_t at = log.find(mark);
            const std::size_t end = at == std::string::npos ? at : log.find('\n', at);
            if (end != std::string::npos)
                return static_cast<std::uint16_t>(std::stoul(log.substr(at + mark.size(), end - at - mark.size())));
            // The log is a file: there is no event to wait on.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }

    Vorsk::Testing::ScratchDirectory m_Log;
    std::uint16_t m_Port = 0;
    std::unique_ptr<ChildProcess> m_Process;
    bool m_Started = false;
};

// A test whose TLS clients trust the test authority (a process-wide
// setting, put back afterwards); skipped without openssl.
class TrustedAuthorityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!TestCertificates::Available())
            GTEST_SKIP() << "openssl is not installed";
        ASSERT_TRUE(TestCertificates::Instance().Made()) << TestCertificates::Instance().Folder();
        TrustedCertificates::SetAuthorityFile(TestCertificates::Instance().AuthorityFile());
    }
    void TearDown() override { TrustedCertificates::SetAuthorityFile({}); }
};

} // namespace VorskNetwork::Testing
