// The document stream form and the converted-document form.

#include "TolvanTestSupport.h"

#include <Tolvan/Document.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace DocumentStreamTests {

using Tolvan::CustomField;
using Tolvan::Document;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Writing appends, so repeated calls make the content grow. Content that is to be replaced needs a
// Clear first.
void FillBuffer(Vorsk::BinaryStreamBuf& buffer, const std::string& bytes)
{
    buffer.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

// The same size and seed give the same bytes, so a test can rebuild the expected content instead
// of keeping it. Other seeds keep the four buffers of a document apart.
std::string Pattern(std::size_t size, int seed)
{
    std::string bytes(size, '\0');
    std::mt19937 random(seed);
    for (char& byte : bytes)
        byte = static_cast<char>(random());
    return bytes;
}

// A document with every property set.
Tolvan::DocumentPtr RichDocument(std::size_t bufferSize)
{
    Tolvan::DocumentPtr document(new Document(u"file:///docs/r\u00E9sum\u00E9.html", u"R\u00E9sum\u00E9", 1000));
    document->URICaption(u"caption");
    document->PrintableURI(u"/docs/r\u00E9sum\u00E9.html");
    document->ClickableURI(u"file:///docs/r%C3%A9sum%C3%A9.html");
    document->OriginalURI(u"file:///Docs/R\u00E9sum\u00E9.html");
    document->ETag("\"etag-1\"");
    document->IndexModifiedDate(2000);
    document->RetrievedDate(3000);
    document->Charset(65001);
    document->SetSourceKey(Tolvan::SourceKey(1, 2, 3));
    document->OriginalSize(123456);
    document->State(Document::CONVERTED);
    document->IsAttachment(true);
    document->GenerateHTML(true);
    document->StemmingType(VorskLanguage::Language::STEMMY_301);
    document->CRC(0xCAFEBABE);
    document->DeleteCount(3);
    document->Depth(4);
    document->SetExtensionSettings(Tolvan::ExtensionSettings(Tolvan::ExtensionSettings::Retrieve,
                                                             Tolvan::ExtensionSettings::ReferenceOnError, true,
                                                             ZorvoConvertersNS::CONVERTER_TYPE_HTML, true,
                                                             VorskCOM::ScriptFile()));
    Tolvan::SecurityAccess access;
    access.Allowed.insert(Tolvan::Testing::UnixUser(1000));
    access.Allowed.insert(Tolvan::Testing::UnixGroup(100));
    access.Denied.insert(Tolvan::Testing::UnixUser(0));
    document->DocumentSecurity(access);
    // The empty link in the middle must keep its place when the list is streamed.
    document->ForwardLinks() = {u"file:///a", u"", u"file:///b"};
    // The four fields hold four kinds of value: wide text, a 32-bit integer, a date with its
    // format, and a floating-point number.
    document->AddCustomField(CustomField(CustomField::SYSTITLE, std::u16string(u"R\u00E9sum\u00E9")));
    document->AddCustomField(CustomField(CustomField::SYSSIZE, std::int32_t{123456}));
    document->AddCustomField(CustomField(CustomField::SYSDATE, Vorsk::DateTime(1000), "%Y"));
    document->AddCustomField(CustomField("weight", "weight", 0.5));
    // A size of 70000 gives 23333, 70000, 140000 and 35000 bytes, so the last three pass the 32
    // and 64 KiB memory limits. A size of 0 leaves the four buffers empty.
    FillBuffer(document->AttachmentBuffer(), Pattern(bufferSize / 3, 1));
    FillBuffer(document->PreProcessedData(), Pattern(bufferSize, 2));
    FillBuffer(document->DocumentData(), Pattern(bufferSize * 2, 3));
    FillBuffer(document->DataToStore(), Pattern(bufferSize / 2, 4));
    return document;
}

TEST(DocumentStream, EmptyDocument)
{
    const Document document;
    const std::string bytes = Encode(document);
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(document.StreamedSize(), 112u);
    // Five empty wide texts and the empty entity tag.
    EXPECT_EQ(bytes.substr(0, 12), std::string(12, '\0'));
    // Three dates, the charset, the three ids, the size, the state, the
    // flags and the stemming type.
    EXPECT_EQ(Hex(bytes.substr(12, 12)), Hex(std::string(12, '\0')));
    // An unset charset is -1, stored in four bytes.
    EXPECT_EQ(Hex(bytes.substr(24, 4)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF})));
    // The three ids take two bytes each and are FF FF when unset.
    EXPECT_EQ(Hex(bytes.substr(28, 6)), Hex(std::string(6, '\xFF')));
    EXPECT_EQ(Hex(bytes.substr(34, 4)), Hex(std::string(4, '\0')));
    EXPECT_EQ(Hex(bytes.substr(38, 4)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF})));
    // The flags are 0x000C, low byte first: Summarize (0x0004) and Beautify (0x0008) are on by
    // default.
    EXPECT_EQ(Hex(bytes.substr(42, 2)), Hex(Bytes({0x0C, 0x00})));
    EXPECT_EQ(Hex(bytes.substr(44, 4)), Hex(Bytes({0x04, 0x00, 0x00, 0x00})));
    // CRC, delete count, depth, the settings (action 0 ... empty script),
    // no field, no identity, no link, empty original URI, four empty buffers.
    EXPECT_EQ(Hex(bytes.substr(48)), Hex(std::string(64, '\0')));
}

