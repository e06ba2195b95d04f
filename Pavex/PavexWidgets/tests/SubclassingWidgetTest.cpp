// The subclassing service over real widgets on the offscreen platform: one
// event filter while linked, the widget's own handling called once by the
// dispatcher, a handled answer that keeps an event from the widget, and a
// destroyed widget that leaves no bookkeeping behind.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexSubclassing.h>

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using PavexWidgets::SubclassControl;
using PavexWidgets::SubclassEvent;

// A widget that counts the key presses it handles itself.
class KeyWidget : public QWidget {
public:
    // Rises only when a press gets as far as the widget's own handler, so it shows whether a hook
    // held the key back.
    int keys = 0;
    int events = 0;

protected:
    bool event(QEvent* e) override
    {
        ++events;
        return QWidget::event(e);
    }
    void keyPressEvent(QKeyEvent*) override { ++keys; }
};

// One client of the subclassing service. It registers a plain function together with its own
// address, and Hook finds its way back to the object through that address, so a client must stay
// where it is while it is linked.
struct KeyClient {
    std::string name;
    Pavex::TSubclasser subclasser;
    std::vector<std::string>* log = nullptr;
    std::function<std::uint8_t(Pavex::ISubclassControl&, int)> onKey;

    static std::uint8_t Hook(void* context, Pavex::ISubclassControl& control, Pavex::TSubclassMessage& message,
                             int phase)
    {
        auto* self = static_cast<KeyClient*>(context);
        // Every event of the widget comes through here, paints and key releases included. Letting
        // the others pass unlogged keeps the log to one entry for each call about a key press.
        if (SubclassEvent(message)->type() != QEvent::KeyPress)
            return Pavex::SUBCLASS_CONTINUE;
        // The entry is written before the callback runs, so it is there even if the callback
        // unlinks the client or deletes the widget. Phase 0 is the call before the widget's own
        // handling, phase 1 the one after it.
        self->log->push_back(self->name + " " + std::to_string(phase));
        return self->onKey ? self->onKey(control, phase) : Pavex::SUBCLASS_CONTINUE;
    }
    void Subclass(QObject* object) { subclasser.Subclass(SubclassControl(object), {&KeyClient::Hook, this}); }
};

class SubclassingWidgetTest : public ::testing::Test {
protected:
    SubclassingWidgetTest()
    {
        // The subclassing control is shared by the whole process, so the counts at the start are
        // kept and compared at the end instead of expecting zero.
        m_Links = Pavex::GetSubclassCtrl().Links().Count();
        m_Items = Pavex::GetSubclassCtrl().Items().Count();
        m_First = std::make_unique<KeyClient>();
        m_Second = std::make_unique<KeyClient>();
        // Hooks run in the order of their subclassers' addresses, not in the order of linking, so
        // the two clients are swapped if needed before they get their names. std::less gives a
        // dependable order for pointers to unrelated objects, which the plain operator does not
        // promise.
        if (std::less<const void*>()(&m_Second->subclasser, &m_First->subclasser))
            std::swap(m_First, m_Second);
        m_First->name = "first";
        m_Second->name = "second";
        m_First->log = m_Second->log = &m_Log;
        m_Widget = std::make_unique<KeyWidget>();
        m_Widget->show();
    }
    ~SubclassingWidgetTest() override
    {
        // The widget goes first, so any links a test left behind are dropped by the widget's
        // destruction and not by the clients'. Only then are the counts compared.
        m_Widget.reset();
        m_First.reset();
        m_Second.reset();
        EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
        EXPECT_EQ(Pavex::GetSubclassCtrl().Items().Count(), m_Items);
    }

    std::unique_ptr<KeyClient> m_First;
    std::unique_ptr<KeyClient> m_Second;
    std::unique_ptr<KeyWidget> m_Widget;
    std::vector<std::string> m_Log;
    std::int32_t m_Links = 0;
    std::int32_t m_Items = 0;
};

TEST_F(SubclassingWidgetTest, TwoClientsSeeEveryKeyAndTheWidgetHandlesItOnce)
{
    // The second client is linked first on purpose: the log below still starts with the first.
    m_Second->Subclass(m_Widget.get());
    m_First->Subclass(m_Widget.get());
    EXPECT_TRUE(PavexWidgets::IsDispatcherInstalled(m_Widget.get()));
    EXPECT_EQ(PavexWidgets::SubclassedObject(SubclassControl(m_Widget.get())), m_Widget.get());
    QTest::keyClick(m_Widget.get(), Qt::Key_A);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first 0", "second 0"}));
    EXPECT_EQ(m_Widget->keys, 1);
    // Asking to be called after the widget: after its own handling.
    m_Second->onKey = [this](Pavex::ISubclassControl&, int phase) {
        // The first key made the count 1, so finding 2 here proves that the widget has already
        // handled this press when phase 1 runs.
        if (phase == 1)
            m_Log.push_back("keys " + std::to_string(m_Widget->keys));
        // The same answer is given in phase 1 as well, and the log shows that it does not lead to
        // a third call.
        return Pavex::SUBCLASS_CALL_AFTER;
    };
    m_Log.clear();
    QTest::keyClick(m_Widget.get(), Qt::Key_B);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first 0", "second 0", "second 1", "keys 2"}));
    m_First->subclasser.UnsubclassAll();
    // The filter is shared by both clients and has to stay until the last one has gone.
    EXPECT_TRUE(PavexWidgets::IsDispatcherInstalled(m_Widget.get()));
    m_Second->subclasser.UnsubclassAll();
    // The last removal leaves the widget as it was.
    EXPECT_FALSE(PavexWidgets::IsDispatcherInstalled(m_Widget.get()));
    m_Log.clear();
    QTest::keyClick(m_Widget.get(), Qt::Key_C);
    EXPECT_TRUE(m_Log.empty());
    EXPECT_EQ(m_Widget->keys, 3);
}

