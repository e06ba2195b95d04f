#pragma once
// Administrators' scripts run as they run them: KytoScript (the program
// this test program depends on) with its words, to its end, its output and
// errors read back from files of a scratch folder.

#include <VorskTestSupport.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace KytoAdmin::Testing {

struct KytoScriptOutcome {
    int status = -1;
    std::string output;
    std::string errors;
};

// KytoScript with `words`; its files under `folder`, named after `name`.
inline KytoScriptOutcome RunKytoScriptIn(const Vorsk::Testing::ScratchDirectory& folder, const std::string& name,
                                         const std::vector<std::string>& words)
{
    const std::string files = folder.File(name);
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
    KytoScriptOutcome outcome;
    pid_t process = -1;
    if (posix_spawn(&process, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        if (::waitpid(process, &status, 0) == process && WIFEXITED(status))
            outcome.status = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    outcome.output = Vorsk::Testing::ReadFile(files + ".out");
    outcome.errors = Vorsk::Testing::ReadFile(files + ".err");
    return outcome;
}

// The lines of a script's output.
inline std::vector<std::string> OutputLines(const std::string& output)
{
    std::vector<std::string> lines;
    for (std::size_t start = 0, end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

} // namespace KytoAdmin::Testing
