#include "HostProgram.h"

#include "XServer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

extern char** environ;

namespace HostTesting {

HostProgram::HostProgram(const std::string& program, const std::string& statePath,
                         const std::vector<std::string>& arguments)
    : m_State(statePath)
{
    // The first state this host writes says that it answers requests from
    // then on; a state (or a picture) an earlier host left at this path
    // would be taken for it, and a request sent before the host is ready
    // ends it (SIGUSR1 is fatal until it is handled).
    RemoveState();
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::setenv("KYTO_BROWSER_HOST_STATE", statePath.c_str(), 1);
    if (::posix_spawn(&m_Process, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        m_Process = -1;
        m_End = "the host could not be started";
    }
    ::unsetenv("KYTO_BROWSER_HOST_STATE");
}

HostProgram::~HostProgram()
{
    if (m_Process > 0) {
        ::kill(m_Process, SIGTERM);
        ::waitpid(m_Process, nullptr, 0);
    }
}

void HostProgram::RemoveState() const
{
    const std::filesystem::path state(m_State);
    std::error_code error;
    std::filesystem::remove(state, error);
    const std::string pictures = state.filename().string() + ".window";
    for (const auto& entry : std::filesystem::directory_iterator(state.parent_path(), error))
        if (entry.path().filename().string().starts_with(pictures))
            std::filesystem::remove(entry.path(), error);
}

bool HostProgram::Ended()
{
    if (m_Process <= 0)
        return true;
    int status = 0;
    if (::waitpid(m_Process, &status, WNOHANG) != m_Process)
        return false;
    m_Process = -1;
    m_End = WIFSIGNALED(status) ? "the host was ended by signal " + std::to_string(WTERMSIG(status))
                                : "the host exited with status " + std::to_string(WEXITSTATUS(status));
    return true;
}

bool HostProgram::Newer(QJsonObject& read) const
{
    QFile file(QString::fromStdString(m_State));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    read = QJsonDocument::fromJson(file.readAll()).object();
    return read.value("sequence").toInt() > m_Sequence;
}

QJsonObject HostProgram::WaitFor(const std::function<bool(const QJsonObject&)>& ready)
{
    QJsonObject state;
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    // The host writes its state once when it is ready for requests: that
    // state is taken as it is, and every later one is asked for, so that
    // no request is left unanswered when the wait ends (an answer written
    // after the test has gone on would be read as the next host's).
    if (m_Sequence == 0) {
        QJsonObject read;
        while (!Newer(read) && !Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (Newer(read)) {
            m_Sequence = read.value("sequence").toInt();
            state = read;
            if (ready(state))
                return state;
        }
    }
    while (m_Sequence > 0 && !Ended() && std::chrono::steady_clock::now() < deadline) {
        const auto asked = std::chrono::steady_clock::now();
        ::kill(m_Process, SIGUSR1);
        QJsonObject read;
        while (!Newer(read) && !Ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!Newer(read))
            break;
        m_Sequence = read.value("sequence").toInt();
        state = read;
        if (ready(state))
            return state;
        const auto took = std::chrono::steady_clock::now() - asked;
        std::this_thread::sleep_for(std::max<std::chrono::steady_clock::duration>(took, std::chrono::milliseconds(250)));
    }
    ADD_FAILURE() << (Ended() ? m_End : std::string("the host never showed what was waited for"))
                  << "; last state: " << QJsonDocument(state).toJson().toStdString();
    return state;
}

std::string HostProgram::Keep(const std::string& name) const
{
    std::filesystem::create_directories("screenshots");
    const std::string path = std::filesystem::absolute("screenshots/" + name + ".png").string();
    std::error_code error;
    std::filesystem::copy_file(m_State + ".window0.png", path, std::filesystem::copy_options::overwrite_existing, error);
    return error ? std::string("(no picture)") : path;
}

void HostProgram::Click(const QJsonObject& widget)
{
    const int x = widget.value("x").toInt() + widget.value("width").toInt() / 2;
    const int y = widget.value("y").toInt() + widget.value("height").toInt() / 2;
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

void HostProgram::Type(const std::string& text)
{
    Run("xdotool type --delay 20 '" + text + "'");
}

void HostProgram::Key(const std::string& key)
{
    Run("xdotool key " + key);
}

QJsonObject FirstWindow(const QJsonObject& state)
{
    return state.value("windows").toArray().at(0).toObject();
}

QJsonObject Document(const QJsonObject& window, int index)
{
    return window.value("documents").toArray().at(index).toObject();
}

} // namespace HostTesting
