// Decodes every certificate of the system's certificate folder and checks
// its subject, issuer, validity, serial number and public key against what
// the OpenSSL command-line tool reads from the same file.

#include <VorskNetworkHelper/VorskX509Certificate.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskASNNode.h>
#include <VorskParser/VorskASNParser.h>
#include <VorskParser/VorskASNTree.h>

#include "VorskTestSupport.h"
#include "CertificateTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <utility>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using VorskNetwork::X509Certificate;
namespace fs = std::filesystem;

constexpr const char* CERTIFICATE_FOLDER = "/etc/ssl/certs";

// The full path of an executable found on PATH; empty when there is none.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// Runs a program without a shell and gives its standard output; nothing
// when it cannot be started or fails.
std::optional<std::string> RunProgram(const std::vector<std::string>& arguments)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    posix_spawn_file_actions_addclose(&actions, channel[1]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    std::string output;
    if (spawned == 0) {
        char block[4096];
        for (ssize_t got; (got = ::read(channel[0], block, sizeof block)) > 0;)
            output.append(block, static_cast<std::size_t>(got));
    }
    ::close(channel[0]);
    if (spawned != 0)
        return std::nullopt;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

// Base64 without its line breaks; other bytes end the decoding.
std::string Base64Decode(std::string_view text)
{
    static const std::string ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '\n' || c == '\r' || c == ' ' || c == '\t')
            continue;
        const std::size_t value = ALPHABET.find(c);
        if (value == std::string::npos)
            break;
        bits = bits << 6 | static_cast<std::uint32_t>(value);
        if ((count += 6) >= 8) {
            count -= 8;
            bytes.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return bytes;
}

// The decoded contents of every PEM block with `label`.
std::vector<std::string> PemBlocks(const std::string& text, const std::string& label)
{
    const std::string begin = "-----BEGIN " + label + "-----";
    const std::string end = "-----END " + label + "-----";
    std::vector<std::string> blocks;
    for (std::size_t start = text.find(begin); start != std::string::npos; start = text.find(begin, start)) {
        start += begin.size();
        const std::size_t stop = text.find(end, start);
        if (stop == std::string::npos)
            break;
        blocks.push_back(Base64Decode(std::string_view(text).substr(start, stop - start)));
        start = stop + end.size();
    }
    return blocks;
}

std::string Trimmed(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(' ');
    return start == std::string::npos ? std::string() : line.substr(start);
}

// What the tool printed for one certificate.
struct ToolView {
    std::vector<std::string> subject;
    std::vector<std::string> issuer;
    std::int64_t notBefore = 0;
    std::int64_t notAfter = 0;
    std::string serial;
    std::string publicKey; // the SubjectPublicKeyInfo, DER
};

std::int64_t IsoSeconds(const std::string& text)
{
    std::tm fields{};
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%dZ", &fields.tm_year, &fields.tm_mon, &fields.tm_mday,
                    &fields.tm_hour, &fields.tm_min, &fields.tm_sec) != 6)
        return -1;
    fields.tm_year -= 1900;
    fields.tm_mon -= 1;
    return static_cast<std::int64_t>(::timegm(&fields));
}

ToolView ParseToolOutput(const std::string& output)
{
    ToolView view;
    std::vector<std::string>* name = nullptr;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) == 0 && name != nullptr) {
            name->push_back(Trimmed(line));
            continue;
        }
        name = nullptr;
        if (line == "subject=")
            name = &view.subject;
        else if (line == "issuer=")
            name = &view.issuer;
        else if (line.rfind("notBefore=", 0) == 0)
            view.notBefore = IsoSeconds(line.substr(10));
        else if (line.rfind("notAfter=", 0) == 0)
            view.notAfter = IsoSeconds(line.substr(9));
        else if (line.rfind("serial=", 0) == 0)
            view.serial = line.substr(7);
    }
    const std::vector<std::string> keys = PemBlocks(output, "PUBLIC KEY");
    if (!keys.empty())
        view.publicKey = keys.front();
    return view;
}

std::string Dotted(const std::vector<std::int32_t>& arcs)
{
    std::string text;
    for (const std::int32_t arc : arcs)
        text += (text.empty() ? "" : ".") + std::to_string(static_cast<std::uint32_t>(arc));
    return text;
}

// One line per relative distinguished name, as the tool prints them.
std::vector<std::string> NameLines(const X509Certificate::DistinguishedName& name)
{
    std::vector<std::string> lines;
    for (const auto& relative : name) {
        std::string line;
        for (const auto& attribute : relative)
            line += (line.empty() ? "" : " + ") + Dotted(attribute.type) + "=" + Platform::NarrowToUtf8(attribute.value);
        lines.push_back(line);
    }
    return lines;
}

std::string HexSerial(const VorskParser::ASNVLongInt& serial)
{
    const bool negative = static_cast<std::uint8_t>(serial.GetOctets()[0]) >= 0x80;
    const std::string& octets = negative ? serial.Negate().GetOctets() : serial.GetOctets();
    std::string text = negative ? "-" : "";
    // Without the sign octet, as the tool prints the magnitude.
    const std::size_t first = octets.size() > 1 ? 1 : 0;
    for (std::size_t i = first; i < octets.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(static_cast<std::uint8_t>(octets[i])));
        text += digits;
    }
    return text;
}

