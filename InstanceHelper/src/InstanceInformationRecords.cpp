#include <InstanceHelper/InstanceInformationRecords.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

RequestRetrieveInformations::~RequestRetrieveInformations() = default;
ResultRetrieveInformations::~ResultRetrieveInformations() = default;
ResultGetState::~ResultGetState() = default;
ResultMAPIInfo::~ResultMAPIInfo() = default;
ResultRetrieveDomainUser::~ResultRetrieveDomainUser() = default;
ResultShrinkIndexes::~ResultShrinkIndexes() = default;
ResultCancelShrinkIndexes::~ResultCancelShrinkIndexes() = default;

KeywordIndexEngineCollectionStatistics ResultRetrieveInformations::IndexTotals(std::uint16_t physicalId) const
{
    KeywordIndexEngineCollectionStatistics totals;
    m_Statistics.GetCollectionStats(physicalId, totals);
    return totals;
}

KeywordIndexEngineCollectionStatistics ResultRetrieveInformations::CollectionFigures(std::uint16_t physicalId,
                                                                                     std::uint16_t collectionId) const
{
    KeywordIndexEngineCollectionStatistics figures;
    m_Statistics.GetCollectionStats(physicalId, collectionId, figures);
    return figures;
}

ResultRetrieveInformations::PendingCounts ResultRetrieveInformations::PendingTotals(std::uint16_t physicalId) const
{
    PendingCounts totals{0, 0};
    for (auto entry = m_Pending.lower_bound(PendingKey(physicalId, 0));
         entry != m_Pending.end() && entry->first.first == physicalId; ++entry) {
        totals.first += entry->second.first;
        totals.second += entry->second.second;
    }
    return totals;
}

