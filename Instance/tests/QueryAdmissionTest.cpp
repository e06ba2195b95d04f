// The turn of each account's queries: a few in the pools at once, the
// next ones waiting in order behind them while other accounts go on, and a
// waiting query whose client leaves dropped without taking a place.

#include "../src/InstanceQueryHandler/QueryAdmission.h"

#include "InstancePipePair.h"

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Tolvan::QueryAdmission;
using Tolvan::Testing::InstancePipePair;

class QueryAdmissionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* value = std::getenv("KYTO_RUNTIME_DIR"))
            m_Saved = value;
        ::setenv("KYTO_RUNTIME_DIR", m_Folder.File("run").c_str(), 1);
    }
    void TearDown() override
    {
        if (m_Saved)
            ::setenv("KYTO_RUNTIME_DIR", m_Saved->c_str(), 1);
        else
            ::unsetenv("KYTO_RUNTIME_DIR");
    }

    // A connection whose server end a query waits on.
    std::unique_ptr<InstancePipePair> Connection()
    {
        return std::make_unique<InstancePipePair>("Admission " + std::to_string(++m_Pipes));
    }

    // A query of `account` that takes its turn on a thread and holds it
    // until released; what happened to it.
    struct Query {
        // A query a failed check leaves holding its turn is let go.
        ~Query()
        {
            try {
                release.set_value();
            } catch (const std::future_error&) {
            }
        }
        std::unique_ptr<InstancePipePair> pipe;
        std::promise<void> release;
        std::promise<void> admitted;
        std::shared_future<void> admittedSeen;
        std::future<std::string> outcome;
    };
    std::unique_ptr<Query> Start(QueryAdmission& admission, const std::u16string& account)
    {
        auto query = std::make_unique<Query>();
        query->pipe = Connection();
        Query* raw = query.get();
        query->admittedSeen = query->admitted.get_future().share();
        query->outcome = std::async(std::launch::async, [raw, &admission, account] {
            try {
                QueryAdmission::Turn turn(admission, account, *raw->pipe->server);
                raw->admitted.set_value();
                raw->release.get_future().wait();
                return std::string("ran");
            } catch (const VorskWindows::NamedPipe::BrokenPipeException&) {
                return std::string("dropped");
            }
        });
        return query;
    }
    static bool Admitted(Query& query, std::chrono::milliseconds within)
    {
        return query.admittedSeen.wait_for(within) == std::future_status::ready;
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::optional<std::string> m_Saved;
    int m_Pipes = 0;
};

TEST_F(QueryAdmissionTest, AnAccountsQueriesPastItsShareWaitInOrderWhileOthersGoOn)
{
    QueryAdmission admission(2);
    auto first = Start(admission, u"host\\many");
    auto second = Start(admission, u"host\\many");
    ASSERT_TRUE(Admitted(*first, 10s));
    ASSERT_TRUE(Admitted(*second, 10s));
    auto third = Start(admission, u"host\\many");
    // Another account is not held up by the first one's waiting queries.
    auto other = Start(admission, u"host\\other");
    ASSERT_TRUE(Admitted(*other, 10s));
    EXPECT_EQ(admission.Admitted(u"host\\many"), 2u);
    while (admission.Waiting(u"host\\many") != 1)
        std::this_thread::sleep_for(1ms);
    auto fourth = Start(admission, u"host\\many");
    while (admission.Waiting(u"host\\many") != 2)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(third->admittedSeen.wait_for(0ms), std::future_status::timeout);

    // A place that frees goes to the account's first waiting query.
    first->release.set_value();
    EXPECT_EQ(first->outcome.get(), "ran");
    ASSERT_TRUE(Admitted(*third, 10s));
    EXPECT_EQ(admission.Waiting(u"host\\many"), 1u);
    EXPECT_EQ(admission.Admitted(u"host\\many"), 2u);
    second->release.set_value();
    EXPECT_EQ(second->outcome.get(), "ran");
    ASSERT_TRUE(Admitted(*fourth, 10s));
    for (auto* query : {third.get(), fourth.get(), other.get()}) {
        query->release.set_value();
        EXPECT_EQ(query->outcome.get(), "ran");
    }
    EXPECT_EQ(admission.Admitted(u"host\\many"), 0u);
    EXPECT_EQ(admission.Admitted(u"host\\other"), 0u);
}

TEST_F(QueryAdmissionTest, AWaitingQueryWhoseClientLeftIsDropped)
{
    QueryAdmission admission(1);
    auto running = Start(admission, u"host\\many");
    ASSERT_TRUE(Admitted(*running, 10s));
    auto leaving = Start(admission, u"host\\many");
    while (admission.Waiting(u"host\\many") != 1)
        std::this_thread::sleep_for(1ms);
    auto staying = Start(admission, u"host\\many");
    while (admission.Waiting(u"host\\many") != 2)
        std::this_thread::sleep_for(1ms);

    // The client of the first waiting query goes: its query leaves the
    // line at once, before any place frees.
    leaving->pipe->client.Reset();
    EXPECT_EQ(leaving->outcome.get(), "dropped");
    EXPECT_EQ(admission.Waiting(u"host\\many"), 1u);

    running->release.set_value();
    EXPECT_EQ(running->outcome.get(), "ran");
    ASSERT_TRUE(Admitted(*staying, 10s));
    staying->release.set_value();
    EXPECT_EQ(staying->outcome.get(), "ran");
    EXPECT_EQ(admission.Admitted(u"host\\many"), 0u);
    EXPECT_EQ(admission.Waiting(u"host\\many"), 0u);
}

} // namespace
