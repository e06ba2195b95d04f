// KytoConsole: watches an instance's live operations. Its first argument,
// when given, names the server to watch (and is remembered).

#include "MainWindow.h"

#include <PavexWidgets/PavexQtEnvironment.h>

#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT close the window as the user would, so that its
// settings are kept: the handler writes a byte the event loop reads.
int s_SignalPipe[2] = {-1, -1};

void Stop(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(s_SignalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(KytoConsole::TMainFrm::APPLICATION_TITLE));
    PavexWidgets::InstallQtEnvironment();
    const QStringList arguments = QCoreApplication::arguments();
    std::optional<std::string> first;
    if (arguments.size() > 1)
        first = arguments.at(1).toStdString();
    KytoConsole::TMainWindow window(first);
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_SignalPipe) == 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(s_SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, &window, [&window] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(s_SignalPipe[0], &byte, 1);
            QApplication::closeAllWindows();
            window.close();
        });
        struct sigaction action = {};
        action.sa_handler = &Stop;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }
    window.show();
    return QApplication::exec();
}
