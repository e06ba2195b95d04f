// The byte forms of the configuration records and of the source and
// document control records, and the source key of a SourceID.

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestAddDocument.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestFirstTimeSetup.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <VorskTestSupport.h>

#include <RecordBytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {
namespace ControlRecordsTest {
namespace {

using Vorsk::Testing::Hex;
using Testing::Decode;
using Testing::Encode;
using Testing::ERROR_ENVELOPE;
using Testing::SetErrorOn;
using Testing::Text;

// Takes the record by value, so the error is set on a copy and the caller can go on to encode its
// own record without one.
template <class T>
T WithError(T record)
{
    return SetErrorOn(record);
}

TEST(RequestChangeConfig, ChangesInOrderAndTheirForm)
{
    const RequestChangeConfig::ChangeConfig defaults;
    // The 17 bytes are four for the action, two for the length of each of the four empty strings,
    // one for the sequence flag and four for the ID.
    EXPECT_EQ(Encode(defaults).size(), 17u);
    EXPECT_EQ(Hex(Encode(defaults)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");

    RequestChangeConfig empty;
    EXPECT_EQ(Hex(Encode(empty)), "00 00 00 00");
    EXPECT_EQ(empty.NbRef(), 0);

    RequestChangeConfig::ChangeConfig change;
    change.Action(RequestChangeConfig::SetValue);
    change.Name(u"N");
    change.Path(u"/P/");
    change.Type(u"T");
    change.IsValueSequence(true);
    change.Value(u"V");
    change.ID(7);
    // Numbers are little-endian, and the sequence flag stands between the type and the value. The
    // byte strings are built with an explicit length because they contain zeros, which would
    // otherwise cut them short.
    EXPECT_EQ(Encode(change), std::string("\x04\0\0\0", 4) + Text(u"N") + Text(u"/P/") + Text(u"T") + '\1' +
                                  Text(u"V") + std::string("\x07\0\0\0", 4));
    RequestChangeConfig list;
    // The same change is added twice to show that the list keeps duplicates and does not merge
    // them.
    list.AddChange(change);
    list.AddChange(change);
    RequestChangeConfig::ChangeConfig other;
    other.Action(static_cast<RequestChangeConfig::ChangeConfigAction>(99)); // carried, ignored by the instance
    list.AddChange(other);
    ASSERT_EQ(list.GetChanges().size(), 3u);
    const std::string bytes = Encode(list);
    // The list is a four-byte count followed by the changes back to back, with no separator or
    // per-item length. A reader can therefore find the next change only by decoding the one before
    // it fully.
    EXPECT_EQ(bytes, std::string("\x03\0\0\0", 4) + Encode(change) + Encode(change) + Encode(other));

    RequestChangeConfig read;
    // The target already holds a change, so the size of 3 below proves that decoding replaces the
    // old content; appending would give 4.
    read.AddChange(other);
    Decode(bytes, read);
    ASSERT_EQ(read.GetChanges().size(), 3u);
    EXPECT_EQ(read.GetChanges()[1].Path(), u"/P/");
    // An action outside the named values passes through unchanged, so reading and writing again
    // gives the same bytes.
    EXPECT_EQ(read.GetChanges()[2].Action(), 99u);
    EXPECT_EQ(Encode(read), bytes);
    read.Clear();
    EXPECT_TRUE(read.GetChanges().empty());

    // A count past the message ends in EOF.
    RequestChangeConfig lying;
    // The count reads as 0x7FFFFFFF, or 2,147,483,647, while one change follows. The reader gets
    // through the first change and must then fail on the missing second one instead of trusting
    // the count.
    Vorsk::ByteStreamBuf source(std::string("\xFF\xFF\xFF\x7F", 4) + Encode(change));
    MessageReadingWindow window(source);
    Vorsk::BinaryStream in(window);
    EXPECT_THROW(in >> lying, Vorsk::BinaryStreamGetEOFException);
}

TEST(ResultChangeConfig, ChangeTypeFollowsEvenAnError)
{
    ResultChangeConfig result;
    EXPECT_EQ(result.GetChangeType(), ResultChangeConfig::None);
    // Seven zero bytes of envelope, then the type as a four-byte number. None is written as 1, not
    // 0, so a zeroed field would not mean the same thing.
    EXPECT_EQ(Hex(Encode(result)), "00 00 00 00 00 00 00 01 00 00 00");
    result.SetChangeType(ResultChangeConfig::Restart);
    // Unlike records that stop after an error, this one still writes its last field, so the reader
    // must take four more bytes whether or not an error is set.
    EXPECT_EQ(Hex(Encode(WithError(result))), std::string(ERROR_ENVELOPE) + " 05 00 00 00");
    ResultChangeConfig read;
    Decode(Encode(WithError(result)), read);
    EXPECT_TRUE(read.GetResultError().Error());
    EXPECT_EQ(read.GetChangeType(), ResultChangeConfig::Restart);
}

TEST(RequestFirstTimeSetup, SixPathsInOrder)
{
    RequestFirstTimeSetup request;
    // Six empty strings of two length bytes each make twelve zeros.
    EXPECT_EQ(Hex(Encode(request)), "00 00 00 00 00 00 00 00 00 00 00 00");
    // Each path gets a different letter, so two fields swapped in the writer or the reader would
    // show up in the comparison.
    request.SetIndexFilesPath(u"/i");
    request.SetLogFilesPath(u"/l");
    request.SetConverterFilesPath(u"/v");
    request.SetCrawlerFilesPath(u"/w");
    request.SetCacheFilesPath(u"/c");
    request.SetConfigFilesPath(u"/g");
    const std::string bytes = Encode(request);
    // The record has no field tags, so this order is the whole contract: index, log, converter,
    // crawler, cache, configuration.
    EXPECT_EQ(bytes, Text(u"/i") + Text(u"/l") + Text(u"/v") + Text(u"/w") + Text(u"/c") + Text(u"/g"));
    RequestFirstTimeSetup read;
    Decode(bytes, read);
    EXPECT_EQ(read.GetCrawlerFilesPath(), u"/w");
    EXPECT_EQ(read.GetConfigFilesPath(), u"/g");
}

TEST(ConfigSectionRequests, CarryThePath)
{
    RequestRetrieveDefaultsAndInstances request;
    EXPECT_EQ(Hex(Encode(request)), "00 00");
    request.SetSection(u"/X/");
    EXPECT_EQ(Encode(request), Text(u"/X/"));
    RequestRetrieveConfigSection read;
    // Encoded from one request type and decoded into the other, which proves that both share one
    // form. A field added to one of them alone would break this.
    Decode(Encode(request), read);
    EXPECT_EQ(read.GetSection(), u"/X/");
}

TEST(SourceControlRecords, RefreshAndControlDefaults)
{
    // Empty strings are written as two zero bytes, so what follows them in these lines shows the
    // default of each flag. ForceRefresh is off here, but on in `RequestRefreshURI` below.
    EXPECT_EQ(Hex(Encode(RequestRefreshSource())), "00 00 00");
    EXPECT_EQ(Hex(Encode(RequestStopRefresh())), "00 00");
    EXPECT_EQ(Hex(Encode(RequestPauseRefresh())), "00 00");
    EXPECT_EQ(Hex(Encode(RequestResumeRefresh())), "00 00");
    EXPECT_EQ(Hex(Encode(RequestGetSourceInfo())), "00 00");
    // Two empty strings, then Recursive off, ForceRefresh on and Commit on. A sender that sets
    // nothing therefore asks for a forced, committed refresh.
    EXPECT_EQ(Hex(Encode(RequestRefreshURI())), "00 00 00 00 00 01 01");
    EXPECT_EQ(Hex(Encode(RequestDeleteURI())), "00 00 00 00 00 01");
    EXPECT_EQ(Hex(Encode(RequestEnableLiveIndexing())), "00 00 00");
    EXPECT_EQ(Hex(Encode(RequestUpdateURIInitialValue())), "00 00 00 00 00 00");
    EXPECT_EQ(Hex(Encode(RequestValidateURI())), "00 00 01");
    EXPECT_EQ(Hex(Encode(RequestRefreshCustomConverter())), "00 00");

    RequestRefreshURI refresh;
    refresh.SourceID(u"/s/");
    refresh.URI(u"u");
    refresh.Recursive(true);
    refresh.ForceRefresh(false);
    // The flags follow the strings in the order Recursive, ForceRefresh, Commit. Commit was not
    // touched and keeps its default of 1.
    EXPECT_EQ(Encode(refresh), Text(u"/s/") + Text(u"u") + std::string("\1\0\1", 3));
    RequestRefreshURI readRefresh;
    Decode(Encode(refresh), readRefresh);
    EXPECT_TRUE(readRefresh.Recursive());
    EXPECT_FALSE(readRefresh.ForceRefresh());
    EXPECT_TRUE(readRefresh.Commit());

    RequestDeleteURI remove;
    remove.URI(u"x");
    // This flag, like the ones set in the requests below, is moved away from its default, so a
    // reader that skipped the field would be caught.
    remove.Commit(false);
    RequestDeleteURI readRemove;
    Decode(Encode(remove), readRemove);
    EXPECT_EQ(readRemove.URI(), u"x");
    EXPECT_FALSE(readRemove.Commit());

    RequestRefreshSource source;
    source.SourceID(u"/a/");
    source.ForceRefresh(true);
    RequestRefreshSource readSource;
    Decode(Encode(source), readSource);
    EXPECT_TRUE(readSource.ForceRefresh());
    EXPECT_EQ(readSource.SourceID(), u"/a/");

    RequestEnableLiveIndexing live;
    live.Enable(true);
    RequestEnableLiveIndexing readLive;
    Decode(Encode(live), readLive);
    EXPECT_TRUE(readLive.Enable());

    RequestUpdateURIInitialValue initial;
    initial.URI(u"h");
    initial.InitialValue(0.5f);
    // The string is a length of 1 and the two-byte character h. The float 0.5 has the bits
    // 0x3F000000, which little-endian order turns into 00 00 00 3F.
    EXPECT_EQ(Hex(Encode(initial)), "01 00 68 00 00 00 00 3F");
    RequestUpdateURIInitialValue readInitial;
    Decode(Encode(initial), readInitial);
    // Exact comparison works because 0.5 has an exact binary form.
    EXPECT_EQ(readInitial.InitialValue(), 0.5f);

    RequestValidateURI validate;
    validate.URI(u"v");
    validate.ValidateURI(false);
    RequestValidateURI readValidate;
    Decode(Encode(validate), readValidate);
    EXPECT_FALSE(readValidate.ValidateURI());

    RequestRefreshCustomConverter converter;
    converter.Name(u"conv");
    RequestRefreshCustomConverter readConverter;
    Decode(Encode(converter), readConverter);
    EXPECT_EQ(readConverter.Name(), u"conv");
}

TEST(SourceControlRecords, ResultsAroundTheEnvelope)
{
    // Deleted and added keep their flag after an error.
    ResultDeleteURI deleted;
    deleted.URIDeleted(true);
    EXPECT_EQ(Hex(Encode(deleted)), "00 00 00 00 00 00 00 01");
    // The flag byte follows the envelope even when it is 0, so the length of the message does not
    // depend on the flag's value.
    EXPECT_EQ(Hex(Encode(WithError(ResultDeleteURI()))), std::string(ERROR_ENVELOPE) + " 00");
    ResultAddDocument added;
    added.DocAdded(true);
    EXPECT_EQ(Hex(Encode(WithError(added))), std::string(ERROR_ENVELOPE) + " 01");
    ResultAddDocument readAdded;
    Decode(Encode(WithError(added)), readAdded);
    EXPECT_TRUE(readAdded.GetResultError().Error());
    EXPECT_TRUE(readAdded.DocAdded());

    // Validation: the envelope alone after an error.
    ResultValidateURI validated;
    validated.IsFile(true);
    validated.IsValid(true);
    validated.OriginalURI(u"o");
    // After the seven envelope bytes come the two flags and the string "o", as a length of 1 and
    // one two-byte character.
    EXPECT_EQ(Hex(Encode(validated)), "00 00 00 00 00 00 00 01 01 01 00 6F 00");
    EXPECT_EQ(Hex(Encode(WithError(validated))), ERROR_ENVELOPE);
    ResultValidateURI readValidated;
    // With the envelope alone there is nothing to fill the other fields, so they must read as
    // false and empty. The same object then decodes a good answer.
    Decode(Encode(WithError(validated)), readValidated);
    EXPECT_FALSE(readValidated.IsFile());
    EXPECT_FALSE(readValidated.IsValid());
    EXPECT_TRUE(readValidated.OriginalURI().empty());
    Decode(Encode(validated), readValidated);
    EXPECT_EQ(readValidated.OriginalURI(), u"o");

    // Source information: its raw bytes only without an error.
    ResultGetSourceInfo info;
    info.GetStreamedSourceInfo().Write("\x01\x02\x03", 3);
    EXPECT_EQ(Hex(Encode(info)), "00 00 00 00 00 00 00 01 02 03");
    // Encoded a second time on purpose: writing the record must not use up the bytes it holds.
    EXPECT_EQ(Hex(Encode(info)), "00 00 00 00 00 00 00 01 02 03");
    ResultGetSourceInfo refusedInfo;
    refusedInfo.GetStreamedSourceInfo().Write("\x01", 1);
    // The stored byte is left out of the message once an error is set, even though the record
    // still holds it.
    EXPECT_EQ(Hex(Encode(SetErrorOn(refusedInfo))), ERROR_ENVELOPE);
    ResultGetSourceInfo readInfo;
    Decode(Encode(info), readInfo);
    EXPECT_EQ(readInfo.GetStreamedSourceInfo().Size(), 3u);
    // After an error the rest of the message is not taken.
    const std::string refused = Encode(WithError(ResultDefaultCommand())) + "tail";
    // "tail" stands in for whatever might follow the envelope. `readInfo` still holds three bytes
    // from the decoding above, so the size of 0 below also shows that an error clears earlier
    // content.
    Vorsk::ByteStreamBuf source(refused);
    Vorsk::BinaryStream in(source);
    in >> readInfo;
    EXPECT_EQ(readInfo.GetStreamedSourceInfo().Size(), 0u);
    char rest[4];
    // All four bytes of the tail are still in the source, so the reader stopped exactly at the end
    // of the envelope.
    EXPECT_EQ(source.Get(rest, 4), 4u);
}

TEST(BaseRequestRefresh, SourceKeyFromPartsThreeFiveAndSeven)
{
    // Empty parts are skipped before counting, so leading, doubled and trailing slashes make no
    // difference: "/a//b/3/d/5//f/7" still gives 3, 5 and 7. Parts after the seventh are ignored,
    // and fewer than seven give the default key. A number too large for 16 bits keeps its low
    // half: 65541 is 65536 + 5 and becomes 5.
    const struct {
        std::u16string id;
        SourceKey key;
    } cases[] = {
        {u"a/b/3/d/5/f/7", SourceKey(3, 5, 7)},
        {u"/a/b/3/d/5/f/7/", SourceKey(3, 5, 7)},
        {u"/a//b/3/d/5//f/7", SourceKey(3, 5, 7)},
        {u"/Config/Indexes/12/Collections/4/Sources/9/", SourceKey(12, 4, 9)},
        {u"a/b/65541/d/5/f/7/more/parts", SourceKey(5, 5, 7)},
        {u"a/b/3/d/5/f", SourceKey()},
        {u"", SourceKey()},
        {u"////", SourceKey()},
    };
    for (const auto& entry : cases) {
        BaseRequestRefresh request;
        request.SourceID(entry.id);
        const SourceKey key = request.GetSourceKey();
        // The ID is narrowed character by character for the failure text, which works because the
        // IDs in this table are plain ASCII.
        EXPECT_EQ(key, entry.key) << std::string(entry.id.begin(), entry.id.end());
    }
    BaseRequestRefresh invalid;
    invalid.SourceID(u"a/b/3");
    EXPECT_FALSE(invalid.GetSourceKey().IsValid());
    // An invalid key reports 0xFFFF as its physical index, so that number cannot double as a real
    // index.
    EXPECT_EQ(invalid.GetSourceKey().GetPhysicalIndexID(), 0xFFFF);
}

TEST(RequestAddDocument, FixedFieldsThenTheData)
{
    RequestAddDocument request;
    // Three empty strings take six bytes, three four-byte numbers twelve and three flags three,
    // which makes 21. With no data, nothing follows.
    EXPECT_EQ(Hex(Encode(request)), "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    request.SourceID(u"s");
    request.URI(u"u");
    request.ContentType("text/plain");
    request.ModifiedDate(Vorsk::DateTime(0x01020304));
    request.Depth(2);
    request.OriginalSize(5);
    request.Commit(true);
    request.Data().Write("hello", 5);
    const std::string bytes = Encode(request);
    // The content type is stored with one byte per character, unlike the two-byte SourceID and
    // URI. The 15 bytes after it are the date, the depth, the original size and three flags,
    // Commit last. The data has no length in front of it and runs to the end of the message, so it
    // has to stay the final field.
    EXPECT_EQ(bytes, Text(u"s") + Text(u"u") + std::string("\x0A\0", 2) + "text/plain" +
                         std::string("\x04\x03\x02\x01\x02\0\0\0\x05\0\0\0\0\0\1", 15) + "hello");
    // Written again: the data is rewound each time.
    EXPECT_EQ(Encode(request), bytes);

    RequestAddDocument read;
    Decode(bytes, read);
    EXPECT_EQ(read.ContentType(), "text/plain");
    EXPECT_EQ(read.ModifiedDate().UTCTime(), 0x01020304);
    EXPECT_EQ(read.Depth(), 2u);
    EXPECT_TRUE(read.Commit());
    ASSERT_EQ(read.GetDataBuffer().Size(), 5u);
    char data[5];
    EXPECT_EQ(read.Data().Get(data, 5), 5u);
    EXPECT_EQ(std::string(data, 5), "hello");

    // In two steps: the fixed fields leave the data in the stream, for a
    // receiver that checks its sender first.
    Vorsk::ByteStreamBuf source(bytes);
    MessageReadingWindow window(source);
    Vorsk::BinaryStream in(window);
    RequestAddDocument stepped;
    stepped.ReadFields(in);
    EXPECT_EQ(stepped.SourceID(), u"s");
    EXPECT_EQ(stepped.ContentType(), "text/plain");
    EXPECT_TRUE(stepped.Commit());
    EXPECT_EQ(stepped.GetDataBuffer().Size(), 0u);
    // The message has 4 + 4 + 12 + 15 + 5 = 40 bytes, and 35 of them are the fixed fields. The
    // five bytes of "hello" are still waiting in the stream.
    EXPECT_EQ(window.GetConsumed(), bytes.size() - 5);
    // The limit can still be lowered between the two steps. Five bytes against a limit of 4 must
    // throw and leave the buffer empty rather than holding a truncated document.
    stepped.DataLimit(4);
    EXPECT_THROW(stepped.ReadData(in), RequestAddDocument::DataTooLargeException);
    EXPECT_EQ(stepped.GetDataBuffer().Size(), 0u);
}

} // namespace
} // namespace ControlRecordsTest
} // namespace Tolvan
