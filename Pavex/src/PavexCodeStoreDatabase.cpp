#include <Pavex/PavexCodeStoreDatabase.h>
#include <Pavex/PavexFormat.h>

#include <vector>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(ECodeStoreDatabaseException)
PAVEX_DEFINE_EXCEPTION(ECSDDistributionUnitException)
PAVEX_DEFINE_EXCEPTION(ECSDDistributionUnitWindowsError)

const char* const DISTRIBUTION_UNITS_KEY = "\\Software\\Microsoft\\Code Store Database\\Distribution Units\\";

ECSDDistributionUnitReadError::ECSDDistributionUnitReadError(std::int32_t error)
    : ECSDDistributionUnitWindowsError(
          Format("ECSDDistributionUnitWindowsError (Error code: %d)", static_cast<int>(error))),
      m_Error(error)
{
}

ECSDDistributionUnitReadError::~ECSDDistributionUnitReadError() = default;

const char* ECSDDistributionUnitReadError::ClassName() const noexcept
{
    return "ECSDDistributionUnitReadError";
}

namespace CodeStoreDetail {

const std::vector<std::string>& EnglishMonths()
{
    static const std::vector<std::string> MONTHS = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return MONTHS;
}

std::string ReadText(TPavexRegistry& registry, const std::string& name)
{
    std::string value;
    if (!registry.ReadString(name, value))
        value.clear();
    return value;
}

} // namespace CodeStoreDetail

TDistributionUnit::TDistributionUnit(const std::string& id)
{
    PAVEX_PRE(!id.empty(), "AID <> ''");
    m_Reg = std::make_unique<TPavexRegistry>(HKEY_LOCAL_MACHINE, KEY_QUERY_VALUE);
    m_ContentFiles = std::make_unique<TStringList>();
    m_ContentJavaClasses = std::make_unique<TStringList>();
    m_ContentFiles->OnChange = [this](TStringList&) { m_Dirty = true; };
    m_ContentJavaClasses->OnChange = [this](TStringList&) { m_Dirty = true; };
    m_ID = id;
    Read();
    PAVEX_POST(m_Reg != nullptr, "Assigned(FReg)");
    PAVEX_POST(!m_ID.empty(), "FID <> ''");
    PAVEX_POST(m_ID == id, "FID = AID");
    PAVEX_POST(m_ContentFiles != nullptr, "Assigned(FContentFiles)");
    PAVEX_POST(m_ContentJavaClasses != nullptr, "Assigned(FContentJavaClasses)");
    PAVEX_POST(!m_Dirty, "not Dirty");
    CheckInvariant();
}

TDistributionUnit::~TDistributionUnit()
{
    // The lists' handlers refer to this object.
    m_ContentFiles->OnChange = nullptr;
    m_ContentJavaClasses->OnChange = nullptr;
}

void TDistributionUnit::CheckInvariant() const
{
    PAVEX_INV(m_Reg != nullptr, "Assigned(FReg)");
    PAVEX_INV(!m_ID.empty(), "FID <> ''");
    PAVEX_INV(m_ContentFiles != nullptr, "Assigned(FContentFiles)");
    PAVEX_INV(m_ContentJavaClasses != nullptr, "Assigned(FContentJavaClasses)");
}

std::string TDistributionUnit::KeyName() const
{
    return DISTRIBUTION_UNITS_KEY + m_ID;
}

#define PAVEX_CSD_SETTER(Setter, Field, Type, Name)                                                                    \
    void TDistributionUnit::Setter(Type value)                                                                          \
    {                                                                                                                  \
        if (Field != value) {                                                                                          \
            Field = value;                                                                                             \
            m_Dirty = true;                                                                                            \
        }                                                                                                              \
        PAVEX_POST(Field == value, "F" Name " = AValue");                                                              \
        CheckInvariant();                                                                                              \
    }

