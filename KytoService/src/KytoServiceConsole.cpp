#include "KytoServiceConsole.h"

#include "KytoServiceException.h"

#include <VorskWindows/VorskConsoleLog.h>

#include <VorskCore/VorskBaseLog.h>

#include <Platform/Utf8.h>

#include <cerrno>
#include <unistd.h>

namespace KytoServiceNS {

namespace ServiceConsoleDetail {

constexpr std::int32_t CONSOLE_WIDTH = 800;
constexpr std::int32_t CONSOLE_HEIGHT = 600;
constexpr std::uint32_t CONSOLE_LINES = 1000;

// The service log as lines on standard error. Each line is one write, so
// that lines of other writers do not cut into it.
class StandardErrorLog : public Vorsk::BaseLog {
protected:
    void vOutputLine(const std::u16string& line, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& entry) override
    {
        // The header of a text log says nothing here.
        if (entry.IsNull())
            return;
        const std::string text = Platform::NarrowToUtf8(SeverityName(entry->GetSeverity()) + u": " + line) + "\n";
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t written = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
            if (written < 0 && errno == EINTR)
                continue;
            // Nowhere to tell of a standard error that takes nothing.
            if (written <= 0)
                return;
            done += static_cast<std::size_t>(written);
        }
    }

private:
    static const std::u16string& SeverityName(Vorsk::LogEntryCallInterface::EntrySeverities severity)
    {
        using Entry = Vorsk::LogEntryCallInterface;
        switch (severity) {
        case Entry::IMPORTANT: return Entry::NAME_IMPORTANT;
        case Entry::WARNING: return Entry::NAME_WARNING;
        case Entry::ERROR: return Entry::NAME_AN_ERROR;
        case Entry::FATAL: return Entry::NAME_FATAL;
        default: return Entry::NAME_NORMAL;
        }
    }
};

} // namespace ServiceConsoleDetail

namespace SCD = ServiceConsoleDetail;

ServiceConsole::ServiceConsole(bool standalone, const std::u16string& instanceName,
                               VorskThread::EventSemaphore* stopEvent)
{
    if (standalone && ::isatty(STDOUT_FILENO)) {
        const Vorsk::SmartPtr<VorskWindows::ConsoleLog> console(new VorskWindows::ConsoleLog(
            Title(instanceName), SCD::CONSOLE_WIDTH, SCD::CONSOLE_HEIGHT, nullptr, stopEvent, SCD::CONSOLE_LINES));
        console->Show();
        m_Log = console;
    } else {
        m_Log = new SCD::StandardErrorLog;
    }
}

ServiceConsole::~ServiceConsole() = default;

std::u16string ServiceConsole::Title(const std::u16string& instanceName)
{
    return ServiceText(ServiceMsg::DISPLAY_NAME) + u" [" + instanceName + u"]";
}

} // namespace KytoServiceNS
