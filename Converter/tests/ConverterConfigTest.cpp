// The per-source conversion record: shared objects, extension settings and
// its stream form.

#include "ConverterTestSupport.h"

#include <Converter/ConverterConfig.h>

#include <VorskCore/VorskConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Testing::Bytes;

// Pins down the stream form of ConverterConfig byte by byte and checks how the record shares its
// XML definition, extension mapping and address filter. Write and Read turn a record into bytes
// and back, and tests compare either the bytes or the answers of the record that was read.
// Ownership is checked through NbRef: a test holds its own pointer to an object and watches the
// count as records are copied, assigned, read over or destroyed. The extension settings tests
// cover the lookup with and without a mapping.
std::string Write(const ConverterConfig& config)
{
    return Vorsk::Testing::Encode(config);
}

// Reads into the given record, whatever it holds already, and also expects the buffer to be used
// up. A reader that leaves bytes behind fails here even if the values look right.
void Read(const std::string& bytes, ConverterConfig& config)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> config;
    EXPECT_TRUE(buffer.EndOfFile());
}

TEST(ConverterConfigTest, DefaultsAndTheConfigurationConstructor)
{
    const Vorsk::SmartPtr<Vorsk::Config> section(new Vorsk::Config());
    // The configuration section is empty, so the second constructor finds no setting and must
    // arrive at the same defaults as the first.
    for (const ConverterConfig& config : {ConverterConfig(), ConverterConfig(*section, u"Source 1")}) {
        EXPECT_FALSE(config.AddrFilter());
        EXPECT_FALSE(config.ExtMapping());
        EXPECT_FALSE(config.XMLDefinition());
        EXPECT_EQ(config.StyleSheetFileName(), "");
        EXPECT_FALSE(config.StyleSheetIsMerged());
        EXPECT_EQ(config.MaxHTMLOutputSize(), 0u);
        EXPECT_EQ(config.MaxTextOutputSize(), 0u);
        EXPECT_EQ(config.Timeout(), 0u);
        // No smart pointer holds these records, so their own count is still zero.
        EXPECT_EQ(config.NbRef(), 0);
    }
}

