#pragma once
// The world of an installer object's test: private hives (machine and
// user), a private temporary folder, the record file the test installer
// writes (ZORVO_TEST_RECORD), no proxy, and the helpers that read and set
// them. The environment is put back when the object goes.

#include <ZorvoSearchInstaller/CompanionProgram.h>

#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace ZorvoSearchInstaller::Testing {

// One run of the test installer, the installed program or its
// uninstaller, as the record file tells it.
struct Run {
    std::string role; // "installer", "program" or "uninstaller"
    std::vector<std::string> arguments; // its own path first
};

class InstallerEnvironment {
public:
    InstallerEnvironment()
    {
        Set("KYTO_REGISTRY_DIR", m_Root.File("registry"));
        Set("XDG_CONFIG_HOME", m_Root.File("config"));
        ::mkdir(m_Root.File("tmp").c_str(), 0700);
        Set("TMPDIR", m_Root.File("tmp"));
        Set("ZORVO_TEST_RECORD", m_Root.File("record.txt"));
        for (const char* name : {"ZORVO_TEST_INSTALLER_EXIT", "ZORVO_TEST_INSTALLER_OMIT", "ZORVO_TEST_INSTALLER_LEAVE",
                                 "ZORVO_TEST_UNINSTALL_EXIT",
                                 "http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"})
            Set(name, std::nullopt);
    }
    ~InstallerEnvironment()
    {
        for (const auto& [name, value] : m_Saved) {
            if (value.has_value())
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    InstallerEnvironment(const InstallerEnvironment&) = delete;
    InstallerEnvironment& operator=(const InstallerEnvironment&) = delete;

    // Sets (or with nothing, removes) an environment variable until the end.
    void Set(const std::string& name, const std::optional<std::string>& value)
    {
        if (!m_Saved.contains(name)) {
            const char* saved = std::getenv(name.c_str());
            m_Saved[name] = saved != nullptr ? std::optional<std::string>(saved) : std::nullopt;
        }
        if (value.has_value())
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

    const Vorsk::Testing::ScratchDirectory& Root() const { return m_Root; }
    std::string Folder(const std::string& name) const { return m_Root.File(name); }
    std::string TemporaryFolder() const { return m_Root.File("tmp"); }

    // The names in the temporary folder (the object leaves none).
    std::vector<std::string> TemporaryEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(TemporaryFolder()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // ---- The hives ----

    static void SetMachineText(const std::u16string& key, const std::u16string& name, const std::u16string& text)
    {
        Change(Platform::RegistryStore::MachineHivePath(), [&](Platform::RegistryHive& hive) {
            hive.SetValue(key, name, Platform::RegistryValue::Text(text));
        });
    }
    static void SetMachineNumber(const std::u16string& key, const std::u16string& name, std::uint32_t number)
    {
        Change(Platform::RegistryStore::MachineHivePath(), [&](Platform::RegistryHive& hive) {
            hive.SetValue(key, name, Platform::RegistryValue::Number(number));
        });
    }
    static void DeleteMachineValue(const std::u16string& key, const std::u16string& name)
    {
        Change(Platform::RegistryStore::MachineHivePath(),
               [&](Platform::RegistryHive& hive) { hive.DeleteValue(key, name); });
    }
    // The pages of `domains` (";" between them) may use the object.
    static void AllowDomains(const std::u16string& domains)
    {
        SetMachineText(ALLOWED_DOMAINS_KEY, ALLOWED_DOMAINS_VALUE, domains);
    }
    // A text of a hive; nothing when it is missing.
    static std::optional<std::u16string> MachineText(const std::u16string& key, const std::u16string& name)
    {
        return Text(Platform::RegistryStore::MachineHivePath(), key, name);
    }
    static std::optional<std::u16string> UserText(const std::u16string& key, const std::u16string& name)
    {
        return Text(Platform::RegistryStore::UserHivePath(), key, name);
    }

    // ---- The test installer's records ----

    std::vector<Run> Runs() const
    {
        std::vector<Run> runs;
        std::istringstream lines(Vorsk::Testing::ReadFile(m_Root.File("record.txt")));
        std::string line;
        std::optional<Run> current;
        while (std::getline(lines, line)) {
            if (line.rfind("run ", 0) == 0)
                current = Run{line.substr(4), {}};
            else if (line.rfind("arg ", 0) == 0 && current.has_value())
                current->arguments.push_back(line.substr(4));
            else if (line == "end" && current.has_value())
                runs.push_back(*std::exchange(current, std::nullopt));
        }
        return runs;
    }
    std::vector<Run> RunsOf(const std::string& role) const
    {
        std::vector<Run> found;
        for (Run& run : Runs())
            if (run.role == role)
                found.push_back(std::move(run));
        return found;
    }
    // Waits for the first run of `role`: the started program records its
    // run after Install returned. Nothing when none came (after a long
    // while, for a broken build only).
    std::optional<Run> WaitForRun(const std::string& role) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (;;) {
            std::vector<Run> found = RunsOf(role);
            if (!found.empty())
                return found.front();
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    template <class Body>
    static void Change(const std::string& hive, Body body)
    {
        ASSERT_EQ(Platform::RegistryStore::Update(hive, [&](Platform::RegistryHive& opened) {
                      body(opened);
                      return true;
                  }),
                  0);
    }
    static std::optional<std::u16string> Text(const std::string& path, const std::u16string& key,
                                              const std::u16string& name)
    {
        Platform::RegistryHive hive;
        Platform::RegistryStore::Read(path, hive);
        Platform::RegistryValue value;
        std::u16string text;
        if (!hive.GetValue(key, name, value) || !value.AsText(text))
            return std::nullopt;
        return text;
    }

    Vorsk::Testing::ScratchDirectory m_Root;
    std::map<std::string, std::optional<std::string>> m_Saved;
};

} // namespace ZorvoSearchInstaller::Testing
