// The source status and refresh records and their stream forms.

#include "SourceInfoDBTestSupport.h"

#include <CrawlersEngine/CustomDataRecord.h>
#include <CrawlersEngine/RefreshInfo.h>
#include <CrawlersEngine/SourceInfo.h>
#include <CrawlersEngine/SourceInfoData.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCore/VorskDateTime.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Testing::StreamedBytes;

// Pins down the byte form of the refresh, source and custom data records, and the values computed
// from them. Records are streamed into memory, compared with bytes put together by hand, and read
// back into another object. Truncated input has to end in an exception, which Read lets through to
// the test. Duration is worked out from a record's dated events, and a source's status from its
// list of current refreshes.
template <class T>
void Read(const std::string& bytes, T& value)
{
    Vorsk::ByteStreamBuf in(bytes);
    Vorsk::BinaryStream stream(in);
    stream >> value;
}

// Copies the value in the machine's own byte order, so the expected bytes hold where the stream
// writes that same order.
std::string U32(std::uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// The listed events come after the one a new RefreshInfo already contains, so a record built from
// two events holds three.
RefreshInfo WithEvents(std::initializer_list<std::pair<CommandEventInfo::EventType, std::int32_t>> events)
{
    RefreshInfo info;
    for (const auto& [type, date] : events)
        info.AddEvent(CommandEventInfo{type, Vorsk::DateTime(date)});
    return info;
}

TEST(RefreshInfoTest, DefaultRecordStreamsAsThirtyBytes)
{
    // The two clock readings enclose the construction, so the creation date is checked without
    // being known; all three may be equal.
    const std::int32_t before = Vorsk::DateTime::GetCurrentDateTime().UTCTime();
    const RefreshInfo info;
    const std::int32_t after = Vorsk::DateTime::GetCurrentDateTime().UTCTime();
    ASSERT_EQ(info.GetEvents().size(), 1u);
    const std::int32_t created = info.GetEvents()[0].Date.UTCTime();
    EXPECT_LE(before, created);
    EXPECT_LE(created, after);
    EXPECT_EQ(info.NbRef(), 0);
    const std::string bytes = StreamedBytes(info);
    // Sixteen zero bytes, a two-byte text length of 0, the event count, then the event's date
    // ahead of its type: 16 + 2 + 4 + 4 + 4 = 30.
    EXPECT_EQ(bytes, std::string(16, '\0') + std::string(2, '\0') + U32(1) + U32(static_cast<std::uint32_t>(created)) + U32(1));
    EXPECT_EQ(bytes.size(), 30u);
}

TEST(RefreshInfoTest, FieldsRoundTripWithShortAndLongTexts)
{
    // 65534 is the longest text whose length fits the short prefix, since 65535 (0xFFFF) serves as
    // the mark for a long one.
    for (const std::size_t length : {std::size_t{0}, std::size_t{65534}, std::size_t{65535}, std::size_t{70000}}) {
        RefreshInfo info = WithEvents({{CommandEventInfo::EVENT_STARTED, 7}, {CommandEventInfo::EVENT_ENDED, 9}});
        info.SetRefreshType(RefreshInfo::REFRESH_URI);
        info.SetStartDate(Vorsk::DateTime(7));
        info.SetEndDate(Vorsk::DateTime(9));
        info.SetStatus(RefreshInfo::REFRESH_ENDED);
        info.SetLastRefreshedDocument(std::u16string(length, u'\u00e9'));
        const std::string bytes = StreamedBytes(info);
        // A long text has the two-byte mark followed by a four-byte length.
        const std::size_t prefix = length < 0xFFFF ? 2 : 6;
        // Characters take two bytes, and the three events are the creation event and the two
        // given. Length 0 gives 16 + 2 + 0 + 4 + 24 = 46; length 65535 gives 16 + 6 + 131070 + 4 +
        // 24 = 131120.
        EXPECT_EQ(bytes.size(), 16 + prefix + 2 * length + 4 + 3 * 8) << length;
        if (length >= 0xFFFF) {
            EXPECT_EQ(bytes.substr(16, 6), std::string("\xff\xff", 2) + U32(static_cast<std::uint32_t>(length)));
        }
        RefreshInfo back;
        // Gives the target an event of its own, so the comparison fails if reading appends to the
        // old events instead of replacing them.
        back.AddEvent(CommandEventInfo{CommandEventInfo::EVENT_PAUSED, Vorsk::DateTime(1)});
        Read(bytes, back);
        EXPECT_TRUE(back.SameData(info)) << length;
    }
}

TEST(RefreshInfoTest, ShortDataRaisesEndOfData)
{
    RefreshInfo info = WithEvents({{CommandEventInfo::EVENT_STARTED, 7}});
    info.SetLastRefreshedDocument(u"file:///a");
    const std::string bytes = StreamedBytes(info);
    // Tries every proper prefix, the empty one included, so the data breaks off inside the fields,
    // the text, the count and the events.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        RefreshInfo back;
        EXPECT_THROW(Read(bytes.substr(0, cut), back), Vorsk::BinaryStreamGetEOFException) << cut;
    }
    // A claimed count of four billion events over none.
    RefreshInfo back;
    // The 18 zero bytes are the fixed fields and an empty text, which puts the huge count exactly
    // where the event count is read. It must lead to the end-of-data exception.
    EXPECT_THROW(Read(std::string(18, '\0') + U32(0xFFFFFFFF), back), Vorsk::BinaryStreamGetEOFException);
}