std::uint32_t ResultRetrieveInformations::NumberOfDocuments() const
{
    return m_Statistics.GetTotalNumberOfDocuments();
}
std::uint32_t ResultRetrieveInformations::NumberOfDeletedDocuments() const
{
    return m_Statistics.GetTotalDeletedDocuments();
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToAdd() const
{
    return m_Statistics.GetTotalPendingDocumentsToAdd();
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToDelete() const
{
    return m_Statistics.GetTotalPendingDocumentsToDelete();
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingTransactions() const
{
    return m_Statistics.GetTotalPendingTransactions();
}
std::uint64_t ResultRetrieveInformations::OriginalDocumentsSize() const
{
    return m_Statistics.GetTotalOriginalSize();
}
std::uint64_t ResultRetrieveInformations::DeletedOriginalDocumentsSize() const
{
    return m_Statistics.GetTotalDeletedOriginalSize();
}
std::uint64_t ResultRetrieveInformations::DiskSpaceUsed() const
{
    return m_Statistics.GetTotalDiskSpaceUsed() + m_AdditionalDiskSpace;
}

std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToConvert() const
{
    std::uint32_t total = 0;
    for (const auto& entry : m_Pending)
        total += entry.second.first;
    return total;
}

std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToIndex() const
{
    std::uint32_t total = 0;
    for (const auto& entry : m_Pending)
        total += entry.second.second;
    return total;
}

std::uint32_t ResultRetrieveInformations::NumberOfDocuments(std::uint16_t physicalId) const
{
    return IndexTotals(physicalId).NumberOfDocuments;
}
std::uint32_t ResultRetrieveInformations::NumberOfDeletedDocuments(std::uint16_t physicalId) const
{
    return IndexTotals(physicalId).DeletedDocuments;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToAdd(std::uint16_t physicalId) const
{
    return IndexTotals(physicalId).PendingDocumentsToAdd;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToDelete(std::uint16_t physicalId) const
{
    return IndexTotals(physicalId).PendingDocumentsToDelete;
}
std::uint64_t ResultRetrieveInformations::OriginalDocumentsSize(std::uint16_t physicalId) const
{
    return IndexTotals(physicalId).OriginalSize;
}
std::uint64_t ResultRetrieveInformations::DeletedOriginalDocumentsSize(std::uint16_t physicalId) const
{
    return IndexTotals(physicalId).DeletedOriginalSize;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToConvert(std::uint16_t physicalId) const
{
    return PendingTotals(physicalId).first;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToIndex(std::uint16_t physicalId) const
{
    return PendingTotals(physicalId).second;
}

std::uint32_t ResultRetrieveInformations::NumberOfDocuments(std::uint16_t physicalId, std::uint16_t collectionId) const
{
    return CollectionFigures(physicalId, collectionId).NumberOfDocuments;
}
std::uint32_t ResultRetrieveInformations::NumberOfDeletedDocuments(std::uint16_t physicalId,
                                                                   std::uint16_t collectionId) const
{
    return CollectionFigures(physicalId, collectionId).DeletedDocuments;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToAdd(std::uint16_t physicalId,
                                                                        std::uint16_t collectionId) const
{
    return CollectionFigures(physicalId, collectionId).PendingDocumentsToAdd;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToDelete(std::uint16_t physicalId,
                                                                           std::uint16_t collectionId) const
{
    return CollectionFigures(physicalId, collectionId).PendingDocumentsToDelete;
}
std::uint64_t ResultRetrieveInformations::OriginalDocumentsSize(std::uint16_t physicalId,
                                                                std::uint16_t collectionId) const
{
    return CollectionFigures(physicalId, collectionId).OriginalSize;
}
std::uint64_t ResultRetrieveInformations::DeletedOriginalDocumentsSize(std::uint16_t physicalId,
                                                                       std::uint16_t collectionId) const
{
    return CollectionFigures(physicalId, collectionId).DeletedOriginalSize;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToConvert(std::uint16_t physicalId,
                                                                            std::uint16_t collectionId) const
{
    const auto entry = m_Pending.find(PendingKey(physicalId, collectionId));
    return entry == m_Pending.end() ? 0 : entry->second.first;
}
std::uint32_t ResultRetrieveInformations::NumberOfPendingDocumentsToIndex(std::uint16_t physicalId,
                                                                          std::uint16_t collectionId) const
{
    const auto entry = m_Pending.find(PendingKey(physicalId, collectionId));
    return entry == m_Pending.end() ? 0 : entry->second.second;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRetrieveInformations& request)
{
    return stream << request.GetForceRefresh();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRetrieveInformations& request)
{
    bool force = false;
    stream >> force;
    request.SetForceRefresh(force);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultRetrieveInformations& result)
{
    return stream << static_cast<const ResultDefaultCommand&>(result) << result.KIEStatistics()
                  << result.GetAdditionalDiskSpaceUsed() << result.GetPendingDocumentsStatistics();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultRetrieveInformations& result)
{
    return stream >> static_cast<ResultDefaultCommand&>(result) >> result.m_Statistics >>
           result.m_AdditionalDiskSpace >> result.m_Pending;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultGetState& result)
{
    return stream << static_cast<const ResultDefaultCommand&>(result) << static_cast<std::uint32_t>(result.State());
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultGetState& result)
{
    std::uint32_t state = 0;
    stream >> static_cast<ResultDefaultCommand&>(result) >> state;
    result.State(static_cast<ResultGetState::SystemState>(state));
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestMAPIInfo& request)
{
    return stream << request.GetRequestedInformation();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestMAPIInfo& request)
{
    std::uint32_t bits = 0;
    stream >> bits;
    request.SetRequestedInformation(bits);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultMAPIInfo& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream << result.GetMessageStores() << result.GetDefaultMessageStore() << result.GetProfiles()
               << result.GetDefaultProfile();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultMAPIInfo& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream >> result.m_MessageStores >> result.m_DefaultMessageStore >> result.m_Profiles >>
            result.m_DefaultProfile;
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultRetrieveDomainUser& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream << result.GetDomain() << result.GetUser() << result.GetRunningUnderLSA();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultRetrieveDomainUser& result)
{
    stream >> static_cast<ResultDefaultCommand&>(result);
    if (!result.GetResultError().Error())
        stream >> result.m_Domain >> result.m_User >> result.m_RunningUnderLSA;
    return stream;
}

} // namespace Tolvan
