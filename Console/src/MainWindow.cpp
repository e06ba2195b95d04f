/*
 * The Qt window around TMainFrm: it builds the widgets, passes their signals to the form and
 * carries out what the form asks through IMainFrmView. Monitor events come in through a socket
 * notifier on the thread's event descriptor; pumping them leads to the form's queue, and its timer
 * later updates the rows. Settings and connection state belong to the form, and the window's
 * actions only mirror them. When a dump file is named in the environment, the visible state is
 * written to it after changes. The form is torn down once, by closing or by the destructor,
 * whichever comes first.
 */
#include "MainWindow.h"

#include "ConsoleImages.h"

#include <PavexWidgets/PavexAboutForm.h>
#include <PavexWidgets/PavexQtTimerClock.h>
#include <PavexWidgets/PavexTableRendererTip.h>

#include <Pavex/PavexErrorReport.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexVersionInfo.h>

#include <Platform/MessageWindow.h>

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QSaveFile>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace KytoConsole {

namespace {

// The maker's address in the about box.
constexpr char WEB_ADDRESS[] = "https://www.zorvo.example/kyto";

// The bitmap's colors have red in the lowest byte, unlike Qt's: 0xFF8000 gives red 0, green 128
// and blue 255. Pixels of the bitmap's transparent color get alpha 0, the others are opaque.
QImage ToImage(const Pavex::TBitmap& bitmap)
{
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_ARGB32);
    for (std::int32_t y = 0; y < bitmap.Height; ++y)
        for (std::int32_t x = 0; x < bitmap.Width; ++x) {
            const Pavex::Color color = bitmap.Pixel(x, y);
            const int alpha = bitmap.IsTransparent(color) ? 0 : 255;
            image.setPixel(x, y, qRgba(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF, alpha));
        }
    return image;
}

} // namespace

// An index outside the image list gives an empty icon, so the action simply shows its text.
QIcon ToolbarIcon(std::int32_t index)
{
    const Pavex::TImageList& images = ToolbarImages();
    if (index < 0 || index >= images.Count())
        return {};
    return QIcon(QPixmap::fromImage(ToImage(images.Image(index))));
}

// The order matters: the form takes this window as its view, and FormCreate then writes to the
// actions and the server field, so both BuildMenus and BuildToolBar must have run by then.
TMainWindow::TMainWindow(const std::optional<std::string>& firstArgument, QWidget* parent)
    : QMainWindow(parent), m_Placement(this)
{
    // Without the variable m_DumpFile stays empty and Dump does nothing.
    if (const char* dump = std::getenv("KYTO_CONSOLE_DUMP"))
        m_DumpFile = dump;
    setWindowTitle(QString::fromUtf8(TMainFrm::APPLICATION_TITLE));
    setWindowIcon(QIcon(QPixmap::fromImage(ToImage(Images().Image(1)))));
    resize(753, 389);

    // The rows: a lowered panel holding the header and the view.
    auto* panel = new QFrame(this);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_Panel = panel;
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    m_Header = new PavexWidgets::THeaderWidget(panel);
    m_Header->setObjectName(QStringLiteral("PavexHeader"));
    m_Header->setFixedHeight(20);
    // Four sections for the four columns of TABLE_DEFINITION, in the same order, because
    // SyncHeaderWidths pairs them by index. The widths here last only until it copies the columns'
    // own.
    for (const auto& [caption, width] :
         std::vector<std::pair<const char*, int>>{{"", 20}, {"Time", 120}, {"Comment", 120}, {"Progress", 60}}) {
        Pavex::TPavexHeaderSection* section = m_Header->Header().Sections().Add();
        section->SetCaption(caption);
        section->SetWidth(width);
        section->SetAlignment(Pavex::taLeftJustify);
    }
    m_Header->setEnabled(false);
    layout->addWidget(m_Header);
    m_View = new PavexWidgets::TCustomViewWidget(panel);
    m_View->setObjectName(QStringLiteral("CustomView"));
    m_View->SetBorderStyle(Pavex::TBorderStyleEx::bsNone);
    m_View->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_View->View().SpeedSearch = false;
    layout->addWidget(m_View, 1);
    setCentralWidget(panel);

    m_Status = new QLabel(this);
    statusBar()->addWidget(m_Status, 1);

    m_Form = std::make_unique<TMainFrm>(*this, PavexWidgets::TQtTimerClock::Instance());
    BuildMenus();
    BuildToolBar();

    // The monitor's events: pumped when the thread's queue has some.
    const int descriptor = Platform::MessageWindow::ThreadEventDescriptor();
    // A negative descriptor means there is nothing to watch, so no notifier is made. The
    // descriptor is the calling thread's, so this must run on the thread that will connect, which
    // is the one that receives the events.
    if (descriptor >= 0) {
        m_MonitorNotifier = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        connect(m_MonitorNotifier.get(), &QSocketNotifier::activated, this, [this] { PumpMonitorEvents(); });
    }

    m_Form->FormCreate(firstArgument);
    PavexWidgets::InstallTableRendererTip(*m_View, m_Form->TableRenderer());
    // The window's own position until FormShow puts the stored one back.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // One of two sources of activation, the other being event(); the form ignores calls once it
    // has been activated.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Pavex::Guarded("Application.activate", [this] { m_Form->ApplicationActivate(); });
    });
    // Set after FormCreate, so that dumps driven by the form start with a complete window.
    m_Form->OnViewChanged = [this] { Dump(); };
    // Replaces the handler FormCreate set, with the same effect.
    m_Form->TableRenderer().OnTableRefreshed = [this](Pavex::TPavexCustomViewTableRenderer&) {
        m_Form->SyncHeaderWidths();
    };
}

