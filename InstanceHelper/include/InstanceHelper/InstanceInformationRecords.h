#pragma once
// What a running instance tells the administration objects about itself:
// its index statistics with the documents waiting to be converted and
// indexed (code 12), its state (14), the mail profiles and stores its
// account sees (24), the service account (27), and the answers to starting
// and cancelling the compaction of the indexes (19, 20).
//
// Wire:
//   RequestRetrieveInformations  ForceRefresh (one byte)
//   ResultRetrieveInformations   envelope, the index statistics, additional
//                                disk space (u64), u32 count of pending
//                                entries, per entry in key order physical
//                                index and collection (u16), documents to
//                                convert and to index (u32); also after an
//                                error
//   ResultGetState               envelope, State (u32); also after an error
//   RequestMAPIInfo              RequestedInformation (u32)
//   ResultMAPIInfo               envelope; without an error: message stores
//                                (u32 count, wide strings), default store,
//                                profiles (u32 count, wide strings), default
//                                profile
//   ResultRetrieveDomainUser     envelope; without an error: Domain, User,
//                                RunningUnderLSA (one byte)
//   ResultShrinkIndexes, ResultCancelShrinkIndexes   the envelope
// Readers grow maps and lists as entries arrive.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <Tolvan/IndexStatistics.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestRetrieveInformations : public Vorsk::RefCounted {
public:
    RequestRetrieveInformations() = default;
    ~RequestRetrieveInformations() override;

    // False: the engine's cached statistics will do; true: computed afresh.
    bool GetForceRefresh() const noexcept { return m_ForceRefresh; }
    void SetForceRefresh(bool force) noexcept { m_ForceRefresh = force; }

private:
    bool m_ForceRefresh = false;
};

class INSTANCEHELPER_EXPORT ResultRetrieveInformations : public ResultDefaultCommand {
public:
    // (physical index id, collection id) -> (documents to convert, to index)
    using PendingKey = std::pair<std::uint16_t, std::uint16_t>;
    using PendingCounts = std::pair<std::uint32_t, std::uint32_t>;
    using PendingMap = std::map<PendingKey, PendingCounts>;

    ResultRetrieveInformations() = default;
    ResultRetrieveInformations(const ResultRetrieveInformations&) = default;
    ResultRetrieveInformations& operator=(const ResultRetrieveInformations&) = default;
    ~ResultRetrieveInformations() override;

    KeywordIndexEngineStatistics& KIEStatistics() noexcept { return m_Statistics; }
    const KeywordIndexEngineStatistics& KIEStatistics() const noexcept { return m_Statistics; }
    void SetAdditionalDiskSpaceUsed(std::uint64_t bytes) noexcept { m_AdditionalDiskSpace = bytes; }
    std::uint64_t GetAdditionalDiskSpaceUsed() const noexcept { return m_AdditionalDiskSpace; }
    void SetPendingDocumentsStatistics(const PendingMap& pending) { m_Pending = pending; }
    const PendingMap& GetPendingDocumentsStatistics() const noexcept { return m_Pending; }

    // Totals over the whole index.
    std::uint32_t NumberOfDocuments() const;
    std::uint32_t NumberOfDeletedDocuments() const;
    std::uint32_t NumberOfPendingDocumentsToAdd() const;
    std::uint32_t NumberOfPendingDocumentsToDelete() const;
    std::uint32_t NumberOfPendingTransactions() const;
    std::uint64_t OriginalDocumentsSize() const;
    std::uint64_t DeletedOriginalDocumentsSize() const;
    // The statistics' disk space and the additional disk space.
    std::uint64_t DiskSpaceUsed() const;
    std::uint32_t NumberOfPendingDocumentsToConvert() const;
    std::uint32_t NumberOfPendingDocumentsToIndex() const;

    // Sums over every collection of every slice of one physical index.
    std::uint32_t NumberOfDocuments(std::uint16_t physicalId) const;
    std::uint32_t NumberOfDeletedDocuments(std::uint16_t physicalId) const;
    std::uint32_t NumberOfPendingDocumentsToAdd(std::uint16_t physicalId) const;
    std::uint32_t NumberOfPendingDocumentsToDelete(std::uint16_t physicalId) const;
    std::uint64_t OriginalDocumentsSize(std::uint16_t physicalId) const;
    std::uint64_t DeletedOriginalDocumentsSize(std::uint16_t physicalId) const;
    std::uint32_t NumberOfPendingDocumentsToConvert(std::uint16_t physicalId) const;
    std::uint32_t NumberOfPendingDocumentsToIndex(std::uint16_t physicalId) const;

    // One collection in the physical index's first slice (lowest mirror,
    // then slice); 0 when there is no such slice or collection.
    std::uint32_t NumberOfDocuments(std::uint16_t physicalId, std::uint16_t collectionId) const;
    std::uint32_t NumberOfDeletedDocuments(std::uint16_t physicalId, std::uint16_t collectionId) const;
    std::uint32_t NumberOfPendingDocumentsToAdd(std::uint16_t physicalId, std::uint16_t collectionId) const;
    std::uint32_t NumberOfPendingDocumentsToDelete(std::uint16_t physicalId, std::uint16_t collectionId) const;
    std::uint64_t OriginalDocumentsSize(std::uint16_t physicalId, std::uint16_t collectionId) const;
    std::uint64_t DeletedOriginalDocumentsSize(std::uint16_t physicalId, std::uint16_t collectionId) const;
    // The pending entry's numbers; 0 when the pair is not in the map.
    std::uint32_t NumberOfPendingDocumentsToConvert(std::uint16_t physicalId, std::uint16_t collectionId) const;
    std::uint32_t NumberOfPendingDocumentsToIndex(std::uint16_t physicalId, std::uint16_t collectionId) const;