TEST(DocumentStream, LongUris)
{
    // 65534 is the longest length that fits the two-byte form. 65535 is itself the mark FF FF, so
    // that length has to follow in four more bytes.
    for (std::size_t length : {65534u, 65535u}) {
        Document document(std::u16string(length, u'u'), u"", 0);
        const std::string bytes = Encode(document);
        EXPECT_EQ(bytes.size(), document.StreamedSize());
        // The 2 taken off is the length of the empty URI counted in the 112. For 65534 characters
        // the sum is 110 + 2 + 131068 = 131180, for 65535 it is 110 + 6 + 131070 = 131186.
        EXPECT_EQ(bytes.size(), 112u - 2 + (length < 65535 ? 2 : 6) + 2 * length);
        if (length == 65535)
            EXPECT_EQ(Hex(bytes.substr(0, 6)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})));
        else
            EXPECT_EQ(Hex(bytes.substr(0, 2)), Hex(Bytes({0xFE, 0xFF})));
    }
}

TEST(DocumentStream, RoundTrip)
{
    Tolvan::Testing::DocumentSpillFolder();
    // The sizes stand for empty buffers, buffers held in memory and buffers spilled to files.
    for (std::size_t size : {0u, 100u, 70000u}) {
        const Tolvan::DocumentPtr document = RichDocument(size);
        // Buffers read half-way are written whole.
        std::string scratch(size / 2, '\0');
        if (size > 0)
            document->PreProcessedData().Read(scratch.data(), static_cast<std::uint32_t>(size / 2));
        const std::string bytes = Encode(*document);
        EXPECT_EQ(bytes.size(), document->StreamedSize());
        // Encoding reads the buffers through, so it leaves their read position at the end,
        // wherever it was before.
        EXPECT_EQ(document->PreProcessedData().TellG(), document->PreProcessedData().Size());
        EXPECT_EQ(document->DocumentData().TellG(), document->DocumentData().Size());

        // Into a document that already holds content.
        Document read;
        // The old content is longer than the new for sizes 0 and 100 and shorter for 70000, where
        // the new data has 140000 bytes. Either way nothing of it may remain, nor a fourth link or
        // the old field.
        FillBuffer(read.DocumentData(), Pattern(100000, 9));
        read.ForwardLinks() = {u"x", u"y", u"z", u"w"};
        read.AddCustomField(CustomField("old", "old", std::string("v")));
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        stream >> read;
        EXPECT_TRUE(buffer.EndOfFile());
        EXPECT_EQ(Encode(read), bytes);
        // The position is at the end because Encode has just read the buffer, not because of the
        // stream read. The fresh document below is not encoded and so stands at 0.
        EXPECT_EQ(read.DocumentData().TellG(), read.DocumentData().Size());
        EXPECT_EQ(Tolvan::Testing::BufferContents(read.DocumentData()), Pattern(size * 2, 3));
        EXPECT_EQ(read.ForwardLinks(), document->ForwardLinks());
        EXPECT_EQ(read.GetCustomFields().size(), 4u);
        EXPECT_EQ(read.GetSourceKey(), Tolvan::SourceKey(1, 2, 3));
        EXPECT_EQ(read.GetFlags(), document->GetFlags());
        EXPECT_TRUE(read.DocumentSecurity() == document->DocumentSecurity());
        EXPECT_TRUE(read.GetExtensionSettings() == document->GetExtensionSettings());
        EXPECT_EQ(read.OriginalURI(), document->OriginalURI());
        EXPECT_EQ(read.ETag(), "\"etag-1\"");

        // A freshly read document's buffers start at their first byte.
        Document fresh;
        // The first stream buffer is used up, so the second read needs its own over the same
        // bytes.
        Vorsk::ByteStreamBuf again(bytes);
        Vorsk::BinaryStream againStream(again);
        againStream >> fresh;
        EXPECT_EQ(fresh.DocumentData().TellG(), 0u);
    }
}