// Normally closeEvent has already run FormDestroy and m_Destroyed prevents a second run; this
// covers a window destroyed without being closed.
TMainWindow::~TMainWindow()
{
    if (!m_Destroyed) {
        m_Destroyed = true;
        Pavex::Guarded("MainForm.destroy", [this] { m_Form->FormDestroy(); });
    }
    // The notifier goes first, so no event is pumped into a form that is going away. The form goes
    // next, while the widgets it detaches itself from still exist: Qt deletes the child widgets
    // only later, in the base destructor.
    m_MonitorNotifier.reset();
    m_Form.reset();
}

// Makes the actions once; the toolbar reuses several of them, so it must be built afterwards, and
// a change of text, check or enabled state shows in both places.
void TMainWindow::BuildMenus()
{
    m_ConnectButton = new QAction(QStringLiteral("&Connect"), this);
    m_ConnectButton->setObjectName(QStringLiteral("dxConnectBtn"));
    m_ConnectButton->setIcon(ToolbarIcon(1));
    connect(m_ConnectButton, &QAction::triggered, this, [this] {
        Pavex::Guarded("Connect.click", [this] { m_Form->ConnectButtonClick(); });
    });
    m_Quit = new QAction(QStringLiteral("E&xit"), this);
    connect(m_Quit, &QAction::triggered, this, [this] { m_Form->QuitClick(); });
    m_Copy = new QAction(ToolbarIcon(0), QStringLiteral("&Copy"), this);
    m_Copy->setObjectName(QStringLiteral("CopyMainMenuItem"));
    m_Copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    m_Copy->setShortcutContext(Qt::WindowShortcut);
    // Nothing is selected at the start; the form's SelectionChange enables it.
    m_Copy->setEnabled(false);
    connect(m_Copy, &QAction::triggered, this, [this] {
        Pavex::Guarded("Copy.click", [this] { m_Form->CopyClick(); });
        Dump();
    });
    m_Clear = new QAction(QStringLiteral("Cl&ear"), this);
    connect(m_Clear, &QAction::triggered, this, [this] {
        Pavex::Guarded("Clear.click", [this] { m_Form->ClearClick(); });
        Dump();
    });
    m_ScrollLock = new QAction(ToolbarIcon(2), QStringLiteral("&Scroll Lock"), this);
    m_ScrollLock->setObjectName(QStringLiteral("ScrollLockMenuItem"));
    m_ScrollLock->setCheckable(true);
    // Qt has already flipped the check mark when this signal arrives. The form flips its setting
    // and writes the mark back from it, so the setting decides. setChecked does not raise
    // triggered, so this cannot loop.
    connect(m_ScrollLock, &QAction::triggered, this, [this] {
        Pavex::Guarded("ScrollLock.click", [this] { m_Form->ScrollLockClick(); });
    });
    m_OnTop = new QAction(QStringLiteral("&Always On Top"), this);
    m_OnTop->setCheckable(true);
    connect(m_OnTop, &QAction::triggered, this, [this] {
        Pavex::Guarded("OnTop.click", [this] { m_Form->OnTopClick(); });
    });
    m_About = new QAction(QStringLiteral("&About"), this);
    connect(m_About, &QAction::triggered, this, [this] { Pavex::Guarded("About.click", [this] { About(); }); });

    QMenuBar* bar = menuBar();
    m_FileMenu = bar->addMenu(QStringLiteral("&File"));
    m_FileMenu->addAction(m_ConnectButton);
    m_FileMenu->addSeparator();
    m_FileMenu->addAction(m_Quit);
    connect(m_FileMenu, &QMenu::aboutToShow, this, [this] { m_Form->FileMenuClick(); });
    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->addAction(m_Copy);
    edit->addSeparator();
    edit->addAction(m_Clear);
    QMenu* view = bar->addMenu(QStringLiteral("View"));
    view->addAction(m_ScrollLock);
    view->addAction(m_OnTop);
    view->addSeparator();
    m_MaximumLines = view->addMenu(QStringLiteral("Maximum Lines"));
    m_UpdateSpeed = view->addMenu(QStringLiteral("Update Speed"));
    // Both list menus are filled each time they open, so they show the current setting without
    // being told of changes.
    connect(m_MaximumLines, &QMenu::aboutToShow, this, [this] { FillListMenu(m_MaximumLines, false); });
    connect(m_UpdateSpeed, &QMenu::aboutToShow, this, [this] { FillListMenu(m_UpdateSpeed, true); });
    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    help->addAction(m_About);
}