// Adds up the time between an event that sets the refresh going and the next one that halts it. In
// the last case the stop dated 0 does not close the interval opened at 10, so 10 to 15 and 20 to
// 22 count, 7 in all.
TEST(RefreshInfoTest, DurationSumsTheActiveIntervals)
{
    using E = CommandEventInfo;
    const RefreshInfo ended = WithEvents({{E::EVENT_CREATED, 100}, {E::EVENT_STARTED, 200}, {E::EVENT_PAUSED, 260},
                                          {E::EVENT_RESUMED, 300}, {E::EVENT_ENDED, 310}});
    // 200 to 260 gives 60 and 300 to 310 gives 10. The time passed in does not matter once the
    // refresh has ended.
    EXPECT_EQ(ended.GetDuration(Vorsk::DateTime(5000)), 70u);
    const RefreshInfo running =
        WithEvents({{E::EVENT_CREATED, 100}, {E::EVENT_STARTED, 200}, {E::EVENT_PAUSED, 260}, {E::EVENT_RESUMED, 300}});
    // The interval opened at 300 is still running, so it counts up to the given time: 345 - 300 =
    // 45.
    EXPECT_EQ(running.GetDuration(Vorsk::DateTime(345)), 60u + 45u);
    // Under the real clock the open interval reaches now.
    const std::uint32_t now = static_cast<std::uint32_t>(Vorsk::DateTime::GetCurrentDateTime().UTCTime());
    // At least, not equal, because the clock may move on between the two readings.
    EXPECT_GE(running.GetDuration(), 60u + now - 300u);
    // Resuming while already active does not restart the interval: 10 to 30 counts, not 20 to 30.
    EXPECT_EQ(WithEvents({{E::EVENT_STARTED, 10}, {E::EVENT_RESUMED, 20}, {E::EVENT_PAUSED, 30}}).GetDuration(Vorsk::DateTime(99)),
              20u);
    // A creation event alone opens no interval.
    EXPECT_EQ(RefreshInfo().GetDuration(), 0u);
    // Events dated 0 count for nothing.
    EXPECT_EQ(WithEvents({{E::EVENT_STARTED, 0}, {E::EVENT_STARTED, 10}, {E::EVENT_STOPPED, 0}, {E::EVENT_INTERRUPTED, 15},
                          {E::EVENT_RESTARTED, 20}, {E::EVENT_ENDED, 22}})
                  .GetDuration(Vorsk::DateTime(99)),
              7u);
}

RefreshInfoPtr WithStatus(RefreshInfo::RefreshStatus status)
{
    RefreshInfoPtr info(new RefreshInfo);
    info->SetStatus(status);
    return info;
}

TEST(SourceInfoTest, StatusComesFromTheCurrentRefreshes)
{
    using R = RefreshInfo;
    struct Case {
        std::vector<R::RefreshStatus> statuses;
        SourceInfoData::SourceStatus expected;
    };
    // Order matters: paused ahead of running gives paused, and the reverse gives refreshing. Ended
    // and stopped refreshes leave the source idle, while an empty list has a status of its own.
    // The value 9 is none of the named ones used here and yields idle even after a pending
    // refresh.
    const Case cases[] = {
        {{}, SourceInfoData::SOURCE_NO_REFRESH},
        {{R::REFRESH_PENDING, R::REFRESH_ENDED}, SourceInfoData::SOURCE_WAITING},
        {{R::REFRESH_ENDED, R::REFRESH_STOPPED}, SourceInfoData::SOURCE_IDLE},
        {{R::REFRESH_PAUSED, R::REFRESH_RUNNING}, SourceInfoData::SOURCE_PAUSED},
        {{R::REFRESH_RUNNING, R::REFRESH_PAUSED}, SourceInfoData::SOURCE_REFRESHING},
        {{R::REFRESH_INTERRUPTED}, SourceInfoData::SOURCE_WAITING},
        {{R::REFRESH_PENDING, static_cast<R::RefreshStatus>(9)}, SourceInfoData::SOURCE_IDLE},
    };
    for (const Case& c : cases) {
        SourceInfo info;
        for (const R::RefreshStatus status : c.statuses)
            info.AddRefreshInfo(WithStatus(status));
        EXPECT_EQ(info.GetSourceStatus(), c.expected) << c.statuses.size();
        const SourceInfoData& plain = info;
        // The qualified call picks the base version, which answers idle whatever the list holds.
        EXPECT_EQ(plain.SourceInfoData::GetSourceStatus(), SourceInfoData::SOURCE_IDLE);
    }
    EXPECT_EQ(SourceInfoData().GetSourceStatus(), SourceInfoData::SOURCE_IDLE);
}

