#pragma once
// A private root for the registration tests: a folder that stands for "/"
// (KYTO_ROOT), holding an installation of the service program as the
// package lays it out (usr/sbin/KytoService, a copy of the built program;
// usr/share/kyto with the definitions; optionally the installed unit in
// usr/lib/systemd/system), and the machine's folders a test asks for. The
// program runs from there with a systemctl stand-in that logs its calls
// and says every unit is inactive; systemd-sysusers is the real one, which
// creates the accounts in the root's etc/passwd. Snapshots of the root's
// files tell what a run wrote.

#include <VorskTestSupport.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing {

struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;
};

// Every file, link and folder below a folder: its kind and content (a
// link's target).
using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeSnapshot(const std::string& folder)
{
    Snapshot snapshot;
    namespace fs = std::filesystem;
    if (!fs::exists(fs::symlink_status(folder)))
        return snapshot;
    for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string path = entry->path().string().substr(folder.size());
        if (entry->is_symlink())
            snapshot[path] = "link " + fs::read_symlink(entry->path()).string();
        else if (entry->is_directory())
            snapshot[path] = "folder";
        else
            snapshot[path] = "file " + Vorsk::Testing::ReadFile(entry->path().string());
    }
    return snapshot;
}

// What differs between two snapshots, one line a path.
inline std::string Differences(const Snapshot& before, const Snapshot& after)
{
    std::string text;
    for (const auto& [path, what] : after) {
        const auto was = before.find(path);
        if (was == before.end())
            text += "+ " + path + "\n";
        else if (was->second != what)
            text += "~ " + path + "\n";
    }
    for (const auto& [path, what] : before)
        if (after.find(path) == after.end())
            text += "- " + path + "\n";
    return text;
}

class PrivateRoot {
public:
    // The variables the program reads for its machine paths, saved and put
    // back.
    static constexpr const char* VARIABLES[] = {"KYTO_ROOT",     "KYTO_REGISTRY_DIR",  "KYTO_SYSTEMD_UNIT_DIR",
                                                "KYTO_SYSUSERS_DIR", "KYTO_SYSLOG_SOCKET", "PATH"};

    PrivateRoot()
    {
        for (const char* name : VARIABLES)
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
        for (const char* name : VARIABLES)
            if (std::string(name) != "PATH")
                ::unsetenv(name);
        m_Root = m_Folder.File("root");
        Make("");
        ::setenv("KYTO_ROOT", m_Root.c_str(), 1);
        ::setenv("KYTO_SYSLOG_SOCKET", m_Folder.File("syslog").c_str(), 1);
        // A systemctl that only logs its calls; every unit is inactive.
        std::filesystem::create_directory(m_Folder.File("bin"));
        m_Folder.Create("bin/systemctl", "#!/bin/sh\necho \"$*\" >> \"" + m_Folder.File("calls") +
                                             "\"\n[ \"$1\" = is-active ] && echo inactive && exit 3\nexit 0\n");
        ::chmod(m_Folder.File("bin/systemctl").c_str(), 0755);
        ::setenv("PATH", (m_Folder.File("bin") + ":" + (m_Saved.count("PATH") ? m_Saved["PATH"] : "")).c_str(), 1);
    }
    ~PrivateRoot()
    {
        for (const char* name : VARIABLES)
            ::unsetenv(name);
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    PrivateRoot(const PrivateRoot&) = delete;
    PrivateRoot& operator=(const PrivateRoot&) = delete;

    // The root's folder; `path` below it.
    const std::string& Root() const { return m_Root; }
    std::string Path(const std::string& path) const { return m_Root + path; }
    // A folder of the test beside the root.
    std::string Beside(const std::string& name) const { return m_Folder.File(name); }
    // Makes the folder `path` below the root, with its parents.
    void Make(const std::string& path) const { std::filesystem::create_directories(m_Root + path); }

    // The program and its definitions where the package installs them;
    // with `unit`, the default instance's unit too, as the build installs
    // it (the template with the installed program).
    void Install(bool unit = false) const
    {
        const auto over = std::filesystem::copy_options::overwrite_existing;
        Make("/usr/sbin");
        std::filesystem::copy_file(KYTO_SERVICE_PROGRAM, Program(), over);
        Make("/usr/share/kyto/Instance/default");
        std::filesystem::copy_file(std::string(KYTO_SERVICE_SHARE) + "/Instance/Defaults.xml",
                                   Path("/usr/share/kyto/Instance/Defaults.xml"), over);
        std::filesystem::copy_file(std::string(KYTO_SERVICE_SHARE) + "/Instance/default/StopWords.txt",
                                   Path("/usr/share/kyto/Instance/default/StopWords.txt"), over);
        if (unit) {
            Make("/usr/lib/systemd/system");
            Vorsk::Testing::WriteFile(Path("/usr/lib/systemd/system/KYTO3_5.service"), InstalledUnitText());
        }
    }
    std::string Program() const { return Path("/usr/sbin/KytoService"); }
    // The unit the build installs, for the program in /usr/sbin.
    static std::string InstalledUnitText()
    {
        std::string text = Vorsk::Testing::ReadFile(KYTO_SERVICE_UNIT_TEMPLATE);
        const std::string marker = "@KYTO_SERVICE_PROGRAM@";
        text.replace(text.find(marker), marker.size(), "/usr/sbin/KytoService");
        return text;
    }

    // Runs the installed program with `arguments` (shell words) and the
    // root's environment.
    Outcome Run(const std::string& arguments, const std::string& program = std::string()) const
    {
        const std::string errors = m_Folder.File("errors");
        const std::string output = Vorsk::Testing::CommandOutput("'" + (program.empty() ? Program() : program) + "' " +
                                                                 arguments + " 2>'" + errors + "'; echo \"status=$?\"");
        const std::size_t at = output.rfind("status=");
        return {std::atoi(output.c_str() + at + 7), output.substr(0, at), Vorsk::Testing::ReadFile(errors)};
    }
    // The calls of the systemctl stand-in.
    std::string Calls() const { return Vorsk::Testing::ReadFile(m_Folder.File("calls")); }
    // Puts a tool before the real ones: a shell script.
    void Replace(const std::string& tool, const std::string& script) const
    {
        m_Folder.Create("bin/" + tool, "#!/bin/sh\n" + script);
        ::chmod(m_Folder.File("bin/" + tool).c_str(), 0755);
    }

    Snapshot Take() const { return TakeSnapshot(m_Root); }

private:
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::string m_Root;
    std::map<std::string, std::string> m_Saved;
};

} // namespace KytoServiceNS::Testing
