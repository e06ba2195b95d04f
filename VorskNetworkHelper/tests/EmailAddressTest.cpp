#include <VorskNetworkHelper/VorskEmailAddress.h>

#include <gtest/gtest.h>

namespace {

using VorskNetwork::EmailAddress;

struct AddressCase {
    const char* text;
    const char* name;
    const char* address;
    const char* fullEmail;
};

TEST(EmailAddress, ParsesTheCommonForms)
{
    const AddressCase cases[] = {
        {"\"Jane Doe\" <jane.doe@example.org>", "Jane Doe", "jane.doe@example.org", "\"Jane Doe\" <jane.doe@example.org>"},
        {"jane@example.org (Jane Doe)", "Jane Doe", "jane@example.org", "\"Jane Doe\" <jane@example.org>"},
        {"jane@example.org", "", "jane@example.org", "<jane@example.org>"},
        {"  <jane@example.org>  ", "", "jane@example.org", "<jane@example.org>"},
        // Without "@": no address, the whole text (untrimmed) is the name.
        {" (Nobody here)", " (Nobody here", "", ""},
        {"(Nobody)", "Nobody", "", ""},
        // The last "@" decides; the first address stays in the name.
        {"a@b.org, c@d.org", "a@b.org,", "c@d.org", "\"a@b.org,\" <c@d.org>"},
        // A character outside the address set ends the local part.
        {"jane+tag@example.org", "jane+", "tag@example.org", "\"jane+\" <tag@example.org>"},
        // Short names keep their quotes.
        {"\"J\" <j@example.org>", "\"J\"", "j@example.org", "\"\\\"J\\\"\" <j@example.org>"},
        {"jane@example.org.", "", "jane@example.org.", "<jane@example.org.>"},
        {"what @ all", "what  all", "@", "\"what  all\" <@>"},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const EmailAddress address{std::string(c.text)};
        EXPECT_EQ(address.Name(), c.name) << c.text;
        EXPECT_EQ(address.Address(), c.address) << c.text;
        EXPECT_EQ(address.FullEmail(), c.fullEmail) << c.text;
    }
}

TEST(EmailAddress, QuotedNamesAreEscapedAndReadBack)
{
    const EmailAddress tricky{std::string("\"Doe, \\\"JD\\\" \\\\ Co\" <jd@example.org>")};
    EXPECT_EQ(tricky.Name(), "Doe, \"JD\" \\ Co");
    EXPECT_EQ(tricky.FullEmail(), "\"Doe, \\\"JD\\\" \\\\ Co\" <jd@example.org>");
    // Writing and reading back is stable, also for a name that is a quote.
    for (const char* text : {"\"a\\\"\" <x@y.org>", "\"J\" <j@example.org>", "\"x\\\\\" <x@y.org>"}) {
        const EmailAddress once{std::string(text)};
        const EmailAddress twice(once.FullEmail());
        EXPECT_EQ(twice, once) << text;
    }
}

TEST(EmailAddress, LineBreaksInANameCannotStartAHeaderLine)
{
    static const char text[] = "Evil\r\nBcc: victim@example.org\"\0x <e@example.org>";
    const EmailAddress address{std::string(text, sizeof text - 1)};
    const std::string full = address.FullEmail();
    EXPECT_EQ(full.find_first_of(std::string("\r\n\0", 3)), std::string::npos) << full;
    EXPECT_EQ(address.Address(), "e@example.org");
}

} // namespace
