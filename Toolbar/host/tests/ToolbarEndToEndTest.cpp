// The toolbar in the browser host, as a user meets it: the test registers
// the toolbar and downloads its definition from a loopback server (as the
// install does), starts KytoBrowserHost under a virtual X server, and
// drives it with xdotool: a query typed and highlighted on a page of the
// Python documentation in a frame, occurrences stepped through forwards and
// backwards across the frame, "up", and the uninstall answered Yes. What
// the host shows is read from its state file (KYTO_BROWSER_HOST_STATE, one
// per SIGUSR1), with a picture of its window beside each; pictures are kept
// under screenshots/ for review.

#include "../../tests/ToolbarTestSupport.h"
#include "HostProgram.h"
#include "SiteServer.h"
#include "XServer.h"

#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_DllRegProcs.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>

#include <Pavex/PavexRegistry.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace ToolbarEndToEndTest {

using GS = Toolbar::Settings::TToolbarConfigGlobalSystemSection;
const std::string PYTHON_DOC = "/usr/share/doc/python3.11/html";

const char* const DEFINITION =
    "<?xml version=\"1.0\"?>\n"
    "<explorertoolbar caption=\"Docs\">\n"
    "  <visualitem type=\"combobox\" name=\"query\"><width>160</width>\n"
    "    <action type=\"highlight\"><parameter value=\"%query%\"/></action></visualitem>\n"
    "  <visualitem type=\"button\" name=\"previous\"><caption>Previous</caption><image>2</image>\n"
    "    <action type=\"previouskeyword\"><parameter value=\"%query%\"/></action></visualitem>\n"
    "  <visualitem type=\"button\" name=\"next\"><caption>Next</caption><image>0</image>\n"
    "    <action type=\"nextkeyword\"><parameter value=\"%query%\"/></action></visualitem>\n"
    "  <visualitem type=\"separator\" name=\"gap\"/>\n"
    "  <visualitem type=\"button\" name=\"up\"><caption>Up</caption><image>2</image>\n"
    "    <action type=\"up\"/></visualitem>\n"
    "  <visualitem type=\"button\" name=\"remove\"><caption>Uninstall</caption><image>3</image>\n"
    "    <action type=\"uninstall\"/></visualitem>\n"
    "  <visualitem type=\"KeywordBtns\" name=\"words\"><image>1</image>\n"
    "    <action type=\"findkeyword\"><parameter value=\"%query%\"/></action></visualitem>\n"
    "</explorertoolbar>\n";

using HostTesting::Document;
using HostTesting::FirstWindow;

// The host program with the bands registered, opening `address`.
class Host : public HostTesting::HostProgram {
public:
    Host(const std::string& statePath, const std::string& address)
        : HostProgram(KYTO_BROWSER_HOST, statePath, {address})
    {
    }
};

// ---- reading the state ---------------------------------------------------------------

// The widget of the window's first band named `name` (empty when none).
QJsonObject Widget(const QJsonObject& window, const QString& name, const QString& text = QString())
{
    for (const QJsonValue& band : window.value("bands").toArray())
        for (const QJsonValue& widget : band.toObject().value("widgets").toArray()) {
            const QJsonObject object = widget.toObject();
            // A light button's caption is its accessible name.
            if (object.value("name").toString() == name && object.value("visible").toBool() &&
                (text.isNull() || object.value("text").toString() == text ||
                 object.value("accessibleName").toString() == text))
                return object;
        }
    return QJsonObject();
}

QJsonObject Selection(const QJsonObject& window, int index)
{
    return Document(window, index).value("selection").toObject();
}

bool HasSelection(const QJsonObject& window, int index)
{
    return Selection(window, index).value("type").toString() == QLatin1String("Text");
}