// Without shared objects the form is the fixed fields alone: 18 bytes for
// an empty style sheet name.
TEST(ConverterConfigTest, RecordWithoutSharedObjectsStreamsItsFixedFieldsOnly)
{
    // The 18 bytes are three presence bytes, a two-byte name length, one byte for the merge flag
    // and three 32-bit numbers: 3 + 2 + 1 + 12.
    EXPECT_EQ(Write(ConverterConfig()), Vorsk::Testing::Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    ConverterConfig config;
    config.StyleSheetFileName("a.xsl");
    config.StyleSheetIsMerged(true);
    // Four different bytes, so a wrong byte order in the stream would show.
    config.MaxHTMLOutputSize(0x01020304);
    config.MaxTextOutputSize(5);
    // The largest 32-bit value must come back unchanged.
    config.Timeout(0xFFFFFFFF);
    const std::string expected =
        Bytes().U8(0).U8(0).U8(0).Narrow("a.xsl").U8(1).U32(0x01020304).U32(5).U32(0xFFFFFFFF).Get();
    ASSERT_EQ(Write(config), expected) << Vorsk::Testing::Hex(Write(config));

    // The target starts with all three objects set. The zero presence bytes therefore have to
    // clear pointers, and a reader that merely skipped absent objects would fail.
    ConverterConfig read(*Testing::FullRecord());
    Read(expected, read);
    EXPECT_FALSE(read.XMLDefinition());
    EXPECT_FALSE(read.ExtMapping());
    EXPECT_FALSE(read.AddrFilter());
    EXPECT_EQ(read.StyleSheetFileName(), "a.xsl");
    EXPECT_TRUE(read.StyleSheetIsMerged());
    EXPECT_EQ(read.MaxHTMLOutputSize(), 0x01020304u);
    EXPECT_EQ(read.MaxTextOutputSize(), 5u);
    EXPECT_EQ(read.Timeout(), 0xFFFFFFFFu);
}

// The shared objects follow the fixed fields in the order of their presence
// bytes, each in its own form.
TEST(ConverterConfigTest, SharedObjectsFollowInPresenceOrder)
{
    const ConverterConfigPtr record = Testing::FullRecord();
    const std::string bytes = Write(*record);
    // The length of this part depends on the style sheet name, which has 26 characters here: 18 +
    // 26 = 44 bytes.
    const std::string fixed = Bytes()
                                  .U8(1)
                                  .U8(1)
                                  .U8(1)
                                  .Narrow("/etc/kyto/styles/plain.xsl")
                                  .U8(1)
                                  .U32(1 << 20)
                                  .U32(256 * 1024)
                                  .U32(120)
                                  .Get();
    // The filter is encoded from its pointer, the other two from the objects behind theirs. Keep
    // the difference, since the type passed in decides which stream form is compared.
    const std::string objects = Vorsk::Testing::Encode(*record->XMLDefinition()) +
                                Vorsk::Testing::Encode(*record->ExtMapping()) +
                                Vorsk::Testing::Encode(record->AddrFilter());
    EXPECT_EQ(bytes, fixed + objects);
}

// A record carrying every object reads back as new objects that answer as
// the written ones did.
TEST(ConverterConfigTest, FullRecordRoundTripsAndBehavesTheSame)
{
    const ConverterConfigPtr written = Testing::FullRecord();
    const std::string bytes = Write(*written);
    ConverterConfig read;
    Read(bytes, read);
    // Writing the copy again must give the same bytes, which covers every streamed value without
    // naming it.
    EXPECT_EQ(Write(read), bytes);

    ASSERT_TRUE(read.XMLDefinition() && read.ExtMapping() && read.AddrFilter());
    // The pointers must differ: reading builds new objects and does not link to those of the
    // written record.
    EXPECT_NE(read.XMLDefinition().Get(), written->XMLDefinition().Get());
    EXPECT_NE(read.ExtMapping().Get(), written->ExtMapping().Get());
    EXPECT_NE(read.AddrFilter().Get(), written->AddrFilter().Get());
    // A count of 1 means that the record is the sole owner. It also shows that the accessor
    // returns no counted copy, which would make it 2.
    EXPECT_EQ(read.XMLDefinition()->NbRef(), 1);
    EXPECT_EQ(read.ExtMapping()->NbRef(), 1);
    EXPECT_EQ(read.AddrFilter()->NbRef(), 1);

    // The record definition.
    EXPECT_TRUE(read.XMLDefinition()->IncludeExternalEntities());
    const VorskXML::XMLRecordDefinitionPtr book = read.XMLDefinition()->GetRecordDefinition(u"catalog/book");
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->UnescapeXMLEntities());
    ASSERT_TRUE(book->UID() && book->Title() && book->Body());
    EXPECT_EQ(book->UID()->Format(), u"%[@id]");
    // The date is absent although a date format is set, so an empty member has to survive the
    // round trip as empty.
    EXPECT_FALSE(book->Date());
    EXPECT_EQ(book->DateTimeFormat(), "%Y-%m-%d");
    // Guards the dereference of the first meta field below.
    ASSERT_NE(book->MetaFieldBegin(), book->MetaFieldEnd());
    EXPECT_EQ(book->MetaFieldBegin()->second->Format(), u"%[author] (%[author@born])");

    // The extension mapping, through the record's own lookup.
    for (const char16_t* extension : {u".pdf", u".ps", u".tmp", u".odt", u""}) {
        // Both are new for each extension, so values left from the previous one cannot hide a
        // difference.
        ExtensionSettings before;
        ExtensionSettings after;
        written->GetExtensionSettings(extension, before);
        read.GetExtensionSettings(extension, after);
        EXPECT_EQ(after, before) << Vorsk::Testing::Utf8(extension);
    }
    ExtensionSettings pdf;
    read.GetExtensionSettings(u".ps", pdf);
    EXPECT_EQ(pdf.Action(), ExtensionSettings::Retrieve);
    EXPECT_EQ(pdf.ActionOnError(), ExtensionSettings::ReferenceOnError);
    // Compares addresses, not values: the two extensions must still share one settings object
    // after reading, not hold two equal copies.
    EXPECT_EQ(read.ExtMapping()->GetExtensionSettings(u".ps").Get(),
              read.ExtMapping()->GetExtensionSettings(u".pdf").Get());
    // The mapping is given no entry to match ".bin", so the content type decides and leads to the
    // same object as ".pdf".
    EXPECT_EQ(read.ExtMapping()->GetExtensionSettings(u".bin", "application/pdf").Get(),
              read.ExtMapping()->GetExtensionSettings(u".pdf").Get());

    // The address filter, both pattern kinds in both lists.
    const struct {
        const char16_t* uri;
        bool allowed;
    } uris[] = {
        {u"http://intra/docs/guide.html", true},
        {u"HTTP://INTRA/DOCS/Guide.html", true},
        {u"http://intra/docs/drafts/guide.html", false},
        {u"http://intra/docs/guide.html.bak", false},
        {u"http://intra/blog/post.html", false},
        {u"file:///srv/share/notes.txt", true},
        {u"file:///srv/share/notes2.txt", false},
        {u"file:///srv/share/drafts/x.txt", false},
    };
    // The written filter is checked against the table as well, so a wrong expectation is not
    // mistaken for a stream error. The addresses show that case is ignored, that a drafts folder
    // is refused inside an allowed one, and that a longer ending such as ".bak" or "notes2" does
    // not match.
    for (const auto& [uri, allowed] : uris) {
        EXPECT_EQ(written->AddrFilter()->IsURIAllowed(uri), allowed) << Vorsk::Testing::Utf8(uri);
        EXPECT_EQ(read.AddrFilter()->IsURIAllowed(uri), allowed) << Vorsk::Testing::Utf8(uri);
    }
}

