// The tool bar and its buttons, the edit boxes' behaviours and pop-up menus
// on the offscreen platform, driven with QTest: groups, the drop-down menu,
// auto-repeat on fake timers, Escape, the disabled look, the bar's sizes,
// a destroyed image list, Ctrl+Backspace, the disabled and read-only
// colours, the singletons, and a worker thread asking for a menu.

#include "QtTestEnvironment.h"

#include <PavexWidgets/PavexEditWrapper.h>
#include <PavexWidgets/PavexPopupMenus.h>
#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexToolBar.h>

#include <Pavex/PavexContracts.h>
#include <Pavex/PavexThreadPopups.h>

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using PavexWidgets::TToolBarEx;
using PavexWidgets::TToolBtnEx;

// Timers the test fires itself.
class ManualTimer : public Pavex::IButtonTimer {
public:
    // The test double never measures time itself; the callback handed in by the button is kept and
    // runs when a test calls Fire.
    explicit ManualTimer(std::function<void()> tick) : m_Tick(std::move(tick)) {}
    void Start(int milliseconds) override
    {
        // Both values are only recorded, so a test can read which delay the button asked for.
        running = true;
        interval = milliseconds;
    }
    void Stop() override { running = false; }
    bool Running() const override { return running; }
    int Interval() const override { return interval; }
    // Runs the callback whatever the running flag says and leaves flag and interval alone. Any
    // change a test sees after Fire was therefore made by the button through Start or Stop.
    void Fire() { m_Tick(); }
    bool running = false;
    int interval = 0;

private:
    std::function<void()> m_Tick;
};

// Fixture with a bar shown on screen, the fake timers its buttons received and the captions
// clicked, in order. Buttons must be made through Add for their clicks to be recorded.
class ToolBarWidgetTest : public ::testing::Test {
protected:
    ToolBarWidgetTest()
    {
        // Reports left by an earlier test would otherwise fail the closing checks that the report
        // list is empty.
        PavexWidgetsTesting::ClearReports();
        // The factory is replaced before the bar exists, so that every button added later gets
        // fake timers. The lambda captures this, so it must not stay installed longer than the
        // fixture lives.
        m_Previous = PavexWidgets::SetButtonTimerFactory([this](std::function<void()> tick) {
            auto timer = std::make_unique<ManualTimer>(std::move(tick));
            // Only a raw pointer stays here; ownership passes to the caller, and the pointer is
            // good only while that owner keeps the timer.
            m_Timers.push_back(timer.get());
            return timer;
        });
        m_Bar = std::make_unique<TToolBarEx>();
        m_Bar->show();
        // An EXPECT is used because the ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_Bar.get()));
    }
    ~ToolBarWidgetTest() override
    {
        // The bar goes first, while the factory and its captured fixture are still in place; only
        // then is the earlier factory put back.
        m_Bar.reset();
        PavexWidgets::SetButtonTimerFactory(m_Previous);
    }
    // Makes a button whose handler appends its caption to m_Clicks. The caption is captured by
    // value, since the handler outlives this call.
    TToolBtnEx* Add(const std::string& caption, int group = 0)
    {
        TToolBtnEx* button = m_Bar->AddButton(caption);
        button->SetGroupIndex(group);
        button->OnClick = [this, caption](TToolBtnEx&) { m_Clicks.push_back(caption); };
        return button;
    }
    // The timers a button got: its hover timer, then its repeat timer.
    ManualTimer* RepeatTimer(std::size_t button) { return m_Timers[2 * button + 1]; }

    PavexWidgets::TButtonTimerFactory m_Previous;
    // Filled in order of creation and not owning. RepeatTimer relies on two entries for each
    // button and none from elsewhere: button 0 gives index 1, button 1 gives index 3.
    std::vector<ManualTimer*> m_Timers;
    std::unique_ptr<TToolBarEx> m_Bar;
    std::vector<std::string> m_Clicks;
};