class ToolbarInTheHost : public ToolbarTesting::RegistryFixture {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(PYTHON_DOC + "/library/os.path.html"))
            GTEST_SKIP() << "no python3.11-doc";
        if (HostTesting::Run("command -v xdotool >/dev/null") != 0)
            GTEST_SKIP() << "no xdotool";
        m_XServer = std::make_unique<HostTesting::XServer>();
        if (!m_XServer->Running())
            GTEST_SKIP() << "no virtual X server (Xvfb)";
        ::setenv("XDG_STATE_HOME", m_Folder.File("state").c_str(), 1);
        ::setenv("KYTO_BROWSER_LIBRARY", KYTO_BROWSER_HOST, 1);
        ::setenv("KYTO_TOOLBAR_INSTALL_DOMAINS", "127.0.0.1", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
        m_Common = m_Folder.File("common");
        std::filesystem::create_directories(m_Common);
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_ALL_ACCESS);
        registry.OpenKey("\\Software\\Microsoft\\Windows\\CurrentVersion", true);
        registry.WriteString("CommonFilesDir", m_Common);

        // The intranet site: the definition, and a page with the Python
        // documentation's os.path page in a frame.
        m_Site = m_Folder.File("site");
        std::filesystem::create_directories(m_Site + "/docs");
        std::filesystem::create_directory_symlink(PYTHON_DOC, m_Site + "/python");
        std::ofstream(m_Site + "/toolbar.xml") << DEFINITION;
        std::ofstream(m_Site + "/bad.xml") << "<?xml version=\"1.0\"?><explorertoolbar>"
                                              "<visualitem type=\"slider\" name=\"x\"/></explorertoolbar>";
        std::ofstream(m_Site + "/docs/paths.html")
            << "<html><head><title>Paths</title></head><body><h1>Paths</h1>"
               "<p>Read about the path module below.</p>"
               "<iframe src=\"/python/library/os.path.html\" width=\"1000\" height=\"700\"></iframe></body></html>";
        std::ofstream(m_Site + "/bye.html") << "<html><head><title>Bye</title></head><body>Removed.</body></html>";
        m_Server = std::make_unique<HostTesting::SiteServer>(m_Site);
        ASSERT_GT(m_Server->Port(), 0);
        m_Base = "http://127.0.0.1:" + std::to_string(m_Server->Port());

        // The administrator's registration, then the install's settings and
        // download.
        ASSERT_EQ(DllRegisterServer(), Platform::S_OK);
        Global().SetString(GS::ConfigURL, m_Base + "/toolbar.xml");
        Global().SetString(GS::UninstalledPageURL, m_Base + "/bye.html");
        ASSERT_TRUE(Toolbar::TToolbarInstall::DownloadConfig());
        Global().SetBoolean(GS::InstallDone, true);
    }
    void TearDown() override
    {
        for (const char* name : {"XDG_STATE_HOME", "KYTO_BROWSER_LIBRARY",
                                 "KYTO_TOOLBAR_INSTALL_DOMAINS", "KYTO_BROWSER_HOST_STATE"})
            ::unsetenv(name);
    }
    static GS& Global() { return Toolbar::Settings::ToolbarSettings().GlobalSystem(); }
    std::string MachineHive() const { return Vorsk::Testing::ReadFile(m_Folder.File("machine/HKEY_LOCAL_MACHINE.reg")); }

    std::unique_ptr<HostTesting::XServer> m_XServer;
    std::unique_ptr<HostTesting::SiteServer> m_Server;
    std::string m_Common;
    std::string m_Site;
    std::string m_Base;
};

