#pragma once
// One named metadata field of a document: a CustomFieldValue with the
// field's name, the name the index stores it under, a date format and a
// byte of state flags.
//
// System fields are the 23 fields the indexer defines itself, each with a
// fixed identifier, lower-case name (compared exactly) and value type; every
// other name is a user field. A system field below SYSSITE is never
// returned with results: the state rule clears IncludeInResults for it
// (SetState, IncludeInResults and the constructors with a state byte apply
// the rule; the stream form and the other constructors do not).
//
// Fields order by name (unsigned bytes), then by value as
// CustomFieldValue orders values; equality is equal names and equal values.
// The index field name, date format and state take no part.
//
// Stream form: field name, index field name (narrow strings), type code,
// the value's payload, date format (narrow string), state byte.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/CustomFieldValue.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class TOLVAN_EXPORT CustomField : public CustomFieldValue {
public:
    enum SYSTEM_FIELD_ID : std::int32_t {
        // Stands for "no system field": what GetCustomFieldID answers for
        // any other name. Its name is empty.
        NOT_A_SYSTEM_FIELD = -1,
        SYSURI = 0,
        SYSPRINTABLEURI = 1,
        SYSCLICKABLEURI = 2,
        SYSTITLE = 3,
        SYSISATTACHMENT = 4,
        SYSISRECORD = 5,
        SYSISREFERENCE = 6,
        SYSSITE = 7,
        SYSFILETYPE = 8,
        SYSLANGUAGE = 9,
        SYSDATE = 10,
        SYSINDEXEDDATE = 11,
        SYSSIZE = 12,
        SYSCOLLECTION = 13,
        SYSSOURCE = 14,
        SYSLINKS = 15,
        SYSFILENAME = 16,
        SYSFILEEXTENSION = 17,
        SYSAUTHOR = 18,
        SYSCONCEPTS = 19,
        // 20 belongs to no field.
        SYSINTERNAL_EMAIL_WITH_ATTACHMENTS = 21,
        SYSDOCID = 22,
        SYSEXCERPT = 23,
    };

    // The state flags.
    enum State : std::uint8_t {
        STATE_MERGE_WITH_LEXICON = 0x01,
        STATE_CREATE_CUSTOM_FIELD = 0x02,
        STATE_INCLUDE_IN_RESULTS = 0x04,
        STATE_IS_EMPTY = 0x08,
        STATE_IS_IGNORED_RANKING = 0x10,
    };

    static constexpr std::size_t SYSTEM_FIELD_COUNT = 23;

    // Undefined value, no names, IsEmpty.
    CustomField() : m_State(STATE_IS_EMPTY) {}

    // System fields: both names are the table name of `id` (empty for an
    // identifier outside the table). A field without a value is IsEmpty.
    CustomField(SYSTEM_FIELD_ID id, std::uint8_t type, const std::string& dateFormat);
    CustomField(SYSTEM_FIELD_ID id, const std::string& value);
    CustomField(SYSTEM_FIELD_ID id, const std::u16string& value);
    CustomField(SYSTEM_FIELD_ID id, double value);
    CustomField(SYSTEM_FIELD_ID id, const Vorsk::DateTime& value, const std::string& dateFormat);
    CustomField(SYSTEM_FIELD_ID id, std::int32_t value);

    // Fields by name.
    CustomField(const std::string& name, const std::string& idxName, std::uint8_t type,
                const std::string& dateFormat);
    CustomField(const std::string& name, const std::string& idxName, const std::string& value);
    CustomField(const std::string& name, const std::string& idxName, const std::u16string& value);
    CustomField(const std::string& name, const std::string& idxName, double value);
    CustomField(const std::string& name, const std::string& idxName, const Vorsk::DateTime& value,
                const std::string& dateFormat);
    CustomField(const std::string& name, const std::string& idxName, std::int32_t value);
    CustomField(const std::string& name, const std::string& idxName, const CustomFieldValue& value,
                const std::string& dateFormat);

    // The user fields a source defines, with their state byte last (the
    // state rule applies).
    CustomField(const std::string& name, const std::string& idxName, const std::string& value, std::uint8_t state)
        : CustomField(name, idxName, value)
    {
        SetState(state);
    }
    CustomField(const std::string& name, const std::string& idxName, std::int32_t value, std::uint8_t state)
        : CustomField(name, idxName, value)
    {
        SetState(state);
    }
    CustomField(const std::string& name, const std::string& idxName, double value, std::uint8_t state)
        : CustomField(name, idxName, value)
    {
        SetState(state);
    }
    CustomField(const std::string& name, const std::string& idxName, const Vorsk::DateTime& value,
                const std::string& dateFormat, std::uint8_t state)
        : CustomField(name, idxName, value, dateFormat)
    {
        SetState(state);
    }

    CustomField(const CustomField&) = default;
    CustomField& operator=(const CustomField&) = default;
    ~CustomField() override;

    const std::string& GetFieldName() const { return m_FieldName; }
    void SetFieldName(const std::string& name) { m_FieldName = name; }
    const std::string& GetIdxFieldName() const { return m_IdxFieldName; }
    std::string& GetIdxFieldName() { return m_IdxFieldName; }
    void SetIdxFieldName(const std::string& name) { m_IdxFieldName = name; }
    const std::string& GetDateFormatW() const { return m_DateFormat; }

    // Each overwrites the text or the payload and clears IsEmpty; none
    // changes the type code.
    void SetValue(const std::string& value);
    void SetValue(const std::u16string& value);
    void SetValue(double value);
    void SetValue(const Vorsk::DateTime& value);
    void SetValue(std::uint32_t value);
    void SetValue(std::int32_t value);

    std::uint8_t GetState() const { return m_State; }
    // Replaces the whole state byte, then applies the state rule.
    void SetState(std::uint8_t state);

    bool MergeWithLexicon() const { return m_State & STATE_MERGE_WITH_LEXICON; }
    void MergeWithLexicon(bool value) { SetFlag(STATE_MERGE_WITH_LEXICON, value); }
    bool CreateCustomField() const { return m_State & STATE_CREATE_CUSTOM_FIELD; }
    void CreateCustomField(bool value) { SetFlag(STATE_CREATE_CUSTOM_FIELD, value); }
    bool IncludeInResults() const { return m_State & STATE_INCLUDE_IN_RESULTS; }
    // Stays clear for a system field below SYSSITE.
    void IncludeInResults(bool value);
    bool IsEmpty() const { return m_State & STATE_IS_EMPTY; }
    void IsEmpty(bool value) { SetFlag(STATE_IS_EMPTY, value); }
    bool IsIgnoredRanking() const { return m_State & STATE_IS_IGNORED_RANKING; }
    void IsIgnoredRanking(bool value) { SetFlag(STATE_IS_IGNORED_RANKING, value); }

    // A text value of a user field, or of a system field that may be merged.
    bool CanBeMergedWithLexicon() const;
    // Both: the name is not a system field's.
    bool IsUserField() const { return !GetIsSystemField(m_FieldName); }
    bool CanModify() const { return IsUserField(); }

    bool operator<(const CustomField& other) const;
    bool operator==(const CustomField& other) const;

    std::uint32_t StreamedSize() const override;

    // ---- The system-field table -------------------------------------------

    // The table name; empty for an identifier outside the table.
    static const std::string& GetCustomFieldName(SYSTEM_FIELD_ID id);
    // NOT_A_SYSTEM_FIELD for a name outside the table.
    static SYSTEM_FIELD_ID GetCustomFieldID(const std::string& name);
    // The table's type code; TYPE_STRING for any other name.
    static std::uint8_t GetCustomFieldType(const std::string& name);
    static bool GetIsSystemField(const std::string& name);
    // False for a system field below SYSSITE; true for any other name.
    static bool GetCanIncludeInResults(const std::string& name);
    // The table's flag for a system field; true for any other name.
    static bool GetCanBeMergedWithLexicon(const std::string& name);
    // Replaces the contents with the 23 names in identifier order.
    static void GetCustomFieldNames(std::vector<std::string>& names);
    // Appends one field per system field, in identifier order: texts hold
    // one space, numbers and dates 0, "sysdocid" is IsEmpty.
    static void GetAvailableCustomFieldsList(std::vector<CustomField>& fields);

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomField& field);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomField& field);

private:
    void SetFlag(std::uint8_t flag, bool value)
    {
        m_State = static_cast<std::uint8_t>(value ? m_State | flag : m_State & ~flag);
    }
    // The state rule.
    void ValidateState();

    std::string m_FieldName;
    std::string m_IdxFieldName;
    std::string m_DateFormat;
    std::uint8_t m_State = 0;
};

using CustomFieldPtr = Vorsk::SmartPtr<CustomField>;

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomField& field);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomField& field);

} // namespace Tolvan