// Reading drops what the target held before, shared objects included.
TEST(ConverterConfigTest, ReadingReleasesTheTargetsObjects)
{
    const ConverterConfigPtr target = Testing::FullRecord();
    // These local pointers keep the objects alive once the target lets go of them, so their counts
    // can still be read. Each object then has two owners, the target and the local pointer.
    const ConverterConfig::XMLDefinitionConstPtr definition = target->XMLDefinition();
    const ExtensionMappingConstPtr mapping = target->ExtMapping();
    const AddressFilterConstPtr filter = target->AddrFilter();
    EXPECT_EQ(definition->NbRef(), 2);
    Read(Write(ConverterConfig()), *target);
    // Down from 2 to 1: the target gave up its reference exactly once.
    EXPECT_EQ(definition->NbRef(), 1);
    EXPECT_EQ(mapping->NbRef(), 1);
    EXPECT_EQ(filter->NbRef(), 1);
    EXPECT_FALSE(target->XMLDefinition() || target->ExtMapping() || target->AddrFilter());
    EXPECT_EQ(target->StyleSheetFileName(), "");
}

// Every cut of a full record ends in the stream's end-of-data error, with
// the fields before the cut read.
TEST(ConverterConfigTest, ShortStreamRaisesEndOfData)
{
    const std::string bytes = Write(*Testing::FullRecord());
    // Stops before the full length, because the uncut bytes would be read without an error.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        ConverterConfig read;
        Vorsk::ByteStreamBuf buffer(bytes.substr(0, size));
        Vorsk::BinaryStream stream(buffer);
        EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException) << size;
        // The timeout is the last fixed field and ends at byte 44, so this is the first cut that
        // leaves it whole. From there on the failure lies in one of the objects behind it.
        if (size >= 44) { // the fixed fields
            EXPECT_EQ(read.Timeout(), 120u) << size;
        }
    }
}

