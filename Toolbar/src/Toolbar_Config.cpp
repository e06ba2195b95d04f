#include <ZorvoExplorerToolbar/Toolbar_Config.h>

#include <Pavex/PavexFiler.h>
#include <Pavex/PavexRegistryConfigStorage.h>
#include <Pavex/PavexStreams.h>
#include <Pavex/PavexStrings.h>

#include <mutex>

namespace Toolbar::Settings {

const THighlightColors& DefaultHighlightColors()
{
    static const THighlightColors COLORS = {0x00B2FDFF, 0x00BFBFFF, 0x00FFE6B8, 0x00E9BDFF, 0x00E8FFB7,
                                            0x00B4E7FF, 0x00FFBBE9, 0x00B7FFB6, 0x00FFB9BA, 0x00B5FFE5};
    return COLORS;
}

// ---- the colour array ---------------------------------------------------------

PAVEX_DEFINE_CLASS(TPersistentColorArray)

TPersistentColorArray::TPersistentColorArray() = default;
TPersistentColorArray::~TPersistentColorArray() = default;

void TPersistentColorArray::DefineProperties(Pavex::TFiler& filer)
{
    TPersistent::DefineProperties(filer);
    filer.DefineBinaryProperty(
        "Data",
        [this](Pavex::TStream& stream) {
            std::uint8_t bytes[4];
            stream.ReadBuffer(bytes, 4);
            const std::uint32_t count = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                        (static_cast<std::uint32_t>(bytes[3]) << 24);
            // The count must fit the data: nothing is read past it.
            const std::int64_t left = stream.Size() - stream.Position();
            if (static_cast<std::uint64_t>(count) * 4 > static_cast<std::uint64_t>(left))
                throw Pavex::EReadError("Colour count beyond the data");
            Colors.clear();
            Colors.reserve(count);
            for (std::uint32_t i = 0; i < count; ++i) {
                stream.ReadBuffer(bytes, 4);
                Colors.push_back(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) |
                                 (static_cast<std::uint32_t>(bytes[3]) << 24));
            }
        },
        [this](Pavex::TStream& stream) {
            auto put = [&stream](std::uint32_t value) {
                const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                               static_cast<std::uint8_t>(value >> 16),
                                               static_cast<std::uint8_t>(value >> 24)};
                stream.WriteBuffer(bytes, 4);
            };
            put(static_cast<std::uint32_t>(Colors.size()));
            for (const Pavex::TColor color : Colors)
                put(color);
        },
        !Colors.empty());
}

// ---- sections -------------------------------------------------------------------

PAVEX_DEFINE_CLASS(TToolbarConfigVisualItemsSection)

TToolbarConfigGlobalSystemSection::TToolbarConfigGlobalSystemSection(Pavex::TBaseConfigStorage* storage)
    : TBaseConfigSection(storage, StaticClass())
{
}

TToolbarConfigGlobalSystemSection::~TToolbarConfigGlobalSystemSection() = default;

TToolbarConfigSystemSection::TToolbarConfigSystemSection(Pavex::TBaseConfigStorage* storage)
    : TBaseConfigSection(storage, StaticClass())
{
}

TToolbarConfigSystemSection::~TToolbarConfigSystemSection() = default;

std::vector<Pavex::TColor> TToolbarConfigSystemSection::StoredHighlightColors() const
{
    TPersistentColorArray colors;
    if (!ReadPersistent("HighlightColors", &colors))
        return {};
    return colors.Colors;
}

THighlightColors TToolbarConfigSystemSection::HighlightColors() const
{
    THighlightColors colors = DefaultHighlightColors();
    const std::vector<Pavex::TColor> stored = StoredHighlightColors();
    for (std::size_t i = 0; i < stored.size() && i < colors.size(); ++i)
        colors[i] = stored[i];
    return colors;
}

TToolbarConfigVisualItemsSection::TToolbarConfigVisualItemsSection(Pavex::TBaseConfigStorage* storage)
    : TBaseConfigSection(storage, StaticClass())
{
}

TToolbarConfigVisualItemsSection::~TToolbarConfigVisualItemsSection() = default;

std::string TToolbarConfigVisualItemsSection::ReadString(const std::string& name, const std::string& defaultValue) const
{
    std::string value;
    if (!Storage()->ReadString(name, value))
        return defaultValue;
    return value;
}

void TToolbarConfigVisualItemsSection::WriteString(const std::string& name, const std::string& text,
                                                   const std::string& defaultValue)
{
    if (text == defaultValue)
        Storage()->DeleteValue(name);
    else
        Storage()->WriteString(name, text);
}

std::vector<std::string> TToolbarConfigVisualItemsSection::ReadHistory(const std::string& name) const
{
    Pavex::TStringList list;
    list.SetCommaText(ReadString(name, ""));
    std::vector<std::string> entries;
    for (std::int32_t i = 0; i < list.Count(); ++i)
        entries.push_back(list.Get(i));
    return entries;
}