// Two buttons share group 1 and one is alone in group 2, which shows that a group with several
// members keeps one down while a single member can be released again.
TEST_F(ToolBarWidgetTest, GroupButtonsByMouse)
{
    TToolBtnEx* first = Add("First", 1);
    TToolBtnEx* second = Add("Second", 1);
    TToolBtnEx* lone = Add("Lone", 2);
    // Neighbouring buttons touch: the second starts exactly where the first ends.
    EXPECT_EQ(second->x(), first->width());
    // The pointer is moved first so that the hot state follows it, as the checks on Hot below
    // need.
    auto click = [](TToolBtnEx* button) {
        QTest::mouseMove(button, QPoint(5, 5));
        QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    };
    click(first);
    click(second);
    EXPECT_FALSE(first->Down());
    EXPECT_TRUE(second->Down());
    EXPECT_TRUE(second->Logic().Hot());
    EXPECT_FALSE(first->Logic().Hot());
    // The button is already down and stays down, yet the click still reaches OnClick, which is why
    // "Second" is recorded twice.
    click(second);
    EXPECT_TRUE(second->Down());
    click(lone);
    EXPECT_TRUE(lone->Down());
    // With no other member in its group, the second click lets the button up again.
    click(lone);
    EXPECT_FALSE(lone->Down());
    EXPECT_EQ(m_Clicks, (std::vector<std::string>{"First", "Second", "Second", "Lone", "Lone"}));
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

// The press does not return until the menu has closed, so each test step needs a handler that
// closes the menu from inside; without it the press would wait for good.
TEST_F(ToolBarWidgetTest, TheDropDownMenuOpensBelowTheButtonOnceAPress)
{
    TToolBtnEx* button = Add("Menu");
    button->SetButtonStyle(Pavex::bsDropDown);
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    button->SetDropDownMenu(&menu);
    int opened = 0;
    QPoint at;
    // aboutToShow comes before the menu is placed, so the position is read from a zero timer,
    // which runs once the menu's own event loop turns.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++opened;
        QTimer::singleShot(0, &menu, [&] {
            at = menu.pos();
            menu.close();
        });
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(opened, 1);
    // The menu's top left corner sits on the button's bottom left corner, compared in global
    // coordinates.
    EXPECT_EQ(at, button->mapToGlobal(QPoint(0, button->height())));
    EXPECT_FALSE(button->Logic().InMenu());
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // After a release the next press counts as a new one and opens the menu a second time.
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(opened, 2);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // A press arriving while the menu is still open opens nothing more.
    QObject::disconnect(&menu, nullptr, nullptr, nullptr);
    // The first handler had to be disconnected, or one opening would be counted twice and its
    // timer could close the menu before the nested press is sent.
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++opened;
        QTimer::singleShot(0, &menu, [&] {
            // The event is built by hand and sent straight to the button, so the open popup cannot
            // take it first.
            QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), button->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(button, &press);
            menu.close();
        });
    });
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Three, not four: the outer press opened the menu and the nested one added nothing.
    EXPECT_EQ(opened, 3);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

