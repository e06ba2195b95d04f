#pragma once
// The in-memory configuration: sections of named values with defaults.
//
// A Config holds three tables of one shape, section name -> (value name ->
// (text, accessed flag)), every name ordered and looked up with WNoCase:
//   - the sections, the current content;
//   - the defaults, whose keys are regular expressions over section names
//     (Perl syntax, case-sensitive, matching the whole name); a section
//     receives the values of every key that matches its name, the first key
//     in table order winning for a value that several define;
//   - the original sections, the content as it stood when a derived
//     configuration loaded its store; Merge applies to another
//     configuration what changed since then.
// Values are always stored as wide text; the typed reads and writes convert
// (narrow text is UTF-8). The accessed flag of a value records whether a
// value handle read or wrote it since the flags were last reset.
//
// Handles (ConstSection, Section, ConstValue, Value) name a section or a
// value and look the names up again at every operation, so they fail with
// CannotFindSectionException / CannotFindValueException once the section
// or value is gone. They do not count their configuration, which must
// outlive them. Their write operations are const: they change the
// configuration, never the handle.
//
// A default key that is not a valid regular expression makes the operation
// that computes defaults throw RegularExpressionException
// (VorskRegularExpression.h), unchanged.
//
// A configuration and its handles are used by one thread at a time; only
// the reference count is atomic.

#include <VorskCore/VorskCoreExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Vorsk {

class DateTime;

class VORSKCORE_EXPORT Config : public RefCounted {
public:
    // Base of the configuration errors; not thrown itself.
    VORSK_DECLARE_EXCEPTION(ConfigException, Exception);
    // A section that must exist is missing (message SECTION_NOT_FOUND).
    VORSK_DECLARE_EXCEPTION(CannotFindSectionException, ConfigException);
    // A value that must exist is missing (VALUE_NOT_FOUND).
    VORSK_DECLARE_EXCEPTION(CannotFindValueException, ConfigException);
    // A stored text does not convert to the requested type (INVALID_CONVERSION).
    VORSK_DECLARE_EXCEPTION(InvalidConversionException, ConfigException);
    // Creating a section that exists (SECTION_ALREADY_EXISTS).
    VORSK_DECLARE_EXCEPTION(SectionAlreadyExistsException, ConfigException);
    // Creating a value that exists (VALUE_ALREADY_EXISTS).
    VORSK_DECLARE_EXCEPTION(ValueAlreadyExistsException, ConfigException);
    // Resetting a value that has no default (VALUE_HAS_NO_DEFAULT).
    VORSK_DECLARE_EXCEPTION(ValueHasNoDefaultException, ConfigException);
    // The stores of configurations in other libraries (sectioned text
    // files) raise these two with their own libraries' messages:
    // a store that cannot be opened, read or created;
    VORSK_DECLARE_EXCEPTION(CannotOpenSourceException, ConfigException);
    // a store whose content is not a valid configuration.
    VORSK_DECLARE_EXCEPTION(InvalidConfigException, ConfigException);

    struct ValueEntry {
        std::u16string text;
        // Set by reads through const handles too, hence mutable.
        mutable bool accessed = false;
    };
    using ValueTable = std::map<std::u16string, ValueEntry, WNoCase>;
    using SectionTable = std::map<std::u16string, ValueTable, WNoCase>;

    class ConstValue;
    class Value;

    // A handle on one section of a configuration.
    class ConstSection {
    public:
        ConstSection(const Config* owner, const std::u16string& name) : m_Owner(owner), m_Name(name) {}
        ConstSection(const ConstSection&) = default;
        ConstSection& operator=(const ConstSection&) = default;
        virtual ~ConstSection();

        const std::u16string& Name() const { return m_Name; }
        Config* Owner() const { return const_cast<Config*>(m_Owner); }

        // The section must exist for all of these.
        bool ValueExists(const std::u16string& name) const;
        // The names of the values that begin with `prefix` (ignoring case),
        // in table order; an empty prefix lists every value.
        void EnumValues(std::vector<std::u16string>& names, const std::u16string& prefix) const;
        // The value must exist too.
        ConstValue operator[](const std::u16string& name) const;
        // Both sections must exist. Equal when they hold the same number of
        // values and every value of this one exists in the other with the
        // same text (case-sensitive).
        bool operator==(const ConstSection& other) const;
        bool operator!=(const ConstSection& other) const { return !(*this == other); }

