// Mail properties as custom fields: the table of standard properties, the
// split of a source's fields, and the values written by property kind.

#include "support/MAPICrawlerTestSupport.h"

#include <Crawlers/MAPICrawler.h>

#include <PlatformMAPI/MAPIDefs.h>
#include <PlatformMAPI/MAPITags.h>
#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Platform::PROP_TAG;
using Bytes = std::string;

// A FILETIME counts units of 100 nanoseconds from 1601, which lies 11644473600 seconds before
// 1970. So 0 gives 116444736000000000 units, and -86400 is still a positive count. Times before
// 1601 would wrap in the unsigned conversion.
Platform::FILETIME FileTimeOf(std::int64_t secondsSince1970)
{
    const auto units = static_cast<std::uint64_t>((secondsSince1970 + 11644473600LL) * 10000000LL);
    // The low half comes first in the structure; the narrowing cast keeps just the lower 32 bits.
    return Platform::FILETIME{static_cast<std::uint32_t>(units), static_cast<std::uint32_t>(units >> 32)};
}

// A test sets properties on the mail, calls Fields() and then Fill(), and reads the document.
// Fields() must come first: it gives the document its fields and fills the tags and names that
// Fill() passes on.
class MAPICustomFieldsTest : public MAPITesting::MailWorldFixture {
protected:
    void SetUp() override
    {
        // The entry IDs contain zero bytes, so their lengths are given; a plain C string would end
        // at the first zero.
        inbox = &store->Root().AddFolder(u"Inbox", Bytes("\0\0\0\0\x01", 5));
        mail = &inbox->AddMessage(Bytes("\0\x01", 2));
        session = LoggedOnSession();
    }

    // The source with these user fields, split; the document given them.
    void Fields(const std::vector<CustomField>& fields)
    {
        // The source and the document get the same fields, since the crawler splits those of the
        // source but writes into those of the document.
        const MAPIInformationSourcePtr source = MAPITesting::MailSource({u"mapi://Mailbox/Inbox"});
        for (const CustomField& field : fields) {
            source->AddCustomField(field.GetFieldName(), field.GetFieldName(), 0, std::string());
            document.AddCustomField(field);
        }
        MAPICrawler::GetSourceCustomFields(*source, tags, names);
    }

    void Fill()
    {
        // These two bytes are the entry ID that SetUp() gave the mail; the two must change
        // together.
        const VorskMAPI::Message message =
            OpenFolder(session, u"Inbox")->OpenMessage(VorskMAPI::EntryID(2, reinterpret_cast<const Platform::ENTRYID*>("\0\x01")));
        MAPICrawler::SetDocumentCustomFields(message, tags, names, document);
    }

    // The field must have been given to Fields() before, because the pointer is used without a
    // check. The name's case may differ from the one it was added with.
    const CustomField& Field(const std::string& name) { return *document.GetCustomField(name); }
    std::string Text(const std::string& name)
    {
        std::string text;
        Field(name).GetValue(text);
        return text;
    }
    std::int32_t Number(const std::string& name)
    {
        std::int32_t value = 0;
        Field(name).GetValue(value);
        return value;
    }
    std::int32_t Seconds(const std::string& name)
    {
        Vorsk::DateTime value;
        Field(name).GetValue(value);
        return value.UTCTime();
    }

    // Both point into the store's tree, which owns the folder and the message.
    MAPITesting::Mail::Folder* inbox = nullptr;
    MAPITesting::Mail::Message* mail = nullptr;
    VorskMAPI::SessionPtr session;
    Document document;
    MAPICrawler::CustomFieldTags tags;
    MAPICrawler::CustomFieldNames names;
};

// Fields as a source hands them to its documents: empty until filled.
CustomField TextField(const std::string& name)
{
    // The type of the starting value, here a string, makes the field's type, and that decides
    // which properties may fill it.
    return CustomField(name, name, std::string(), CustomField::STATE_IS_EMPTY);
}
CustomField NumberField(const std::string& name)
{
    return CustomField(name, name, std::int32_t{0}, CustomField::STATE_IS_EMPTY);
}
CustomField DateField(const std::string& name)
{
    return CustomField(name, name, Vorsk::DateTime(std::int32_t{0}), std::string(), CustomField::STATE_IS_EMPTY);
}

