// A child applies random rights to the security lists and is killed
// (SIGKILL) at each step of PreCommit and Commit and at random moments.
// Reopening the store and committing a prepared transaction (else rolling
// back) gives the rights of the transactions that committed.

#include "DocumentListsTestSupport.h"

#include <KeywordIndexEngine/FileSecurity.h>

#include "../support/StoreKillSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileSecurity;

constexpr std::uint16_t KILL_IDENTITIES = 20;

// Per identity: allowed and denied documents.
using SecurityModel = std::map<std::uint16_t, std::pair<std::set<std::uint32_t>, std::set<std::uint32_t>>>;

VorskSecurity::NetworkID KillIdentity(std::uint16_t number)
{
    return VorskSecurity::NetworkID(u"group-" + Platform::WidenUtf8(std::to_string(number)), u"mail");
}

// Transaction `index`: documents from `first` upward, each allowing a few
// identities and sometimes denying one; now and then many documents, so
// that blocks are rewritten.
std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> SecurityTransaction(std::uint32_t index)
{
    std::mt19937 random(index * 7919u + 1);
    std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> documents;
    const std::uint32_t count = random() % 8 == 0 ? 400 : 1 + random() % 10;
    for (std::uint32_t i = 0; i < count; ++i) {
        Tolvan::SecurityAccess access;
        for (int n = 1 + random() % 3; n > 0; --n)
            access.Allowed.insert(KillIdentity(static_cast<std::uint16_t>(random() % KILL_IDENTITIES)));
        if (random() % 4 == 0)
            access.Denied.insert(KillIdentity(static_cast<std::uint16_t>(random() % KILL_IDENTITIES)));
        documents.push_back({index * 1000 + i, access});
    }
    return documents;
}

void ApplyToModel(SecurityModel& model, std::uint32_t index)
{
    for (const auto& [id, access] : SecurityTransaction(index)) {
        for (std::uint16_t number = 0; number < KILL_IDENTITIES; ++number) {
            if (access.Allowed.count(KillIdentity(number)) != 0)
                model[number].first.insert(id);
            if (access.Denied.count(KillIdentity(number)) != 0)
                model[number].second.insert(id);
        }
    }
}

void CheckAgainstModel(const FileSecurity& store, const SecurityModel& model)
{
    for (std::uint16_t number = 0; number < KILL_IDENTITIES; ++number) {
        FileSecurity::Sets sets;
        const auto found = model.find(number);
        if (!store.GetSets(KillIdentity(number), sets)) {
            EXPECT_TRUE(found == model.end()) << "identity " << number;
            continue;
        }
        ASSERT_TRUE(found != model.end()) << "identity " << number;
        EXPECT_EQ(SetBits(sets.Allowed),
                  std::vector<std::uint32_t>(found->second.first.begin(), found->second.first.end()));
        EXPECT_EQ(SetBits(sets.Denied),
                  std::vector<std::uint32_t>(found->second.second.begin(), found->second.second.end()));
    }
}

TEST(SecurityKill, ReopenedStoresHoldTheCommittedRights)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = MakeConfig(folder.Path());
    SecurityModel model;
    StoreKillTest::StoreKillSteps<FileSecurity> steps;
    steps.fill = [](FileSecurity& store, std::uint32_t index) {
        for (const auto& [id, access] : SecurityTransaction(index))
            store.AddDocument(id, access);
    };
    steps.apply = [&model](std::uint32_t index) { ApplyToModel(model, index); };
    steps.check = [&model](const FileSecurity& store) { CheckAgainstModel(store, model); };
    // Between the child's transactions: ids below the next one's.
    steps.goOn = [&model](FileSecurity& store, std::uint32_t next) {
        const std::uint32_t id = next == 0 ? 0 : next * 1000 - 1;
        store.BeginTransaction();
        Tolvan::SecurityAccess access;
        access.Allowed.insert(KillIdentity(0));
        store.AddDocument(id, access);
        store.PreCommit(NO_STOP);
        store.Commit(NO_STOP);
        model[0].first.insert(id);
    };
    StoreKillTest::StoreKillRounds<FileSecurity>(*config, 15, steps).Run(9, 2, 6);
}

} // namespace
