// The instance's part in the index container's commit, read from the files
// of its configuration folder: the states at every step, commits without
// changes, the first commit after the first-time setup, what Rollback
// restores and what it leaves alone, and the commit and recovery of a real
// container with the instance as its participant.

#include "InstanceConfigTransactionSupport.h"

#include "../src/InstanceConfigTransaction/InstanceConfigTransactionSteps.h"

#include <Tolvan/ProcessedDocument.h>
#include <Tolvan/SourceKey.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using Tolvan::Instance;
using Tolvan::InstanceTesting;
using Tolvan::Testing::ConfigFolder;
using Tolvan::Testing::SavedGlobalValue;
namespace ICT = Tolvan::InstanceConfigTransaction;
using SaveStep = VorskConfig::XMLConfigFile::SaveStep;

const std::u16string SUBJECT = Tolvan::ConfigHelpers::MA_MAIL_ALERT_SUBJECT_NAME;

// What one step leaves in the folder.
struct Observed {
    std::string Step;
    bool Transaction;
    bool Marker;
    std::u16string Last;
    // Not read while the marker says the current file is being rewritten.
    std::optional<std::u16string> Current;
    bool operator==(const Observed& other) const
    {
        return Step == other.Step && Transaction == other.Transaction && Marker == other.Marker &&
               Last == other.Last && Current == other.Current;
    }
};

std::ostream& operator<<(std::ostream& out, const Observed& seen)
{
    return out << seen.Step << (seen.Transaction ? " trn" : "") << (seen.Marker ? " marker" : "") << " last "
               << Vorsk::Testing::Utf8(seen.Last) << " current "
               << (seen.Current ? Vorsk::Testing::Utf8(*seen.Current) : std::string("(being written)"));
}

class InstanceConfigTransactionTest : public Tolvan::Testing::InstanceTest {
protected:
    void SetUp() override
    {
        InstanceTest::SetUp();
        m_Folder = {m_Files.Current(), m_Files.Last()};
    }
    void TearDown() override
    {
        ICT::SetStepObserver(nullptr);
        VorskConfig::XMLConfigFile::SetSaveStepObserver(nullptr);
        InstanceTest::TearDown();
    }

    // Steady: both files hold `subject`.
    Instance& Steady(const std::string& subject = "before")
    {
        WriteConfig({{SUBJECT, subject}});
        return Make();
    }
    void Change(Instance& instance, const std::u16string& subject)
    {
        Tolvan::Testing::ChangeGlobalValues(instance, m_Folder, {{SUBJECT, subject}});
    }
    std::u16string Saved(const std::string& file) const
    {
        return SavedGlobalValue(file, m_Files.Definitions(), SUBJECT);
    }
    Observed Look(const std::string& step) const
    {
        const bool marker = ConfigFolder::Exists(m_Folder.Marker());
        return {step, ConfigFolder::Exists(m_Folder.Transaction()), marker, Saved(m_Folder.Last),
                marker ? std::nullopt : std::optional<std::u16string>(Saved(m_Folder.Current))};
    }
    // Both files' bytes and whether the other files exist.
    std::vector<std::optional<std::string>> Snapshot() const
    {
        return {ConfigFolder::Bytes(m_Folder.Current), ConfigFolder::Bytes(m_Folder.Last),
                ConfigFolder::Bytes(m_Folder.Transaction()), ConfigFolder::Bytes(m_Folder.Marker())};
    }
    void ExpectCommitted(const std::u16string& subject) const
    {
        EXPECT_EQ(Saved(m_Folder.Current), subject);
        EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Last), ConfigFolder::Bytes(m_Folder.Current));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Transaction()));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Marker()));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.LastCopy()));
        EXPECT_FALSE(ConfigFolder::Exists(m_Folder.RecoveryCopy()));
    }

    ConfigFolder m_Folder;
    Tolvan::ProcessedDocumentSet m_NoDocuments;
};

// The observers are plain functions; the test in progress listens here.
std::function<void(const std::string&)> g_Listener;