TEST_F(ToolbarInTheHost, QueryHighlightStepUpAndUninstall)
{
    const std::string definition = Global().GetString(GS::ConfigPath);
    ASSERT_TRUE(std::filesystem::exists(definition)) << definition;
    Host host(m_Folder.File("host-state.json"), m_Base + "/docs/paths.html");

    // The page and its frame are complete; the toolbar shows its widgets.
    QJsonObject state = host.WaitFor([](const QJsonObject& s) {
        const QJsonObject window = FirstWindow(s);
        return window.value("url").toString().endsWith("/docs/paths.html") && !window.value("loading").toBool() &&
               window.value("documents").toArray().size() >= 2 && Document(window, 1).value("length").toInt() > 1000 &&
               !Widget(window, "query").isEmpty();
    });
    QJsonObject window = FirstWindow(state);
    ASSERT_FALSE(Widget(window, "query").isEmpty());
    EXPECT_EQ(window.value("bands").toArray().size(), 1);
    std::cout << "toolbar over the page: " << host.Keep("toolbar-page") << std::endl;

    // A query typed and highlighted, in the page and in the frame.
    // Return only once the words typed show in the box.
    Host::Click(Widget(window, "query"));
    Host::Type("path");
    host.WaitFor([](const QJsonObject& s) { return Widget(FirstWindow(s), "query").value("text").toString() == "path"; });
    Host::Key("Return");
    state = host.WaitFor([](const QJsonObject& s) {
        const QJsonObject w = FirstWindow(s);
        return Document(w, 0).value("highlights").toInt() > 0 && Document(w, 1).value("highlights").toInt() > 10 &&
               !Widget(w, "keyword", "path").isEmpty();
    });
    window = FirstWindow(state);
    EXPECT_EQ(Document(window, 0).value("highlights").toInt(), 1);
    EXPECT_GT(Document(window, 1).value("highlights").toInt(), 10);
    std::cout << "highlighted: " << host.Keep("toolbar-highlighted") << std::endl;

    // Forwards: the page's one occurrence, then into the frame.
    Host::Click(Widget(window, "next"));
    state = host.WaitFor([](const QJsonObject& s) { return HasSelection(FirstWindow(s), 0); });
    Host::Click(Widget(FirstWindow(state), "next"));
    state = host.WaitFor([](const QJsonObject& s) { return HasSelection(FirstWindow(s), 1); });
    const int first = Selection(FirstWindow(state), 1).value("start").toInt();
    Host::Click(Widget(FirstWindow(state), "next"));
    state = host.WaitFor([first](const QJsonObject& s) {
        return Selection(FirstWindow(s), 1).value("start").toInt() > first;
    });
    std::cout << "stepped into the frame: " << host.Keep("toolbar-next-in-frame") << std::endl;
    // Backwards: the frame's first occurrence again.
    Host::Click(Widget(FirstWindow(state), "previous"));
    state = host.WaitFor([first](const QJsonObject& s) {
        return Selection(FirstWindow(s), 1).value("start").toInt() == first;
    });
    EXPECT_EQ(Selection(FirstWindow(state), 1).value("start").toInt(), first);

    // Up: the folder of the page.
    Host::Click(Widget(FirstWindow(state), "up"));
    state = host.WaitFor([this](const QJsonObject& s) {
        const QString url = FirstWindow(s).value("url").toString();
        return url.startsWith(QString::fromStdString(m_Base + "/docs")) && !url.endsWith("paths.html") &&
               !FirstWindow(s).value("loading").toBool();
    });
    std::cout << "up: " << host.Keep("toolbar-up") << std::endl;

    // Uninstall, answered Yes.
    Host::Click(Widget(FirstWindow(state), "remove"));
    state = host.WaitFor([](const QJsonObject& s) { return !s.value("dialogs").toArray().isEmpty(); });
    const QJsonObject box = state.value("dialogs").toArray().at(0).toObject();
    EXPECT_TRUE(box.value("texts").toArray().contains(
        QStringLiteral("Are you sure you want to completely remove \"Zorvo Explorer Toolbar\" from your computer?")))
        << QJsonDocument(box).toJson().toStdString();
    std::cout << "asked: " << host.Keep("toolbar-uninstall-question") << std::endl;
    QJsonObject yes;
    for (const QJsonValue& button : box.value("buttons").toArray())
        if (button.toObject().value("text").toString().remove('&') == QLatin1String("Yes"))
            yes = button.toObject();
    ASSERT_FALSE(yes.isEmpty());
    Host::Click(yes);
    // The page of the uninstalled toolbar in a new window, without the
    // toolbar; the old window is gone.
    state = host.WaitFor([](const QJsonObject& s) {
        const QJsonArray windows = s.value("windows").toArray();
        return windows.size() == 1 && FirstWindow(s).value("url").toString().endsWith("/bye.html") &&
               s.value("dialogs").toArray().isEmpty();
    });
    EXPECT_TRUE(FirstWindow(state).value("bands").toArray().isEmpty());
    EXPECT_FALSE(std::filesystem::exists(definition));
    EXPECT_FALSE(std::filesystem::exists(m_Common + "/Zorvo"));
    const std::string hive = MachineHive();
    EXPECT_EQ(hive.find("Zorvo Explorer Toolbar"), std::string::npos) << hive;
    // Neither the band's class nor its browser toolbar entry is left.
    EXPECT_EQ(hive.find("B7C1E2A4-5D36-4F8B-A1C9-3E2D4F6A7B81"), std::string::npos) << hive;
}

TEST_F(ToolbarInTheHost, ABadDefinitionShowsTheErrorText)
{
    Global().SetString(GS::ConfigPath, m_Site + "/bad.xml");
    Host host(m_Folder.File("host-state.json"), m_Base + "/bye.html");
    const QJsonObject state = host.WaitFor([](const QJsonObject& s) {
        const QJsonObject window = FirstWindow(s);
        return !window.value("loading").toBool() && !Widget(window, "ToolbarErrorMsg").isEmpty();
    });
    const QJsonObject error = Widget(FirstWindow(state), "ToolbarErrorMsg");
    EXPECT_EQ(error.value("text").toString(),
              QStringLiteral("(An error occurred while loading the toolbar configuration file)"));
    EXPECT_FALSE(error.value("enabled").toBool());
    std::cout << "error text: " << host.Keep("toolbar-error-text") << std::endl;
}

} // namespace ToolbarEndToEndTest
