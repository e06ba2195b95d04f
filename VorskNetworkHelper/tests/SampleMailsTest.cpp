// Real mail: the sample messages that Debian ships with the Python test
// suite (package libpython3.11-testsuite, installed by scripts/setup.sh).
// Every message parses, except those that this library defines as
// malformed; each of those fails with the exception its fault calls for.

#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include "VorskTestSupport.h"
#include "MIMETestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace {

using VorskNetwork::InternetMessage;
using Section = VorskNetwork::MIMEMessage::Section;
using MIMETesting::Content;

const std::filesystem::path SAMPLES = "/usr/lib/python3.11/test/test_email/data";

enum class Refused { HEADER, BODY };

// The samples that are malformed by this library's rules, and why.
const std::map<std::string, Refused> MALFORMED = {
    // A multipart whose only part holds nothing: an empty header and no body.
    {"msg_24.txt", Refused::BODY},
    // No header at all: the message starts with body text.
    {"msg_19.txt", Refused::HEADER},
    // Delimiter lines inside a part's text cut it into pieces without a header.
    {"msg_38.txt", Refused::HEADER},
    // A part (or the message) whose header is followed by no body.
    {"msg_08.txt", Refused::BODY},
    {"msg_09.txt", Refused::BODY},
    {"msg_12.txt", Refused::BODY},
    {"msg_12a.txt", Refused::BODY},
    {"msg_18.txt", Refused::BODY},
    // No blank line after the header, so the whole text is header.
    {"msg_35.txt", Refused::BODY},
    // The declared boundary never occurs in the body.
    {"msg_17.txt", Refused::BODY},
    {"msg_31.txt", Refused::BODY},
    // An inner multipart reuses the outer boundary: its own body holds no
    // delimiter.
    {"msg_15.txt", Refused::BODY},
    {"msg_39.txt", Refused::BODY},
};

// Reads every section's content in every form.
std::uint32_t ReadAll(const Vorsk::SmartPtr<Section>& section)
{
    std::uint32_t count = 1;
    if (section->HasContent()) {
        for (const auto form : {Section::RAW, Section::BASE64, Section::UNICODE_TEXT})
            Content(*section, form);
    }
    for (std::uint32_t i = 0; i < section->GetNbSubSections(); ++i)
        count += ReadAll(section->GetSubSection(i));
    return count;
}

TEST(SampleMails, ParseOrFailAsDefined)
{
    if (!std::filesystem::is_directory(SAMPLES))
        GTEST_SKIP() << "the sample mails are not installed (" << SAMPLES << ")";
    std::uint32_t parsed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SAMPLES)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("msg_"))
            continue;
        const auto text = MIMETesting::Text(Vorsk::Testing::ReadFile(entry.path()));
        const auto malformed = MALFORMED.find(name);
        if (malformed == MALFORMED.end()) {
            try {
                const InternetMessage message(text);
                ASSERT_FALSE(message.GetFirstSection().IsNull()) << name;
                ReadAll(message.GetFirstSection());
                ++parsed;
            } catch (const Vorsk::BaseException& error) {
                ADD_FAILURE() << name << ": " << typeid(error).name();
            }
        } else if (malformed->second == Refused::HEADER) {
            EXPECT_THROW(InternetMessage message(text), VorskNetwork::InvalidMessageHeaderException) << name;
        } else {
            EXPECT_THROW(InternetMessage message(text), VorskNetwork::InvalidMessageBodyException) << name;
        }
    }
    EXPECT_GE(parsed, 30u);
}

TEST(SampleMails, EncodedPartsDecode)
{
    if (!std::filesystem::is_directory(SAMPLES))
        GTEST_SKIP() << "the sample mails are not installed";
    const InternetMessage message(MIMETesting::Text(Vorsk::Testing::ReadFile(SAMPLES / "msg_10.txt")));
    EXPECT_EQ(message.Subject(), "Lyrics");
    EXPECT_EQ(message.From().Address(), "barry@python.org");
    const auto top = message.GetFirstSection();
    ASSERT_EQ(top->GetNbSubSections(), 5u);
    // Last part first.
    EXPECT_EQ(Content(*top->GetSubSection(0)), "This has no Content-Transfer-Encoding: header.\n");
    EXPECT_EQ(Content(*top->GetSubSection(1)), "This is a Base64 encoded message.\n");
    EXPECT_EQ(Content(*top->GetSubSection(2)), "This is a Base64 encoded message.");
    const auto quoted = top->GetSubSection(3);
    EXPECT_EQ(quoted->Encoding(), Section::QUOTED_PRINTABLE);
    EXPECT_EQ(Content(*quoted), "\xa1This is a Quoted Printable encoded message!\n");
    const std::string wide = Content(*quoted, Section::UNICODE_TEXT);
    ASSERT_GE(wide.size(), 4u);
    EXPECT_EQ(wide.substr(0, 4), std::string("\xa1\x00T\x00", 4));
    EXPECT_EQ(Content(*top->GetSubSection(4)), "This is a 7bit encoded message.\n");
}

} // namespace