TEST(SourceInfoTest, CopiesShareRefreshesAndAssigningStatusDataEmptiesTheList)
{
    SourceInfo info;
    const RefreshInfoPtr refresh = WithStatus(RefreshInfo::REFRESH_RUNNING);
    info.AddRefreshInfo(refresh);
    SourceInfo copy(info);
    ASSERT_EQ(copy.CurrentRefresh().size(), 1u);
    EXPECT_EQ(copy.CurrentRefresh()[0].Get(), refresh.Get());
    // The local pointer, the list in info and the list in copy refer to one object.
    EXPECT_EQ(refresh->NbRef(), 3);

    SourceInfoData data;
    data.IsLiveIndexingEnabled(true);
    // Assigns plain status data, not another SourceInfo: the flag is taken over and the list is
    // emptied, which releases one of the three references.
    copy = data;
    EXPECT_TRUE(copy.CurrentRefresh().empty());
    EXPECT_TRUE(copy.IsLiveIndexingEnabled());
    EXPECT_EQ(refresh->NbRef(), 2);

    // The instance's form: status data, count, each refresh.
    const std::string bytes = StreamedBytes(info);
    EXPECT_EQ(bytes, StreamedBytes(static_cast<const SourceInfoData&>(info)) + U32(1) + StreamedBytes(*refresh));
    SourceInfo back;
    Read(bytes, back);
    ASSERT_EQ(back.CurrentRefresh().size(), 1u);
    // Reading builds a new refresh, so contents are compared here and not pointers as for the copy
    // above.
    EXPECT_TRUE(back.CurrentRefresh()[0]->SameData(*refresh));
    EXPECT_EQ(back.GetSourceStatus(), SourceInfoData::SOURCE_REFRESHING);
}

TEST(CustomDataRecordTest, CustomDataFollowsTheRecordAndNeverChangesHowItReads)
{
    CustomDataRecord<SourceInfoData> record;
    record.IsLiveIndexingEnabled(true);
    // Without custom data nothing is added, not even a length.
    EXPECT_EQ(StreamedBytes(record), StreamedBytes(static_cast<const SourceInfoData&>(record)));

    // The length is explicit because the text starts with a zero byte. The literal is split so
    // that the c of "crawler" is not read as another hex digit of \x02.
    Vorsk::ByteStreamBuf custom(std::string("\x00\x01\x02" "crawler", 10));
    // Custom data is taken from the read position onwards: 10 - 3 = 7 bytes.
    custom.SeekG(3);
    record.SetCustomData(custom);
    EXPECT_EQ(record.CustomDataSize(), 7u);
    const std::string bytes = StreamedBytes(record);
    // No length stands before the custom data, so on reading it is whatever follows the record up
    // to the end of the input.
    EXPECT_EQ(bytes, StreamedBytes(static_cast<const SourceInfoData&>(record)) + "crawler");

    CustomDataRecord<SourceInfoData> back;
    Read(bytes, back);
    EXPECT_TRUE(back.SameData(record));
    Vorsk::ByteStreamBuf out;
    back.GetCustomData(out);
    // The second call shows that fetching does not use up the data and that it appends to the
    // buffer.
    back.GetCustomData(out);
    EXPECT_EQ(out.Bytes(), "crawlercrawler");

    // Copies and assignment carry all the custom data.
    const CustomDataRecord<SourceInfoData> copy(back);
    CustomDataRecord<SourceInfoData> assigned;
    assigned = copy;
    EXPECT_EQ(StreamedBytes(assigned), bytes);

    // Braces are needed: with parentheses this would declare a function.
    CustomDataRecord<RefreshInfo> refresh{RefreshInfo()};
    EXPECT_EQ(refresh.CustomDataSize(), 0u);
    Vorsk::ByteStreamBuf more(std::string(3000, 'x'));
    refresh.SetCustomData(more);
    CustomDataRecord<RefreshInfo> readRefresh;
    Read(StreamedBytes(refresh), readRefresh);
    EXPECT_TRUE(readRefresh.SameData(refresh));
    EXPECT_EQ(readRefresh.CustomDataSize(), 3000u);
}

} // namespace
} // namespace Tolvan