    protected:
        ConstSection() = default;
        // The section's values; throws CannotFindSectionException.
        const ValueTable& Values() const;

        const Config* m_Owner = nullptr;
        std::u16string m_Name;
    };

    // A handle that may change its section. The typed CreateValue
    // overloads create the value as CreateValue(name) does, then assign as
    // Value::operator= does, so the new value ends up accessed.
    class Section : public ConstSection {
    public:
        // No configuration: every lookup throws CannotFindSectionException.
        Section() = default;
        Section(Config* owner, const std::u16string& name) : ConstSection(owner, name) {}
        Section(const Section&) = default;
        Section& operator=(const Section&) = default;

        Value operator[](const std::u16string& name) const;
        // Adds the value with empty text and accessed false; defaults are
        // not consulted. ValueAlreadyExistsException when it exists.
        Value CreateValue(const std::u16string& name) const;
        void CreateValue(const std::u16string& name, std::int32_t value) const;
        void CreateValue(const std::u16string& name, std::uint16_t value) const;
        void CreateValue(const std::u16string& name, std::uint32_t value) const;
        void CreateValue(const std::u16string& name, double value) const;
        void CreateValue(const std::u16string& name, bool value) const;
        void CreateValue(const std::u16string& name, const DateTime& value) const;
        void CreateValue(const std::u16string& name, const std::string& value) const;
        void CreateValue(const std::u16string& name, const char* value) const;
        void CreateValue(const std::u16string& name, const std::u16string& value) const;
        void CreateValue(const std::u16string& name, const char16_t* value) const;
        // Resets the value to its default (text from the defaults, accessed
        // set) when the section's defaults hold it; otherwise removes it.
        void RemoveValue(const std::u16string& name) const;

    private:
        ValueTable& MutableValues() const;
    };

    // A handle on one value. Every operation needs the section and the
    // value to exist; all but Name, IsAccessed and HasDefault set the
    // value's accessed flag, before any conversion (so a failed conversion
    // leaves it set).
    class ConstValue {
    public:
        ConstValue(const Config* owner, const std::u16string& section, const std::u16string& name)
            : m_Owner(owner), m_Section(section), m_Name(name)
        {
        }
        ConstValue(const ConstValue&) = default;
        ConstValue& operator=(const ConstValue&) = default;
        virtual ~ConstValue();

        const std::u16string& Name() const { return m_Name; }

        const std::u16string& AsWString() const;
        bool IsEmpty() const;
        bool IsAccessed() const;
        // Whether the defaults of the section's name hold this value.
        bool HasDefault() const;
        // Both values are marked accessed; the texts compare unit for unit.
        bool operator==(const ConstValue& other) const;
        bool operator!=(const ConstValue& other) const { return !(*this == other); }

        // Typed reads; a text that does not convert throws
        // InvalidConversionException. The number readers take what the C
        // library's wcstol/wcstoul/wcstod accept (leading blanks, a sign)
        // and nothing after the number; out-of-range numbers clamp to the
        // 32-bit range, and AsUInt wraps a negative number as wcstoul does.
        std::int32_t AsInt() const;
        std::uint32_t AsUInt() const;
        // The low 16 bits of AsUInt.
        std::uint16_t AsUShort() const;
        double AsDouble() const;
        // A non-zero unsigned number, or "true"/"false" in any case.
        bool AsBool() const;
        // The free-form date text grammar; its failures become
        // InvalidConversionException.
        DateTime AsDateTime() const;
        // The text as UTF-8.
        std::string AsString() const;

    protected:
        const ValueEntry& Entry() const;
        [[noreturn]] void ThrowInvalidConversion() const;

        const Config* m_Owner;
        std::u16string m_Section;
        std::u16string m_Name;
    };

    // A handle that may change its value. Each assignment replaces the text
    // and returns the handle: numbers in decimal, doubles as printf's %g,
    // booleans as "true"/"false", date-times as local time in
    // DateTime::ms_DefaultWStringFormat, narrow text from UTF-8.
    class Value : public ConstValue {
    public:
        Value(Config* owner, const std::u16string& section, const std::u16string& name)
            : ConstValue(owner, section, name)
        {
        }
        Value(const Value&) = default;
        Value& operator=(const Value&) = default;