void TMainWindow::BuildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
    bar->setObjectName(QStringLiteral("Toolbar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setIconSize(QSize(16, 16));
    m_ServerEdit = new PavexWidgets::TPavexdxBarEdit(this);
    m_ServerEdit->setObjectName(QStringLiteral("dxServerEdit"));
    m_ServerEdit->setText(QStringLiteral("Server"));
    m_ServerEdit->SetEditWidth(100);
    // Raised by the user's edits only, since SetServerEditText blocks signals.
    connect(m_ServerEdit, &PavexWidgets::TPavexdxBarEdit::Changed, this, [this] {
        Pavex::Guarded("ServerEdit.change", [this] { m_Form->ServerEditChange(); });
    });
    bar->addAction(m_ServerEdit);
    bar->addAction(m_ConnectButton);
    bar->addSeparator();
    bar->addAction(m_Copy);
    bar->addSeparator();
    bar->addAction(m_ScrollLock);
}

// Rebuilds the menu from the form's lines; speeds chooses which of the two lists is shown and
// which handler a click goes to.
void TMainWindow::FillListMenu(QMenu* menu, bool speeds)
{
    menu->clear();
    std::int32_t selected = -1;
    const std::vector<TListLine> lines =
        speeds ? m_Form->UpdateSpeedLines(selected) : m_Form->MaximumLinesLines(selected);
    auto* group = new QActionGroup(menu);
    group->setExclusive(true);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Copied, and captured by value below, because the action is clicked long after the vector
        // is gone.
        const TListLine line = lines[i];
        if (line.Text == "-") {
            // Separators take no action but still count in i, since selected is an index into all
            // the lines.
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromStdString(line.Text));
        action->setCheckable(true);
        action->setChecked(static_cast<std::int32_t>(i) == selected);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, line, speeds] {
            Pavex::Guarded("ListItem.click", [&] {
                if (speeds)
                    m_Form->UpdateSpeedClick(line);
                else
                    m_Form->MaximumLinesClick(line);
            });
            Dump();
        });
    }
}

void TMainWindow::About()
{
    Pavex::TMarivellVersionInfo version;
    Pavex::TFileVersionInfo info(version.SourceFile);
    PavexWidgets::ShowAboutBox(this, TMainFrm::APPLICATION_TITLE, version.VersionText,
                               Pavex::Format("%s (build %s)", version.FileVersionDigits.c_str(),
                                             version.BuildNumber.c_str()),
                               std::string(), WEB_ADDRESS, 10, version.LegalCopyright, WEB_ADDRESS);
}

// Pumping delivers the monitor's callbacks right here, on the window's thread, so the form needs
// no locks. They only fill its queue; the rows change at the next timer tick.
void TMainWindow::PumpMonitorEvents()
{
    Platform::MessageWindow::PumpPending();
    Dump();
}

// The stored placement is applied at the first show only. SetTopmost shows the window again after
// changing its flags, and without m_Shown that would throw it back to the stored position.
void TMainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_Shown)
        return;
    m_Shown = true;
    Pavex::Guarded("MainForm.show", [this] { m_Form->FormShow(); });
}

bool TMainWindow::event(QEvent* event)
{
    const bool result = QMainWindow::event(event);
    if (event->type() == QEvent::WindowActivate)
        Pavex::Guarded("Application.activate", [this] { m_Form->ApplicationActivate(); });
    return result;
}

// FormDestroy runs before the window is hidden, because it saves the placement and still writes to
// the widgets. Setting m_Destroyed first keeps the destructor from repeating it.
void TMainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_Destroyed) {
        m_Destroyed = true;
        Pavex::Guarded("MainForm.destroy", [this] { m_Form->FormDestroy(); });
    }
    QMainWindow::closeEvent(event);
}

