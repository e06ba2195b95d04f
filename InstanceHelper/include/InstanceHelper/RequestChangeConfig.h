#pragma once
// The configuration changes an administration object applies (code 5), and
// the answer: how far-reaching the applied changes are.
//
// Wire:
//   ChangeConfig         Action (u32), Name, Path, Type (wide strings),
//                        IsValueSequence (one byte), Value (wide string),
//                        ID (u32): 17 bytes at its defaults. The instance
//                        also keeps this form in its configuration
//                        transaction file.
//   RequestChangeConfig  u32 count, then each change in list order
//   ResultChangeConfig   envelope, then ChangeType (u32), also after an
//                        error (1 when nothing was applied)
// The list reader grows the list as entries arrive.
//
// One request may be shared by many objects on many threads (the pending
// changes of an administration connection): appends, clearing, writing and
// reading take the request's own lock, so entries never interleave and a
// request is written whole. GetChanges hands out the list itself, for
// readers that know no one appends meanwhile; Snapshot copies it under the
// lock.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestChangeConfig : public Vorsk::RefCounted {
public:
    // How the instance applies one change to the section at Path. Other
    // values are carried and ignored.
    enum ChangeConfigAction : std::uint32_t {
        CreateValue = 0,   // the value Name with the text Value
        CreateSection = 1, // the subsection Name of type Type, sequence flag IsValueSequence
        RemoveValue = 2,
        RemoveSection = 3,
        SetValue = 4, // the value Name to the text Value
    };

    class INSTANCEHELPER_EXPORT ChangeConfig {
    public:
        ChangeConfigAction Action() const noexcept { return m_Action; }
        void Action(ChangeConfigAction action) noexcept { m_Action = action; }
        const std::u16string& Name() const noexcept { return m_Name; }
        void Name(const std::u16string& name) { m_Name = name; }
        // The "/"-separated configuration path of the section concerned.
        const std::u16string& Path() const noexcept { return m_Path; }
        void Path(const std::u16string& path) { m_Path = path; }
        // The type of a section to create.
        const std::u16string& Type() const noexcept { return m_Type; }
        void Type(const std::u16string& type) { m_Type = type; }
        bool IsValueSequence() const noexcept { return m_IsValueSequence; }
        void IsValueSequence(bool sequence) noexcept { m_IsValueSequence = sequence; }
        const std::u16string& Value() const noexcept { return m_Value; }
        void Value(const std::u16string& value) { m_Value = value; }
        // Carried unchanged; senders leave it 0.
        std::uint32_t ID() const noexcept { return m_ID; }
        void ID(std::uint32_t id) noexcept { m_ID = id; }

    private:
        ChangeConfigAction m_Action = CreateValue;
        std::u16string m_Name;
        std::u16string m_Path;
        std::u16string m_Type;
        bool m_IsValueSequence = false;
        std::u16string m_Value;
        std::uint32_t m_ID = 0;
    };

    RequestChangeConfig() = default;
    ~RequestChangeConfig() override;

    // Appends a copy, with no merging and no check for duplicates.
    void AddChange(const ChangeConfig& change)
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Changes.push_back(change);
    }
    const std::vector<ChangeConfig>& GetChanges() const noexcept { return m_Changes; }
    std::vector<ChangeConfig> Snapshot() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Changes;
    }
    void Clear() noexcept
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Changes.clear();
    }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const RequestChangeConfig&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, RequestChangeConfig&);

    mutable std::mutex m_Lock;
    std::vector<ChangeConfig> m_Changes;
};

class INSTANCEHELPER_EXPORT ResultChangeConfig : public ResultDefaultCommand {
public:
    // What the applied changes require of the running instance; the
    // "changetype" attribute words of the configuration definitions.
    enum ChangeTypes : std::uint32_t {
        None = 1,              // "never", or no word
        Recrawl = 2,           // "recrawl"
        RecrawlCollection = 3, // "recrawlcollection"
        RecrawlMAPI = 4,       // "recrawlmapi"
        Restart = 5,           // "restart"
    };

    ResultChangeConfig() = default;
    ~ResultChangeConfig() override;

    ChangeTypes GetChangeType() const noexcept { return m_ChangeType; }
    void SetChangeType(ChangeTypes type) noexcept { m_ChangeType = type; }

private:
    ChangeTypes m_ChangeType = None;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestChangeConfig::ChangeConfig& change);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestChangeConfig::ChangeConfig& change);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestChangeConfig& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestChangeConfig& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultChangeConfig& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultChangeConfig& result);

} // namespace Tolvan