// The ticks are fired by hand, so the repeat delays are checked by their recorded values without
// waiting.
TEST_F(ToolBarWidgetTest, AScrollButtonRepeatsOnItsTimerAndEscapeCancels)
{
    TToolBtnEx* button = Add("Scroll");
    button->SetButtonStyle(Pavex::bsScroll);
    QTest::mouseMove(button, QPoint(5, 5));
    QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    // Index 0 holds because this is the first button added in the test.
    ManualTimer* repeat = RepeatTimer(0);
    ASSERT_TRUE(repeat->running);
    EXPECT_EQ(repeat->interval, 500);
    // The first tick restarts the timer with the short interval: 500 before it, 50 after it.
    repeat->Fire();
    EXPECT_EQ(repeat->interval, 50);
    repeat->Fire();
    // The press and two ticks have given two clicks together; the release below makes it three.
    EXPECT_EQ(m_Clicks.size(), 2u);
    QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(repeat->running);
    EXPECT_EQ(m_Clicks.size(), 3u);  // and the release's own click
    // Escape while the mouse button is held: no click.
    m_Clicks.clear();
    TToolBtnEx* plain = Add("Plain");
    QTest::mouseMove(plain, QPoint(5, 5));
    QTest::mousePress(plain, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(plain->Logic().Pressed());
    // The key goes to the bar, not to the button, so it is the bar that cancels the press. The
    // release that follows then finds nothing pressed.
    QTest::keyClick(m_Bar.get(), Qt::Key_Escape);
    EXPECT_FALSE(plain->Logic().Pressed());
    QTest::mouseRelease(plain, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(m_Clicks.empty());
}

// Follows one bar through captions on, captions off, a fixed height and the loss of its image
// list; each stage starts from the state left by the one before.
TEST_F(ToolBarWidgetTest, CaptionsOffHeightsAndTheDisabledLook)
{
    auto images = std::make_unique<PavexWidgets::TImageListObject>();
    images->List.SetSize(16, 16);
    images->List.Add(Pavex::TBitmap(16, 16, Pavex::clRed));
    // The test keeps ownership of the list and destroys it further down while the bar still refers
    // to it.
    m_Bar->SetImages(images.get());
    TToolBtnEx* open = Add("Open");
    open->SetImageIndex(0);
    TToolBtnEx* save = Add("Save");
    save->SetImageIndex(0);
    save->setEnabled(false);
    m_Bar->AddSeparator(open);
    m_Bar->UpdateButtons();
    EXPECT_EQ(m_Bar->height(), 41);
    EXPECT_EQ(open->size(), QSize(70, 41));
    // The separator after the first button takes 8 pixels, so the second starts at 70 + 8 = 78.
    EXPECT_EQ(save->x(), 70 + 8);
    const QImage captions = m_Bar->grab().toImage();
    PavexWidgetsTesting::SaveGrab(captions, "ToolBarCaptions.png");
    // The enabled image in red, the disabled one blended with the face.
    EXPECT_EQ(captions.pixelColor(27 + 8, 4 + 8), QColor(255, 0, 0));
    const QColor face = PavexWidgets::ToQColor(Pavex::clBtnFace);
    // Each channel is the mean of the image and the face. The image is pure red, so only the red
    // channel adds 255 and the other two are half the face's value.
    EXPECT_EQ(captions.pixelColor(78 + 27 + 8, 4 + 8), QColor((255 + face.red()) / 2, face.green() / 2, face.blue() / 2));

    // The change is made on the model, and the bar, its buttons and the tool tips follow without a
    // call to UpdateButtons. The caption moves to the tool tip while it is not drawn.
    m_Bar->Model().SetShowCaptions(false);
    EXPECT_EQ(m_Bar->height(), 22);
    EXPECT_EQ(open->size(), QSize(23, 22));
    EXPECT_EQ(open->toolTip(), QStringLiteral("Open"));
    m_Bar->Model().SetShowCaptions(true);
    // A set height replaces the 41 pixels worked out from image and caption.
    m_Bar->Model().SetButtonsHeight(50);
    EXPECT_EQ(m_Bar->height(), 50);
    EXPECT_EQ(open->height(), 50);
    EXPECT_EQ(open->toolTip(), QString());

    // The image list goes away: the bar forgets it and repaints its buttons.
    const int repaints = m_Bar->ButtonRepaints();
    images.reset();
    EXPECT_EQ(m_Bar->Images(), nullptr);
    EXPECT_EQ(m_Bar->Model().Images, nullptr);
    // The count was read just before the list was destroyed, so the increase comes from that.
    EXPECT_GT(m_Bar->ButtonRepaints(), repaints);
    const QImage without = m_Bar->grab().toImage();
    EXPECT_NE(without.pixelColor(27 + 8, 4 + 8), QColor(255, 0, 0));
    EXPECT_TRUE(PavexWidgetsTesting::Reports().empty());
}

// Fixture with one edit box in a coloured window, both behaviours attached before the window is
// shown.
class EditBehavioursTest : public ::testing::Test {
protected:
    EditBehavioursTest()
    {
        m_Window.resize(300, 100);
        QPalette palette = m_Window.palette();
        // A colour of its own lets the tests tell the parent's colour from the normal edit
        // background.
        palette.setColor(QPalette::Window, QColor(200, 220, 240));
        m_Window.setPalette(palette);
        m_Edit = new QLineEdit(&m_Window);
        PavexWidgets::AttachEditBehaviours(m_Edit);
        m_Window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_Window));
        m_Edit->setFocus();
    }
    // Puts in the text and caret, sends Ctrl+Backspace and returns what remains. The caret is left
    // where the key put it, for the caller to check.
    std::string Type(const std::string& text, int caret)
    {
        m_Edit->setText(QString::fromStdString(text));
        // Must come after setText, which moves the caret to the end.
        m_Edit->setCursorPosition(caret);
        QTest::keyClick(m_Edit, Qt::Key_Backspace, Qt::ControlModifier);
        return m_Edit->text().toStdString();
    }

    QWidget m_Window;
    // Owned by m_Window as its child, so it is never deleted here.
    QLineEdit* m_Edit;
};

