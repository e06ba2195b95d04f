#pragma once
// The storage of the component library's string lists: a typed list of
// records, each a text and an optional object.
//
// TPavexStringRecordList keeps the records and chooses how their texts
// compare (case-sensitive or not, locale-aware or ordinal); its typed
// CompareItems is never used, the installed comparison is. The list moves
// records as bytes, so a record keeps its text behind an owning pointer:
// CopyItem makes the list's own copy of a text and FinalizeItems frees it.
// TPavexStringItemList adds the ownership of the records' objects: an
// owning list frees the object of every record that leaves it.
//
// Comparisons of texts (UTF-8 bytes):
//   CaseSensitive and UseLocale   strcoll
//   CaseSensitive only            bytewise
//   UseLocale only                strcoll of the texts folded to lower case
//   neither                       bytewise with the letters A-Z folded

#include <Pavex/PavexObject.h>
#include <Pavex/PavexTypedList.h>

#include <cstdint>
#include <string>

namespace Pavex {

struct TPavexStringRecord {
    // Owned by the list for the records it holds; a key record handed to a
    // search points at the caller's text. Null reads as the empty text.
    std::string* Text;
    TObject* Object;
};

// The text of a record (empty for none).
inline const std::string& RecordText(const TPavexStringRecord& record)
{
    static const std::string EMPTY;
    return record.Text != nullptr ? *record.Text : EMPTY;
}

class PAVEX_EXPORT TPavexStringRecordList : public TPavexTypedList<TPavexStringRecord> {
public:
    explicit TPavexStringRecordList(bool threadSafe);
    ~TPavexStringRecordList() override;

    bool CaseSensitive() const noexcept { return m_CaseSensitive; }
    bool UseLocale() const noexcept { return m_UseLocale; }
    // Changing a flag installs the matching comparison.
    void SetCaseSensitive(bool value);
    void SetUseLocale(bool value);
    // Installs the comparison that the two flags choose.
    void UpdateCompareMethod();

    // The installed comparison of two texts.
    std::int32_t CompareTexts(const std::string& a, const std::string& b) const;

protected:
    // Never called: the comparison UpdateCompareMethod installs stands in
    // its place. A call is a contract failure.
    std::int32_t CompareItems(const TPavexStringRecord& item1, const TPavexStringRecord& item2) override;
    // Sets the fields of a slot the count grows into; nothing here.
    virtual void InitializeItem(TPavexStringRecord& record);

    void CopyItem(const void* source, void* slot) override;
    void InitializeItems(void* first, std::int32_t count) override;
    void FinalizeItems(void* first, std::int32_t count) override;

private:
    bool m_CaseSensitive = false;
    bool m_UseLocale = false;
};

class PAVEX_EXPORT TPavexStringItemList : public TPavexStringRecordList {
public:
    // Case-sensitive, not locale-aware, owning no objects.
    explicit TPavexStringItemList(bool threadSafe);
    TPavexStringItemList(bool ownsObjects, bool threadSafe);
    ~TPavexStringItemList() override;

    bool OwnsObjects() const noexcept { return m_OwnsObjects; }
    void SetOwnsObjects(bool value) noexcept { m_OwnsObjects = value; }

protected:
    void InitializeItem(TPavexStringRecord& record) override;
    void FinalizeItems(void* first, std::int32_t count) override;

private:
    bool m_OwnsObjects = false;
};

} // namespace Pavex
