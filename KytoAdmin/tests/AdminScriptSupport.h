#pragma once
// Administration scripts as administrators run them: KytoScript (the
// program, KYTO_SCRIPT_PROGRAM) run on a script file with its words, its
// exit status and both output streams kept; and the module registered in a
// registry hive of the test's own (KYTO_REGISTRY_DIR) for the length of a
// case, so that scripts create the root by its ProgID.

#include <VorskTestSupport.h>

#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace KytoAdmin::Testing {

struct ScriptRun {
    int status = -1;
    std::string output;
    std::string errors;
};

// KytoScript with `words`, to its end; its streams go through files of
// `folder`.
inline ScriptRun RunKytoScript(const std::string& folder, const std::vector<std::string>& words)
{
    static int runs = 0;
    const std::string files = folder + "/script-run" + std::to_string(++runs);
    std::vector<std::string> all{KYTO_SCRIPT_PROGRAM};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : all)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (files + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (files + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    ScriptRun run;
    pid_t process = -1;
    if (posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(process, &status, 0) == process && WIFEXITED(status))
            run.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = Vorsk::Testing::ReadFile(files + ".out");
    run.errors = Vorsk::Testing::ReadFile(files + ".err");
    return run;
}

// The lines of a script's output.
inline std::vector<std::string> OutputLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    if (start < output.size())
        lines.push_back(output.substr(start));
    return lines;
}

// The module registered (KYTO_ADMIN_MODULE) for the object's life, in the
// hive KYTO_REGISTRY_DIR names; without one, in a hive of a scratch folder
// set for the object's life.
class RegisteredModule {
public:
    RegisteredModule()
    {
        if (const char* hive = std::getenv("KYTO_REGISTRY_DIR")) {
            m_Saved = hive;
        } else {
            ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("registry").c_str(), 1);
        }
        m_Registered = RunKytoScript(m_Folder.Path(), {"-RegServer", KYTO_ADMIN_MODULE});
    }
    ~RegisteredModule()
    {
        RunKytoScript(m_Folder.Path(), {"-UnregServer", KYTO_ADMIN_MODULE});
        if (!m_Saved)
            ::unsetenv("KYTO_REGISTRY_DIR");
    }
    RegisteredModule(const RegisteredModule&) = delete;
    RegisteredModule& operator=(const RegisteredModule&) = delete;

    // The registration's run (status 0 when it took).
    const ScriptRun& Registration() const { return m_Registered; }
    const Vorsk::Testing::ScratchDirectory& Folder() const { return m_Folder; }
    // Writes `text` as the script `name` and runs it with `words`.
    ScriptRun Run(const std::string& name, const std::string& text, const std::vector<std::string>& words) const
    {
        std::vector<std::string> all{m_Folder.Create(name, text)};
        all.insert(all.end(), words.begin(), words.end());
        return RunKytoScript(m_Folder.Path(), all);
    }

private:
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::optional<std::string> m_Saved;
    ScriptRun m_Registered;
};

} // namespace KytoAdmin::Testing
