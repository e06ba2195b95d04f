/*
 * Carries a question about logged queries to the instance and the figures back. The client sets
 * period, collections and physical index on the request and streams it out; the instance reads it,
 * fills a result and streams that back through the second pair of operators. Both classes only
 * hold values: no figure is calculated here. The two operators of a record must change together,
 * since nothing in the message tells a reader that the layout differs.
 */
#pragma once
// Query statistics over a period (code 25).
//
// Wire:
//   RequestQueryStatistics  BeginDate, EndDate (u32 seconds since 1970
//                           UTC), Collections (u32 count, wide strings),
//                           PhysicalIndexID (u16)
//   ResultQueryStatistics   envelope; without an error the four counts
//                           (u32), the four averages (raw doubles), then
//                           TopKeywords and TopCollections (each a u32 count,
//                           then per entry its wide string and raw double)
// Readers grow the lists as entries arrive.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

// Lifetime follows the reference count, but unlike RequestChangeConfig the record has no lock, so
// sharing it between threads needs outside synchronisation once one of them calls a setter.
class INSTANCEHELPER_EXPORT RequestQueryStatistics : public Vorsk::RefCounted {
public:
    // The default period ends a day before the last second a 32-bit time
    // holds: 2038-01-18 03:14:07 UTC.
    static constexpr std::int32_t DEFAULT_END_DATE = 2147397247;

    RequestQueryStatistics() = default;
    ~RequestQueryStatistics() override;

    const Vorsk::DateTime& GetBeginDate() const noexcept { return m_BeginDate; }
    void SetBeginDate(const Vorsk::DateTime& date) noexcept { m_BeginDate = date; }
    const Vorsk::DateTime& GetEndDate() const noexcept { return m_EndDate; }
    void SetEndDate(const Vorsk::DateTime& date) noexcept { m_EndDate = date; }
    // The collections whose queries count: a logged query counts when it
    // searched one of them. Empty: none, and nothing counts.
    const std::vector<std::u16string>& GetCollections() const noexcept { return m_Collections; }
    // Replaces the whole list with a copy; calling it again does not add to the earlier names.
    void SetCollections(const std::vector<std::u16string>& collections) { m_Collections = collections; }
    std::uint16_t GetPhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void SetPhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }

private:
    // Only the reader is a friend: it fills the private members directly, while the writer manages
    // with the public getters.
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, RequestQueryStatistics&);

    Vorsk::DateTime m_BeginDate{0};
    // 2147483647 - 86400 = 2147397247. The constant is signed but positive, so it reads the same
    // as the u32 on the wire.
    Vorsk::DateTime m_EndDate{DEFAULT_END_DATE};
    // Empty in a new request, so the default period alone finds nothing: a sender has to name
    // collections.
    std::vector<std::u16string> m_Collections;
    // The value that the query analysis requests use for no index chosen.
    std::uint16_t m_PhysicalIndexID = 0xFFFF;
};

// Check the envelope's error before using the figures: the zeros of a new record look just like a
// period without queries.
class INSTANCEHELPER_EXPORT ResultQueryStatistics : public ResultDefaultCommand {
public:
    // A keyword or collection with its measure.
    using TopList = std::vector<std::pair<std::u16string, double>>;

    // Has to be spelled out, because declaring the copy constructor suppresses the implicit
    // default one.
    ResultQueryStatistics() = default;
    // Copies both top lists in full. With the copy operations and destructor declared there is no
    // implicit move, so moving a result copies it too.
    ResultQueryStatistics(const ResultQueryStatistics&) = default;
    ResultQueryStatistics& operator=(const ResultQueryStatistics&) = default;
    ~ResultQueryStatistics() override;

    std::uint32_t GetNumberOfQueries() const noexcept { return m_NumberOfQueries; }
    void SetNumberOfQueries(std::uint32_t count) noexcept { m_NumberOfQueries = count; }
    std::uint32_t GetNumberOfCorrectedQueries() const noexcept { return m_NumberOfCorrectedQueries; }
    void SetNumberOfCorrectedQueries(std::uint32_t count) noexcept { m_NumberOfCorrectedQueries = count; }
    std::uint32_t GetNumberOfErroneousQueries() const noexcept { return m_NumberOfErroneousQueries; }
    void SetNumberOfErroneousQueries(std::uint32_t count) noexcept { m_NumberOfErroneousQueries = count; }
    std::uint32_t GetNumberOfUnsuccessfulQueries() const noexcept { return m_NumberOfUnsuccessfulQueries; }
    void SetNumberOfUnsuccessfulQueries(std::uint32_t count) noexcept { m_NumberOfUnsuccessfulQueries = count; }
    double GetAverageQueriesPerDay() const noexcept { return m_AverageQueriesPerDay; }
    // Stored as given and not derived from the counts; changing a count leaves the averages as
    // they were.
    void SetAverageQueriesPerDay(double value) noexcept { m_AverageQueriesPerDay = value; }
    double GetAverageResponseTime() const noexcept { return m_AverageResponseTime; }
    void SetAverageResponseTime(double value) noexcept { m_AverageResponseTime = value; }
    double GetAverageKeywordCount() const noexcept { return m_AverageKeywordCount; }
    void SetAverageKeywordCount(double value) noexcept { m_AverageKeywordCount = value; }
    double GetAverageResultCount() const noexcept { return m_AverageResultCount; }
    void SetAverageResultCount(double value) noexcept { m_AverageResultCount = value; }
    const TopList& GetTopKeywords() const noexcept { return m_TopKeywords; }
    // Keeps the caller's order; nothing is sorted or cut to a length here.
    void SetTopKeywords(const TopList& keywords) { m_TopKeywords = keywords; }
    const TopList& GetTopCollections() const noexcept { return m_TopCollections; }
    void SetTopCollections(const TopList& collections) { m_TopCollections = collections; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const ResultQueryStatistics&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultQueryStatistics&);

    std::uint32_t m_NumberOfQueries = 0;
    std::uint32_t m_NumberOfCorrectedQueries = 0;
    std::uint32_t m_NumberOfErroneousQueries = 0;
    std::uint32_t m_NumberOfUnsuccessfulQueries = 0;
    double m_AverageQueriesPerDay = 0;
    double m_AverageResponseTime = 0;
    double m_AverageKeywordCount = 0;
    double m_AverageResultCount = 0;
    TopList m_TopKeywords;
    TopList m_TopCollections;
};

// A request at its defaults takes 14 bytes: two dates of 4, a zero collection count of 4 and the
// index id of 2.
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestQueryStatistics& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestQueryStatistics& request);
// Set any error before writing, as it decides whether the figures follow. With both lists empty
// they take 56 bytes after the envelope: 16 for counts, 32 for averages, 8 for the two list
// counts.
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultQueryStatistics& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultQueryStatistics& result);

} // namespace Tolvan
