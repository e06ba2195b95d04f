// The names, codes and byte forms of the protocol's common records, and the
// reading window's budget.

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <VorskMem/VorskMemoryPool.h>

#include <VorskTestSupport.h>

#include <RecordBytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {
namespace {

using Vorsk::Testing::Hex;

using Testing::Encode;

std::string Bytes(std::initializer_list<int> values)
{
    std::string bytes;
    for (const int value : values)
        bytes += static_cast<char>(value);
    return bytes;
}

TEST(InstanceMessages, PipeNamesTakeTheInstanceNameWithoutSeparator)
{
    EXPECT_EQ(InstanceMessages::NAMED_PIPE_NAME + "Default", "KytoInstance350Default");
    EXPECT_EQ(InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME + "Default", "KytoInstanceFirstTimeSetup350Default");
}

TEST(InstanceMessages, RequestCodesHaveTheirWireValues)
{
    using R = InstanceMessages;
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> table = {
        {R::RetrieveConfigSection, 3}, {R::RetrieveDefaultsAndInstances, 4}, {R::ChangeConfig, 5},
        {R::RefreshSource, 6}, {R::StopRefresh, 7}, {R::PauseRefresh, 8}, {R::ResumeRefresh, 9},
        {R::RefreshURI, 10}, {R::DeleteURI, 11}, {R::RetrieveInformation, 12}, {R::MonitorInstance, 13},
        {R::GetStates, 14}, {R::GetSourceInfo, 15}, {R::CommitCurrentTrn, 16}, {R::UpdateURIInitialValue, 17},
        {R::RefreshLinksRanking, 18}, {R::ShrinkIndexes, 19}, {R::CancelShrinkIndexes, 20},
        {R::FlushAllDocuments, 21}, {R::Shutdown, 22}, {R::UpdateFileSecurityCache, 23},
        {R::RequestMAPIInfo, 24}, {R::QueryStatistics, 25}, {R::ValidateURI, 26},
        {R::RetrieveServiceDomainUser, 27}, {R::TestMailAlert, 28}, {R::EnableLiveIndexing, 29},
        {R::RefreshCustomConverter, 30}, {R::RefreshPostConversion, 31}, {R::FirstTimeSetup, 32},
        {R::LoadThesaurus, 33}, {R::SaveThesaurus, 34}, {R::EnumCollections, 1001},
        {R::EnumCollectionsDescriptions, 1002}, {R::CanIQuery, 1003}, {R::WildcardsSupported, 1004},
        {R::PerformQuery, 1005}, {R::ParsedQuery, 1006}, {R::ExpandedQuery, 1007}, {R::DidYouMean, 1008},
        {R::LoadDocument, 1009}, {R::LoadDocumentAndHighlights, 1010}, {R::HighlightQueryInDocument, 1011},
        {R::HighlightQueryUserPrefs, 1012}, {R::HighlightQuery, 1013}, {R::RetrieveMaximumResultsPerQuery, 1014},
        {R::AddDocument, 2001}, {R::END_OF_CONVERSATION, 2002},
    };
    for (const auto& [code, value] : table) {
        EXPECT_EQ(code, value);
        EXPECT_EQ(Encode(code), Bytes({int(value & 0xFF), int(value >> 8), 0, 0}));
        EXPECT_EQ(InstanceMessages::IsServedByInstance(code), value != 32) << value;
    }
    for (const std::uint32_t invalid : {0u, 1u, 2u, 35u, 1000u, 1015u, 2000u, 2003u})
        EXPECT_FALSE(InstanceMessages::IsServedByInstance(invalid)) << invalid;
}

TEST(RequestConnect, IsOneByteAndCounted)
{
    RequestConnect request;
    EXPECT_EQ(Hex(Encode(request)), "00");
    request.SetInvisible(true);
    EXPECT_EQ(Hex(Encode(request)), "01");

    Vorsk::ByteStreamBuf source(Bytes({1}));
    Vorsk::BinaryStream in(source);
    RequestConnect read;
    in >> read;
    EXPECT_TRUE(read.GetInvisible());

    auto* counted = new RequestConnect;
    EXPECT_EQ(counted->NbRef(), 0);
    {
        const Vorsk::SmartPtr<RequestConnect> holder(counted);
        EXPECT_EQ(counted->NbRef(), 1);
    }
    EXPECT_EQ(Encode(RequestEmptyParameters()), "");
}

TEST(ResultDefaultCommand, EnvelopeForms)
{
    ResultDefaultCommand result;
    result.SetError(u"refused");
    result.SetCode(static_cast<std::int32_t>(0x80040201));
    EXPECT_EQ(Hex(Encode(result)), "01 07 00 72 00 65 00 66 00 75 00 73 00 65 00 64 00 01 02 04 80");
    result.Clear();
    EXPECT_EQ(Hex(Encode(result)), "00 00 00 00 00 00 00");

    // An empty text is the count 0 alone; 0xFFFF units or more take the
    // escape and a 32-bit count.
    EXPECT_EQ(Hex(Encode(ResultError())), "00 00 00");
    const std::u16string longText(0xFFFF, u'x');
    const std::string longForm = Encode(ResultError(longText));
    EXPECT_EQ(Hex(longForm.substr(0, 7)), "01 FF FF FF FF 00 00");
    EXPECT_EQ(longForm.size(), 7u + 2u * 0xFFFF);
    Vorsk::ByteStreamBuf source(longForm);
    Vorsk::BinaryStream in(source);
    ResultError read;
    in >> read;
    EXPECT_TRUE(read.Error());
    EXPECT_EQ(read.ErrorMessage(), longText);
}

TEST(ResultDefaultCommand, GetErrorLeavesTheTextAloneWithoutError)
{
    ResultDefaultCommand result;
    std::u16string text = u"caller's";
    EXPECT_FALSE(result.GetError(text));
    EXPECT_EQ(text, u"caller's");
    result.SetCode(5);
    result.SetError(u"failed");
    EXPECT_EQ(result.GetCode(), 5);
    EXPECT_TRUE(result.GetError(text));
    EXPECT_EQ(text, u"failed");

    ResultDefaultCommand copy(result);
    std::u16string copied;
    EXPECT_TRUE(copy.GetError(copied));
    EXPECT_EQ(copied, u"failed");
    EXPECT_EQ(copy.GetCode(), 5);

    Vorsk::ByteStreamBuf source(Encode(result));
    Vorsk::BinaryStream in(source);
    ResultDefaultCommand read;
    in >> read;
    EXPECT_TRUE(read.GetError(copied));
    EXPECT_EQ(read.GetCode(), 5);
}

TEST(MessageReadingWindow, ClaimsPastTheBudgetEndInEOFWithBoundedMemory)
{
    const bool counted = Vorsk::Testing::PoolCountsAllocations();
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);