TEST_F(EditBehavioursTest, CtrlBackspaceDeletesTheWordBeforeTheCaret)
{
    EXPECT_TRUE(PavexWidgets::EditWrapper().IsWrapped(m_Edit));
    // The slash ends a word and is kept: "gamma" goes from 16 back to 11, the length of
    // "alpha/beta/".
    EXPECT_EQ(Type("alpha/beta/gamma", 16), "alpha/beta/");
    EXPECT_EQ(m_Edit->cursorPosition(), 11);
    EXPECT_EQ(Type("single", 6), "");
    // Spaces before the caret go with the word in front of them: from 9 back over two spaces to 7,
    // then over "two" to 4.
    EXPECT_EQ(Type("one two  ", 9), "one ");
    // Only text before the caret is deleted; the space and "two" after it stay.
    EXPECT_EQ(Type("one two", 3), " two");
    EXPECT_EQ(m_Edit->cursorPosition(), 0);
    EXPECT_EQ(Type("caret at start", 0), "caret at start");
    EXPECT_EQ(Type("", 0), "");
    // A selection stays as it is and the key is swallowed (no plain Backspace).
    m_Edit->setText(QStringLiteral("keep this"));
    m_Edit->setSelection(5, 4);
    QTest::keyClick(m_Edit, Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(m_Edit->text(), QStringLiteral("keep this"));
    EXPECT_EQ(m_Edit->selectedText(), QStringLiteral("this"));
    // A plain Backspace is the edit's own.
    m_Edit->setText(QStringLiteral("ab"));
    m_Edit->setCursorPosition(2);
    QTest::keyClick(m_Edit, Qt::Key_Backspace);
    EXPECT_EQ(m_Edit->text(), QStringLiteral("a"));
}

TEST_F(EditBehavioursTest, DisabledAndReadOnlyBoxesTakeTheParentsColour)
{
    const QColor parent(200, 220, 240);
    const QColor window = PavexWidgets::ToQColor(Pavex::clWindow);
    EXPECT_EQ(m_Edit->palette().color(QPalette::Base), window);
    // Nothing is called on the library between the switches, so the colour must follow the box's
    // own state changes.
    m_Edit->setReadOnly(true);
    EXPECT_EQ(m_Edit->palette().color(QPalette::Base), parent);
    m_Edit->setReadOnly(false);
    EXPECT_EQ(m_Edit->palette().color(QPalette::Base), window);
    m_Edit->setEnabled(false);
    EXPECT_EQ(m_Edit->palette().color(QPalette::Base), parent);
    m_Edit->setEnabled(true);
    EXPECT_EQ(m_Edit->palette().color(QPalette::Base), window);
    // An editable combo box: coloured, and its edit wrapped.
    auto* combo = new QComboBox(&m_Window);
    combo->setEditable(true);
    // Disabled before attaching, so that attaching itself has to apply the colour, with no later
    // change to trigger it.
    combo->setEnabled(false);
    PavexWidgets::AttachEditBehaviours(combo);
    EXPECT_TRUE(PavexWidgets::ControlDisabler().IsAttached(combo));
    EXPECT_TRUE(PavexWidgets::EditWrapper().IsWrapped(combo->lineEdit()));
    EXPECT_EQ(combo->palette().color(QPalette::Base), parent);
    delete combo;
    // Detached, the colour no longer follows.
    PavexWidgets::ControlDisabler().Detach(m_Edit);
    m_Edit->setReadOnly(true);
    EXPECT_EQ(m_Edit->palette().color(QPalette::Base), window);
    // The wrapping is undone separately from the colouring, though AttachEditBehaviours set up
    // both.
    PavexWidgets::EditWrapper().Unwrap(m_Edit);
    EXPECT_FALSE(PavexWidgets::EditWrapper().IsWrapped(m_Edit));
}

TEST(SingletonWidgetTest, TheSingletonsAreNotDestroyedDirectly)
{
    // With this handler a failed contract becomes an exception for as long as the scope lives, so
    // the test can catch it and go on.
    Pavex::ContractHandlerScope contracts(&Pavex::ThrowingContractHandler);
    try {
        PavexWidgets::EditWrapper().Free();
        // Reached only when Free returned without raising anything.
        ADD_FAILURE() << "destroyed directly";
    } catch (const Pavex::EPavexAssertionFailed& error) {
        EXPECT_EQ(std::string(error.what()), "Class is a Singleton. Do not destroy directly.");
    }
    EXPECT_THROW(PavexWidgets::ControlDisabler().Free(), Pavex::EPavexAssertionFailed);
}

TEST(PopupMenuWidgetTest, AWorkerThreadAskingForAMenuIsRefused)
{
    QMenu* menu = PavexWidgets::CreatePopupMenu();
    ASSERT_NE(menu, nullptr);
    std::string error;
    // The exception is caught inside the thread, because one leaving a thread's function ends the
    // process. The join makes it certain that the text is written before it is read.
    std::thread([&] {
        try {
            PavexWidgets::CreatePopupMenu();
        } catch (const PavexWidgets::EPopupMenuThread& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, PavexWidgets::POPUP_THREAD_MESSAGE);
    delete menu;
    // Neither the refused request nor the deleted menu leaves a thread registered.
    EXPECT_EQ(Pavex::PopupList().ThreadCount(), 0);
}

} // namespace
