// KytoBrowserHost: the browser of the toolbar. A window over QtWebEngine
// whose band site hosts the bands registered as the browser's toolbars
// (HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Internet Explorer\Toolbar": one
// value per class id) above the page.
//
//   KytoBrowserHost [--no-bands] [--band {class id}]... [address]
//
// The bands are created through the COM runtime's class registry. Each new
// window (a page that opens one, "navigate in a new window", the browser
// application object) hosts the bands registered when it opens. The
// process serves the browser application class (CLSID_BrowserApplication)
// to the code it loads: each object is a new window, hidden until made
// visible. With KYTO_BROWSER_HOST_STATE naming a file, each SIGUSR1 writes
// what the host shows into it (HostState.h). As root (CI), QtWebEngine
// runs without its sandbox.

#include "BrowserHost.h"
#include "HostState.h"

#include <Pavex/PavexClassFactory.h>

#include <VorskCOMHelper/VorskCOMApartment.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexStrings.h>

#include <Platform/ComGuid.h>
#include <Platform/Utf8.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<Platform::CLSID> RegisteredToolbars()
{
    std::vector<Platform::CLSID> classes;
    try {
        Pavex::TPavexRegistry registry(Pavex::HKEY_LOCAL_MACHINE, Pavex::KEY_READ);
        if (!registry.TryOpenKey("\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar"))
            return classes;
        Pavex::TStringList names;
        registry.GetValueNames(&names);
        for (std::int32_t i = 0; i < names.Count(); ++i) {
            Platform::CLSID clsid{};
            const std::u16string text = Platform::WidenUtf8(names.Get(i));
            if (Platform::SUCCEEDED(Platform::CLSIDFromString(text.c_str(), &clsid)))
                classes.push_back(clsid);
        }
    } catch (const Pavex::EPavexException&) {
    }
    return classes;
}

void AddBands(KytoBrowserHost::BrowserHostWindow& window, const std::vector<Platform::CLSID>& classes)
{
    for (const Platform::CLSID& clsid : classes) {
        Platform::IUnknown* band = nullptr;
        const Platform::HRESULT result =
            VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, Platform::IID_IUnknown,
                                       reinterpret_cast<void**>(&band));
        if (Platform::FAILED(result) || band == nullptr) {
            std::fprintf(stderr, "KytoBrowserHost: a band could not be created (0x%08x)\n",
                         static_cast<unsigned>(result));
            continue;
        }
        if (!window.AddBand(band))
            std::fprintf(stderr, "KytoBrowserHost: a band refused its site\n");
        band->Release();
    }
}

// The browser application: each object a new window, hidden until shown.
Platform::HRESULT NewBrowserApplication(Platform::REFIID iid, void** object)
{
    KytoBrowserHost::BrowserHostWindow* window =
        KytoBrowserHost::BrowserHostWindow::OpenWindow(QUrl(QStringLiteral("about:blank")), false);
    return window->Browser().QueryInterface(iid, object);
}

Platform::HRESULT CreateBrowserApplication(Platform::REFCLSID, Platform::REFIID iid, void** object)
{
    static Pavex::TFunctionClassFactory factory(&NewBrowserApplication);
    return factory.QueryInterface(iid, object);
}

const VorskCOM::ClassRegistrationData BROWSER_APPLICATION{&Platform::CLSID_BrowserApplication,
                                                          u"KytoBrowserHost.Application", nullptr,
                                                          u"Kyto Browser Host application", u"Apartment"};

// SIGUSR1 asks for the host's state: the handler only writes to a pipe.
int g_StatePipe[2] = {-1, -1};

void AskForState(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_StatePipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (::geteuid() == 0) {
        const char* flags = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
        std::string value = flags != nullptr ? flags : "";
        if (value.find("--no-sandbox") == std::string::npos)
            value += " --no-sandbox";
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", value.c_str(), 1);
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KytoBrowserHost"));
    VorskCOM::CoInitialize(nullptr);
    const VorskCOM::ClassRegistrar browserApplication(BROWSER_APPLICATION, &CreateBrowserApplication);

    std::unique_ptr<QSocketNotifier> stateRequests;
    const char* statePath = std::getenv("KYTO_BROWSER_HOST_STATE");
    if (statePath != nullptr && *statePath != '\0' && ::pipe2(g_StatePipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        const QString path = QString::fromLocal8Bit(statePath);
        stateRequests = std::make_unique<QSocketNotifier>(g_StatePipe[0], QSocketNotifier::Read);
        QObject::connect(stateRequests.get(), &QSocketNotifier::activated, [path] {
            char bytes[64];
            while (::read(g_StatePipe[0], bytes, sizeof bytes) > 0) {
            }
            if (!KytoBrowserHost::WriteHostState(path))
                std::fprintf(stderr, "KytoBrowserHost: the state could not be written\n");
        });
        struct sigaction action {};
        action.sa_handler = &AskForState;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR1, &action, nullptr);
        // The first state says that requests are answered from now on.
        QTimer::singleShot(0, [path] { KytoBrowserHost::WriteHostState(path); });
    }

    bool registered = true;
    std::vector<Platform::CLSID> classes;
    QString address = QStringLiteral("about:blank");
    const QStringList arguments = QApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--no-bands")) {
            registered = false;
        } else if (arguments[i] == QLatin1String("--band") && i + 1 < arguments.size()) {
            Platform::CLSID clsid{};
            const std::u16string text = arguments[++i].toStdU16String();
            if (Platform::SUCCEEDED(Platform::CLSIDFromString(text.c_str(), &clsid)))
                classes.push_back(clsid);
        } else {
            address = arguments[i];
        }
    }
    // The registered toolbars are read again for each window: one
    // unregistered since no longer shows in new windows.
    KytoBrowserHost::BrowserHostWindow::SetNewWindowHook([classes, registered](KytoBrowserHost::BrowserHostWindow& window) {
        std::vector<Platform::CLSID> bands = classes;
        if (registered)
            for (const Platform::CLSID& clsid : RegisteredToolbars())
                if (std::find(bands.begin(), bands.end(), clsid) == bands.end())
                    bands.push_back(clsid);
        AddBands(window, bands);
    });
    QUrl url = QUrl::fromUserInput(address, QDir::currentPath(), QUrl::AssumeLocalFile);
    KytoBrowserHost::BrowserHostWindow::OpenWindow(url);
    const int result = QApplication::exec();
    KytoBrowserHost::BrowserHostWindow::SetNewWindowHook(nullptr);
    VorskCOM::CoFreeUnusedLibraries();
    VorskCOM::CoUninitialize();
    return result;
}