    // A wide string of 2^31 units claimed with a few bytes behind it.
    std::string claim = Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}) + std::string(64, 'a');
    {
        Vorsk::ByteStreamBuf source(claim);
        MessageReadingWindow window(source);
        Vorsk::BinaryStream in(window);
        ResultError read;
        EXPECT_THROW(in >> read, Vorsk::BinaryStreamGetEOFException);
    }
    // A list of 2^32 - 1 entries.
    {
        Vorsk::ByteStreamBuf source(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
        MessageReadingWindow window(source);
        Vorsk::BinaryStream in(window);
        std::vector<std::u16string> list;
        EXPECT_THROW(in >> list, Vorsk::BinaryStreamGetEOFException);
    }
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    if (counted) {
        EXPECT_LT(peakAfter - peakBefore, 1u << 20);
    }

    // More bytes than the budget, all present: the read stops at the budget.
    const std::string big = Encode(ResultError(std::u16string(1000, u'x')));
    Vorsk::ByteStreamBuf source(big + big);
    MessageReadingWindow window(source, 1500);
    Vorsk::BinaryStream in(window);
    ResultError read;
    EXPECT_THROW(in >> read, Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(window.GetConsumed(), 1500u);
    window.EndMessage();
    EXPECT_EQ(window.GetConsumed(), 0u);
}

// A query request whose collection list holds millions of empty names,
// two bytes each on the wire and a string object each in memory, within
// the budget's bytes: the window ends it once what its objects cost
// reaches the budget, rather than holding many times the budget in
// memory.
TEST(MessageReadingWindow, ListsOfEmptyNamesEndAtTheBudgetOfWhatTheyCost)
{
    const bool counted = Vorsk::Testing::PoolCountsAllocations();
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    {
        constexpr std::uint32_t NAMES = 8388000;
        std::string bytes = Bytes({0, 0, 0, 0});  // the expressions, empty
        const std::uint32_t count = NAMES;
        bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
        bytes.append(std::size_t{NAMES} * 2, '\0');
        ASSERT_LT(bytes.size(), MessageReadingWindow::DEFAULT_MESSAGE_BUDGET);
        Vorsk::ByteStreamBuf source(bytes);
        // What the reading costs beside the test's own copies of the bytes.
        VorskMem::VorskGetMemoryAllocated(current, peakBefore);
        MessageReadingWindow window(source);
        Vorsk::BinaryStream in(window);
        RequestPerformQuery request;
        EXPECT_THROW(in >> request, Vorsk::BinaryStreamGetEOFException);
        // Far from the names it claims: an eighth of the budget's bytes.
        EXPECT_LT(window.GetConsumed(), MessageReadingWindow::DEFAULT_MESSAGE_BUDGET / 8);
        EXPECT_EQ(window.Left(), 0u);
    }
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    if (counted) {
        EXPECT_LT(peakAfter - peakBefore, 40u << 20);
    }
}

// What the readers charge: the objects of a list of strings, not the
// scalars of a list of numbers (they cost what they take on the wire), and
// a map's nodes.
TEST(MessageReadingWindow, ObjectsAreChargedScalarsAreNot)
{
    const auto read = [](const std::string& bytes, auto& value) {
        Vorsk::ByteStreamBuf source(bytes);
        MessageReadingWindow window(source);
        Vorsk::BinaryStream in(window);
        in >> value;
        return std::make_pair(window.GetConsumed(), window.GetCharged());
    };
    std::vector<std::u16string> names;
    const auto charged = read(Encode(std::vector<std::u16string>(100000)), names);
    EXPECT_EQ(names.size(), 100000u);
    EXPECT_EQ(charged.first, 4u + 200000u);
    EXPECT_EQ(charged.second, 100000u * sizeof(std::u16string));
    std::vector<std::uint32_t> numbers;
    EXPECT_EQ(read(Encode(std::vector<std::uint32_t>(100000, 7)), numbers).second, 0u);
    std::map<std::uint32_t, std::u16string> table;
    for (std::uint32_t i = 0; i < 1000; ++i)
        table[i] = u"x";
    std::map<std::uint32_t, std::u16string> readTable;
    EXPECT_EQ(read(Encode(table), readTable).second,
              1000u * (sizeof(std::pair<const std::uint32_t, std::u16string>) + Vorsk::Detail::NODE_OVERHEAD));
    EXPECT_EQ(readTable, table);
}

// A list is charged as its elements arrive, not for the count it claims: a
// record that claims half a million names and sends a few holds one step
// of its account's bytes in flight, not the 16 MB its count would cost.
TEST(MessageReadingWindow, AListIsChargedAsItsElementsArriveNotAsItsCountClaims)
{
    RequestBytesInFlight ledger;
    std::string bytes = Bytes({0, 0, 0, 0});  // the expressions, empty
    const std::uint32_t count = 524286;
    bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
    bytes.append(20, '\0');  // ten empty names, and nothing more
    Vorsk::ByteStreamBuf source(bytes);
    MessageReadingWindow window(source);
    window.SetLedger(&ledger, 1);
    Vorsk::BinaryStream in(window);
    RequestPerformQuery request;
    EXPECT_THROW(in >> request, Vorsk::BinaryStreamGetEOFException);
    EXPECT_LE(window.GetCharged(), Vorsk::Detail::CHARGE_STEP * sizeof(std::u16string));
    EXPECT_LE(ledger.Held(1), MessageReadingWindow::LEDGER_STEP);
    window.EndMessage();
    EXPECT_EQ(ledger.Held(), 0u);
}

// A request kept past its message, and an answer being sent, count in the
// account's ledger until they are let go.
TEST(MessageReadingWindow, KeptRequestsAndAnswersCountInTheLedger)
{
    constexpr std::uint32_t STEP = MessageReadingWindow::LEDGER_STEP;
    RequestBytesInFlight ledger(4 * STEP, 8 * STEP);
    const std::string text = Encode(std::u16string(40 * 1024, u'x'));  // 80 KiB
    Vorsk::ByteStreamBuf source(text);
    MessageReadingWindow window(source);
    window.SetLedger(&ledger, 1);
    Vorsk::BinaryStream in(window);
    std::u16string read;
    in >> read;
    RequestBytesInFlight::Reservation request = window.KeepReserved();
    window.EndMessage();
    EXPECT_EQ(request.Bytes(), 2u * STEP);
    EXPECT_EQ(ledger.Held(1), 2u * STEP);
    RequestBytesInFlight::Reservation answer = window.ReserveBeside(STEP);
    EXPECT_EQ(ledger.Held(1), 3u * STEP);
    EXPECT_THROW(window.ReserveBeside(2 * STEP), RequestBytesInFlight::LimitException);
    request.Reset();
    answer.Reset();
    EXPECT_EQ(ledger.Held(), 0u);
}

// The windows of one account share its bytes in flight, in steps, and give
// them back when their message ends; a reservation past the account's
// bound, or past all accounts', ends the message.
TEST(MessageReadingWindow, AnAccountsWindowsShareItsBytesInFlight)
{
    constexpr std::uint32_t STEP = MessageReadingWindow::LEDGER_STEP;
    RequestBytesInFlight ledger(4 * STEP, 6 * STEP);
    constexpr std::size_t LARGE = 75 * 1024;  // 150 KiB of code units
    const std::string large = Encode(std::u16string(LARGE, u'x'));
    const std::string small = Encode(std::u16string(10, u'y'));
    const auto window = [&](const std::string& bytes, std::uint32_t account) {
        auto source = std::make_unique<Vorsk::ByteStreamBuf>(bytes);
        auto reading = std::make_unique<MessageReadingWindow>(*source);
        reading->SetLedger(&ledger, account);
        return std::make_pair(std::move(source), std::move(reading));
    };
    const auto readString = [](MessageReadingWindow& reading) {
        Vorsk::BinaryStream in(reading);
        std::u16string text;
        in >> text;
        return text.size();
    };
    auto first = window(large, 1);
    EXPECT_EQ(readString(*first.second), LARGE);
    EXPECT_EQ(ledger.Held(1), 3u * STEP);
    auto second = window(large, 1);
    EXPECT_THROW(readString(*second.second), RequestBytesInFlight::LimitException);
    // Its connection ends, and with it what it held.
    second.second.reset();
    EXPECT_EQ(ledger.Held(1), 3u * STEP);
    auto third = window(small, 1);
    EXPECT_EQ(readString(*third.second), 10u);
    EXPECT_EQ(ledger.Held(1), 4u * STEP);
    // Another account has its own share, within the bound of all.
    auto other = window(small, 2);
    EXPECT_EQ(readString(*other.second), 10u);
    auto fourth = window(large, 2);
    EXPECT_THROW(readString(*fourth.second), RequestBytesInFlight::LimitException);
    fourth.second.reset();
    EXPECT_EQ(ledger.Held(), 5u * STEP);
    // The end of a message gives its bytes back.
    first.second->EndMessage();
    EXPECT_EQ(ledger.Held(1), 1u * STEP);
    auto again = window(large, 1);
    EXPECT_EQ(readString(*again.second), LARGE);
    third.second.reset();
    EXPECT_EQ(ledger.Held(1), 3u * STEP);
    again.second.reset();
    other.second.reset();
    EXPECT_EQ(ledger.Held(), 0u);
}

} // namespace
} // namespace Tolvan