PAVEX_CSD_SETTER(SetInstaller, m_Installer, const std::string&, "Installer")
PAVEX_CSD_SETTER(SetSystemComponent, m_SystemComponent, bool, "SystemComponent")
PAVEX_CSD_SETTER(SetCodebase, m_Codebase, const std::string&, "Codebase")
PAVEX_CSD_SETTER(SetINFPath, m_INFPath, const std::string&, "INFPath")
PAVEX_CSD_SETTER(SetOSDPath, m_OSDPath, const std::string&, "OSDPath")
PAVEX_CSD_SETTER(SetVersion, m_Version, const std::string&, "Version")

#undef PAVEX_CSD_SETTER

void TDistributionUnit::SetLastModified(const std::string& value)
{
    if (m_LastModified != value) {
        m_LastModified = value;
        m_LastModifiedDate = 0;
        if (!value.empty()) {
            try {
                m_LastModifiedDate = ParseTimeExpression(value, "ddd, d mmm yyyy hh:nn:ss GMT",
                                                         CodeStoreDetail::EnglishMonths(), {}, false);
            } catch (...) {
                m_LastModifiedDate = 0;
            }
        }
        m_Dirty = true;
    }
    PAVEX_POST(m_LastModified == value, "FLastModified = AValue");
    CheckInvariant();
}

TStringList* TDistributionUnit::ContentFiles()
{
    PAVEX_POST(m_ContentFiles != nullptr, "Assigned(Result)");
    return m_ContentFiles.get();
}

TStringList* TDistributionUnit::ContentJavaClasses()
{
    PAVEX_POST(m_ContentJavaClasses != nullptr, "Assigned(Result)");
    return m_ContentJavaClasses.get();
}

void TDistributionUnit::Read()
{
    using CodeStoreDetail::ReadText;
    const std::string key = KeyName();
    try {
        try {
            if (m_Reg->TryOpenKey(key)) {
                SetInstaller(ReadText(*m_Reg, "Installer"));
                SetSystemComponent(m_Reg->ReadBoolDef("SystemComponent", false));
            } else {
                SetInstaller("");
                SetSystemComponent(false);
            }
            m_Reg->CloseKey();
            if (m_Reg->TryOpenKey(key + "\\DownloadInformation")) {
                SetCodebase(ReadText(*m_Reg, "CODEBASE"));
                SetINFPath(ReadText(*m_Reg, "INF"));
                SetOSDPath(ReadText(*m_Reg, "OSD"));
            } else {
                SetCodebase("");
                SetINFPath("");
                SetOSDPath("");
            }
            m_Reg->CloseKey();
            if (m_Reg->TryOpenKey(key + "\\InstalledVersion")) {
                SetVersion(ReadText(*m_Reg, ""));
                SetLastModified(ReadText(*m_Reg, "LastModified"));
            } else {
                SetVersion("");
                SetLastModified("");
            }
            m_Reg->CloseKey();
            for (auto [list, sub] : {std::pair{m_ContentFiles.get(), "\\Contains\\Files"},
                                     std::pair{m_ContentJavaClasses.get(), "\\Contains\\Java"}}) {
                list->Clear();
                if (m_Reg->TryOpenKey(key + sub)) {
                    m_Reg->GetValueNames(list);
                    // The key's default value is no file.
                    const std::int32_t empty = list->IndexOf("");
                    if (empty >= 0)
                        list->Delete(empty);
                }
                m_Reg->CloseKey();
            }
        } catch (...) {
            m_Reg->CloseKey();
            throw;
        }
    } catch (const EPavexRegistryWindowsError& e) {
        throw ECSDDistributionUnitReadError(e.Error());
    }
    m_Dirty = false;
    PAVEX_POST(!m_Dirty, "not Dirty");
}

bool TDistributionUnit::Exists()
{
    const bool result = m_Reg->KeyExists(KeyName());
    CheckInvariant();
    return result;
}

void TDistributionUnit::Delete()
{
    const REGSAM saved = m_Reg->Access();
    m_Reg->SetAccess(KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | Platform::KEY_DELETE);
    try {
        m_Reg->DeleteKey(KeyName());
    } catch (...) {
        m_Reg->SetAccess(saved);
        throw;
    }
    m_Reg->SetAccess(saved);
    PAVEX_POST(!Exists(), "not Exists");
    CheckInvariant();
}

} // namespace Pavex
