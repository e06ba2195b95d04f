/*
 * Gives typed access to the properties of a configuration section, with the values kept in a
 * storage object. A property index leads to its property info, whose name is the storage key and
 * whose default stands in for a missing value. The setters delete a value equal to the default, so
 * the storage holds only what differs from it.
 */
#include <Pavex/PavexBaseConfig.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexStreams.h>

namespace Pavex {

PAVEX_DEFINE_CLASS(TBaseConfigSection)

TBaseConfigStorage::~TBaseConfigStorage() = default;

TBaseConfigSection::TBaseConfigSection(TBaseConfigStorage* storage, const TClass* sectionClass)
    : m_Storage(storage), m_SectionClass(sectionClass)
{
    PAVEX_CHECK(storage != nullptr, "ConfigReader is not assigned");
    PAVEX_PRE(sectionClass != nullptr, "Assigned(ASectionClass)");
    // Info uses the property index directly as a position in this list, so the constructor insists
    // that the indexes run 0, 1, 2 without gaps or repeats.
    m_PropInfos = GetPropList(sectionClass);
    for (std::size_t i = 0; i < m_PropInfos.size(); ++i)
        PAVEX_CHECK(m_PropInfos[i]->Index == static_cast<std::int32_t>(i),
                    Format("Index unique and sequential (0, 1, 2, ...) --> %s[Index: %d]", sectionClass->ClassName(),
                           static_cast<int>(i)));
}

TBaseConfigSection::~TBaseConfigSection() = default;

const TPropInfo& TBaseConfigSection::Info(std::int32_t index) const
{
    PAVEX_PRE(index >= 0 && index < static_cast<std::int32_t>(m_PropInfos.size()), "Index < PropCount");
    return *m_PropInfos[static_cast<std::size_t>(index)];
}

bool TBaseConfigSection::GetBoolean(std::int32_t index) const
{
    const TPropInfo& info = Info(index);
    bool value = false;
    // Only a failed read gives the default; a stored false is returned as false.
    return m_Storage->ReadBool(info.Name, value) ? value : DefaultOf(info) != 0;
}

void TBaseConfigSection::SetBoolean(std::int32_t index, bool value)
{
    const TPropInfo& info = Info(index);
    // Deleting also removes an older value that differed, so the next read falls back to the
    // default.
    if (value == (DefaultOf(info) != 0))
        m_Storage->DeleteValue(info.Name);
    else
        m_Storage->WriteBool(info.Name, value);
}

std::int32_t TBaseConfigSection::GetInteger(std::int32_t index) const
{
    const TPropInfo& info = Info(index);
    std::int32_t value = 0;
    return m_Storage->ReadInteger(info.Name, value) ? value : static_cast<std::int32_t>(DefaultOf(info));
}

void TBaseConfigSection::SetInteger(std::int32_t index, std::int32_t value)
{
    const TPropInfo& info = Info(index);
    if (value == DefaultOf(info))
        m_Storage->DeleteValue(info.Name);
    else
        m_Storage->WriteInteger(info.Name, value);
}

std::string TBaseConfigSection::GetString(std::int32_t index) const
{
    const TPropInfo& info = Info(index);
    std::string value;
    // Strings take no default from the property info: a missing value reads as empty, which is why
    // SetString deletes on empty.
    return m_Storage->ReadString(info.Name, value) ? value : std::string();
}

void TBaseConfigSection::SetString(std::int32_t index, const std::string& value)
{
    const TPropInfo& info = Info(index);
    if (value.empty())
        m_Storage->DeleteValue(info.Name);
    else
        m_Storage->WriteString(info.Name, value);
}

// Returns false both when the storage has no such stream and when loading it raises an
// EPavexException; other exceptions pass through to the caller.
bool TBaseConfigSection::ReadPersistent(const std::string& name, TPersistent* object) const
{
    TMemoryStream stream;
    if (!m_Storage->ReadStream(name, &stream))
        return false;
    try {
        LoadFromStream(object, stream, true);
    } catch (const EPavexException&) {
        // A value edited into something that does not read is no value.
        return false;
    }
    return true;
}

} // namespace Pavex