// Copies and assignment share the three objects; setters swap references
// and a setter given the object it holds changes nothing.
TEST(ConverterConfigTest, CopiesShareThePointedObjects)
{
    const VorskXML::XMLDefinitionPtr definition = Testing::BookDefinition();
    const ExtensionMappingPtr mapping = Testing::DocumentTypes();
    const AddressFilterPtr filter = Testing::DocsFilter();
    ConverterConfig original;
    original.XMLDefinition(definition);
    original.ExtMapping(mapping);
    original.AddrFilter(filter);
    original.Timeout(30);
    EXPECT_EQ(definition->NbRef(), 2);
    EXPECT_EQ(mapping->NbRef(), 2);
    EXPECT_EQ(filter->NbRef(), 2);

    {
        // Adds one owner to each object, from 2 to 3, and copies none of them. The record's own
        // count is not copied; it starts at zero.
        const ConverterConfig copy(original);
        EXPECT_EQ(copy.XMLDefinition().Get(), definition.Get());
        EXPECT_EQ(copy.ExtMapping().Get(), mapping.Get());
        EXPECT_EQ(copy.AddrFilter().Get(), filter.Get());
        EXPECT_EQ(copy.Timeout(), 30u);
        EXPECT_EQ(copy.NbRef(), 0);
        EXPECT_EQ(definition->NbRef(), 3);
        EXPECT_EQ(mapping->NbRef(), 3);
        EXPECT_EQ(filter->NbRef(), 3);

        ConverterConfig assigned;
        assigned = original;
        EXPECT_EQ(filter->NbRef(), 4);
        // The record already holds this very filter. Taking the new reference and dropping the old
        // one must balance, so the count stays at 4.
        assigned = copy;
        EXPECT_EQ(filter->NbRef(), 4);
    }
    // The copy and the assigned record are gone with their scope and have returned their
    // references, which leaves the local pointer and the original.
    EXPECT_EQ(definition->NbRef(), 2);
    EXPECT_EQ(mapping->NbRef(), 2);
    EXPECT_EQ(filter->NbRef(), 2);

    original.AddrFilter(filter);
    original.ExtMapping(mapping);
    original.XMLDefinition(definition);
    EXPECT_EQ(definition->NbRef(), 2);
    EXPECT_EQ(mapping->NbRef(), 2);
    EXPECT_EQ(filter->NbRef(), 2);

    // Replacing the filter releases the old one, down to the local pointer alone, and adds the
    // record as second owner of the new one.
    const AddressFilterPtr other(new AddressFilter(true));
    original.AddrFilter(other);
    EXPECT_EQ(filter->NbRef(), 1);
    EXPECT_EQ(other->NbRef(), 2);
    // Null is a valid value for the setter and takes the definition out of the record.
    original.XMLDefinition(nullptr);
    EXPECT_EQ(definition->NbRef(), 1);
    EXPECT_FALSE(original.XMLDefinition());
}

TEST(ConverterConfigTest, ExtensionSettingsWithoutMappingAreLeftUntouched)
{
    // The script is built by decoding its stream form, three strings of which the first is the
    // code.
    VorskCOM::ScriptFile script = Vorsk::Testing::Decode<VorskCOM::ScriptFile>(
        Bytes().Str(u"Reject()").Str(u"JScript").Str(u"/etc/kyto/check.js").Get());
    // The values are picked to stand out, so a lookup that wrote anything to the settings would
    // show in the comparison.
    const ExtensionSettings given(ExtensionSettings::Ignore, ExtensionSettings::ReferenceOnError, true,
                                  ZorvoConvertersNS::CONVERTER_TYPE_HTML, true, script);
    ExtensionSettings settings = given;
    // Without a mapping the call returns with the caller's values in place. A caller therefore has
    // to fill in its own defaults first.
    ConverterConfig().GetExtensionSettings(u".pdf", settings);
    EXPECT_EQ(settings, given);
    EXPECT_EQ(settings.CustomConverterScript().GetCode(), u"Reject()");

    // With a mapping every value and the script are replaced.
    ConverterConfig config;
    config.ExtMapping(Testing::DocumentTypes());
    config.GetExtensionSettings(u".pdf", settings);
    EXPECT_EQ(settings.Action(), ExtensionSettings::Retrieve);
    EXPECT_EQ(settings.ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_PDF);
    // The mapping's entry has no script, and the old one must not stay behind from the previous
    // settings.
    EXPECT_EQ(settings.CustomConverterScript(), VorskCOM::ScriptFile());
    // An extension without an entry gets the mapping's default action. The Retrieve left over from
    // ".pdf" is overwritten, so one object can be reused for several lookups.
    config.GetExtensionSettings(u".unknown", settings);
    EXPECT_EQ(settings.Action(), ExtensionSettings::Reference);
}

} // namespace
} // namespace Tolvan