void ExpectAgreement(const X509Certificate& certificate, const ToolView& tool)
{
    EXPECT_EQ(NameLines(certificate.GetSubject()), tool.subject);
    EXPECT_EQ(NameLines(certificate.GetIssuer()), tool.issuer);
    EXPECT_EQ(certificate.GetNotBeforeSeconds(), tool.notBefore);
    EXPECT_EQ(certificate.GetNotAfterSeconds(), tool.notAfter);
    EXPECT_EQ(certificate.GetNotAfter().UTCTime(), std::min<std::int64_t>(tool.notAfter, INT32_MAX));
    VorskParser::ASNVLongInt serial;
    certificate.GetSerialNumber(serial);
    EXPECT_EQ(HexSerial(serial), tool.serial);

    // SubjectPublicKeyInfo ::= SEQUENCE { AlgorithmIdentifier, BIT STRING }
    const VorskParser::ASNTree keyTree = VorskNetwork::Testing::DecodeDer(tool.publicKey);
    ASSERT_EQ(keyTree.NumberOfNodes(), 1u);
    const auto keyInfo = keyTree.GetNode(0);
    const auto algorithm = keyInfo->GetChild(0)->GetChild(0);
    EXPECT_EQ(dynamic_cast<const VorskParser::ASNObjectIdentifierNode&>(*algorithm).GetValue(),
              certificate.GetPublicKeyAlgorithmIdentifier());
    const Vorsk::BitVector key = dynamic_cast<const VorskParser::ASNBitStringNode&>(*keyInfo->GetChild(1)).GetValue();
    EXPECT_EQ(key, certificate.GetPublicKey());
    Vorsk::ByteStreamBuf written;
    certificate.GetPublicKeyBitString(written);
    EXPECT_EQ(written.Bytes(), std::string(reinterpret_cast<const char*>(key.getPtr()), key.sizeInBytes()));
}

// The certificate files of the system folder, each once (the hashed names
// are links to them), with the DER bytes of their certificates.
struct CertificateFile {
    fs::path path;
    std::vector<std::string> certificates;
};

std::vector<CertificateFile> SystemCertificateFiles()
{
    std::vector<CertificateFile> files;
    std::set<fs::path> seen;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(CERTIFICATE_FOLDER, error)) {
        const fs::path path = fs::canonical(entry.path(), error);
        if (error || !fs::is_regular_file(path, error) || !seen.insert(path).second)
            continue;
        std::vector<std::string> blocks = PemBlocks(Vorsk::Testing::ReadFile(path), "CERTIFICATE");
        if (!blocks.empty())
            files.push_back({path, std::move(blocks)});
    }
    return files;
}

TEST(SystemCertificatesTest, EveryCertificateDecodes)
{
    const std::vector<CertificateFile> files = SystemCertificateFiles();
    if (files.empty())
        GTEST_SKIP() << CERTIFICATE_FOLDER << " holds no certificates to read";
    std::size_t certificates = 0;
    for (const CertificateFile& file : files) {
        for (std::size_t i = 0; i < file.certificates.size(); ++i) {
            SCOPED_TRACE(file.path.string() + ", certificate " + std::to_string(i));
            try {
                const X509Certificate certificate(VorskNetwork::Testing::DecodeDer(file.certificates[i]));
                EXPECT_GE(certificate.GetVersion(), 1);
                EXPECT_LE(certificate.GetVersion(), 3);
                EXPECT_FALSE(certificate.GetPublicKey().empty());
                EXPECT_LT(certificate.GetNotBeforeSeconds(), certificate.GetNotAfterSeconds());
                ++certificates;
            } catch (const Vorsk::BaseException& e) {
                ADD_FAILURE() << "not decoded: " << e.WhatUtf8();
            }
        }
    }
    std::printf("%zu certificates decoded from %zu files\n", certificates, files.size());
}

TEST(SystemCertificatesTest, CertificatesAgreeWithOpenSSL)
{
    const std::vector<CertificateFile> files = SystemCertificateFiles();
    if (files.empty())
        GTEST_SKIP() << CERTIFICATE_FOLDER << " holds no certificates to compare";
    const std::string openssl = FindProgram("openssl");
    if (openssl.empty())
        GTEST_SKIP() << "the openssl tool is not installed: nothing to compare the certificates with";
    for (const CertificateFile& file : files) {
        SCOPED_TRACE(file.path.string());
        // The tool reads the first certificate of a file.
        const auto output = RunProgram({openssl, "x509", "-in", file.path.string(), "-noout", "-subject", "-issuer",
                                        "-dates", "-serial", "-pubkey", "-nameopt", "sep_multiline,oid,utf8",
                                        "-dateopt", "iso_8601"});
        ASSERT_TRUE(output.has_value()) << "openssl x509 failed";
        try {
            ExpectAgreement(X509Certificate(VorskNetwork::Testing::DecodeDer(file.certificates.front())), ParseToolOutput(*output));
        } catch (const Vorsk::BaseException& e) {
            ADD_FAILURE() << "not decoded: " << e.WhatUtf8();
        }
    }
}

} // namespace