void OnStep(ICT::Step step)
{
    if (g_Listener)
        g_Listener("step " + std::to_string(step));
}

void OnSaveStep(SaveStep step)
{
    if (g_Listener)
        g_Listener("save " + std::to_string(step));
}

TEST_F(InstanceConfigTransactionTest, TheStatesHoldAtEveryStep)
{
    Instance& instance = Steady();
    std::vector<Observed> seen{Look("steady")};
    Change(instance, u"after");
    seen.push_back(Look("changes pending"));
    g_Listener = [&](const std::string& step) { seen.push_back(Look(step)); };
    ICT::SetStepObserver(&OnStep);
    VorskConfig::XMLConfigFile::SetSaveStepObserver(&OnSaveStep);
    instance.PreCommit(m_NoDocuments);
    instance.Commit();
    g_Listener = nullptr;

    // steady, changes pending, saving, pre-committed, committed.
    const Observed steady{"", false, false, u"before", u"before"};
    const Observed pending{"", true, false, u"before", u"before"};
    const Observed saving{"", true, true, u"before", std::nullopt};
    const Observed preCommitted{"", true, false, u"before", u"after"};
    const Observed lastReplaced{"", true, false, u"after", u"after"};
    const Observed committed{"", false, false, u"after", u"after"};
    const std::vector<std::pair<std::string, Observed>> expected = {
        {"steady", steady},   {"changes pending", pending}, {"step 1", pending},   {"step 2", saving},
        {"save 1", saving},   {"save 2", saving},           {"save 3", saving},    {"save 4", saving},
        {"save 5", saving},   {"save 6", saving},           {"save 7", saving},    {"save 8", saving},
        {"save 9", saving},   {"save 10", saving},          {"step 3", saving},    {"step 4", preCommitted},
        {"step 5", preCommitted}, {"step 6", lastReplaced}, {"step 7", committed},
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Observed want = expected[i].second;
        want.Step = expected[i].first;
        EXPECT_EQ(seen[i], want);
    }
    ExpectCommitted(u"after");
}

// The marker and the copy inside a commit are the owner's alone, and so are
// both files after it.
TEST_F(InstanceConfigTransactionTest, EveryFileIsTheOwnersAlone)
{
    Instance& instance = Steady();
    ASSERT_EQ(::chmod(m_Folder.Current.c_str(), 0644), 0);
    Change(instance, u"after");
    std::vector<std::string> modes;
    g_Listener = [&](const std::string& step) {
        if (step == "step 2")
            modes.push_back("marker " + std::to_string(ConfigFolder::Mode(m_Folder.Marker())));
        if (step == "step 5")
            modes.push_back("copy " + std::to_string(ConfigFolder::Mode(m_Folder.LastCopy())));
    };
    ICT::SetStepObserver(&OnStep);
    instance.PreCommit(m_NoDocuments);
    instance.Commit();
    g_Listener = nullptr;
    EXPECT_EQ(modes, (std::vector<std::string>{"marker 384", "copy 384"}));
    EXPECT_EQ(ConfigFolder::Mode(m_Folder.Current), 0600u);
    EXPECT_EQ(ConfigFolder::Mode(m_Folder.Last), 0600u);
}

// Without "config.trn" nothing has changed since the last save: a commit
// and a rollback leave both files as they are, even when they differ.
TEST_F(InstanceConfigTransactionTest, WithoutChangesNothingIsTouchedEvenWhenTheFilesDiffer)
{
    m_Files.WriteValues(m_Files.Last(), {{SUBJECT, "last"}});
    m_Files.WriteValues(m_Files.Current(), {{SUBJECT, "current"}});
    Instance& instance = Make();
    *InstanceTesting::Config(instance).GetValue(Tolvan::ConfigHelpers::SECTION_GLOBAL + u"/" + SUBJECT) = u"memory";
    const auto before = Snapshot();
    instance.PreCommit(m_NoDocuments);
    instance.Commit();
    instance.Rollback();
    EXPECT_EQ(Snapshot(), before);
}

