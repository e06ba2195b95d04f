#pragma once
// The records that drive crawling: refresh, stop, pause and resume a
// source, refresh or delete one address, switch live indexing, read a
// source's refresh status, set an address's initial rank, validate an
// address and reload a custom converter. RequestAddDocument has its own
// header.
//
// Wire (bools one byte, wide strings in the stream's string form):
//   RequestRefreshSource (6)        SourceID, ForceRefresh
//   RequestStopRefresh (7), RequestPauseRefresh (8),
//   RequestResumeRefresh (9), RequestGetSourceInfo (15)   SourceID
//   RequestRefreshURI (10)          SourceID, URI, Recursive, ForceRefresh, Commit
//   RequestDeleteURI (11)           SourceID, URI, Recursive, Commit
//   RequestEnableLiveIndexing (29)  SourceID, Enable
//   RequestUpdateURIInitialValue (17)  URI, InitialValue (raw float)
//   RequestValidateURI (26)         URI, ValidateURI
//   RequestRefreshCustomConverter (30) Name
//   ResultDeleteURI (11)            envelope, URIDeleted (always)
//   ResultGetSourceInfo (15)        envelope; without an error, the source
//                                   information's bytes to the end of the message
//   ResultValidateURI (26)          envelope; without an error, IsFile,
//                                   IsValid, OriginalURI

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <InstanceHelper/ResultFlag.h>
#include <Tolvan/SourceKey.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <string>

namespace Tolvan {

// A request about one source, named by the configuration path of the
// section that holds its settings.
class INSTANCEHELPER_EXPORT BaseRequestRefresh {
public:
    BaseRequestRefresh() = default;
    BaseRequestRefresh(const BaseRequestRefresh&) = default;
    BaseRequestRefresh& operator=(const BaseRequestRefresh&) = default;
    virtual ~BaseRequestRefresh();

    const std::u16string& SourceID() const noexcept { return m_SourceID; }
    void SourceID(const std::u16string& id) { m_SourceID = id; }

