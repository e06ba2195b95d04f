#pragma once
// The registry storage of settings sections: values of one key, opened for
// reading or writing at every access (created when allowed), each failure
// answered as "no value" or a failed write, never raised.
//
// Formats: Booleans and integers as 32-bit integers (non-zero reads true),
// floats as 8 bytes of binary data, texts as strings (an expandable string
// is accepted, and expanded only with `canExpandStrings`), streams as binary
// data holding the whole stream.

#include <Pavex/PavexBaseConfig.h>
#include <Pavex/PavexRegistry.h>

#include <memory>

namespace Pavex {

class PAVEX_EXPORT TPavexRegistryConfigStorage : public TBaseConfigStorage {
public:
    enum TAccessKind : std::uint8_t { akRead = 1, akWrite = 2 };

    // Precondition: the key does not end with "\" unless it is "\".
    TPavexRegistryConfigStorage(HKEY rootKey, bool canExpandStrings, bool canCreate, const std::string& key);
    ~TPavexRegistryConfigStorage() override;

    bool ReadBool(const std::string& name, bool& value) override;
    bool ReadFloat(const std::string& name, double& value) override;
    bool ReadInteger(const std::string& name, std::int32_t& value) override;
    bool ReadStream(const std::string& name, TStream* stream) override;
    bool ReadString(const std::string& name, std::string& value) override;
    bool WriteBool(const std::string& name, bool value) override;
    bool WriteFloat(const std::string& name, double value) override;
    bool WriteInteger(const std::string& name, std::int32_t value) override;
    bool WriteStream(const std::string& name, TStream* stream) override;
    bool WriteString(const std::string& name, const std::string& value) override;
    void DeleteValue(const std::string& name) override;

    const std::string& KeyName() const noexcept { return m_Key; }
    TPavexRegistry& Registry() noexcept { return *m_Reg; }
    std::uint8_t CurrentAccess() const noexcept { return m_CurrentAccess; }

protected:
    // Opens the key for the kind; false when it cannot be.
    bool OpenFor(TAccessKind kind, bool forDeletion);
    std::string FullPath() const;

private:
    template <class F>
    bool Guarded(TAccessKind kind, F&& operation);

    std::string m_Key;
    std::unique_ptr<TPavexRegistry> m_Reg;
    bool m_CanCreate;
    bool m_CanExpandStrings;
    std::uint8_t m_CurrentAccess = 0;
};

// The same under the user's hive, or the machine's when the user has no
// such key: the console's storage.
class PAVEX_EXPORT TPavexRegistryExConfigStorage : public TPavexRegistryConfigStorage {
public:
    TPavexRegistryExConfigStorage(const std::string& key, bool canExpandStrings, bool canCreate);
    ~TPavexRegistryExConfigStorage() override;
};

} // namespace Pavex