// The first-time setup writes only the last file: the first commit makes
// the current file, then a last file equal to it.
TEST_F(InstanceConfigTransactionTest, TheFirstCommitAfterTheFirstTimeSetupMakesTheCurrentFile)
{
    m_Files.WriteValues(m_Files.Last(), {{SUBJECT, "setup"}});
    Instance& instance = Make();
    Change(instance, u"first");
    instance.PreCommit(m_NoDocuments);
    EXPECT_EQ(Saved(m_Folder.Current), u"first");
    EXPECT_EQ(Saved(m_Folder.Last), u"setup");
    instance.Commit();
    ExpectCommitted(u"first");
}

// A missing last file is made again by the next commit: from the current
// file while pre-committing, from the new one by the commit.
TEST_F(InstanceConfigTransactionTest, AMissingLastFileIsMadeAgain)
{
    Instance& instance = Steady();
    Change(instance, u"after");
    ASSERT_EQ(::unlink(m_Folder.Last.c_str()), 0);
    instance.PreCommit(m_NoDocuments);
    EXPECT_EQ(Saved(m_Folder.Last), u"before");
    instance.Commit();
    ExpectCommitted(u"after");
}

// A change request without changes leaves an empty "config.trn": the next
// commit still saves, copies and deletes it.
TEST_F(InstanceConfigTransactionTest, AnEmptyTransactionFileStillCommits)
{
    Instance& instance = Steady();
    Tolvan::Testing::AppendRecords(m_Folder, {});
    const auto handWritten = ConfigFolder::Bytes(m_Folder.Current);
    instance.PreCommit(m_NoDocuments);
    EXPECT_NE(ConfigFolder::Bytes(m_Folder.Current), handWritten); // the instance's own rendering now
    instance.Commit();
    ExpectCommitted(u"before");
}

// The documents of the transaction play no part: the same change commits
// to the same bytes with none and with many.
TEST_F(InstanceConfigTransactionTest, TheProcessedDocumentsPlayNoPart)
{
    Tolvan::ProcessedDocumentSet many;
    for (std::uint16_t i = 0; i < 2000; ++i)
        many.insert(Tolvan::ProcessedDocument(Tolvan::SourceKey(1, 1, static_cast<std::uint16_t>(i % 7)),
                                              u"file:///d/" + Platform::WidenUtf8(std::to_string(i)), u"", 0,
                                              Vorsk::DateTime(), i, i % 2 == 0));
    std::vector<std::vector<std::optional<std::string>>> results;
    for (const Tolvan::ProcessedDocumentSet* documents : {&m_NoDocuments, &many}) {
        Instance& instance = Steady();
        Change(instance, u"after");
        instance.PreCommit(*documents);
        instance.Commit();
        results.push_back(Snapshot());
    }
    EXPECT_EQ(results[0], results[1]);
}

// Without the marker Rollback changes nothing while the changes are
// pending, "config.trn" included.
TEST_F(InstanceConfigTransactionTest, RollbackWithoutTheMarkerLeavesPendingChanges)
{
    Instance& instance = Steady();
    Change(instance, u"after");
    const auto before = Snapshot();
    instance.Rollback();
    EXPECT_EQ(Snapshot(), before);
}

// A save that fails leaves the marker; Rollback puts the previous
// configuration back and removes the save's recovery copy, so the next load
// reads the restored file.
TEST_F(InstanceConfigTransactionTest, RollbackRestoresAnInterruptedSave)
{
    Instance& instance = Steady();
    // A text that XML cannot hold fails the save.
    Change(instance, std::u16string(u"bad \x01 text"));
    EXPECT_THROW(instance.PreCommit(m_NoDocuments), VorskConfig::XMLConfig::InvalidValueException);
    EXPECT_TRUE(ConfigFolder::Exists(m_Folder.Marker()));

    // What a save cut short by a crash leaves.
    Vorsk::Testing::WriteFile(m_Folder.RecoveryCopy(), *ConfigFolder::Bytes(m_Folder.Current));
    Vorsk::Testing::WriteFile(m_Folder.Current, "<Config><half");
    instance.Rollback();
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Current), ConfigFolder::Bytes(m_Folder.Last));
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.RecoveryCopy()));
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Marker()));
    EXPECT_TRUE(ConfigFolder::Exists(m_Folder.Transaction()));
    EXPECT_EQ(Saved(m_Folder.Current), u"before");
}