    // The key of the source: parts 3, 5 and 7 of SourceID (counting only
    // non-empty parts between "/"), each read in base 10 and kept as 16
    // bits. A SourceID of fewer than seven parts gives the invalid key.
    SourceKey GetSourceKey() const;

private:
    std::u16string m_SourceID;
};

class INSTANCEHELPER_EXPORT RequestRefreshSource : public BaseRequestRefresh {
public:
    bool ForceRefresh() const noexcept { return m_ForceRefresh; }
    void ForceRefresh(bool force) noexcept { m_ForceRefresh = force; }

private:
    bool m_ForceRefresh = false;
};

class INSTANCEHELPER_EXPORT RequestStopRefresh : public BaseRequestRefresh {
};
class INSTANCEHELPER_EXPORT RequestPauseRefresh : public BaseRequestRefresh {
};
class INSTANCEHELPER_EXPORT RequestResumeRefresh : public BaseRequestRefresh {
};
class INSTANCEHELPER_EXPORT RequestGetSourceInfo : public BaseRequestRefresh {
};

class INSTANCEHELPER_EXPORT RequestRefreshURI : public BaseRequestRefresh {
public:
    const std::u16string& URI() const noexcept { return m_URI; }
    void URI(const std::u16string& uri) { m_URI = uri; }
    bool Recursive() const noexcept { return m_Recursive; }
    void Recursive(bool recursive) noexcept { m_Recursive = recursive; }
    bool ForceRefresh() const noexcept { return m_ForceRefresh; }
    void ForceRefresh(bool force) noexcept { m_ForceRefresh = force; }
    bool Commit() const noexcept { return m_Commit; }
    void Commit(bool commit) noexcept { m_Commit = commit; }

private:
    std::u16string m_URI;
    bool m_Recursive = false;
    bool m_ForceRefresh = true;
    bool m_Commit = true;
};

class INSTANCEHELPER_EXPORT RequestDeleteURI : public BaseRequestRefresh {
public:
    const std::u16string& URI() const noexcept { return m_URI; }
    void URI(const std::u16string& uri) { m_URI = uri; }
    bool Recursive() const noexcept { return m_Recursive; }
    void Recursive(bool recursive) noexcept { m_Recursive = recursive; }
    bool Commit() const noexcept { return m_Commit; }
    void Commit(bool commit) noexcept { m_Commit = commit; }

private:
    std::u16string m_URI;
    bool m_Recursive = false;
    bool m_Commit = true;
};

class INSTANCEHELPER_EXPORT RequestEnableLiveIndexing : public BaseRequestRefresh {
public:
    bool Enable() const noexcept { return m_Enable; }
    void Enable(bool enable) noexcept { m_Enable = enable; }

private:
    // Every sender sets it; false until then.
    bool m_Enable = false;
};

class INSTANCEHELPER_EXPORT RequestUpdateURIInitialValue {
public:
    const std::u16string& URI() const noexcept { return m_URI; }
    void URI(const std::u16string& uri) { m_URI = uri; }
    // The starting value of the address in the link ranking.
    float InitialValue() const noexcept { return m_InitialValue; }
    void InitialValue(float value) noexcept { m_InitialValue = value; }

private:
    std::u16string m_URI;
    float m_InitialValue = 0;
};

class INSTANCEHELPER_EXPORT RequestValidateURI {
public:
    const std::u16string& URI() const noexcept { return m_URI; }
    void URI(const std::u16string& uri) { m_URI = uri; }
    bool ValidateURI() const noexcept { return m_ValidateURI; }
    void ValidateURI(bool validate) noexcept { m_ValidateURI = validate; }

private:
    std::u16string m_URI;
    bool m_ValidateURI = true;
};

class INSTANCEHELPER_EXPORT RequestRefreshCustomConverter {
public:
    // The custom converter to reload.
    const std::u16string& Name() const noexcept { return m_Name; }
    void Name(const std::u16string& name) { m_Name = name; }

private:
    std::u16string m_Name;
};

class INSTANCEHELPER_EXPORT ResultDeleteURI : public ResultFlag {
public:
    ResultDeleteURI() : ResultFlag(true) {}
    bool URIDeleted() const noexcept { return m_Flag; }
    void URIDeleted(bool deleted) noexcept { m_Flag = deleted; }
};

// The source's refresh status in the crawlers engine's own stream form,
// carried as bytes.
class INSTANCEHELPER_EXPORT ResultGetSourceInfo : public ResultDefaultCommand {
public:
    static constexpr std::uint32_t CHUNK_SIZE = 1024;

    ResultGetSourceInfo();
    ~ResultGetSourceInfo() override;

    VorskFile::MemoryBuffer& GetStreamedSourceInfo() noexcept { return m_SourceInfo; }
    const VorskFile::MemoryBuffer& GetStreamedSourceInfo() const noexcept { return m_SourceInfo; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const ResultGetSourceInfo&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultGetSourceInfo&);

    // The writer rewinds its read position.
    mutable VorskFile::MemoryBuffer m_SourceInfo;
};

class INSTANCEHELPER_EXPORT ResultValidateURI : public ResultDefaultCommand {
public:
    ResultValidateURI() = default;
    ~ResultValidateURI() override;

    bool IsFile() const noexcept { return m_IsFile; }
    void IsFile(bool file) noexcept { m_IsFile = file; }
    bool IsValid() const noexcept { return m_IsValid; }
    void IsValid(bool valid) noexcept { m_IsValid = valid; }
    const std::u16string& OriginalURI() const noexcept { return m_OriginalURI; }
    void OriginalURI(const std::u16string& uri) { m_OriginalURI = uri; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultValidateURI&);

    bool m_IsFile = false;
    bool m_IsValid = false;
    std::u16string m_OriginalURI;
};

// The four requests of SourceID alone stream as their base.
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const BaseRequestRefresh& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, BaseRequestRefresh& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRefreshSource& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRefreshSource& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRefreshURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRefreshURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestDeleteURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestDeleteURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestEnableLiveIndexing& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestEnableLiveIndexing& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestUpdateURIInitialValue& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestUpdateURIInitialValue& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestValidateURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestValidateURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestRefreshCustomConverter& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestRefreshCustomConverter& record);
// The reader copies the rest of the message into the buffer, only without
// an error; its reading window bounds how much.
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultGetSourceInfo& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultGetSourceInfo& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultValidateURI& record);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultValidateURI& record);

} // namespace Tolvan
