#pragma once
// Entry identifiers and record keys: the byte strings the platform names
// its objects and attachment rows with, and their text form.
//
// The text form is two lower-case hexadecimal digits per byte, in byte
// order (the encoding library's hexadecimal encoder); reading takes either
// case, ignores an odd last digit and raises the encoder's
// EncodingException for any other character. Stored mail URIs carry these
// texts, so the form never changes.
//
// operator< orders identifiers for containers only (bytes compared as
// unsigned numbers, a prefix first, empty before everything); whether two
// identifiers name one object is asked of the session
// (Session::CompareEntryIDs), since one object may have several.

#include <VorskMAPI/VorskMAPIExport.h>

#include <PlatformMAPI/MAPIDefs.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <string>

namespace VorskMAPI {

class VORSKMAPI_EXPORT EntryID : public Vorsk::RefCounted {
public:
    EntryID() noexcept = default;
    EntryID(const EntryID& other);
    EntryID(std::uint32_t size, const Platform::ENTRYID* bytes);
    // The bytes of a binary value (none for any other type).
    explicit EntryID(const Platform::SPropValue& value);
    // Reads the text form.
    explicit EntryID(const std::u16string& text);
    ~EntryID() override;

    EntryID& operator=(const EntryID& other);

    void SetEntryID(std::uint32_t size, const Platform::ENTRYID* bytes);
    void SetEntryID(const Platform::SPropValue& value);
    // Length / 2 bytes from the text form.
    void SetEntryID(const std::u16string& text);

    // The bytes (null when empty).
    const Platform::ENTRYID* GetEntryID() const { return reinterpret_cast<const Platform::ENTRYID*>(m_Bytes.get()); }
    std::uint32_t Size() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }
    // No short-term, not-recipient, this-session, now or not-reserved flag
    // in the first byte; false for an empty identifier.
    bool LongTerm() const;
    // Empties `text`, then writes the text form.
    void AsString(std::u16string& text) const;

    bool operator<(const EntryID& other) const;

private:
    std::uint32_t m_Size = 0;
    std::unique_ptr<std::uint8_t[]> m_Bytes;
};

using EntryIDPtr = Vorsk::SmartPtr<EntryID>;

// The record key of an attachment row. Copying hands the bytes over: the
// source is left empty.
class VORSKMAPI_EXPORT RecordKey : public Vorsk::RefCounted {
public:
    RecordKey() noexcept = default;
    RecordKey(RecordKey& other) noexcept;
    RecordKey& operator=(RecordKey& other) noexcept;
    ~RecordKey() override;

    // The bytes of a binary value (none for any other type or length 0).
    void SetRecordKey(const Platform::SPropValue& value);

    std::uint32_t Size() const { return m_Size; }
    const std::uint8_t* Bytes() const { return m_Bytes.get(); }
    void AsString(std::u16string& text) const;
    bool operator<(const RecordKey& other) const;

private:
    std::uint32_t m_Size = 0;
    std::unique_ptr<std::uint8_t[]> m_Bytes;
};

} // namespace VorskMAPI
