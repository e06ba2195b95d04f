// A child process runs an instance over a real index container and sends
// it change requests through its pipe (new collections, the accounts of a
// collection, new field aliases, "QueriesDisabled"), telling the parent
// each request it sends and each answer it gets. It is killed (SIGKILL)
// inside the appends to "config.trn" and at random moments. After each
// kill the parent starts the instance again: it starts, and every change
// answered before the kill is in effect in the running objects and in the
// answers to its clients; the change being sent may or may not be.

#include "InstanceConfigTransactionSupport.h"

#include "../src/InstanceConfigHandler/ConfigTransactionFile.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskSecurity/VorskObjectSecurityDescriptor.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskKilledChild.h>
#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace InstanceRestartKillTests {

using Tolvan::ConfigHelpers;
using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::RequestChangeConfig;
using Tolvan::Testing::Change;
using Tolvan::Testing::Number;
using Changes = std::vector<RequestChangeConfig::ChangeConfig>;

const std::u16string INDEX = u"/Kyto/PhysicalIndexes/3";
const std::u16string COLLECTIONS = INDEX + u"/Collections";
const std::u16string ALIASES = INDEX + u"/FieldAliases";
// A user that is no administrator, as a client declares it.
constexpr std::uint32_t OTHER_UID = 61234;

// What request `index` changes: the four kinds in turn.
enum class Kind { COLLECTION, ACCOUNTS, ALIAS, QUERIES };

Kind KindOf(std::uint32_t index)
{
    return static_cast<Kind>(index % 4);
}
std::uint16_t CollectionOf(std::uint32_t index)
{
    return static_cast<std::uint16_t>(10 + index);
}
std::u16string CollectionName(std::uint32_t index)
{
    return u"C" + Number(index);
}
std::u16string AliasName(std::uint32_t index)
{
    return u"a" + Number(index);
}
// The accounts and the queries switch on every second request of theirs.
bool SwitchedOn(std::uint32_t index)
{
    return (index / 4) % 2 == 0;
}

Changes RequestChanges(std::uint32_t index)
{
    switch (KindOf(index)) {
    case Kind::COLLECTION: {
        const std::u16string collection = COLLECTIONS + u"/" + Number(CollectionOf(index));
        // As a client makes it: with its "Sources" section.
        return {Change(RequestChangeConfig::CreateSection, COLLECTIONS, Number(CollectionOf(index)), u"",
                       ConfigHelpers::SECTION_TYPE_COLLECTION),
                Change(RequestChangeConfig::CreateSection, collection, ConfigHelpers::SECTION_TYPE_SOURCES, u"", u""),
                Change(RequestChangeConfig::CreateValue, collection, ConfigHelpers::NAME, CollectionName(index))};
    }
    case Kind::ACCOUNTS:
        return {Change(RequestChangeConfig::SetValue, COLLECTIONS + u"/1", ConfigHelpers::ALLOWED_USERS_NAME,
                       SwitchedOn(index) ? u"S-1-1-0" : u"")};
    case Kind::ALIAS: {
        const std::u16string alias = ALIASES + u"/" + Number(index);
        return {Change(RequestChangeConfig::CreateSection, ALIASES, Number(index), u"", u"FieldAlias"),
                Change(RequestChangeConfig::CreateValue, alias, u"Name", AliasName(index)),
                Change(RequestChangeConfig::CreateValue, alias, u"MapTo", u"Author")};
    }
    case Kind::QUERIES:
        break;
    }
    return {
        Tolvan::Testing::GlobalChange(ConfigHelpers::QUERIES_DISABLED_NAME, SwitchedOn(index) ? u"true" : u"false")};
}