// A save the container then did not commit (pre-committed) is undone too:
// the records of "config.trn" start from the last file again.
TEST_F(InstanceConfigTransactionTest, RollbackUndoesASaveTheContainerDidNotCommit)
{
    Instance& instance = Steady();
    Change(instance, u"after");
    instance.PreCommit(m_NoDocuments);
    ASSERT_EQ(Saved(m_Folder.Current), u"after");
    instance.Rollback();
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Current), ConfigFolder::Bytes(m_Folder.Last));
    EXPECT_EQ(Saved(m_Folder.Current), u"before");
    EXPECT_TRUE(ConfigFolder::Exists(m_Folder.Transaction()));
}

// After a save that failed half way in this process, the current file is
// not the previous configuration: the next pre-commit keeps the last file.
TEST_F(InstanceConfigTransactionTest, AMarkerLeftBehindKeepsTheLastFile)
{
    Instance& instance = Steady();
    Change(instance, u"after");
    Vorsk::Testing::WriteFile(m_Folder.Marker(), "");
    Vorsk::Testing::WriteFile(m_Folder.Current, "<Config><half");
    instance.PreCommit(m_NoDocuments);
    EXPECT_EQ(Saved(m_Folder.Last), u"before");
    EXPECT_EQ(Saved(m_Folder.Current), u"after");
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Marker()));
}

// A real container: its commit carries the change to both files; its
// recovery at start settles a crash after every participant pre-committed
// forward, and one during the save back.
TEST_F(InstanceConfigTransactionTest, TheContainerCommitsAndRecoversTheConfiguration)
{
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(m_Log.Get());
    Instance& instance = Steady();
    auto container = Tolvan::Testing::ContainerFor(instance, m_Folder, m_Files.File("index"), log);
    container->Start(false);
    Change(instance, u"committed");
    container->Flush();
    ExpectCommitted(u"committed");
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.CommitSentry()));
    container->Stop(false);
    container.Reset();

    // Pre-committed everywhere: the container's marker is on the disk.
    Change(instance, u"forward");
    instance.PreCommit(m_NoDocuments);
    Vorsk::Testing::WriteFile(m_Folder.CommitSentry(), "");
    container = Tolvan::Testing::ContainerFor(instance, m_Folder, m_Files.File("index"), log);
    container->Start(false);
    ExpectCommitted(u"forward");
    container->Stop(false);
    container.Reset();

    // Killed while saving: no container marker, the instance's marker.
    Change(instance, std::u16string(u"bad \x01 text"));
    EXPECT_THROW(instance.PreCommit(m_NoDocuments), VorskConfig::XMLConfig::InvalidValueException);
    container = Tolvan::Testing::ContainerFor(instance, m_Folder, m_Files.File("index"), log);
    container->Start(false);
    EXPECT_EQ(Saved(m_Folder.Current), u"forward");
    EXPECT_EQ(ConfigFolder::Bytes(m_Folder.Current), ConfigFolder::Bytes(m_Folder.Last));
    EXPECT_FALSE(ConfigFolder::Exists(m_Folder.Marker()));
    EXPECT_TRUE(ConfigFolder::Exists(m_Folder.Transaction()));
    // The stop's last commit saves what memory holds: a text the save
    // refuses fails it, so memory is put right first.
    *InstanceTesting::Config(instance).GetValue(Tolvan::ConfigHelpers::SECTION_GLOBAL + u"/" + SUBJECT) = u"fixed";
    container->Stop(false);
    ExpectCommitted(u"fixed");
}

} // namespace