TEST(DocumentStream, UnusedFlagBitTravels)
{
    Document document;
    std::string bytes = Encode(document);
    // Byte 43 is the high byte of the flags that start at 42. Setting it to 80 turns 0x000C into
    // 0x800C, a bit above 0x4000, the highest one DocumentTest sets by name. Reading must keep it
    // rather than mask it away.
    bytes[43] = '\x80';
    Document read;
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_EQ(read.GetFlags(), 0x800C);
    EXPECT_EQ(Encode(read), bytes);
}

TEST(DocumentStream, FieldsDifferingInCaseReadAsOne)
{
    Document document;
    document.AddCustomField(CustomField("Author", "a", std::string("first")));
    std::string bytes = Encode(document);
    // Two fields: the count becomes 2 and a second field follows the first.
    const std::string first = Encode(CustomField("Author", "a", std::string("first")));
    // AddCustomField refuses a name that differs only in case, so the second field has to be
    // spliced into the bytes by hand.
    const std::string second = Encode(CustomField("AUTHOR", "a", std::string("second")));
    // The four bytes just before the first field hold the field count.
    const std::size_t count = bytes.find(first) - 4;
    // The count is stored low byte first and was 1, so changing this one byte makes it 2.
    bytes[count] = 2;
    bytes.insert(count + 4 + first.size(), second);
    Document read;
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    ASSERT_EQ(read.GetCustomFields().size(), 1u);
    std::string value;
    // The lookup ignores case as well. The field that came first in the stream wins, just as with
    // AddCustomField.
    read.GetCustomField("author")->GetValue(value);
    EXPECT_EQ(value, "first");
}

TEST(DocumentStream, ShortDataFails)
{
    const Tolvan::DocumentPtr document = RichDocument(300);
    const std::string bytes = Encode(*document);
    // Every cut, the last buffer's included, ends in the EOF error.
    for (std::size_t size = 0; size < bytes.size(); size += (size < 600 ? 1 : 37)) {
        // A new target for each cut keeps a half-read document from affecting the next one.
        Document read;
        Vorsk::ByteStreamBuf buffer(bytes.substr(0, size));
        Vorsk::BinaryStream stream(buffer);
        EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException) << size;
    }
    // The loop moves in steps of 37 past 600 bytes and may miss the longest cut, so the one
    // lacking a single byte is tried here.
    Document read;
    Vorsk::ByteStreamBuf buffer(bytes.substr(0, bytes.size() - 1));
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException);

    // Huge claimed counts: fields, allowed identities, links, a buffer.
    const std::string empty = Encode(Document());
    // These are places in the 112 bytes of an empty document. The field count is at 78, the
    // allowed and denied counts at 82 and 86, the link count at 90, the original URI's length at
    // 94 and the first buffer size at 96.
    for (std::size_t offset : {78u, 82u, 90u, 96u}) {
        std::string claimed = empty;
        // The count becomes 4294967295 with almost nothing behind it: after the one at 78 only 30
        // bytes are left. The read has to end in the EOF error when the bytes run out.
        claimed.replace(offset, 4, std::string(4, '\xFF'));
        Document target;
        Vorsk::ByteStreamBuf claimedBuffer(claimed);
        Vorsk::BinaryStream claimedStream(claimedBuffer);
        EXPECT_THROW(claimedStream >> target, Vorsk::BinaryStreamGetEOFException) << offset;
    }
}

