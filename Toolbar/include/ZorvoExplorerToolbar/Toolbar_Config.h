#pragma once
// The toolbar's registry settings: three sections of the component
// library, read and written in the registry at every access (nothing cached).
//
//   GlobalSystem   HKEY_LOCAL_MACHINE "SOFTWARE\Zorvo\ExplorerToolbar\System":
//                  what the installer object wrote (definition address,
//                  pages and messages, allowed domains, install state)
//   System         HKEY_CURRENT_USER, the same path: display settings
//                  (row placement, highlight mode and colours, debug switch)
//   VisualItems    HKEY_CURRENT_USER "SOFTWARE\Zorvo\ExplorerToolbar\VisualItems":
//                  the search boxes' histories, one value per box
//
// A property equal to its default is deleted rather than written. Registry
// errors read as defaults; failed writes are ignored.
//
// One settings object serves the process (ToolbarSettings()); it is freed
// when the toolbar's code is unloaded, and Free fails "PRE: Do not free a
// singleton directly.".

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/PavexBaseConfig.h>
#include <Pavex/PavexColors.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace Toolbar::Settings {

inline constexpr const char* SYSTEM_KEY = "SOFTWARE\\Zorvo\\ExplorerToolbar\\System";
inline constexpr const char* VISUAL_ITEMS_KEY = "SOFTWARE\\Zorvo\\ExplorerToolbar\\VisualItems";
inline constexpr const char* TOOLBAR_KEY = "SOFTWARE\\Zorvo\\ExplorerToolbar";

inline constexpr Pavex::TColor DEFAULT_HIGHLIGHT_SINGLE_COLOR = 0x00B9F7FF;
inline constexpr std::int32_t DEFAULT_HIGHLIGHT_MODE = 2;
inline constexpr std::size_t HIGHLIGHT_COLOR_COUNT = 10;
using THighlightColors = std::array<Pavex::TColor, HIGHLIGHT_COLOR_COUNT>;
// 0x00B2FDFF, 0x00BFBFFF, 0x00FFE6B8, 0x00E9BDFF, 0x00E8FFB7, 0x00B4E7FF,
// 0x00FFBBE9, 0x00B7FFB6, 0x00FFB9BA, 0x00B5FFE5.
ZORVOEXPLORERTOOLBAR_EXPORT const THighlightColors& DefaultHighlightColors();

// Colours stored through the binary property "Data": a 32-bit
// little-endian count, then that many 32-bit colours (0x00BBGGRR). A count
// larger than the data holds does not read.
class ZORVOEXPLORERTOOLBAR_EXPORT TPersistentColorArray : public Pavex::TPersistent {
    PAVEX_DECLARE_CLASS(TPersistentColorArray, Pavex::TPersistent)

public:
    TPersistentColorArray();
    ~TPersistentColorArray() override;

    std::vector<Pavex::TColor> Colors;

    void DefineProperties(Pavex::TFiler& filer) override;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConfigGlobalSystemSection : public Pavex::TBaseConfigSection {
    PAVEX_DECLARE_CLASS(TToolbarConfigGlobalSystemSection, Pavex::TBaseConfigSection)

public:
    enum Index : std::int32_t {
        Initialized = 0,
        ConfigURL,
        InstalledPageURL,
        UninstalledPageURL,
        ConfirmUninstallMsg,
        UninstallSuccessMsg,
        UninstallFailureMsg,
        ConfigPath,
        InstallDomain,
        AdditionalInstallDomains,
        InstallDomainSet,
        InstallDone,
    };

    // Takes the storage.
    explicit TToolbarConfigGlobalSystemSection(Pavex::TBaseConfigStorage* storage);
    ~TToolbarConfigGlobalSystemSection() override;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConfigSystemSection : public Pavex::TBaseConfigSection {
    PAVEX_DECLARE_CLASS(TToolbarConfigSystemSection, Pavex::TBaseConfigSection)

public:
    enum Index : std::int32_t { Initialized = 0, HighlightAuto, HighlightMode, HighlightSingleColor, DebugXMLErrors };

    explicit TToolbarConfigSystemSection(Pavex::TBaseConfigStorage* storage);
    ~TToolbarConfigSystemSection() override;

    // The colours of "HighlightColors" (empty when absent or unreadable).
    std::vector<Pavex::TColor> StoredHighlightColors() const;
    // Always ten: the stored ones, the defaults from the first missing index
    // on (all of them when none is stored).
    THighlightColors HighlightColors() const;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConfigVisualItemsSection : public Pavex::TBaseConfigSection {
    PAVEX_DECLARE_CLASS(TToolbarConfigVisualItemsSection, Pavex::TBaseConfigSection)

public:
    explicit TToolbarConfigVisualItemsSection(Pavex::TBaseConfigStorage* storage);
    ~TToolbarConfigVisualItemsSection() override;

    // A named text value: the stored text, or the default.
    std::string ReadString(const std::string& name, const std::string& defaultValue) const;
    // Stores the text, or deletes the value when it equals the default.
    void WriteString(const std::string& name, const std::string& text, const std::string& defaultValue);
    // A search box's history as comma text, most recent first (an entry
    // quoted when it holds a comma, blank or quote); empty deletes it.
    std::vector<std::string> ReadHistory(const std::string& name) const;
    void WriteHistory(const std::string& name, const std::vector<std::string>& entries);
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConfig {
public:
    TToolbarConfig(const TToolbarConfig&) = delete;
    TToolbarConfig& operator=(const TToolbarConfig&) = delete;

    TToolbarConfigGlobalSystemSection& GlobalSystem() const noexcept { return *m_GlobalSystem; }
    TToolbarConfigSystemSection& System() const noexcept { return *m_System; }
    TToolbarConfigVisualItemsSection& VisualItems() const noexcept { return *m_VisualItems; }

    // A direct free: refused, "PRE: Do not free a singleton directly.".
    void Free();

private:
    friend class SingletonAccess;
    TToolbarConfig();
    ~TToolbarConfig();

    std::unique_ptr<TToolbarConfigGlobalSystemSection> m_GlobalSystem;
    std::unique_ptr<TToolbarConfigSystemSection> m_System;
    std::unique_ptr<TToolbarConfigVisualItemsSection> m_VisualItems;
};

// The process's settings, made on first use.
ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConfig& ToolbarSettings();

} // namespace Toolbar::Settings
