#pragma once
// Highlighting a query text (code 1013).
//
// Wire:
//   RequestHighlightQuery  Query (wide string), the physical index as a u32
//                          (the instance keeps its low 16 bits), then the
//                          optional preferences (a presence byte, and after
//                          a 1 a HighlightQueryUserPrefs record)
//   ResultHighlightQuery   envelope, the highlighted text (wide string),
//                          present (maybe empty) also after an error

#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestHighlightQuery {
public:
    const std::u16string& GetQuery() const noexcept { return m_Query; }
    void SetQuery(const std::u16string& query) { m_Query = query; }
    std::uint16_t GetPhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void SetPhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }
    // The client's own preferences, when it sends them (shares the tags).
    bool HasUserPrefs() const noexcept { return m_HasUserPrefs; }
    const HighlightQueryUserPrefs& GetUserPrefs() const noexcept { return m_UserPrefs; }
    void SetUserPrefs(const HighlightQueryUserPrefs& prefs)
    {
        m_UserPrefs = prefs;
        m_HasUserPrefs = true;
    }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, RequestHighlightQuery&);

    std::u16string m_Query;
    std::uint16_t m_PhysicalIndexID = 0;
    bool m_HasUserPrefs = false;
    HighlightQueryUserPrefs m_UserPrefs;
};

class INSTANCEHELPER_EXPORT ResultHighlightQuery : public ResultDefaultCommand {
public:
    ResultHighlightQuery() = default;
    ~ResultHighlightQuery() override;

    const std::u16string& GetHighlightedQuery() const noexcept { return m_HighlightedQuery; }
    void SetHighlightedQuery(const std::u16string& text) { m_HighlightedQuery = text; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultHighlightQuery&);

    std::u16string m_HighlightedQuery;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestHighlightQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestHighlightQuery& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultHighlightQuery& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultHighlightQuery& result);

} // namespace Tolvan
