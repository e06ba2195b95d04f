#pragma once
// The console's settings: a settings section whose seven published
// properties are values of the key "\SOFTWARE\Zorvo\Kyto\3.50\Console",
// read and written at every access (a value equal to its default is
// deleted), under the user's hive, or the machine's when the user has none.
//
// The console keeps its settings per user: CreateConsoleConfig gives a user
// who has no key yet one of their own, filled from the machine's key (the
// machine's settings are a new user's starting values), so that what the
// user changes is kept in their own hive and the machine's key is only
// read.

#include <Pavex/PavexBaseConfig.h>

#include <cstdint>
#include <memory>
#include <string>

namespace KytoConsole {

class TConsoleConfigSection : public Pavex::TBaseConfigSection {
    PAVEX_DECLARE_CLASS(TConsoleConfigSection, Pavex::TBaseConfigSection)

public:
    // The key of the console's settings.
    static constexpr char KEY[] = "\\SOFTWARE\\Zorvo\\Kyto\\3.50\\Console";
    // Takes ownership of the storage.
    explicit TConsoleConfigSection(Pavex::TBaseConfigStorage* storage);
    ~TConsoleConfigSection() override;

    bool AlwaysOnTop() const { return GetBoolean(0); }
    void SetAlwaysOnTop(bool value) { SetBoolean(0, value); }
    // Rows kept at most; 0: unlimited.
    std::int32_t ConsoleMaxLines() const { return GetInteger(1); }
    void SetConsoleMaxLines(std::int32_t value) { SetInteger(1, value); }
    std::string WindowPos() const { return GetString(2); }
    void SetWindowPos(const std::string& value) { SetString(2, value); }
    // Follow new rows; false is "Scroll Lock".
    bool AutoScroll() const { return GetBoolean(3); }
    void SetAutoScroll(bool value) { SetBoolean(3, value); }
    std::string ListViewHeader() const { return GetString(4); }
    void SetListViewHeader(const std::string& value) { SetString(4, value); }
    std::string Server() const { return GetString(5); }
    void SetServer(const std::string& value) { SetString(5, value); }
    // 0 normal, 1 high, 2 low.
    std::int32_t UpdateSpeed() const { return GetInteger(6); }
    void SetUpdateSpeed(std::int32_t value) { SetInteger(6, value); }
};

// The user's key made from the machine's when the user has none (see
// above); true when the user has a key afterwards.
bool EnsureUserConsoleKey(const std::string& key = TConsoleConfigSection::KEY);

// The console's section over the user-then-machine storage of `key` (keys
// may be created, strings are not expanded), after EnsureUserConsoleKey.
std::unique_ptr<TConsoleConfigSection> CreateConsoleConfig(const std::string& key = TConsoleConfigSection::KEY);

} // namespace KytoConsole
