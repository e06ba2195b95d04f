#pragma once
// Settings sections: classes whose published properties are settings, each
// read from and written to a storage the moment the program reads or sets
// it (no cache, no load or save step).
//
// A concrete section declares each published property with an index equal
// to its position among the class's published properties (0, 1, 2, ...),
// the base class's typed accessors as getter and setter, the property name
// as the value name and, for Booleans and integers, the default (none: 0):
//
//   class TConsoleConfigSection : public Pavex::TBaseConfigSection {
//       PAVEX_DECLARE_CLASS(TConsoleConfigSection, Pavex::TBaseConfigSection)
//   public:
//       explicit TConsoleConfigSection(Pavex::TBaseConfigStorage* storage)
//           : TBaseConfigSection(storage, StaticClass()) {}
//   };
//   PAVEX_DEFINE_CLASS_PROPERTIES(TConsoleConfigSection,
//       Pavex::Published::Bool<&TConsoleConfigSection::GetBoolean, &TConsoleConfigSection::SetBoolean>(
//           "AlwaysOnTop", Pavex::PropOptions().Default(0).Index(0)), ...)
//
// A value equal to its default is deleted rather than written; an empty
// text is deleted.

#include <Pavex/PavexClasses.h>
#include <Pavex/PavexProperties.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pavex {

class TStream;

class PAVEX_EXPORT TBaseConfigStorage {
public:
    TBaseConfigStorage() = default;
    TBaseConfigStorage(const TBaseConfigStorage&) = delete;
    TBaseConfigStorage& operator=(const TBaseConfigStorage&) = delete;
    virtual ~TBaseConfigStorage();

    virtual bool ReadBool(const std::string& name, bool& value) = 0;
    virtual bool ReadFloat(const std::string& name, double& value) = 0;
    virtual bool ReadInteger(const std::string& name, std::int32_t& value) = 0;
    // The stream (assigned) then stands at 0.
    virtual bool ReadStream(const std::string& name, TStream* stream) = 0;
    virtual bool ReadString(const std::string& name, std::string& value) = 0;
    virtual bool WriteBool(const std::string& name, bool value) = 0;
    virtual bool WriteFloat(const std::string& name, double value) = 0;
    virtual bool WriteInteger(const std::string& name, std::int32_t value) = 0;
    virtual bool WriteStream(const std::string& name, TStream* stream) = 0;
    virtual bool WriteString(const std::string& name, const std::string& value) = 0;
    virtual void DeleteValue(const std::string& name) = 0;
};

class PAVEX_EXPORT TBaseConfigSection : public TPersistent {
    PAVEX_DECLARE_CLASS(TBaseConfigSection, TPersistent)

public:
    // Takes ownership of the storage ("ConfigReader is not assigned" when
    // null); checks that the index of property i of `sectionClass` is i
    // ("Index unique and sequential (0, 1, 2, ...) --> %s[Index: %d]").
    TBaseConfigSection(TBaseConfigStorage* storage, const TClass* sectionClass);
    ~TBaseConfigSection() override;

    bool GetBoolean(std::int32_t index) const;
    void SetBoolean(std::int32_t index, bool value);
    std::int32_t GetInteger(std::int32_t index) const;
    void SetInteger(std::int32_t index, std::int32_t value);
    std::string GetString(std::int32_t index) const;
    void SetString(std::int32_t index, const std::string& value);
    // Reads a stored object (its published properties, or a collection's
    // items) from the binary value `name`; false when there is none or it
    // does not read.
    bool ReadPersistent(const std::string& name, TPersistent* object) const;

    TBaseConfigStorage* Storage() const noexcept { return m_Storage.get(); }
    const std::vector<const TPropInfo*>& PropInfos() const noexcept { return m_PropInfos; }

private:
    const TPropInfo& Info(std::int32_t index) const;
    std::int64_t DefaultOf(const TPropInfo& info) const { return info.HasDefault ? info.Default : 0; }

    std::unique_ptr<TBaseConfigStorage> m_Storage;
    std::vector<const TPropInfo*> m_PropInfos;
    const TClass* m_SectionClass;
};

} // namespace Pavex
