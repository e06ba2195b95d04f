// KytoBrowserHost: the browser of the toolbar. A window over QtWebEngine
// whose band site hosts the bands registered as the browser's toolbars
// (HKEY_LOCAL_MACHINE "SOFTWARE\Microsoft\Internet Explorer\Toolbar": one
// value per class id), each on a row of its own above the page.
//
//   KytoBrowserHost [--no-bands] [--band {class id}]... [address]
//
// The bands are created through the COM runtime's class registry. Each new
// window (a page that opens one, "navigate in a new window") hosts them
// too. As root (CI), QtWebEngine runs without its sandbox.

#include "BrowserHost.h"

#include <VorskCOMHelper/VorskCOMApartment.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexStrings.h>

#include <Platform/ComGuid.h>
#include <Platform/Utf8.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

#include <unistd.h>

#include <cstdio>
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
    if (registered)
        for (const Platform::CLSID& clsid : RegisteredToolbars())
            classes.push_back(clsid);

    KytoBrowserHost::BrowserHostWindow::SetNewWindowHook(
        [classes](KytoBrowserHost::BrowserHostWindow& window) { AddBands(window, classes); });
    QUrl url = QUrl::fromUserInput(address, QDir::currentPath(), QUrl::AssumeLocalFile);
    KytoBrowserHost::BrowserHostWindow::OpenWindow(url);
    const int result = QApplication::exec();
    KytoBrowserHost::BrowserHostWindow::SetNewWindowHook(nullptr);
    VorskCOM::CoFreeUnusedLibraries();
    VorskCOM::CoUninitialize();
    return result;
}