TEST(DocumentStream, ConvertedForm)
{
    const Document empty;
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream outStream(out);
    // The names take the stream's side: StreamIn puts the document into the stream, and StreamOut
    // takes it out of the stream into the document.
    empty.StreamInConvertedDocument(outStream);
    EXPECT_EQ(Hex(out.Bytes()), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));

    // The host converts; its reply comes back into the sent document.
    Tolvan::Testing::DocumentSpillFolder();
    const Tolvan::DocumentPtr sent = RichDocument(50000);
    // The data, access rights and links are copied here, before the reply is read, so that they
    // can be compared with the document afterwards.
    const std::string sentData = Tolvan::Testing::BufferContents(sent->DocumentData());
    const auto sentSecurity = sent->DocumentSecurity();
    const auto sentLinks = sent->ForwardLinks();
    Tolvan::DocumentPtr converted(new Document(*sent));
    converted->State(Document::CONVERTED);
    converted->HasHTMLVersion(true);
    converted->Title(u"Converted");
    converted->ClickableURI(u"file:///clickable");
    converted->ModifiedDate(77);
    // Without the Clear the new pattern would be added after the 50000 bytes taken over from the
    // sent document.
    converted->PreProcessedData().Clear();
    FillBuffer(converted->PreProcessedData(), Pattern(90000, 5));
    // The sent document still has 16666 attachment bytes. The empty buffer in the reply must
    // replace them, not be passed over.
    converted->AttachmentBuffer().Clear();
    converted->GetCustomFields().clear();
    converted->AddCustomField(CustomField(CustomField::SYSLANGUAGE, std::string("french")));
    // The URI and the document data are not part of the converted form. They are changed here so
    // that the checks below would notice if they travelled.
    converted->URI(u"file:///ignored");
    converted->DocumentData().Clear();

    Vorsk::ByteStreamBuf reply;
    Vorsk::BinaryStream replyStream(reply);
    converted->StreamInConvertedDocument(replyStream);
    // The bytes are kept before the stream is read, for the cut replies further down.
    const std::string replyBytes = reply.Bytes();
    sent->StreamOutConvertedDocument(replyStream);
    EXPECT_TRUE(reply.EndOfFile());
    EXPECT_EQ(sent->State(), Document::CONVERTED);
    EXPECT_TRUE(sent->HasHTMLVersion());
    EXPECT_EQ(sent->Title(), u"Converted");
    EXPECT_EQ(sent->ClickableURI(), u"file:///clickable");
    EXPECT_EQ(sent->ModifiedDate().UTCTime(), 77);
    EXPECT_EQ(Tolvan::Testing::BufferContents(sent->PreProcessedData()), Pattern(90000, 5));
    EXPECT_EQ(sent->AttachmentBuffer().Size(), 0u);
    EXPECT_EQ(Tolvan::Testing::BufferContents(sent->DataToStore()),
              Tolvan::Testing::BufferContents(converted->DataToStore()));
    // The four fields of the sent document are replaced by the one in the reply, not merged with
    // it.
    ASSERT_EQ(sent->GetCustomFields().size(), 1u);
    EXPECT_NE(sent->GetCustomField(CustomField::SYSLANGUAGE), nullptr);
    // What conversion does not change stays.
    EXPECT_EQ(sent->URI(), u"file:///docs/r\u00E9sum\u00E9.html");
    EXPECT_EQ(Tolvan::Testing::BufferContents(sent->DocumentData()), sentData);
    EXPECT_TRUE(sent->DocumentSecurity() == sentSecurity);
    EXPECT_EQ(sent->ForwardLinks(), sentLinks);

    // A reply cut inside its last item fails.
    for (std::size_t size : {replyBytes.size() - 1, replyBytes.size() - 20000, std::size_t{5}}) {
        // The cuts lack one byte, lack 20000 bytes, which falls inside the 25000 bytes to store,
        // or keep only five bytes, which ends in the middle of the flags.
        Document target;
        Vorsk::ByteStreamBuf cut(replyBytes.substr(0, size));
        Vorsk::BinaryStream cutStream(cut);
        EXPECT_THROW(target.StreamOutConvertedDocument(cutStream), Vorsk::BinaryStreamGetEOFException) << size;
    }
    // The last buffer of the reply cut short.
    Document emptyBuffers;
    FillBuffer(emptyBuffers.DataToStore(), "abcdef");
    Vorsk::ByteStreamBuf lastOut;
    Vorsk::BinaryStream lastStream(lastOut);
    emptyBuffers.StreamInConvertedDocument(lastStream);
    std::string lastBytes = lastOut.Bytes();
    // The form ends with six data bytes and a four-byte field count. Taking off 4 + 3 leaves abc
    // where the stored length still says 6.
    lastBytes.resize(lastBytes.size() - 4 - 3); // no field count, half the data
    Vorsk::ByteStreamBuf lastIn(lastBytes);
    Vorsk::BinaryStream lastInStream(lastIn);
    Document lastTarget;
    EXPECT_THROW(lastTarget.StreamOutConvertedDocument(lastInStream), Vorsk::BinaryStreamGetEOFException);
}