    // -1 when none runs.
    std::int32_t ShrinkCompletionPct() const { return m_Statistics.GetShrinkCompletionPct(); }
    std::int32_t CommitCompletionPct() const { return m_Statistics.GetCommitCompletionPct(); }
    const Vorsk::DateTime& GetStatisticsDateTime() const { return m_Statistics.GetStatisticsDateTime(); }
    bool GetCachedStatistics() const { return m_Statistics.GetCachedStatistics(); }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultRetrieveInformations&);

    KeywordIndexEngineCollectionStatistics IndexTotals(std::uint16_t physicalId) const;
    KeywordIndexEngineCollectionStatistics CollectionFigures(std::uint16_t physicalId,
                                                             std::uint16_t collectionId) const;
    PendingCounts PendingTotals(std::uint16_t physicalId) const;

    KeywordIndexEngineStatistics m_Statistics;
    std::uint64_t m_AdditionalDiskSpace = 0;
    PendingMap m_Pending;
};

class INSTANCEHELPER_EXPORT ResultGetState : public ResultDefaultCommand {
public:
    enum SystemState : std::uint32_t {
        Stopped = 0,
        Started = 1,         // indexing allowed
        ReadOnly = 2,        // started in read-only mode
        Shrinking = 3,       // the indexes are being compacted
        OtherState = 4,      // starting, stopping, or refused
    };

    ResultGetState() = default;
    ~ResultGetState() override;

    SystemState State() const noexcept { return m_State; }
    void State(SystemState state) noexcept { m_State = state; }

private:
    SystemState m_State = OtherState;
};

class INSTANCEHELPER_EXPORT RequestMAPIInfo {
public:
    // The bits of RequestedInformation.
    enum : std::uint32_t {
        MESSAGE_STORES = 1,
        DEFAULT_MESSAGE_STORE = 2,
        PROFILES = 4,
        DEFAULT_PROFILE = 8,
    };

    std::uint32_t GetRequestedInformation() const noexcept { return m_RequestedInformation; }
    void SetRequestedInformation(std::uint32_t bits) noexcept { m_RequestedInformation = bits; }

private:
    std::uint32_t m_RequestedInformation = 0;
};

// Only the parts asked for are filled; the others stay empty.
class INSTANCEHELPER_EXPORT ResultMAPIInfo : public ResultDefaultCommand {
public:
    ResultMAPIInfo() = default;
    ~ResultMAPIInfo() override;

    const std::vector<std::u16string>& GetMessageStores() const noexcept { return m_MessageStores; }
    void SetMessageStores(const std::vector<std::u16string>& stores) { m_MessageStores = stores; }
    const std::u16string& GetDefaultMessageStore() const noexcept { return m_DefaultMessageStore; }
    void SetDefaultMessageStore(const std::u16string& store) { m_DefaultMessageStore = store; }
    const std::vector<std::u16string>& GetProfiles() const noexcept { return m_Profiles; }
    void SetProfiles(const std::vector<std::u16string>& profiles) { m_Profiles = profiles; }
    const std::u16string& GetDefaultProfile() const noexcept { return m_DefaultProfile; }
    void SetDefaultProfile(const std::u16string& profile) { m_DefaultProfile = profile; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultMAPIInfo&);

    std::vector<std::u16string> m_MessageStores;
    std::u16string m_DefaultMessageStore;
    std::vector<std::u16string> m_Profiles;
    std::u16string m_DefaultProfile;
};

// The account the service runs under.
class INSTANCEHELPER_EXPORT ResultRetrieveDomainUser : public ResultDefaultCommand {
public:
    ResultRetrieveDomainUser() = default;
    ~ResultRetrieveDomainUser() override;

    const std::u16string& GetDomain() const noexcept { return m_Domain; }
    void SetDomain(const std::u16string& domain) { m_Domain = domain; }
    const std::u16string& GetUser() const noexcept { return m_User; }
    void SetUser(const std::u16string& user) { m_User = user; }
    // The service runs under the system's own account rather than a named one.
    bool GetRunningUnderLSA() const noexcept { return m_RunningUnderLSA; }
    void SetRunningUnderLSA(bool system) noexcept { m_RunningUnderLSA = system; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultRetrieveDomainUser&);

    std::u16string m_Domain;
    std::u16string m_User;
    bool m_RunningUnderLSA = false;
};

// The envelope alone.
class INSTANCEHELPER_EXPORT ResultShrinkIndexes : public ResultDefaultCommand {
public:
    ~ResultShrinkIndexes() override;
};

class INSTANCEHELPER_EXPORT ResultCancelShrinkIndexes : public ResultDefaultCommand {
public:
    ~ResultCancelShrinkIndexes() override;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestRetrieveInformations& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestRetrieveInformations& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultRetrieveInformations& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultRetrieveInformations& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultGetState& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultGetState& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestMAPIInfo& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestMAPIInfo& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultMAPIInfo& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultMAPIInfo& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultRetrieveDomainUser& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultRetrieveDomainUser& result);
// ResultShrinkIndexes and ResultCancelShrinkIndexes stream as the envelope.

} // namespace Tolvan
