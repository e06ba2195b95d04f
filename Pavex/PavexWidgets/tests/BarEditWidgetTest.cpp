// The bar edit on a tool bar of the offscreen platform, driven with QTest
// and a manual timer clock: Escape before leaving keeps the committed text,
// leaving commits a changed text once and an unchanged one never, and a
// pause of AutoSaveInterval after the last key commits once.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexdxBarEdit.h>

#include <Pavex/PavexTimers.h>

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QMainWindow>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace {

using PavexWidgets::TPavexdxBarEdit;
using PavexWidgets::TPavexdxBarEditControl;

class BarEditTest : public ::testing::Test {
protected:
    BarEditTest()
    {
        m_Item = new TPavexdxBarEdit(&m_Window, &m_Clock);
        m_Item->setText(QStringLiteral("Server"));
        m_Item->setObjectName(QStringLiteral("dxServerEdit"));
        m_Item->SetText(QStringLiteral("localhost"));
        m_Bar = m_Window.addToolBar(QStringLiteral("Toolbar"));
        m_Bar->addAction(m_Item);
        m_Window.show();
        m_Editor = m_Window.findChild<TPavexdxBarEditControl*>();
        m_Changes = std::make_unique<QSignalSpy>(m_Item, &TPavexdxBarEdit::Changed);
    }

    // The focus arrives (by a click: nothing selected) or leaves (by Tab)
    // as the window system would tell it.
    void Focus(bool in)
    {
        QFocusEvent event(in ? QEvent::FocusIn : QEvent::FocusOut, in ? Qt::MouseFocusReason : Qt::TabFocusReason);
        QApplication::sendEvent(m_Editor, &event);
    }
    void Type(const QString& text)
    {
        Focus(true);
        QTest::keyClicks(m_Editor, text);
    }

    Pavex::TManualTimerClock m_Clock;
    QMainWindow m_Window;
    TPavexdxBarEdit* m_Item = nullptr;
    QToolBar* m_Bar = nullptr;
    TPavexdxBarEditControl* m_Editor = nullptr;
    std::unique_ptr<QSignalSpy> m_Changes;
};

TEST_F(BarEditTest, TheEditorShowsTheCommittedTextWithItsCaption)
{
    ASSERT_NE(m_Editor, nullptr);
    EXPECT_EQ(m_Editor->text(), QStringLiteral("localhost"));
    EXPECT_EQ(m_Editor->width(), 100);
    EXPECT_EQ(m_Editor->objectName(), QStringLiteral("dxServerEditControl"));
    // A commit by the program shows in the editor and is announced once.
    m_Item->SetText(QStringLiteral("indexer"));
    EXPECT_EQ(m_Editor->text(), QStringLiteral("indexer"));
    EXPECT_EQ(m_Changes->count(), 1);
    m_Item->SetText(QStringLiteral("indexer"));
    EXPECT_EQ(m_Changes->count(), 1);
}

TEST_F(BarEditTest, LeavingCommitsAChangedTextOnceAndAnUnchangedOneNever)
{
    ASSERT_NE(m_Editor, nullptr);
    Focus(true);
    Focus(false);
    EXPECT_EQ(m_Changes->count(), 0);

    Type(QStringLiteral("2"));
    EXPECT_EQ(m_Item->Text(), QStringLiteral("localhost"));
    EXPECT_EQ(m_Changes->count(), 0);
    Focus(false);
    EXPECT_EQ(m_Item->Text(), QStringLiteral("localhost2"));
    EXPECT_EQ(m_Changes->count(), 1);
    // Leaving again, unchanged, fires nothing more.
    Focus(true);
    Focus(false);
    EXPECT_EQ(m_Changes->count(), 1);
}

TEST_F(BarEditTest, EscapeBeforeLeavingKeepsTheCommittedText)
{
    ASSERT_NE(m_Editor, nullptr);
    m_Editor->selectAll();
    Type(QStringLiteral("fileserver"));
    EXPECT_EQ(m_Editor->text(), QStringLiteral("fileserver"));
    QTest::keyClick(m_Editor, Qt::Key_Escape);
    EXPECT_EQ(m_Editor->text(), QStringLiteral("localhost"));
    Focus(false);
    EXPECT_EQ(m_Item->Text(), QStringLiteral("localhost"));
    EXPECT_EQ(m_Changes->count(), 0);
}

TEST_F(BarEditTest, APauseOfTheIntervalAfterTheLastKeyCommitsOnce)
{
    ASSERT_NE(m_Editor, nullptr);
    EXPECT_EQ(m_Item->AutoSaveTimer(), nullptr);
    m_Item->SetAutoSaveInterval(1000);
    ASSERT_NE(m_Item->AutoSaveTimer(), nullptr);
    EXPECT_FALSE(m_Item->AutoSaveTimer()->Enabled());
    EXPECT_EQ(m_Item->AutoSaveTimer()->Interval(), 1000);

    m_Editor->selectAll();
    Focus(true);
    // Typing on, a key every 600 ms, never commits.
    for (const char key : std::string("indexer-01")) {
        QTest::keyClick(m_Editor, key);
        m_Clock.Advance(600);
    }
    EXPECT_EQ(m_Changes->count(), 0);
    EXPECT_EQ(m_Item->Text(), QStringLiteral("localhost"));
    // The last key was 600 ms ago: a second after it, one commit.
    m_Clock.Advance(399);
    EXPECT_EQ(m_Changes->count(), 0);
    m_Clock.Advance(1);
    EXPECT_EQ(m_Changes->count(), 1);
    EXPECT_EQ(m_Item->Text(), QStringLiteral("indexer-01"));
    EXPECT_FALSE(m_Item->AutoSaveTimer()->Enabled());
    m_Clock.Advance(5000);
    EXPECT_EQ(m_Changes->count(), 1);
    // Leaving with what was committed fires nothing more.
    Focus(false);
    EXPECT_EQ(m_Changes->count(), 1);

    // Back to 0: no timer, typing commits only on leaving.
    m_Item->SetAutoSaveInterval(0);
    EXPECT_EQ(m_Item->AutoSaveTimer(), nullptr);
    EXPECT_EQ(m_Clock.TimerCount(), 0);
    Type(QStringLiteral("x"));
    m_Clock.Advance(5000);
    EXPECT_EQ(m_Changes->count(), 1);
    Focus(false);
    EXPECT_EQ(m_Changes->count(), 2);
}

TEST_F(BarEditTest, ThePauseTimerKeepsTheTextWhenNoEditorIsInUse)
{
    ASSERT_NE(m_Editor, nullptr);
    m_Item->SetAutoSaveInterval(500);
    Type(QStringLiteral("-a"));
    // Leaving commits at once; the timer then finds no editor in use.
    Focus(false);
    EXPECT_EQ(m_Changes->count(), 1);
    EXPECT_EQ(m_Item->CurrentEditor(), nullptr);
    m_Clock.Advance(500);
    EXPECT_EQ(m_Changes->count(), 1);
    EXPECT_EQ(m_Item->Text(), QStringLiteral("localhost-a"));
}

TEST(ManualTimerClock, FiresEnabledTimersInDueOrderAndEnablingTwiceDoesNotRestart)
{
    Pavex::TManualTimerClock clock;
    std::vector<std::string> fired;
    auto slow = clock.CreateTimer([&] { fired.push_back("slow"); });
    auto fast = clock.CreateTimer([&] { fired.push_back("fast"); });
    slow->SetInterval(300);
    fast->SetInterval(200);
    slow->SetEnabled(true);
    fast->SetEnabled(true);
    clock.Advance(150);
    // Enabling an enabled timer keeps its interval running.
    fast->SetEnabled(true);
    clock.Advance(450);
    // At 600 both are due: the one scheduled earlier fires first.
    EXPECT_EQ(fired, (std::vector<std::string>{"fast", "slow", "fast", "slow", "fast"}));
    EXPECT_EQ(clock.ActiveCount(), 2);
    fast->SetEnabled(false);
    // A new interval restarts it.
    slow->SetInterval(100);
    fired.clear();
    clock.Advance(99);
    EXPECT_TRUE(fired.empty());
    clock.Advance(1);
    EXPECT_EQ(fired, (std::vector<std::string>{"slow"}));
    fast.reset();
    EXPECT_EQ(clock.TimerCount(), 1);
}

} // namespace
