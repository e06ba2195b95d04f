// A child process runs a real index container with the instance as its
// commit participant, changes the configuration (in memory and in
// "config.trn", as a change request does) and commits, generation after
// generation, telling the parent each change made and each commit that
// returned. It is killed (SIGKILL) after every numbered step of PreCommit,
// of the save inside it, of Commit and of Rollback, and at random moments.
// Another child then starts the container, whose recovery settles the
// crash, and the parent reads the files: the current file loads and holds
// the last generation whose commit returned, or the next one when the
// container's marker settled that commit forward; the last file equals it;
// "config.trn" exists exactly when changes are pending; nothing of a
// commit in progress is left.

#include "InstanceConfigTransactionSupport.h"

#include "../src/InstanceConfigTransaction/InstanceConfigTransactionSteps.h"

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <VorskKilledChild.h>
#include <VorskSoak.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Tolvan::Instance;
using Tolvan::Testing::ConfigFolder;
using Tolvan::Testing::Number;
namespace ICT = Tolvan::InstanceConfigTransaction;
using SaveStep = VorskConfig::XMLConfigFile::SaveStep;
using Values = std::vector<std::pair<std::u16string, std::u16string>>;

// The Global values of generation `generation`: its number leads the mail
// subject, whose length varies so that saves differ in size.
Values Generation(std::uint32_t generation)
{
    std::mt19937 random(generation);
    const std::size_t padding = random() % 3000;
    return {
        {Tolvan::ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME,
         u"g" + Number(generation) + u"-" + std::u16string(padding, static_cast<char16_t>(u'a' + generation % 26))},
        {Tolvan::ConfigHelpers::MAXIMUM_RESULTS_NAME, Number(1 + generation % 5000)},
        {u"SummarySize", Number(random() % 9 + 1)},
        {u"WebUserAgent", u"agent " + Number(random() % 4)},
    };
}

// The generation a values file holds whole; none when the file does not
// load or holds a mixture.
std::optional<std::uint32_t> GenerationIn(const std::string& file, const std::string& definitions)
{
    try {
        const VorskConfig::XMLConfigFile config(file, definitions);
        const auto text = [&](const std::u16string& name) {
            return config.GetConstValue(Tolvan::ConfigHelpers::SECTION_GLOBAL + u"/" + name)->WSValue();
        };
        const std::string subject = Vorsk::Testing::Utf8(text(Tolvan::ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME));
        if (subject.size() < 2 || subject[0] != 'g')
            return std::nullopt;
        const auto generation = static_cast<std::uint32_t>(std::strtoul(subject.c_str() + 1, nullptr, 10));
        for (const auto& [name, value] : Generation(generation)) {
            if (text(name) != value)
                return std::nullopt;
        }
        return generation;
    } catch (const Vorsk::Exception&) {
        return std::nullopt;
    }
}

// The step at which the child kills itself.
struct KillPoint {
    enum Kind { NONE, TRANSACTION, SAVE } kind = NONE;
    std::int32_t step = 0;
};
KillPoint g_KillPoint;

void KillAtTransactionStep(ICT::Step step)
{
    if (g_KillPoint.kind == KillPoint::TRANSACTION && step == g_KillPoint.step)
        Vorsk::Testing::KillSelf();
}

void KillAtSaveStep(SaveStep step)
{
    if (g_KillPoint.kind == KillPoint::SAVE && step == g_KillPoint.step)
        Vorsk::Testing::KillSelf();
}

