// Documents: defaults, properties, custom fields, copies, the process-wide
// settings, URI conversions and the packed term entry.

#include "TolvanTestSupport.h"

#include <Tolvan/DocIDWeightStruct.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace DocumentTests {

using Tolvan::CustomField;
using Tolvan::Document;
using Tolvan::SourceKey;
using Vorsk::Testing::Encode;

// The last term shifts the pattern, which would otherwise repeat after 256 bytes. With seed 'a'
// (97), byte 0 is 97 and byte 256 is 97 + 1792 + 1, which is 98 in a byte. A block copied to the
// wrong place therefore shows.
std::string Content(std::size_t size, char seed)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 251);
    return bytes;
}

// As a write appends, filling a buffer twice leaves both contents one after the other.
void Fill(Vorsk::BinaryStreamBuf& buffer, const std::string& bytes)
{
    buffer.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// Used for a new document and again after Clear, so the two states are held to the same list. The
// document data is missing here because its accessor needs a document that is not const; the
// caller checks its size itself.
void ExpectEmptyDocument(const Document& document)
{
    // 0x0004 for Summarize and 0x0008 for Beautify are the two flags on by default.
    EXPECT_EQ(document.GetFlags(), 0x000C);
    EXPECT_TRUE(document.Summarize());
    EXPECT_TRUE(document.Beautify());
    EXPECT_FALSE(document.IsAttachment());
    EXPECT_EQ(document.State(), -1);
    EXPECT_EQ(document.Charset(), -1);
    EXPECT_EQ(static_cast<int>(document.StemmingType()), 4);
    EXPECT_FALSE(document.GetSourceKey().IsValid());
    EXPECT_EQ(document.GetSourceKey(), SourceKey());
    for (const std::u16string* text : {&document.URI(), &document.URICaption(), &document.PrintableURI(),
                                       &document.ClickableURI(), &document.Title(), &document.OriginalURI()})
        EXPECT_TRUE(text->empty());
    EXPECT_TRUE(document.ETag().empty());
    EXPECT_TRUE(document.IsURIEmpty());
    EXPECT_EQ(document.ModifiedDate().UTCTime(), 0);
    EXPECT_EQ(document.IndexModifiedDate().UTCTime(), 0);
    EXPECT_EQ(document.RetrievedDate().UTCTime(), 0);
    EXPECT_EQ(document.OriginalSize(), 0u);
    EXPECT_EQ(document.CRC(), 0u);
    EXPECT_EQ(document.DeleteCount(), 0);
    EXPECT_EQ(document.Depth(), 0u);
    EXPECT_EQ(document.GetExtensionSettings().Action(), Tolvan::ExtensionSettings::NoAction);
    EXPECT_TRUE(document.DocumentSecurity() == Tolvan::SecurityAccess());
    EXPECT_TRUE(document.ForwardLinks().empty());
    EXPECT_TRUE(document.GetCustomFields().empty());
    EXPECT_EQ(document.AttachmentBuffer().Size(), 0u);
    EXPECT_EQ(document.PreProcessedData().Size(), 0u);
    EXPECT_EQ(document.DataToStore().Size(), 0u);
}

TEST(Document, DefaultsAndClear)
{
    Tolvan::Testing::DocumentSpillFolder();
    // The pointer holds the one reference that is counted after Clear.
    const Tolvan::DocumentPtr document(new Document);
    ExpectEmptyDocument(*document);

    document->URI(u"file:///a");
    document->URICaption(u"c");
    document->PrintableURI(u"p");
    document->ClickableURI(u"k");
    document->Title(u"t");
    document->OriginalURI(u"o");
    document->ETag("e");
    document->ModifiedDate(1);
    document->IndexModifiedDate(2);
    document->RetrievedDate(3);
    document->Charset(65001);
    document->SetSourceKey(SourceKey(1, 2, 3));
    document->OriginalSize(4);
    document->State(Document::CONVERTED);
    document->IsAttachment(true);
    // This flag starts as true, so false is the value that Clear has to undo.
    document->Summarize(false);
    document->StemmingType(VorskLanguage::Language::PORTER_STEMMING);
    document->CRC(5);
    document->DeleteCount(6);
    document->Depth(7);
    document->SetExtensionSettings(*Tolvan::ExtensionMapping::NewDefaultSettings());
    Tolvan::SecurityAccess access;
    access.Allowed.insert(Tolvan::Testing::UnixUser(1));
    document->DocumentSecurity(access);
    document->ForwardLinks().push_back(u"l");
    document->AddCustomField(CustomField("author", "author", std::string("me")));
    // 100000 bytes pass both the 32 and the 64 KiB limit, so the buffers spill.
    Fill(document->AttachmentBuffer(), Content(100000, 'a'));
    Fill(document->PreProcessedData(), Content(100000, 'b'));
    Fill(document->DocumentData(), Content(100000, 'c'));
    Fill(document->DataToStore(), Content(100000, 'd'));
    EXPECT_TRUE(Tolvan::Testing::IsSpilled(document->DocumentData()));

    document->Clear();
    ExpectEmptyDocument(*document);
    EXPECT_EQ(document->DocumentData().Size(), 0u);
    // Clear must give up the spill file too, not only set the size to 0.
    EXPECT_FALSE(Tolvan::Testing::IsSpilled(document->DocumentData()));
    // Clear resets the content but not the reference count. A reset count would break the
    // ownership of the pointer that still holds the document.
    EXPECT_EQ(document->NbRef(), 1);
    // The memory limits stay.
    EXPECT_EQ(dynamic_cast<VorskFile::DiskBuffer&>(document->PreProcessedData()).MemoryBufferSize(), 65536u);

    const Document built(u"file:///b", u"Title", Vorsk::DateTime(42));
    EXPECT_EQ(built.URI(), u"file:///b");
    EXPECT_EQ(built.Title(), u"Title");
    EXPECT_EQ(built.ModifiedDate().UTCTime(), 42);
    // The date passed to the constructor is the modified date only.
    EXPECT_EQ(built.RetrievedDate().UTCTime(), 0);
}

TEST(Document, FlagsAndSourceKey)
{
    Document document;
    using Getter = bool (Document::*)() const;
    using Setter = void (Document::*)(bool);
    // Getter and setter share one name, so the two member pointer types pick the overload wanted.
    // A new flag needs its line here with its own bit.
    const struct {
        Getter get;
        Setter set;
        std::uint16_t mask;
    } flags[] = {
        {&Document::IsAttachment, &Document::IsAttachment, 0x0001},
        {&Document::ContainsAttachment, &Document::ContainsAttachment, 0x0002},
        {&Document::Summarize, &Document::Summarize, 0x0004},
        {&Document::Beautify, &Document::Beautify, 0x0008},
        {&Document::FilterDuplicate, &Document::FilterDuplicate, 0x0010},
        {&Document::CopyProtection, &Document::CopyProtection, 0x0020},
        {&Document::CaseSensitive, &Document::CaseSensitive, 0x0040},
        {&Document::IndexMeta, &Document::IndexMeta, 0x0080},
        {&Document::GenerateHTML, &Document::GenerateHTML, 0x0100},
        {&Document::HasHTMLVersion, &Document::HasHTMLVersion, 0x0200},
        {&Document::IsRecord, &Document::IsRecord, 0x0400},
        {&Document::IsReference, &Document::IsReference, 0x0800},
        {&Document::GenerateContextualExcerpt, &Document::GenerateContextualExcerpt, 0x1000},
        {&Document::ConversionFailed, &Document::ConversionFailed, 0x2000},
        {&Document::IsFixedResult, &Document::IsFixedResult, 0x4000},
    };
    for (const auto& flag : flags) {
        // The value before is the base for both checks: only the bit in the mask may change. For
        // Summarize, 0x000C stays 0x000C when set and becomes 0x0008 when cleared. The last call
        // of the round puts the old state back for the next flag.
        const std::uint16_t before = document.GetFlags();
        (document.*flag.set)(true);
        EXPECT_TRUE((document.*flag.get)());
        EXPECT_EQ(document.GetFlags(), before | flag.mask);
        (document.*flag.set)(false);
        EXPECT_FALSE((document.*flag.get)());
        EXPECT_EQ(document.GetFlags(), before & ~flag.mask);
        (document.*flag.set)((before & flag.mask) != 0);
    }

    document.SetCollectionID(2);
    document.SetSourceID(3);
    document.SetPhysicalIndexID(1);
    // The key takes the physical index first, then the collection, then the source, which is not
    // the order of the calls above.
    EXPECT_EQ(document.GetSourceKey(), SourceKey(1, 2, 3));
    document.SetSourceKey(SourceKey(7, 8, 9));
    EXPECT_EQ(document.GetPhysicalIndexID(), 7);
    EXPECT_EQ(document.GetCollectionID(), 8);
    EXPECT_EQ(document.GetSourceID(), 9);

    document.DeleteCount(65535);
    // The counter has 16 bits, so 65535 + 1 wraps to 0 and does not stay at its highest value.
    document.IncrementDeleteCount();
    EXPECT_EQ(document.DeleteCount(), 0);
}

TEST(Document, CustomFields)
{
    Document document;
    EXPECT_TRUE(document.AddCustomField(CustomField("Author", "author", std::string("first"))));
    // Names are compared without regard to case. The second field is refused with false, and the
    // first keeps its value and its spelling.
    EXPECT_FALSE(document.AddCustomField(CustomField("AUTHOR", "author", std::string("second"))));
    EXPECT_EQ(document.GetCustomFields().size(), 1u);
    const CustomField* author = document.GetCustomField("author");
    ASSERT_NE(author, nullptr);
    std::string value;
    author->GetValue(value);
    EXPECT_EQ(value, "first");
    EXPECT_EQ(author->GetFieldName(), "Author");
    // The whole name must match: neither a shorter nor a longer one finds the field.
    EXPECT_EQ(document.GetCustomField("auth"), nullptr);
    EXPECT_EQ(document.GetCustomField("authors"), nullptr);

    document.AddCustomField(CustomField(CustomField::SYSTITLE, std::string("A title")));
    document.AddCustomField(CustomField("beta", "beta", std::int32_t{2}));
    CustomField* title = document.GetCustomField(CustomField::SYSTITLE);
    ASSERT_NE(title, nullptr);
    // The pointer leads to the field inside the document, so the change is seen by the const
    // lookup that follows.
    title->SetValue(std::string("Changed"));
    std::as_const(document).GetCustomField(CustomField::SYSTITLE)->GetValue(value);
    EXPECT_EQ(value, "Changed");
    // A field that is not there gives a null pointer, so callers must test the result before use.
    EXPECT_EQ(document.GetCustomField(CustomField::SYSDATE), nullptr);

    std::vector<std::string> names;
    for (auto field = document.FirstCustomField(); field != document.LastCustomField(); ++field)
        names.push_back(field->GetFieldName());
    // The fields were added as Author, systitle, beta and come out in the order of their names.
    EXPECT_EQ(names, (std::vector<std::string>{"Author", "beta", "systitle"}));
}

TEST(Document, OrderAndEquality)
{
    // Only the URI counts for order and equality. Documents with the same URI are equal even when
    // title and date differ.
    const Document a(u"a", u"one", 0);
    const Document ab(u"ab", u"two", 0);
    const Document capitalB(u"B", u"three", 0);
    const Document otherA(u"a", u"different title", 5);
    EXPECT_TRUE(a < ab);
    EXPECT_FALSE(ab < a);
    // The comparison respects case: B is 0x42 and a is 0x61, so B comes first. Field names, in
    // contrast, ignore case.
    EXPECT_TRUE(capitalB < a);
    EXPECT_TRUE(a == otherA);
    EXPECT_FALSE(a < otherA);
    EXPECT_FALSE(otherA < a);
    EXPECT_FALSE(a == ab);
}

TEST(Document, CopiesHoldTheWholeContent)
{
    Tolvan::Testing::DocumentSpillFolder();
    Document source(u"file:///s", u"S", 9);
    const std::string data = Content(80000, 'x');
    const std::string attachment = Content(1000, 'y');
    Fill(source.DocumentData(), data);
    Fill(source.AttachmentBuffer(), attachment);
    source.AddCustomField(CustomField("f", "f", 1.5));
    source.ForwardLinks().push_back(u"file:///t");
    // Half read.
    std::string half(40000, '\0');
    // This moves the read position to the middle. The copy must still hold the 80000 bytes from
    // the start, not just the unread half.
    source.DocumentData().Read(half.data(), 40000);
    ASSERT_EQ(source.DocumentData().TellG(), 40000u);

    const Document copy(source);
    // Copying must leave the source's position alone. The check has to come before the Encode
    // below, since encoding moves the position to the end.
    EXPECT_EQ(source.DocumentData().TellG(), 40000u);
    // The reference count belongs to the object. The copy is a local variable that no DocumentPtr
    // holds, so it stands at 0.
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_EQ(Tolvan::Testing::BufferContents(const_cast<Document&>(copy).DocumentData()), data);
    EXPECT_EQ(Tolvan::Testing::BufferContents(copy.AttachmentBuffer()), attachment);
    EXPECT_EQ(copy.DataToStore().Size(), 0u);
    EXPECT_EQ(Encode(copy), Encode(source));

    // Assignment replaces what the target held; the target keeps its
    // memory limits.
    Document target(false);
    // The source's pre-processed data is empty, so the assignment must remove these 5000 bytes,
    // and likewise the field g.
    Fill(target.PreProcessedData(), Content(5000, 'p'));
    target.AddCustomField(CustomField("g", "g", std::int32_t{1}));
    target = source;
    EXPECT_EQ(target.PreProcessedData().Size(), 0u);
    EXPECT_EQ(Tolvan::Testing::BufferContents(target.DocumentData()), data);
    EXPECT_EQ(target.GetCustomFields().size(), 1u);
    // The limit of 0 is the target's own. The source was built with the default limits, and these
    // do not come over with the content.
    EXPECT_EQ(dynamic_cast<VorskFile::DiskBuffer&>(target.DocumentData()).MemoryBufferSize(), 0u);
    EXPECT_EQ(Encode(target), Encode(source));
    // The reference makes the next line an assignment to itself. The content must survive it, so
    // the buffers may not be emptied before they are copied.
    const Document& same = target;
    target = same;
    EXPECT_EQ(Tolvan::Testing::BufferContents(target.DocumentData()), data);

    // A copy of a document with memory choice false keeps limit 0.
    const Document fileOnly(target);
    EXPECT_EQ(dynamic_cast<const VorskFile::DiskBuffer&>(fileOnly.DataToStore()).MemoryBufferSize(), 0u);
}

TEST(Document, CacheSizes)
{
    // The limits are set for the whole process, so they are changed in a forked child. It inherits
    // the settings of this process, and the first two checks rely on the defaults still being in
    // place.
    GTEST_FLAG_SET(death_test_style, "fast");
    // The exit code counts the failed checks, so 0 means success. The sizes are in KiB. 600000 is
    // cut to 524288, which gives DataToStore 524288 * 1024 = 536870912 bytes, while a big size of
    // 1 gives PreProcessedData 1024 bytes. The small size thus rules the one buffer and the big
    // size the other. A size of 0 is accepted and leaves no memory.
    EXPECT_EXIT(
        {
            int failures = 0;
            failures += Document::GetSmallDiskBufferCacheSize() != 32;
            failures += Document::GetBigDiskBufferCacheSize() != 64;
            Document::SetSmallDiskBufferCacheSize(600000);
            failures += Document::GetSmallDiskBufferCacheSize() != 524288;
            Document::SetBigDiskBufferCacheSize(1);
            failures += Document::GetBigDiskBufferCacheSize() != 1;
            const Document document;
            failures += dynamic_cast<const VorskFile::DiskBuffer&>(document.PreProcessedData()).MemoryBufferSize() !=
                        1024;
            failures += dynamic_cast<const VorskFile::DiskBuffer&>(document.DataToStore()).MemoryBufferSize() !=
                        536870912;
            Document::SetSmallDiskBufferCacheSize(0);
            const Document none;
            failures += dynamic_cast<const VorskFile::DiskBuffer&>(none.DataToStore()).MemoryBufferSize() != 0;
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

// The folder is looked up once per process: each case runs in a new one.
TEST(Document, TemporaryPathFromTheEnvironment)
{
    // This style starts the test program anew for the child. A plain fork would inherit a folder
    // that the parent may already have looked up.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A null pointer means that the variable is removed from the environment, and an empty
    // expected text means that no folder is found.
    const struct {
        const char* temp;
        const char* tmp;
        const char* expected;
    } cases[] = {
        {"/from/temp", "/from/tmp", "/from/temp"},
        {nullptr, "/from/tmp", "/from/tmp"},
        {nullptr, nullptr, ""},
    };
    for (const auto& c : cases) {
        // TEMP goes before TMP. The later change of TEMP must have no effect, and the folder named
        // must not exist afterwards, because looking it up does not create it.
        EXPECT_EXIT(
            {
                c.temp != nullptr ? setenv("TEMP", c.temp, 1) : unsetenv("TEMP");
                c.tmp != nullptr ? setenv("TMP", c.tmp, 1) : unsetenv("TMP");
                int failures = Document::GetTemporaryPath() != c.expected;
                // Looked up once: later changes of the environment do not count.
                setenv("TEMP", "/changed", 1);
                failures += Document::GetTemporaryPath() != c.expected;
                // Not created.
                struct stat info;
                failures += c.expected[0] != '\0' && stat(c.expected, &info) == 0;
                // An empty folder changes nothing.
                Document::SetTemporaryPath("");
                failures += Document::GetTemporaryPath() != c.expected;
                _exit(failures);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Children forked from this process change the process-wide settings
// without touching the parent's; they end with _exit, so that the parent's
// scratch folders stay its own.
TEST(Document, SetTemporaryPathCreatesAPrivateFolder)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const Vorsk::Testing::ScratchDirectory scratch;
    // Neither spill nor deeper exists yet, so both levels have to be created.
    const std::string folder = scratch.File("spill/deeper");
    // A folder set by a call wins over TEMP. It must be a directory with mode 0700, open to its
    // owner only. The 100000 bytes pass the memory limit, so the document has to spill into it.
    EXPECT_EXIT(
        {
            setenv("TEMP", "/ignored", 1);
            Document::SetTemporaryPath(folder);
            int failures = Document::GetTemporaryPath() != folder;
            struct stat info;
            failures += stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || (info.st_mode & 0777) != 0700;
            // Spills go there.
            Document document;
            const std::string bytes(100000, 'z');
            document.DocumentData().Write(bytes.data(), 100000);
            failures += !Tolvan::Testing::IsSpilled(document.DocumentData());
            failures += dynamic_cast<VorskFile::DiskBuffer&>(document.DocumentData()).Path() != folder;
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Document, FailedCopyLeavesNoFile)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const Vorsk::Testing::ScratchDirectory scratch;
    // The source spills into good, and the copy is made to fail in bad.
    const std::string good = scratch.File("good");
    const std::string bad = scratch.File("bad");
    // Setting the folder creates it, so the child has to remove bad before a plain file can take
    // its name. The good folder must list no entry at the end, although the source still holds its
    // spilled data there.
    EXPECT_EXIT(
        {
            Document::SetTemporaryPath(good);
            Document source;
            const std::string bytes(100000, 'z');
            source.DocumentData().Write(bytes.data(), 100000);
            source.DataToStore().Write(bytes.data(), 100000);
            // The folder of new buffers becomes a plain file: the copy's
            // first spill fails.
            Document::SetTemporaryPath(bad);
            rmdir(bad.c_str());
            FILE* file = fopen(bad.c_str(), "w");
            fclose(file);
            const std::size_t descriptors = Tolvan::Testing::OpenDescriptorCount();
            int failures = 1;
            try {
                // The copy has to spill 100000 bytes, but no file can be opened below a plain
                // file, so the constructor throws. What it had opened by then must be closed,
                // which the descriptor count shows.
                const Document copy(source);
            } catch (const Vorsk::BaseException&) {
                // The count starts at 1 and only this handler clears it, so a copy that succeeds
                // is a failure of the test.
                failures = 0;
            }
            failures += Tolvan::Testing::OpenDescriptorCount() != descriptors;
            failures += Tolvan::Testing::FolderEntries(good).size() != 0;
            _exit(failures);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(DocIDWeightStruct, LayoutAndOrder)
{
    Tolvan::DocIDWeightStruct entry;
    // The number has three bytes here. Together with one byte of flags and two of weight it fills
    // the six bytes of an entry.
    entry.DocID = 0x123456;
    entry.Flags = 0xAB;
    entry.Weight = 0xCDEF;
    unsigned char bytes[6];
    std::memcpy(bytes, &entry, 6);
    // The bytes are those of a little-endian machine: 0x123456 is stored as 56 34 12, then the
    // flags, then 0xCDEF as EF CD.
    const unsigned char expected[6] = {0x56, 0x34, 0x12, 0xAB, 0xEF, 0xCD};
    EXPECT_EQ(std::memcmp(bytes, expected, 6), 0);

    Tolvan::DocIDWeightStruct other;
    other.DocID = 0x123456;
    other.Flags = 0x01;
    other.Weight = 7;
    // Order and equality look at DocID only. Flags and weight differ here, and still neither entry
    // is less than the other.
    EXPECT_TRUE(entry == other);
    EXPECT_FALSE(entry < other);
    EXPECT_FALSE(other < entry);
    other.DocID = 0x123457;
    EXPECT_TRUE(entry < other);
    other = entry;
    // Assignment does copy the weight and the flags, although the comparison ignores them.
    EXPECT_EQ(other.Weight, 0xCDEF);
    EXPECT_EQ(other.Flags, 0xAB);
    Tolvan::DocIDWeightStruct entries[3];
    // Three entries take 3 * 6 bytes, so there is no padding between them in an array.
    EXPECT_EQ(sizeof entries, 18u);
}

TEST(UriConversion, AppendsBothWays)
{
    std::string narrow = "prefix:";
    // The conversion adds to its target and does not replace it. An empty URI therefore leaves the
    // text as it was.
    Tolvan::ConvertUriInString(u"", narrow);
    EXPECT_EQ(narrow, "prefix:");
    // The three characters take two, three and four bytes in UTF-8. The last is a pair of UTF-16
    // units that must be converted together.
    const std::u16string uri = u"file:///caf\u00E9/\u4E2D/\U0001F600";
    Tolvan::ConvertUriInString(uri, narrow);
    EXPECT_EQ(narrow, "prefix:file:///caf\xC3\xA9/\xE4\xB8\xAD/\xF0\x9F\x98\x80");
    std::u16string wide = u">";
    // The 7 skips the letters and the colon of the prefix, which are not part of the URI.
    Tolvan::ConvertStringInURI(narrow.substr(7), wide);
    EXPECT_EQ(wide, u">" + uri);

    // Longer than one 4096-byte pass.
    const std::u16string longUri(10000, u'\u00E9');
    std::string longNarrow;
    Tolvan::ConvertUriInString(longUri, longNarrow);
    // Each of the 10000 characters becomes two bytes, so the way back has more than 4096 bytes to
    // convert as well.
    EXPECT_EQ(longNarrow.size(), 20000u);
    std::u16string back;
    Tolvan::ConvertStringInURI(longNarrow, back);
    EXPECT_EQ(back, longUri);

    Document document(uri, u"", 0);
    document.PrintableURI(u"\u00E9");
    document.ClickableURI(u"k");
    // The document's narrow forms must agree with the free function's result, without the prefix.
    EXPECT_EQ(document.URIAsString(), narrow.substr(7));
    EXPECT_EQ(document.PrintableURIAsString(), "\xC3\xA9");
    EXPECT_EQ(document.ClickableURIAsString(), "k");
}

} // namespace DocumentTests
