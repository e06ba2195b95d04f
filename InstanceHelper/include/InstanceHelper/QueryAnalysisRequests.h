#pragma once
// The requests that ask about a query or an index without running a query:
// how an expression parses (code 1006), what it expands to (1007), which
// corrections the engine suggests (1008) and whether a physical index
// supports wildcards (1004). Codes 1001 to 1003 carry no record.
//
// Wire, in order:
//   RequestParseQuery          Expression
//   RequestExpandedQuery       Expression, PhysicalIndexID (u16)
//   RequestDidYouMean          Expression, UseWildcards (one byte)
//   RequestWildcardsSupported  PhysicalIndexID (u16)
// A physical index id of 0xFFFF means none chosen.

#include <InstanceHelper/InstanceHelperExport.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestParseQuery {
public:
    const std::u16string& Expression() const noexcept { return m_Expression; }
    void Expression(const std::u16string& expression) { m_Expression = expression; }

private:
    std::u16string m_Expression;
};

class INSTANCEHELPER_EXPORT RequestExpandedQuery {
public:
    const std::u16string& Expression() const noexcept { return m_Expression; }
    void Expression(const std::u16string& expression) { m_Expression = expression; }
    std::uint16_t PhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void PhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }

private:
    std::u16string m_Expression;
    std::uint16_t m_PhysicalIndexID = 0xFFFF;
};

class INSTANCEHELPER_EXPORT RequestDidYouMean {
public:
    const std::u16string& Expression() const noexcept { return m_Expression; }
    void Expression(const std::u16string& expression) { m_Expression = expression; }
    bool UseWildcards() const noexcept { return m_UseWildcards; }
    void UseWildcards(bool use) noexcept { m_UseWildcards = use; }

private:
    std::u16string m_Expression;
    bool m_UseWildcards = false;
};

class INSTANCEHELPER_EXPORT RequestWildcardsSupported {
public:
    std::uint16_t PhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void PhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }

private:
    std::uint16_t m_PhysicalIndexID = 0xFFFF;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestParseQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestParseQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestExpandedQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestExpandedQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestDidYouMean& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestDidYouMean& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestWildcardsSupported& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestWildcardsSupported& request);

} // namespace Tolvan