TEST_F(SubclassingWidgetTest, AHandledKeyNeverReachesTheWidget)
{
    m_First->Subclass(m_Widget.get());
    m_Second->Subclass(m_Widget.get());
    // A handled answer ends the round at once: neither the second client nor the widget sees the
    // press.
    m_First->onKey = [](Pavex::ISubclassControl&, int) { return Pavex::SUBCLASS_HANDLED; };
    QTest::keyClick(m_Widget.get(), Qt::Key_A);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first 0"}));
    EXPECT_EQ(m_Widget->keys, 0);
    m_First->subclasser.UnsubclassAll();
    m_Second->subclasser.UnsubclassAll();
}

TEST_F(SubclassingWidgetTest, UnsubclassingFromItsOwnHookLeavesTheWidgetWorking)
{
    m_First->Subclass(m_Widget.get());
    m_First->onKey = [this](Pavex::ISubclassControl& control, int) {
        // This removes the only link while its own hook is still running. The press must still
        // reach the widget, and the next key finds no hook, so there is one log entry but two
        // handled keys.
        m_First->subclasser.Unsubclass(control);
        return Pavex::SUBCLASS_CONTINUE;
    };
    QTest::keyClick(m_Widget.get(), Qt::Key_A);
    QTest::keyClick(m_Widget.get(), Qt::Key_B);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first 0"}));
    EXPECT_EQ(m_Widget->keys, 2);
    EXPECT_FALSE(PavexWidgets::IsDispatcherInstalled(m_Widget.get()));
}

TEST_F(SubclassingWidgetTest, ADestroyedWidgetLeavesNoItemOrLink)
{
    m_First->Subclass(m_Widget.get());
    m_Second->Subclass(m_Widget.get());
    // Both clients are still linked when the widget dies, so its destruction alone has to clear
    // the item and the links, on the clients' side too.
    m_Widget.reset();
    EXPECT_EQ(Pavex::GetSubclassCtrl().Items().Count(), m_Items);
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
    EXPECT_EQ(m_First->subclasser.Links().Count(), 0);
    // A widget deleted from inside a hook: no later hook runs on it.
    auto* doomed = new KeyWidget;
    doomed->show();
    m_First->Subclass(doomed);
    m_Second->Subclass(doomed);
    // The pointer is captured by reference so that the hook can null it and the test can see that
    // the deletion took place. The answer asks for a later call, which must not come, because the
    // widget is gone.
    m_First->onKey = [&doomed](Pavex::ISubclassControl&, int) {
        delete doomed;
        doomed = nullptr;
        return Pavex::SUBCLASS_CALL_AFTER;
    };
    // The press is sent by hand because keyClick would go on to send the release to the deleted
    // widget. sendEvent works synchronously and does not take ownership, so the event can live on
    // the stack.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(doomed, &key);
    EXPECT_EQ(doomed, nullptr);
    EXPECT_EQ(m_Log, (std::vector<std::string>{"first 0"}));
    EXPECT_EQ(Pavex::GetSubclassCtrl().Links().Count(), m_Links);
}

// A scroll area whose viewport presses it counts (they reach it through
// the viewport's own filter).
class PressArea : public QAbstractScrollArea {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        event->accept();
    }
};

// QAbstractScrollArea puts its filter on the viewport when it is built, before the dispatcher
// arrives. If the dispatcher called the viewport's handler directly, that older filter would be
// passed over and the press would never reach mousePressEvent.
TEST_F(SubclassingWidgetTest, TheOwnHandlingKeepsTheFiltersInstalledBeforeTheDispatcher)
{
    PressArea area;
    area.resize(100, 100);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    int seen = 0;
    Pavex::TSubclasser subclasser;
    // The hook captures nothing, so it can serve as a plain function pointer; the counter reaches
    // it as the context.
    subclasser.Subclass(SubclassControl(area.viewport()),
                        {[](void* context, Pavex::ISubclassControl&, Pavex::TSubclassMessage& message, int) {
                             if (SubclassEvent(message)->type() == QEvent::MouseButtonPress)
                                 ++*static_cast<int*>(context);
                             return Pavex::SUBCLASS_CONTINUE;
                         },
                         &seen});
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // One click counts once on each side, so running the older filters again does not bring the
    // event back to the hook.
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(area.presses, 1);
    subclasser.UnsubclassAll();
    // With the link gone the area still gets its press, while the hook's count stays at 1.
    QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(area.presses, 2);
    EXPECT_EQ(seen, 1);
}

} // namespace