        // The text becomes the default text; ValueHasNoDefaultException
        // when the section's defaults do not hold the value.
        void ToDefault() const;

        const Value& operator=(std::int32_t value) const;
        const Value& operator=(std::uint16_t value) const;
        const Value& operator=(std::uint32_t value) const;
        const Value& operator=(double value) const;
        const Value& operator=(bool value) const;
        const Value& operator=(const DateTime& value) const;
        const Value& operator=(const std::string& value) const;
        const Value& operator=(const char* value) const;
        const Value& operator=(const std::u16string& value) const;
        const Value& operator=(const char16_t* value) const;

    private:
        // Finds the value, marks it accessed and stores `text`.
        const Value& Store(const std::u16string& text) const;
        ValueEntry& MutableEntry() const;
    };

    Config() = default;
    // Copies sections and defaults; the original sections become a copy of
    // the sections (flags included); then every accessed flag is cleared.
    Config(const Config& other);
    // Rewinds the buffer to its start and reads the stream form.
    explicit Config(BinaryStreamBuf& buffer);
    // Replaces sections and defaults, keeps this configuration's original
    // sections and clears every accessed flag. Nothing on self-assignment.
    Config& operator=(const Config& other);
    ~Config() override;

    // Equality of the current sections (defaults, original sections and
    // flags take no part).
    bool operator==(const Config& other) const;
    bool operator!=(const Config& other) const { return !(*this == other); }

    // Applies the changes that `other` underwent since its original
    // sections were recorded: sections and values it removed are removed
    // here, values it changed take its text where they exist here, values
    // and sections it added are added here (an added section replaces a
    // section of that name whole). Then every accessed flag here is
    // cleared. Defaults and original sections do not change.
    void Merge(const Config& other);

    bool Empty() const { return m_Sections.empty(); }
    // Empties sections, defaults and original sections.
    void Clear();
    void ResetAccessedFlags();

    // The section names that begin with `prefix` (ignoring case), in table
    // order; an empty prefix lists every section.
    void EnumSections(std::vector<std::u16string>& names, const std::u16string& prefix) const;
    bool SectionExists(const std::u16string& name) const;
    // The section must exist.
    ConstSection operator[](const std::u16string& name) const;
    Section operator[](const std::u16string& name);
    // Adds the section, filled from its defaults.
    // SectionAlreadyExistsException when a section of that name exists.
    Section CreateSection(const std::u16string& name);
    // The section must exist; defaults are not consulted.
    void RemoveSection(const std::u16string& name);

    // True when the name is not empty and holds only ASCII letters, digits,
    // '_' and '.'.
    static bool ValidateName(const std::u16string& name);

    // A derived configuration writes its store here; the base does nothing.
    virtual void Save(const std::u16string& path, bool overwrite);
    virtual void Save(const std::string& path, bool overwrite);

    friend VORSKCORE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const Config& config);
    friend VORSKCORE_EXPORT BinaryStream& operator>>(BinaryStream& stream, Config& config);

protected:
    // Replaces the defaults with `defaults`, then adds to every section the
    // default values it lacks (values present keep text and flag).
    void LoadDefault(const SectionTable& defaults);
    // The section's values; the section must exist.
    ValueTable& FindSection(const std::u16string& section);
    // The value; section and value must exist.
    ValueEntry& FindValue(const std::u16string& section, const std::u16string& value);
    // Fills `values` with the defaults of a section of that name.
    void FindDefaults(const std::u16string& section, ValueTable& values) const;

    SectionTable m_Sections;
    SectionTable m_Defaults;
    // The content as loaded: the base of Merge.
    SectionTable m_OriginalSections;

private:
    const ValueTable& FindSection(const std::u16string& section) const;
    const ValueEntry& FindValue(const std::u16string& section, const std::u16string& value) const;
    void MergeTables(const SectionTable& otherSections, const SectionTable& otherOriginal);
};

// The stream form: sections, defaults, then original sections, each a
// uint32 count of (section name, uint32 count of (value name, text,
// accessed byte)). Reading empties the three tables first; a name that
// appears twice in a table (ignoring case) keeps its first entry.
VORSKCORE_EXPORT BinaryStream& operator<<(BinaryStream& stream, const Config& config);
VORSKCORE_EXPORT BinaryStream& operator>>(BinaryStream& stream, Config& config);

} // namespace Vorsk