TEST(MAPICustomFieldTableTest, HoldsTheStandardProperties)
{
    // The table is static, so this test needs no mail world. Its values are bare 16-bit property
    // IDs, without the type that completes a tag.
    const MAPICrawler::CustomFieldTable& table = MAPICrawler::GetCustomFieldTable();
    EXPECT_EQ(table.size(), 140u);
    EXPECT_EQ(table.at("pr_subject"), 0x0037u);
    EXPECT_EQ(table.at("pr_arrival_time"), 0x665Fu);
    EXPECT_EQ(table.at("pr_svr_generating_quota_msg"), 0x3FF7u);
    EXPECT_EQ(table.at("pr_message_delivery_time"), 0x0E06u);
    // Searching backwards from position 0 can match at the start alone, so this checks the prefix.
    for (const auto& [name, id] : table)
        EXPECT_EQ(name.rfind("pr_", 0), 0u) << name;
}

TEST_F(MAPICustomFieldsTest, SourceFieldsSplitIntoStandardAndNamedOnes)
{
    Fields({TextField("PR_Subject"), TextField("X-Mailer"), TextField("pr_subject_prefix")});
    // Standard names are matched in any case, yet the tag keeps the source's spelling for finding
    // the field. Other names are put in lower case, as x-mailer shows.
    EXPECT_EQ(tags, (MAPICrawler::CustomFieldTags{{0x0037, "PR_Subject"}, {0x003D, "pr_subject_prefix"}}));
    EXPECT_EQ(names, (MAPICrawler::CustomFieldNames{"x-mailer"}));
}

TEST_F(MAPICustomFieldsTest, SubjectFillsAStringFieldOnly)
{
    mail->Set(Platform::PR_SUBJECT_W, u"Héllo");
    Fields({TextField("PR_Subject")});
    Fill();
    EXPECT_FALSE(Field("PR_Subject").IsEmpty());
    // The é is one UTF-16 unit, 0x00E9, and becomes the two UTF-8 bytes C3 A9.
    EXPECT_EQ(Text("PR_Subject"), "H\xC3\xA9llo");

    Document other;
    // The same property and the same tags again, but the field holds a number, so the text must
    // not be written.
    other.AddCustomField(NumberField("PR_Subject"));
    const VorskMAPI::Message message =
        OpenFolder(session, u"Inbox")->OpenMessage(VorskMAPI::EntryID(2, reinterpret_cast<const Platform::ENTRYID*>("\0\x01")));
    MAPICrawler::SetDocumentCustomFields(message, tags, names, other);
    EXPECT_TRUE(other.GetCustomField("pr_subject")->IsEmpty());
}