TEST(DocumentStream, LastBufferCutShortFails)
{
    Document document;
    FillBuffer(document.DataToStore(), "0123456789");
    std::string bytes = Encode(document);
    // The data to store comes last in this form, with nothing after it. Four bytes less leave
    // 012345 where the length says 10.
    bytes.resize(bytes.size() - 4);
    Document read;
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(stream >> read, Vorsk::BinaryStreamGetEOFException);
}

TEST(DocumentStream, StreamedSizeOfRandomDocuments)
{
    Tolvan::Testing::DocumentSpillFolder();
    // The fixed seed repeats the same documents from run to run, and the index printed by a failed
    // check tells which one it was.
    std::mt19937 random(62);
    // 65534 and 65535 lie on either side of the change from the short to the long length form, and
    // 70000 no longer fits 16 bits at all.
    const std::size_t lengths[] = {0, 1, 100, 65534, 65535, 70000};
    // Both bounds of the distribution are included, hence the - 1.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(lengths) - 1);
    std::uniform_int_distribution<int> small(0, 5);
    for (int i = 0; i < 40; ++i) {
        // The last argument is the memory choice: every second document gets limit 0 and keeps its
        // buffers in files.
        Document document(std::u16string(lengths[pick(random)], u'u'), std::u16string(lengths[pick(random)], u't'),
                          static_cast<std::int32_t>(random()), i % 2 == 0);
        document.ETag(std::string(lengths[pick(random)], 'e'));
        document.OriginalURI(std::u16string(lengths[pick(random)], u'o'));
        // Counting down gives names such as f3, f2 and f1. They differ, so no field is refused as
        // a duplicate.
        for (int f = small(random); f > 0; --f)
            document.AddCustomField(CustomField("f" + std::to_string(f), "i", std::string(lengths[pick(random)], 'v')));
        Tolvan::SecurityAccess access;
        for (int n = small(random); n > 0; --n)
            access.Allowed.insert(Tolvan::Testing::UnixUser(static_cast<std::uint32_t>(random())));
        // The number of x characters changes with n, so the denied names differ from one another.
        for (int n = small(random); n > 0; --n)
            access.Denied.insert(VorskSecurity::NetworkID(u"group" + std::u16string(n, u'x'), u"server"));
        document.DocumentSecurity(access);
        for (int n = small(random); n > 0; --n)
            document.ForwardLinks().push_back(std::u16string(lengths[pick(random)], u'l'));
        FillBuffer(document.DocumentData(), Pattern(lengths[pick(random)], i));
        FillBuffer(document.PreProcessedData(), Pattern(lengths[pick(random)] * 2, i + 1));
        const std::string bytes = Encode(document);
        ASSERT_EQ(bytes.size(), document.StreamedSize()) << i;
        Document read;
        Vorsk::ByteStreamBuf buffer(bytes);
        Vorsk::BinaryStream stream(buffer);
        stream >> read;
        ASSERT_EQ(Encode(read), bytes) << i;
    }
}

TEST(DocumentStream, FormBeyond32BitsIsRefused)
{
    // About 4.3 GB of temporary files: only with KYTO_TOLVAN_HUGE=1.
    if (std::getenv("KYTO_TOLVAN_HUGE") == nullptr)
        GTEST_SKIP() << "set KYTO_TOLVAN_HUGE=1 to write 4.3 GB of temporary files";
    Tolvan::Testing::DocumentSpillFolder();
    // With the memory choice false the gigabytes go to files and not into memory.
    Document document(false);
    const std::string block(1 << 20, 'h');
    for (Vorsk::BinaryStreamBuf* buffer : {&document.AttachmentBuffer(), &document.PreProcessedData(),
                                           &document.DocumentData(), &document.DataToStore()})
        for (int i = 0; i < 1025; ++i)
            FillBuffer(*buffer, block);
    // Four buffers of 1025 MiB make 4299161600 bytes, just past the 4294967295 that 32 bits can
    // hold. One buffer alone would still fit, so it is the sum that must be checked.
    EXPECT_THROW(document.StreamedSize(), Vorsk::BinaryStreamPutEOFException);
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    EXPECT_THROW(stream << document, Vorsk::BinaryStreamPutEOFException);
    // The size is found too large before the first byte goes out, so the stream stays empty.
    EXPECT_EQ(out.Bytes().size(), 0u);
}

} // namespace DocumentStreamTests