void TToolbarConfigVisualItemsSection::WriteHistory(const std::string& name, const std::vector<std::string>& entries)
{
    Pavex::TStringList list;
    for (const std::string& entry : entries)
        list.Add(entry);
    WriteString(name, entries.empty() ? std::string() : list.CommaText(), "");
}

// ---- the settings object -------------------------------------------------------------

using GS = TToolbarConfigGlobalSystemSection;
using S = TToolbarConfigSystemSection;
using Pavex::PropOptions;
using namespace Pavex::Published;

PAVEX_DEFINE_CLASS_PROPERTIES(
    TToolbarConfigGlobalSystemSection,
    Bool<&GS::GetBoolean, &GS::SetBoolean>("Initialized", PropOptions().Default(0).Index(GS::Initialized)),
    String<&GS::GetString, &GS::SetString>("ConfigURL", PropOptions().Index(GS::ConfigURL)),
    String<&GS::GetString, &GS::SetString>("InstalledPageURL", PropOptions().Index(GS::InstalledPageURL)),
    String<&GS::GetString, &GS::SetString>("UninstalledPageURL", PropOptions().Index(GS::UninstalledPageURL)),
    String<&GS::GetString, &GS::SetString>("ConfirmUninstallMsg", PropOptions().Index(GS::ConfirmUninstallMsg)),
    String<&GS::GetString, &GS::SetString>("UninstallSuccessMsg", PropOptions().Index(GS::UninstallSuccessMsg)),
    String<&GS::GetString, &GS::SetString>("UninstallFailureMsg", PropOptions().Index(GS::UninstallFailureMsg)),
    String<&GS::GetString, &GS::SetString>("ConfigPath", PropOptions().Index(GS::ConfigPath)),
    String<&GS::GetString, &GS::SetString>("InstallDomain", PropOptions().Index(GS::InstallDomain)),
    String<&GS::GetString, &GS::SetString>("AdditionalInstallDomains",
                                           PropOptions().Index(GS::AdditionalInstallDomains)),
    Bool<&GS::GetBoolean, &GS::SetBoolean>("InstallDomainSet", PropOptions().Default(0).Index(GS::InstallDomainSet)),
    Bool<&GS::GetBoolean, &GS::SetBoolean>("InstallDone", PropOptions().Default(0).Index(GS::InstallDone)))

PAVEX_DEFINE_CLASS_PROPERTIES(
    TToolbarConfigSystemSection,
    Bool<&S::GetBoolean, &S::SetBoolean>("Initialized", PropOptions().Default(0).Index(S::Initialized)),
    Bool<&S::GetBoolean, &S::SetBoolean>("HighlightAuto", PropOptions().Default(0).Index(S::HighlightAuto)),
    Integer<&S::GetInteger, &S::SetInteger>("HighlightMode",
                                            PropOptions().Default(DEFAULT_HIGHLIGHT_MODE).Index(S::HighlightMode)),
    Integer<&S::GetInteger, &S::SetInteger>(
        "HighlightSingleColor",
        PropOptions().Default(static_cast<std::int32_t>(DEFAULT_HIGHLIGHT_SINGLE_COLOR)).Index(S::HighlightSingleColor)),
    Bool<&S::GetBoolean, &S::SetBoolean>("DebugXMLErrors", PropOptions().Default(0).Index(S::DebugXMLErrors)))

class SingletonAccess {
public:
    ~SingletonAccess() { delete m_Config; }
    TToolbarConfig& Get()
    {
        std::call_once(m_Once, [this] { m_Config = new TToolbarConfig(); });
        return *m_Config;
    }

private:
    std::once_flag m_Once;
    TToolbarConfig* m_Config = nullptr;
};

TToolbarConfig::TToolbarConfig()
    : m_GlobalSystem(std::make_unique<TToolbarConfigGlobalSystemSection>(
          new Pavex::TPavexRegistryConfigStorage(Pavex::HKEY_LOCAL_MACHINE, false, true, SYSTEM_KEY))),
      m_System(std::make_unique<TToolbarConfigSystemSection>(
          new Pavex::TPavexRegistryConfigStorage(Pavex::HKEY_CURRENT_USER, false, true, SYSTEM_KEY))),
      m_VisualItems(std::make_unique<TToolbarConfigVisualItemsSection>(
          new Pavex::TPavexRegistryConfigStorage(Pavex::HKEY_CURRENT_USER, false, true, VISUAL_ITEMS_KEY)))
{
}

TToolbarConfig::~TToolbarConfig() = default;

void TToolbarConfig::Free()
{
    // Only the toolbar's unloading frees the settings.
    PAVEX_SINGLETON_CHECK(false, "PRE: Do not free a singleton directly.");
}

TToolbarConfig& ToolbarSettings()
{
    static SingletonAccess access;
    return access.Get();
}

} // namespace Toolbar::Settings