TEST_F(MAPICustomFieldsTest, ValuesByKind)
{
    // The lists are set under multi-value types, while the fields expecting them are plain text;
    // the values are joined with one space.
    mail->properties.SetMulti(PROP_TAG(Platform::PT_MV_UNICODE, 0x0E04), std::vector<std::u16string>{u"Ann", u"Bob"});
    mail->properties.SetMulti(PROP_TAG(Platform::PT_MV_UNICODE, 0x0E03), std::vector<std::u16string>{u""});
    mail->properties.SetMulti(PROP_TAG(Platform::PT_MV_UNICODE, 0x0E02), std::vector<std::u16string>{u"", u""});
    // Five thousand million lies beyond 32 bits on both sides, so the two sizes must end at the
    // limits of the number field instead of losing their upper bits.
    mail->Set(PROP_TAG(Platform::PT_I8, 0x0E08), std::int64_t{5000000000});
    mail->Set(PROP_TAG(Platform::PT_I8, 0x0E20), std::int64_t{-5000000000});
    mail->Set(PROP_TAG(Platform::PT_LONG, 0x0017), std::int64_t{2});
    // One day before 1970; the next is the start of 2100, and the third lies within the range and
    // must come through unchanged.
    mail->Set(PROP_TAG(Platform::PT_SYSTIME, 0x0E06), FileTimeOf(-86400));
    mail->Set(PROP_TAG(Platform::PT_SYSTIME, 0x0039), FileTimeOf(4102444800LL));
    mail->Set(PROP_TAG(Platform::PT_SYSTIME, 0x3007), FileTimeOf(1700000000));
    mail->Set(PROP_TAG(Platform::PT_BINARY, 0x0020), Bytes("\x01\x02", 2));
    Fields({TextField("pr_display_to"), TextField("pr_display_cc"), TextField("pr_display_bcc"),
            NumberField("pr_message_size"), NumberField("pr_attach_size"), NumberField("pr_importance"),
            DateField("pr_message_delivery_time"), DateField("pr_client_submit_time"), DateField("pr_creation_time"),
            TextField("pr_originally_intended_recipient_name"), TextField("pr_comment"), TextField("unknown")});
    Fill();
    EXPECT_EQ(Text("pr_display_to"), "Ann Bob");
    // One empty value writes nothing; two give the separator.
    EXPECT_TRUE(Field("pr_display_cc").IsEmpty());
    EXPECT_EQ(Text("pr_display_bcc"), " ");
    EXPECT_EQ(Number("pr_message_size"), 2147483647);
    // The lowest 32-bit value is written as a difference because 2147483648 alone does not fit an
    // int.
    EXPECT_EQ(Number("pr_attach_size"), -2147483647 - 1);
    EXPECT_EQ(Number("pr_importance"), 2);
    // Times before 1970 and after 2038-01-18 03:14:07 are clamped, in UTC.
    EXPECT_EQ(Seconds("pr_message_delivery_time"), 0);
    // This is 2147483647 less 86400: the upper limit stays one day below the largest 32-bit time.
    EXPECT_EQ(Seconds("pr_client_submit_time"), 2147397247);
    EXPECT_EQ(Seconds("pr_creation_time"), 1700000000);
    // Binary values, absent properties and unknown names leave the field empty.
    EXPECT_TRUE(Field("pr_originally_intended_recipient_name").IsEmpty());
    EXPECT_TRUE(Field("pr_comment").IsEmpty());
    EXPECT_TRUE(Field("unknown").IsEmpty());
}

TEST_F(MAPICustomFieldsTest, NamedPropertiesByTrimmedNameInAnyCase)
{
    const Platform::GUID set{};
    // The spaces and capitals are part of the stored name, whereas the field asks for x-MAILER;
    // both sides must be normalised to meet.
    const std::uint16_t mailer = world->MapName(set, u"  X-Mailer ");
    // 0x1234 is 4660 in decimal. The field of that name would be filled if numbers were compared
    // as text, and it must stay empty.
    const std::uint16_t numbered = world->MapName(set, std::int32_t{0x1234});
    // A named property that no field asks for; it must not disturb the others.
    const std::uint16_t listId = world->MapName(set, u"list-id");
    mail->Set(PROP_TAG(Platform::PT_UNICODE, mailer), u"Mailer 1.0");
    mail->Set(PROP_TAG(Platform::PT_UNICODE, numbered), u"by number");
    mail->Set(PROP_TAG(Platform::PT_UNICODE, listId), u"<list.example>");
    mail->Set(Platform::PR_SUBJECT_W, u"Subject");
    Fields({TextField("x-MAILER"), TextField("4660"), TextField("PR_SUBJECT")});
    Fill();
    EXPECT_EQ(Text("x-mailer"), "Mailer 1.0");
    EXPECT_TRUE(Field("4660").IsEmpty());
    EXPECT_EQ(Text("pr_subject"), "Subject");
}

TEST_F(MAPICustomFieldsTest, OnlySystemFieldsReadNothing)
{
    Fields({});
    EXPECT_TRUE(tags.empty());
    EXPECT_TRUE(names.empty());
    // Forgets the calls made in the set-up, so the count below covers Fill() alone. With neither
    // tags nor names there is nothing to look up, and the property list is not fetched.
    world->ClearCalls();
    Fill();
    EXPECT_EQ(world->CallCount("GetPropList"), 0u);
}

} // namespace
} // namespace Tolvan
