#pragma once
// The collections an instance offers: their names (code 1001, which only
// the instance writes) and their descriptions (code 1002).
//
// Wire: the envelope; only when its error is clear,
//   ResultEnumCollections             u32 count, names in the order added
//   ResultEnumCollectionsDescription  u32 count, then per entry in key
//                                     order: key text, key number (s32),
//                                     value text, value number (u16)
// A description is keyed by (text, number), ordered by the text's code
// units and then the number; the first entry of a key stays. Its reader
// replaces the map only when the envelope carries no error.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class INSTANCEHELPER_EXPORT ResultEnumCollections : public ResultDefaultCommand {
public:
    ResultEnumCollections() = default;
    ~ResultEnumCollections() override;

    void AddCollection(const std::u16string& name) { m_Collections.push_back(name); }
    const std::vector<std::u16string>& GetCollections() const noexcept { return m_Collections; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultEnumCollections&);

    std::vector<std::u16string> m_Collections;
};

class INSTANCEHELPER_EXPORT ResultEnumCollectionsDescription : public ResultDefaultCommand {
public:
    using Key = std::pair<std::u16string, std::int32_t>;
    using Value = std::pair<std::u16string, std::uint16_t>;
    using Map = std::map<Key, Value>;

    ResultEnumCollectionsDescription() = default;
    ~ResultEnumCollectionsDescription() override;

    // Inserts (firstText, number) -> (secondText, id) unless the key is
    // there already.
    void AddCollectionDescription(const std::u16string& firstText, const std::u16string& secondText,
                                  std::int32_t number, std::uint16_t id)
    {
        m_Descriptions.try_emplace(Key(firstText, number), secondText, id);
    }
    const Map& GetCollectionsDescription() const noexcept { return m_Descriptions; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&,
                                                                 ResultEnumCollectionsDescription&);

    Map m_Descriptions;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultEnumCollections& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultEnumCollections& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultEnumCollectionsDescription& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      ResultEnumCollectionsDescription& result);

} // namespace Tolvan
