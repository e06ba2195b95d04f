#include <Pavex/PavexRegistryConfigStorage.h>
#include <Pavex/PavexStreams.h>

namespace Pavex {

TPavexRegistryConfigStorage::TPavexRegistryConfigStorage(HKEY rootKey, bool canExpandStrings, bool canCreate,
                                                         const std::string& key)
    : m_Key(key), m_Reg(std::make_unique<TPavexRegistry>(rootKey, KEY_QUERY_VALUE)), m_CanCreate(canCreate),
      m_CanExpandStrings(canExpandStrings)
{
    PAVEX_PRE(key == "\\" || key.empty() || key.back() != '\\', "key does not end with a backslash");
    PAVEX_POST(m_Reg != nullptr, "Assigned(FReg)");
    PAVEX_POST(m_Key == key, "FKey = AKey");
    PAVEX_POST(m_CanCreate == canCreate && m_CanExpandStrings == canExpandStrings, "flags set");
    PAVEX_POST(m_CurrentAccess == 0, "FCurrentAccess = []");
    PAVEX_POST(!m_Reg->KeyOpen(), "not FReg.KeyOpen");
}

TPavexRegistryConfigStorage::~TPavexRegistryConfigStorage() = default;

std::string TPavexRegistryConfigStorage::FullPath() const
{
    return !m_Key.empty() && m_Key[0] == '\\' ? m_Key : "\\" + m_Key;
}

bool TPavexRegistryConfigStorage::OpenFor(TAccessKind kind, bool forDeletion)
{
    try {
        const std::string path = FullPath();
        if (!m_Reg->KeyExists(path)) {
            m_Reg->CloseKey();
            m_CurrentAccess = 0;
        }
        if ((m_CurrentAccess & kind) != 0 && m_Reg->KeyOpen())
            return true;
        const REGSAM right = kind == akRead ? KEY_QUERY_VALUE : KEY_SET_VALUE;
        m_Reg->SetAccess(m_Reg->Access() | right);
        m_Reg->OpenKey(path, m_CanCreate && !forDeletion);
        m_CurrentAccess |= kind;
        return true;
    } catch (const EPavexRegistryException&) {
        // The key is closed now, whatever was open for before.
        m_Reg->CloseKey();
        m_CurrentAccess = 0;
        return false;
    }
}

template <class F>
bool TPavexRegistryConfigStorage::Guarded(TAccessKind kind, F&& operation)
{
    if (!OpenFor(kind, false))
        return false;
    try {
        return operation();
    } catch (const EPavexRegistryException&) {
        return false;
    }
}

bool TPavexRegistryConfigStorage::ReadBool(const std::string& name, bool& value)
{
    return Guarded(akRead, [&] { return m_Reg->ReadBool(name, value); });
}

bool TPavexRegistryConfigStorage::ReadFloat(const std::string& name, double& value)
{
    return Guarded(akRead, [&] {
        double buffer = 0;
        std::uint32_t size = sizeof buffer;
        TRegistryValueType type = TRegistryValueType::rtUnknown;
        if (!m_Reg->ReadValue(name, &buffer, type, size))
            return false;
        if (type != TRegistryValueType::rtBinary || size != sizeof buffer)
            return false;
        value = buffer;
        return true;
    });
}

bool TPavexRegistryConfigStorage::ReadInteger(const std::string& name, std::int32_t& value)
{
    return Guarded(akRead, [&] { return m_Reg->ReadInteger(name, value); });
}

bool TPavexRegistryConfigStorage::ReadStream(const std::string& name, TStream* stream)
{
    PAVEX_PRE(stream != nullptr, "Assigned(AStream)");
    return Guarded(akRead, [&] {
        if (!m_Reg->ReadBinaryStream(name, stream))
            return false;
        stream->SetPosition(0);
        return true;
    });
}

bool TPavexRegistryConfigStorage::ReadString(const std::string& name, std::string& value)
{
    return Guarded(akRead, [&] { return m_Reg->ReadString(name, value, m_CanExpandStrings); });
}

bool TPavexRegistryConfigStorage::WriteBool(const std::string& name, bool value)
{
    return Guarded(akWrite, [&] {
        m_Reg->WriteBool(name, value);
        return true;
    });
}

bool TPavexRegistryConfigStorage::WriteFloat(const std::string& name, double value)
{
    return Guarded(akWrite, [&] {
        m_Reg->WriteValue(name, &value, TRegistryValueType::rtBinary, sizeof value);
        return true;
    });
}

bool TPavexRegistryConfigStorage::WriteInteger(const std::string& name, std::int32_t value)
{
    return Guarded(akWrite, [&] {
        m_Reg->WriteInteger(name, value);
        return true;
    });
}

bool TPavexRegistryConfigStorage::WriteStream(const std::string& name, TStream* stream)
{
    PAVEX_PRE(stream != nullptr, "Assigned(AStream)");
    return Guarded(akWrite, [&] {
        m_Reg->WriteBinaryStream(name, stream, false);
        return true;
    });
}

bool TPavexRegistryConfigStorage::WriteString(const std::string& name, const std::string& value)
{
    return Guarded(akWrite, [&] {
        m_Reg->WriteString(name, value);
        return true;
    });
}

void TPavexRegistryConfigStorage::DeleteValue(const std::string& name)
{
    if (!OpenFor(akWrite, true))
        return;
    try {
        m_Reg->DeleteValue(name);
    } catch (const EPavexRegistryException&) {
    }
}

// ---- TPavexRegistryExConfigStorage ---------------------------------------------------------

TPavexRegistryExConfigStorage::TPavexRegistryExConfigStorage(const std::string& key, bool canExpandStrings,
                                                             bool canCreate)
    : TPavexRegistryConfigStorage(HKEY_CURRENT_USER, canExpandStrings, canCreate, key)
{
    bool userHasKey = false;
    try {
        userHasKey = Registry().KeyExists(FullPath());
    } catch (const EPavexRegistryException&) {
    }
    if (!userHasKey)
        Registry().SetRootKey(HKEY_LOCAL_MACHINE);
}

TPavexRegistryExConfigStorage::~TPavexRegistryExConfigStorage() = default;

} // namespace Pavex