class InstanceRestartKill : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        ::mkdir(m_Files.File("config").c_str(), 0700);
        WriteConfig({}, "<Converters/><PhysicalIndexes>" +
                            Tolvan::Testing::PhysicalIndexXml().Xml(m_Files.File("slice")) + "</PhysicalIndexes>");
    }

    // A runtime folder of its own for each instance: a killed one leaves
    // its pipe's socket behind.
    void UseRuntime(const std::string& name)
    {
        const std::string runtime = m_Files.File(name);
        ::mkdir(runtime.c_str(), 0755);
        ::setenv("KYTO_RUNTIME_DIR", runtime.c_str(), 1);
    }

    // In the child: the instance on its pipe, and a raw client (the
    // connector's pool has no threads in a forked process) that sends the
    // requests from `first` on.
    [[noreturn]] void RunRequests(int descriptor, std::uint32_t first, std::uint32_t round)
    {
        UseRuntime("child" + std::to_string(round));
        Instance& instance = Make();
        instance.Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        Tolvan::Testing::RawInstanceClient client(PipeName());
        if (!client.Open() || !client.SendConnect(true))
            std::_Exit(6);
        for (std::uint32_t index = first;; ++index) {
            RequestChangeConfig request;
            for (const RequestChangeConfig::ChangeConfig& change : RequestChanges(index))
                request.AddChange(change);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
            std::string answer;
            if (!client.SendRequest(Tolvan::InstanceMessages::ChangeConfig, Vorsk::Testing::Encode(request)) ||
                !client.ReadMessage(answer))
                std::_Exit(7);
            if (Vorsk::Testing::Decode<Tolvan::ResultChangeConfig>(answer).GetResultError().Error())
                std::_Exit(8);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
        }
    }

    bool ContainerHasCollection(std::uint16_t collection)
    {
        Tolvan::KeywordIndexEngineContainer& container = InstanceTesting::Container(*m_Instance);
        try {
            container.AddCollectionForPhysical(3, collection);
        } catch (const Tolvan::KIEInvalidCollectionID&) {
            return true;
        }
        container.RemoveCollectionForPhysical(3, collection);
        return false;
    }
    bool HasCollection(std::uint32_t index)
    {
        const auto& names = InstanceTesting::CollectionIDsByName(*m_Instance);
        // The names are kept upper-cased; these have no lower-case letter.
        const auto found = names.find({3, CollectionName(index)});
        const bool named = found != names.end() && found->second == CollectionOf(index);
        const bool inContainer = ContainerHasCollection(CollectionOf(index));
        EXPECT_EQ(named, inContainer) << "collection " << index;
        return named && inContainer;
    }
    bool HasAlias(std::uint32_t index)
    {
        Tolvan::KeywordIndexEngineContainer::FieldAliasMap aliases;
        InstanceTesting::Container(*m_Instance).GetCustomFieldAliases(aliases);
        const auto found = aliases.find(AliasName(index));
        return found != aliases.end() && found->second == u"author";
    }
    // The field that the query "@<alias> = ada" names in the answer of the
    // query parser.
    std::u16string ParsedField(std::uint32_t index)
    {
        auto client = Connect(true);
        Tolvan::RequestParseQuery request;
        request.Expression(u"@" + AliasName(index) + u" = ada");
        std::string answer;
        EXPECT_TRUE(client->SendRequest(Tolvan::InstanceMessages::ParsedQuery, Vorsk::Testing::Encode(request)));
        EXPECT_TRUE(client->ReadMessage(answer));
        const auto parsed = Vorsk::Testing::Decode<Tolvan::ResultParseQuery>(answer);
        return parsed.FieldExpressions().empty() ? std::u16string() : parsed.FieldExpressions()[0].fieldName;
    }
    // Whether collection 1 allows everyone, in its settings and in the
    // container's access list.
    bool AllowsEveryone()
    {
        const std::u16string stored = InstanceTesting::Section(*m_Instance, COLLECTIONS + u"/1")
                                          ->GetConstValue(ConfigHelpers::ALLOWED_USERS_NAME)
                                          ->AsWString();
        const std::size_t granted =
            InstanceTesting::Container(*m_Instance).GetAccessControlList(3, 1)->GetAllowedList().size();
        EXPECT_EQ(stored.empty(), granted == 0) << Vorsk::Testing::Utf8(stored);
        return !stored.empty() && granted != 0;
    }
    // Whether queries are disabled, in the state and in the answer to a
    // user who is no administrator.
    bool QueriesDisabled()
    {
        const bool state = (m_Instance->GetState() & Instance::STATE_QUERIES_DISABLED) != 0;
        auto client = Connect(true, Tolvan::Testing::DeclaredUser(OTHER_UID));
        std::string answer;
        EXPECT_TRUE(client->SendRequest(Tolvan::InstanceMessages::CanIQuery, ""));
        EXPECT_TRUE(client->ReadMessage(answer));
        const bool answered = !Vorsk::Testing::Decode<Tolvan::ResultCanIQuery>(answer).GetCanYouQuery();
        EXPECT_EQ(state, answered);
        return state && answered;
    }

    // One child, killed after piece `piece` of its appends or after `delay`
    // microseconds; then the instance is started again and checked.
    void Round(std::uint32_t piece, std::uint32_t delay)
    {
        const std::uint32_t first = m_Next;
        const std::uint32_t round = m_Rounds++;
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(
            [piece] { Tolvan::Testing::KillAfterAppendPiece(piece); },
            delay, [&](int descriptor) { RunRequests(descriptor, first, round); });
        ASSERT_TRUE(outcome.killed);
        ASSERT_FALSE(outcome.failed);
        // The dead child's locks go with its address space.
        Vorsk::Testing::WaitForReleasedFiles(m_Files.File(""));

        std::optional<std::uint32_t> open;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                open = message.index;
                m_Next = message.index + 1;
            } else {
                m_Answered.push_back(message.index);
                open.reset();
            }
        }

        UseRuntime("parent" + std::to_string(round));
        m_Log->Clear();
        Make().Initialize(Vorsk::SmartPtr<Vorsk::LogCallInterface>(m_Log.Get()));
        ASSERT_EQ(m_Instance->GetState() & Instance::STATE_STARTED, Instance::STATE_STARTED);
        for (const Tolvan::Testing::RecordingLog::Line& line : m_Log->Lines())
            EXPECT_NE(line.Level, Vorsk::LogEntryCallInterface::ERROR) << Vorsk::Testing::Utf8(line.Text);

        // The last answered switch of each kind.
        bool accounts = false;
        bool queries = false;
        for (const std::uint32_t index : m_Answered) {
            switch (KindOf(index)) {
            case Kind::COLLECTION: EXPECT_TRUE(HasCollection(index)) << "collection of request " << index; break;
            case Kind::ALIAS: EXPECT_TRUE(HasAlias(index)) << "alias of request " << index; break;
            case Kind::ACCOUNTS: accounts = SwitchedOn(index); break;
            case Kind::QUERIES: queries = SwitchedOn(index); break;
            }
        }
        // The request being sent is whole or not there at all: what it
        // changed counts from now on as answered.
        bool openApplied = false;
        const auto expectSwitch = [&](Kind kind, bool answered, bool now, const char* what) {
            if (open && KindOf(*open) == kind && now == SwitchedOn(*open) && now != answered) {
                openApplied = true;
                return;
            }
            EXPECT_EQ(now, answered) << what;
        };
        expectSwitch(Kind::ACCOUNTS, accounts, AllowsEveryone(), "accounts");
        expectSwitch(Kind::QUERIES, queries, QueriesDisabled(), "queries disabled");
        if (open && KindOf(*open) == Kind::COLLECTION)
            openApplied = HasCollection(*open);
        if (open && KindOf(*open) == Kind::ALIAS)
            openApplied = HasAlias(*open);
        if (openApplied)
            m_Answered.push_back(*open);
        // The newest alias in effect reaches the answers to queries.
        for (auto index = m_Answered.rbegin(); index != m_Answered.rend(); ++index) {
            if (KindOf(*index) == Kind::ALIAS) {
                EXPECT_EQ(ParsedField(*index), u"@author") << "alias of request " << *index;
                break;
            }
        }
        EXPECT_TRUE(InstanceTesting::Config(*m_Instance).SectionExists(COLLECTIONS + u"/1"));
        m_Instance.Reset();
        Vorsk::Testing::WaitForReleasedFiles(m_Files.File(""));
    }

    std::vector<std::uint32_t> m_Answered;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Rounds = 0;
};

TEST_F(InstanceRestartKill, EveryAnsweredChangeIsInEffectAfterTheRestart)
{
    // Inside the appends of the first requests; then, in turn, inside an
    // append further on and at a random moment.
    for (const std::uint32_t piece : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "piece " << piece);
        Round(piece, 0);
    }
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 199)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 4, 100);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t piece = round % 2 == 0 ? 4 + random() % 60 : 0;
        const std::uint32_t delay = piece == 0 ? 100000 + random() % 300000 : 0;
        SCOPED_TRACE(testing::Message() << "round " << round << " piece " << piece << " delay " << delay);
        Round(piece, delay);
        if (HasFatalFailure())
            return;
    }
    // Killed inside its third append, the child had its first requests
    // answered.
    EXPECT_GE(m_Answered.size(), 3u);
    RecordProperty("answered", static_cast<int>(m_Answered.size()));
}

} // namespace InstanceRestartKillTests