void TMainWindow::SetStatusText(const std::string& text)
{
    // Kept beside the label as the UTF-8 text Dump writes.
    m_StatusText = text;
    m_Status->setText(QString::fromStdString(text));
    Dump();
}

void TMainWindow::ShowErrorMessage(const std::string& text)
{
    QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromStdString(text), QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("ConnectFailedMessage"));
    // Written before exec, which returns only when the box is closed, so the dump shows the failed
    // state while the box is open. Timers and monitor events keep running in its event loop.
    Dump();
    box.exec();
}

// Qt stacks override cursors, so each true needs exactly one false; TBusyCursor in the form keeps
// them paired.
void TMainWindow::SetBusyCursor(bool busy)
{
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Handlers run inside this call and may enter the form again before it returns.
void TMainWindow::ProcessMessages()
{
    QCoreApplication::processEvents();
}

std::string TMainWindow::ServerEditText() const
{
    return m_ServerEdit->Text().toStdString();
}

void TMainWindow::SetServerEditText(const std::string& text)
{
    // With signals blocked the field raises no Changed, so a text set by the form does not come
    // back as ServerEditChange and start a connection.
    m_ServerEdit->blockSignals(true);
    m_ServerEdit->SetText(QString::fromStdString(text));
    m_ServerEdit->blockSignals(false);
}

void TMainWindow::SetServerEditEnabled(bool enabled)
{
    m_ServerEdit->setEnabled(enabled);
}

void TMainWindow::SetConnectCaption(const std::string& caption)
{
    // The same mnemonic both ways: Alt+F, C connects and disconnects.
    m_ConnectButton->setText(caption == "Connect"      ? QStringLiteral("&Connect")
                             : caption == "Disconnect" ? QStringLiteral("Dis&connect")
                                                       : QString::fromStdString(caption));
    Dump();
}

void TMainWindow::SetConnectEnabled(bool enabled)
{
    m_ConnectButton->setEnabled(enabled);
}

void TMainWindow::SetCopyEnabled(bool enabled)
{
    m_Copy->setEnabled(enabled);
    Dump();
}

bool TMainWindow::ScrollLockDown() const
{
    return m_ScrollLock->isChecked();
}

void TMainWindow::SetScrollLockDown(bool down)
{
    m_ScrollLock->setChecked(down);
}

void TMainWindow::SetOnTopDown(bool down)
{
    m_OnTop->setChecked(down);
}

// Does nothing when the flag is already right, which spares the window a needless hide and show.
void TMainWindow::SetTopmost(bool topmost)
{
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == topmost)
        return;
    // Changing a window's flags hides it: put it back where it was.
    const QRect geometry = this->geometry();
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, topmost);
    // A window not yet shown, as during FormCreate, only gets the flag; showing it here would be
    // too early.
    if (visible) {
        setGeometry(geometry);
        show();
    }
}

void TMainWindow::SetClipboardText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// Leads to closeEvent, so the Exit command saves and disconnects just as the window's close button
// does.
void TMainWindow::CloseForm()
{
    close();
}

// Writes the state as tab-separated lines, with the rows last. Calls that come before the form
// exists or after it is gone return at once.
void TMainWindow::Dump()
{
    if (m_DumpFile.empty() || !m_Form)
        return;
    std::string text = "status\t" + m_StatusText + "\n";
    // The mnemonic mark is removed, so "Dis&connect" is written as "Disconnect".
    text += "button\t" + m_ConnectButton->text().remove(QLatin1Char('&')).toStdString() + "\n";
    text += "server\t" + m_ServerEdit->Text().toStdString() + "\n";
    text += "copy\t" + std::string(m_Copy->isEnabled() ? "enabled" : "disabled") + "\t" +
            std::to_string(m_View->View().SelectedCount()) + "\n";
    QString clipboard = QGuiApplication::clipboard()->text();
    // Line ends become bars to keep the clipboard on one line: two copied rows read as
    // "first|second|".
    clipboard.replace(QStringLiteral("\r\n"), QStringLiteral("|"));
    text += "clipboard\t" + clipboard.toStdString() + "\n";
    text += "rows\n" + m_Form->DumpRows();
    // QSaveFile writes to a temporary file and replaces the target at commit, so a reader never
    // meets a half-written dump. If it cannot be opened, this dump is skipped.
    QSaveFile file(QString::fromStdString(m_DumpFile));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(text.data(), static_cast<qint64>(text.size()));
        file.commit();
    }
}

} // namespace KytoConsole
