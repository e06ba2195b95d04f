// Recovery at the container's start: the commit marker decides whether an
// interrupted commit goes forward or back, for the participants and for
// every slice; a read-only start that would need a recovery is refused and
// keeps no store open.

#include "ContainerTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

class ContainerRecovery : public ContainerTesting::ContainerTestFixture {
protected:
    ContainerRecovery()
    {
        MakeContainer();
        for (std::uint16_t id = 0; id < 2; ++id) {
            m_Slices.push_back(new ContainerFakeSlice("s", m_Journal));
            m_Container->AddSliceIndex(m_Slices.back(), 1, 0, id);
        }
        for (const char* name : {"w1", "w2"})
            m_Container->AddCommitWrapper(Vorsk::SmartPtr<Tolvan::CommitWrapper>(new ContainerFakeWrapper(name, m_Journal)));
        m_Journal.WatchMarker(Testing::MarkerPath(*m_Container));
        // The stores' files exist after a first read-write run, which ends
        // with a commit.
        Testing::Start(*m_Container, false, std::make_unique<ContainerFakeDocuments>(m_Journal));
        Testing::Stop(*m_Container);
        m_Journal.Take();
        m_Log->Clear();
    }

    void Start(bool readOnly)
    {
        Testing::Start(*m_Container, readOnly, std::make_unique<ContainerFakeDocuments>(m_Journal), false);
    }
    void LeaveMarker() { std::ofstream(Testing::MarkerPath(*m_Container)).flush(); }

    std::vector<ContainerFakeSlice*> m_Slices;
};

TEST_F(ContainerRecovery, AMarkerRollsEverythingForward)
{
    LeaveMarker();
    Start(false);
    EXPECT_EQ(m_Journal.Take(),
              (Lines{"w1:Lock", "w2:Lock", "w2:Commit+marker", "w1:Commit+marker", "docs:Commit+marker", "w1:Unlock",
                     "w2:Unlock", "s:DoRecovery(1)+marker", "s:DoRecovery(1)+marker", "s:Start(0)", "s:Start(0)"}));
    EXPECT_FALSE(Tolvan::CommitMarkerExists(Testing::MarkerPath(*m_Container)));
    const auto entries = m_Log->Closed();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].comment, u"The state of the index is invalid. Proceeding with recovery...");
    EXPECT_EQ(entries[0].severity, Vorsk::LogEntryCallInterface::NORMAL);
}

TEST_F(ContainerRecovery, NoMarkerRollsEverythingBackSilently)
{
    Start(false);
    EXPECT_EQ(m_Journal.Take(), (Lines{"w1:Lock", "w2:Lock", "w2:Rollback", "w1:Rollback", "docs:Rollback", "w1:Unlock",
                                       "w2:Unlock", "s:DoRecovery(0)", "s:DoRecovery(0)", "s:Start(0)", "s:Start(0)"}));
    EXPECT_TRUE(m_Log->Closed().empty());
}

TEST_F(ContainerRecovery, AFailedRecoveryKeepsTheMarkerForTheNextStart)
{
    LeaveMarker();
    m_Slices[0]->FailOn = "DoRecovery";
    m_Slices[0]->Failure = [] { throw Tolvan::KIEIndexAlreadyStarted(); };
    EXPECT_THROW(Start(false), Tolvan::KIEIndexAlreadyStarted);
    EXPECT_TRUE(Tolvan::CommitMarkerExists(Testing::MarkerPath(*m_Container)));
    const Lines lines = m_Journal.Take();
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[6], "w2:Unlock");
    Testing::ReleaseStores(*m_Container);
}

TEST_F(ContainerRecovery, AReadOnlyStartThatNeedsARecoveryIsRefused)
{
    // A marker.
    LeaveMarker();
    EXPECT_THROW(Start(true), Tolvan::KIECannotDoRecoveryIndexIsReadOnly);
    EXPECT_FALSE(Testing::IsOpen(*m_Container));
    EXPECT_FALSE(m_Container->IsStarted());
    EXPECT_TRUE(m_Journal.Take().empty());
    std::remove(Testing::MarkerPath(*m_Container).c_str());

    // No marker, one slice needing a recovery.
    m_Slices[1]->FailOn = "CheckForRecovery";
    m_Slices[1]->Failure = [] { throw Tolvan::KIECannotDoRecoveryIndexIsReadOnly(); };
    EXPECT_THROW(Start(true), Tolvan::KIECannotDoRecoveryIndexIsReadOnly);
    EXPECT_FALSE(Testing::IsOpen(*m_Container));
    EXPECT_EQ(m_Journal.Take(), (Lines{"s:CheckForRecovery", "s:CheckForRecovery"}));

    // Another failure of a slice is not an answer: it goes on to the caller.
    m_Slices[1]->Failure = [] { throw Tolvan::KIEIndexNotStarted(); };
    EXPECT_THROW(Start(true), Tolvan::KIEIndexNotStarted);
    Testing::ReleaseStores(*m_Container);
    m_Journal.Take();

    // No slice needs one: the start goes on, read-only, and touches nothing.
    m_Slices[1]->FailOn.clear();
    Start(true);
    EXPECT_EQ(m_Journal.Take(), (Lines{"s:CheckForRecovery", "s:CheckForRecovery", "s:Start(1)", "s:Start(1)"}));
    EXPECT_TRUE(m_Container->IsStarted());
}

} // namespace