class InstanceConfigTransactionKill : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Folder = {m_Files.Current(), m_Files.Last()};
        // Generation 0 in both files, as a completed commit leaves them.
        m_Files.WriteValues(m_Files.Last());
        VorskConfig::XMLConfigFile config(m_Files.Last(), m_Files.Definitions());
        for (const auto& [name, value] : Generation(0))
            *config.GetValue(Tolvan::ConfigHelpers::SECTION_GLOBAL + u"/" + name) = value;
        config.Save(m_Files.Current());
        config.Save(m_Files.Last());
    }

    // In the child: the instance over the folder with its container,
    // started (its recovery runs); then `count` generations from `first`,
    // each changed with commits held off, reported, committed and reported.
    // Nothing is stopped: the child ends as a crash would end it.
    [[noreturn]] void RunInstance(int descriptor, std::uint32_t first, std::uint32_t count)
    {
        Tolvan::InstancePtr instance(new Instance("kill", m_Files.Current(), m_Files.Last(), m_Files.Definitions(),
                                                  "", "", u"domain", u"user", false, nullptr,
                                                  Vorsk::SmartPtr<Vorsk::LogDispatcher>()));
        const auto container = Tolvan::Testing::ContainerFor(*instance, m_Folder, m_Files.File("index"),
                                                             Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        container->Start(false);
        for (std::uint32_t generation = first; generation < first + count; ++generation) {
            container->DisableCommit();
            Tolvan::Testing::ChangeGlobalValues(*instance, m_Folder, Generation(generation));
            container->EnableCommit();
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, generation);
            container->Flush();
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, generation);
        }
        std::_Exit(0);
    }

    Vorsk::Testing::ChildOutcome Child(KillPoint point, std::uint32_t delay, std::uint32_t count)
    {
        const std::uint32_t first = m_Generation + 1;
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(
            [point] {
                g_KillPoint = point;
                ICT::SetStepObserver(&KillAtTransactionStep);
                VorskConfig::XMLConfigFile::SetSaveStepObserver(&KillAtSaveStep);
            },
            delay, [&](int descriptor) { RunInstance(descriptor, first, count); });
        EXPECT_FALSE(outcome.failed);
        Vorsk::Testing::WaitForReleasedFiles(m_Files.File(""));
        return outcome;
    }

    // Restarts (the container's recovery only), then checks the files
    // against what the killed child reported.
    void RecoverAndCheck(const Vorsk::Testing::ChildOutcome& outcome)
    {
        std::uint32_t committed = m_Generation;
        std::uint32_t changed = m_Generation;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN)
                changed = message.index;
            else
                committed = message.index;
        }
        EXPECT_FALSE(Child({}, 0, 0).killed);

        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Marker()));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.RecoveryCopy()));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.LastCopy()));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.CommitSentry()));
        const std::optional<std::uint32_t> generation = GenerationIn(m_Folder.Current, m_Files.Definitions());
        ASSERT_TRUE(generation) << "the current file holds no whole generation";
        // The commit in progress (reported or not) counts only when the
        // container's marker settled it forward.
        ASSERT_TRUE(*generation == committed || *generation == committed + 1)
            << *generation << " after commit " << committed;
        EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Last), ConfigFolder::Bytes(m_Folder.Current));
        const bool pending = ConfigFolder::Exists(m_Folder.Transaction());
        if (*generation == committed + 1) {
            EXPECT_FALSE(pending) << "generation " << *generation << " committed with changes pending";
        } else if (changed > committed) {
            EXPECT_TRUE(pending) << "the changes of generation " << changed << " are lost";
        }
        m_Generation = *generation;
    }

    Tolvan::Testing::InstanceFiles m_Files;
    ConfigFolder m_Folder;
    // The generation the files hold.
    std::uint32_t m_Generation = 0;
};

TEST_F(InstanceConfigTransactionKill, AtEveryStepAndAtRandomMoments)
{
    std::uint32_t kills = 0;
    const auto killedAt = [&](KillPoint point) {
        SCOPED_TRACE(testing::Message() << "kind " << point.kind << " step " << point.step);
        const Vorsk::Testing::ChildOutcome outcome = Child(point, 0, 1);
        EXPECT_TRUE(outcome.killed);
        kills += outcome.killed ? 1 : 0;
        RecoverAndCheck(outcome);
    };
    for (std::int32_t step = ICT::PRECOMMIT_LAST_KEPT; step <= ICT::COMMIT_TRANSACTION_DELETED; ++step)
        killedAt({KillPoint::TRANSACTION, step});
    for (std::int32_t step = VorskConfig::XMLConfigFile::SAVE_RENDERED;
         step <= VorskConfig::XMLConfigFile::SAVE_COPY_DELETE_FLUSHED; ++step)
        killedAt({KillPoint::SAVE, step});

    // Rollback runs in the recovery after a crash during the save: the
    // recovery is killed at each of its steps, and the next one finishes it.
    for (std::int32_t step = ICT::ROLLBACK_RESTORED; step <= ICT::ROLLBACK_MARKER_DELETED; ++step) {
        SCOPED_TRACE(testing::Message() << "rollback step " << step);
        const Vorsk::Testing::ChildOutcome saving =
            Child({KillPoint::SAVE, VorskConfig::XMLConfigFile::SAVE_HALF_WRITTEN}, 0, 1);
        ASSERT_TRUE(saving.killed);
        ASSERT_TRUE(ConfigFolder::Exists(m_Folder.Marker()));
        const Vorsk::Testing::ChildOutcome recovering = Child({KillPoint::TRANSACTION, step}, 0, 0);
        EXPECT_TRUE(recovering.killed);
        kills += recovering.killed ? 1 : 0;
        RecoverAndCheck(saving);
    }
    EXPECT_EQ(kills, 20u);

    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 182)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 200);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 20000 + random() % 200000;
        SCOPED_TRACE(testing::Message() << "round " << round << " delay " << delay);
        RecoverAndCheck(Child({}, delay, 100000));
    }
    RecordProperty("generations", static_cast<int>(m_Generation));
}

} // namespace
