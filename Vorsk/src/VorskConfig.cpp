// The in-memory configuration: tables, handles, defaults, merging and the
// stream form. The typed reads and writes live in VorskConfigAccess.cpp.

#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskUtilities.h>
#include <VorskCore/VorskCoreMessageIds.h>
#include <VorskCore/VorskRegularExpression.h>

#include <VorskBase/VorskBinaryStream.h>

#include "VorskConfigErrors.h"


#include <algorithm>
#include <utility>

namespace Vorsk {

static_assert(sizeof(wchar_t) == 4, "default keys are matched as UTF-32 text");

namespace ConfigErrors {

// FindSection and RemoveSection use their iterator right after this call, so it must always throw
// and never return.
void ThrowSectionNotFound(const std::u16string& section)
{
    throw Config::CannotFindSectionException(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::SECTION_NOT_FOUND, section));
}

void ThrowValueNotFound(const std::u16string& value)
{
    throw Config::CannotFindValueException(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::VALUE_NOT_FOUND, value));
}

void ThrowValueAlreadyExists(const std::u16string& section, const std::u16string& value)
{
    throw Config::ValueAlreadyExistsException(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::VALUE_ALREADY_EXISTS, section, value));
}

void ThrowInvalidConversion(const std::u16string& section, const std::u16string& value)
{
    throw Config::InvalidConversionException(
        VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::INVALID_CONVERSION, section, value));
}

} // namespace ConfigErrors

namespace {

// Only the given table is touched. The flag can be set through const handles as well, so a mere
// read leaves a mark until this runs.
void ClearFlags(Config::SectionTable& sections)
{
    for (auto& [name, values] : sections)
        for (auto& [valueName, entry] : values)
            entry.accessed = false;
}

// Whether the first prefix.size() characters of `name` equal `prefix`,
// both mapped to lower case.
bool BeginsWith(const std::u16string& name, const std::u16string& prefix)
{
    if (name.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (ToLower(name[i]) != ToLower(prefix[i]))
            return false;
    return true;
}

template <class Table>
void EnumNames(const Table& table, std::vector<std::u16string>& names, const std::u16string& prefix)
{
    // The result replaces what `names` held. The walk starts at the first name not below the
    // prefix and stops at the first that does not begin with it, so it relies on the table's order
    // keeping such names together, whatever their case. An empty prefix lists the whole table.
    names.clear();
    for (auto it = table.lower_bound(prefix); it != table.end() && BeginsWith(it->first, prefix); ++it)
        names.push_back(it->first);
}

// The layout is a count, then for each section its name, its value count and the name, text and
// flag of each value. ReadSections must read exactly this sequence, so the two change together.
void WriteSections(BinaryStream& stream, const Config::SectionTable& sections)
{
    stream << static_cast<std::uint32_t>(sections.size());
    for (const auto& [name, values] : sections) {
        stream << name << static_cast<std::uint32_t>(values.size());
        for (const auto& [valueName, entry] : values)
            stream << valueName << entry.text << entry.accessed;
    }
}

// Entries are inserted as they are read, so a stream that ends early keeps
// what came before; the counts only bound the loops and reserve nothing.
void ReadSections(BinaryStream& stream, Config::SectionTable& sections)
{
    std::uint32_t sectionCount;
    stream >> sectionCount;
    for (std::uint32_t s = 0; s < sectionCount; ++s) {
        std::u16string name;
        stream >> name;
        Config::ValueTable values;
        std::uint32_t valueCount;
        stream >> valueCount;
        for (std::uint32_t v = 0; v < valueCount; ++v) {
            std::u16string valueName;
            Config::ValueEntry entry;
            bool accessed;
            stream >> valueName >> entry.text >> accessed;
            entry.accessed = accessed;
            values.emplace(std::move(valueName), std::move(entry));
        }
        // A section joins the table only after its value loop has ended. emplace keeps the first
        // of two equal names, for sections as for values.
        sections.emplace(std::move(name), std::move(values));
    }
}

} // namespace

// ---- Config -------------------------------------------------------------------

Config::Config(const Config& other)
    : RefCounted(other), m_Sections(other.m_Sections), m_Defaults(other.m_Defaults),
      m_OriginalSections(other.m_Sections)
{
    // The snapshot in m_OriginalSections is the other's current state, not its own snapshot: a
    // later Merge from this copy then carries over just what was changed since the copy was made.
    // The flags start anew so that they tell what was accessed through this copy.
    ClearFlags(m_Sections);
}

Config::Config(BinaryStreamBuf& buffer)
{
    buffer.SeekG(0, BinaryStreamBuf::BEGIN, BinaryStreamBuf::FORWARD);
    BinaryStream stream(buffer);
    stream >> *this;
}

// Leaves m_OriginalSections as it was: a later Merge from this object compares the assigned
// sections with the snapshot it already had.
Config& Config::operator=(const Config& other)
{
    if (this == &other)
        return *this;
    m_Sections = other.m_Sections;
    m_Defaults = other.m_Defaults;
    ClearFlags(m_Sections);
    return *this;
}

Config::~Config() = default;

// Compares section names and value texts; defaults, the snapshot and the accessed flags do not
// count. With equal table sizes, finding each section of this one in the other is enough. The
// existence test comes first because comparing handles throws for a missing section.
bool Config::operator==(const Config& other) const
{
    if (m_Sections.size() != other.m_Sections.size())
        return false;
    for (const auto& [name, values] : m_Sections) {
        if (!other.SectionExists(name))
            return false;
        if (ConstSection(this, name) != ConstSection(&other, name))
            return false;
    }
    return true;
}

void Config::Merge(const Config& other)
{
    if (&other == this) {
        // Merging into itself walks tables that the merge changes: work
        // from copies.
        const SectionTable sections = m_Sections;
        const SectionTable original = m_OriginalSections;
        MergeTables(sections, original);
    } else {
        MergeTables(other.m_Sections, other.m_OriginalSections);
    }
}

// A three-way merge: the differences between the other's snapshot and its current tables are its
// changes, and only those are applied here. Say its snapshot of a section is x=1, y=2 and it now
// holds x=5, z=3, while this side has x=9, y=2, w=7. x was changed and becomes 5, y was removed
// and goes, z was added and comes in, and w, unknown to the other, stays: x=5, w=7, z=3. Defaults
// and this object's own snapshot are not altered.
void Config::MergeTables(const SectionTable& otherSections, const SectionTable& otherOriginal)
{
    for (const auto& [name, originalValues] : otherOriginal) {
        const auto other = otherSections.find(name);
        if (other == otherSections.end()) {
            // Removed by the other: it goes here too, even if its values were changed on this
            // side.
            m_Sections.erase(name);
            continue;
        }
        const auto target = m_Sections.find(name);
        // Removed on this side: the other's changes to its values, additions included, are dropped
        // and the section does not come back.
        if (target == m_Sections.end())
            continue;
        ValueTable& targetValues = target->second;
        const ValueTable& otherValues = other->second;
        for (const auto& [valueName, originalEntry] : originalValues) {
            const auto changed = otherValues.find(valueName);
            if (changed == otherValues.end()) {
                targetValues.erase(valueName);
            } else if (changed->second.text != originalEntry.text) {
                const auto here = targetValues.find(valueName);
                // A value removed on this side likewise stays removed, even if the other changed
                // it.
                if (here != targetValues.end())
                    here->second.text = changed->second.text;
            }
        }
        for (const auto& [valueName, entry] : otherValues) {
            if (originalValues.contains(valueName))
                continue;
            // The other's added value wins over one of the same name here; emplace alone would
            // keep the existing entry.
            targetValues.erase(valueName);
            targetValues.emplace(valueName, ValueEntry{entry.text, false});
        }
    }
    for (const auto& [name, values] : otherSections) {
        if (otherOriginal.contains(name))
            continue;
        // A section new in the other replaces a section of that name here as a whole; their values
        // are not combined.
        m_Sections.erase(name);
        m_Sections.emplace(name, values);
    }
    // Sections taken over whole bring the other's flags with them. The flags of values the merge
    // left alone are reset too.
    ClearFlags(m_Sections);
}

// Without a snapshot, whatever is put in afterwards counts as added when this object is merged
// into another.
void Config::Clear()
{
    m_Sections.clear();
    m_Defaults.clear();
    m_OriginalSections.clear();
}

void Config::ResetAccessedFlags()
{
    ClearFlags(m_Sections);
}

void Config::EnumSections(std::vector<std::u16string>& names, const std::u16string& prefix) const
{
    EnumNames(m_Sections, names, prefix);
}

bool Config::SectionExists(const std::u16string& name) const
{
    return m_Sections.contains(name);
}

Config::ConstSection Config::operator[](const std::u16string& name) const
{
    // Called only for its exception when the section is missing. The handle gets the owner and the
    // name, not the table, and looks the section up again at each use.
    FindSection(name);
    return ConstSection(this, name);
}

Config::Section Config::operator[](const std::u16string& name)
{
    FindSection(name);
    return Section(this, name);
}

Config::Section Config::CreateSection(const std::u16string& name)
{
    if (SectionExists(name))
        throw SectionAlreadyExistsException(
            VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::SECTION_ALREADY_EXISTS, name));
    // Defaults first: an invalid default key then leaves no section behind.
    ValueTable values;
    FindDefaults(name, values);
    // The section starts with the default values of each key that matches its name, or empty if
    // none does.
    m_Sections.emplace(name, std::move(values));
    return Section(this, name);
}

void Config::RemoveSection(const std::u16string& name)
{
    const auto section = m_Sections.find(name);
    if (section == m_Sections.end())
        ConfigErrors::ThrowSectionNotFound(name);
    m_Sections.erase(section);
}

bool Config::ValidateName(const std::u16string& name)
{
    if (name.empty())
        return false;
    // ASCII letters and digits, '_' and '.' only: "Net.Port_1" passes, while "a b", "a-b" and an
    // empty name do not.
    return std::all_of(name.begin(), name.end(), [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
               c == u'.';
    });
}

// Does nothing, as this configuration lives in memory only; the arguments are ignored.
void Config::Save(const std::u16string&, bool) {}

void Config::Save(const std::string&, bool) {}

void Config::LoadDefault(const SectionTable& defaults)
{
    // Replaces the former defaults, but values they already put into sections stay. With no
    // sections present no key is compiled here, so an invalid one comes to light only when
    // defaults are next looked up.
    m_Defaults = defaults;
    for (auto& [name, values] : m_Sections) {
        ValueTable found;
        FindDefaults(name, found);
        // insert keeps a value the section already holds.
        values.insert(found.begin(), found.end());
    }
}

Config::ValueTable& Config::FindSection(const std::u16string& section)
{
    // The const overload does the lookup. Casting its result is valid because this overload runs
    // on a non-const object.
    return const_cast<ValueTable&>(std::as_const(*this).FindSection(section));
}

const Config::ValueTable& Config::FindSection(const std::u16string& section) const
{
    const auto found = m_Sections.find(section);
    if (found == m_Sections.end())
        ConfigErrors::ThrowSectionNotFound(section);
    return found->second;
}

Config::ValueEntry& Config::FindValue(const std::u16string& section, const std::u16string& value)
{
    return const_cast<ValueEntry&>(std::as_const(*this).FindValue(section, value));
}

const Config::ValueEntry& Config::FindValue(const std::u16string& section, const std::u16string& value) const
{
    // A missing section is reported as such, before the value is looked for.
    const ValueTable& values = FindSection(section);
    const auto found = values.find(value);
    if (found == values.end())
        ConfigErrors::ThrowValueNotFound(value);
    return found->second;
}

void Config::FindDefaults(const std::u16string& section, ValueTable& values) const
{
    values.clear();
    if (m_Defaults.empty())
        return;
    for (const auto& [key, defaults] : m_Defaults) {
        // Compiled at every call: the keys may change between calls, and a
        // key that does not compile must fail every operation that uses it.
        const RegularExpression expression(key);
        // insert keeps what is already there, so where several matching keys give the same value,
        // the first key in table order wins: port=80 from the first and port=81, host=h from the
        // second give port=80, host=h.
        if (expression.Matches(section))
            values.insert(defaults.begin(), defaults.end());
    }
}

// ---- Stream form ----------------------------------------------------------------

BinaryStream& operator<<(BinaryStream& stream, const Config& config)
{
    WriteSections(stream, config.m_Sections);
    WriteSections(stream, config.m_Defaults);
    // The snapshot travels too, so a configuration read back elsewhere can still be merged by its
    // changes. operator>> reads the three tables in this same order.
    WriteSections(stream, config.m_OriginalSections);
    return stream;
}

BinaryStream& operator>>(BinaryStream& stream, Config& config)
{
    // Needed before reading: ReadSections never overwrites, so old entries would win over those in
    // the stream.
    config.Clear();
    ReadSections(stream, config.m_Sections);
    ReadSections(stream, config.m_Defaults);
    ReadSections(stream, config.m_OriginalSections);
    return stream;
}

// ---- Section handles --------------------------------------------------------------

Config::ConstSection::~ConstSection()
{
    m_Owner = nullptr;
}

// Looks the table up at each call, so a handle sees a section that was replaced meanwhile and
// throws once it has been removed.
const Config::ValueTable& Config::ConstSection::Values() const
{
    if (m_Owner == nullptr)
        ConfigErrors::ThrowSectionNotFound(m_Name);
    return m_Owner->FindSection(m_Name);
}

bool Config::ConstSection::ValueExists(const std::u16string& name) const
{
    return Values().contains(name);
}

void Config::ConstSection::EnumValues(std::vector<std::u16string>& names, const std::u16string& prefix) const
{
    EnumNames(Values(), names, prefix);
}

Config::ConstValue Config::ConstSection::operator[](const std::u16string& name) const
{
    // Checks existence without setting the accessed flag; reading the text through the returned
    // handle does that.
    if (!Values().contains(name))
        ConfigErrors::ThrowValueNotFound(name);
    return ConstValue(m_Owner, m_Name, name);
}

// Compares names and texts and, unlike the comparison of two values, leaves the accessed flags
// alone.
bool Config::ConstSection::operator==(const ConstSection& other) const
{
    const ValueTable& mine = Values();
    const ValueTable& theirs = other.Values();
    if (mine.size() != theirs.size())
        return false;
    for (const auto& [name, entry] : mine) {
        const auto found = theirs.find(name);
        if (found == theirs.end() || found->second.text != entry.text)
            return false;
    }
    return true;
}

Config::ValueTable& Config::Section::MutableValues() const
{
    // A Section is only ever built on a non-const configuration.
    return const_cast<ValueTable&>(Values());
}

Config::Value Config::Section::operator[](const std::u16string& name) const
{
    if (!Values().contains(name))
        ConfigErrors::ThrowValueNotFound(name);
    return Value(Owner(), m_Name, name);
}

Config::Value Config::Section::CreateValue(const std::u16string& name) const
{
    ValueTable& values = MutableValues();
    if (values.contains(name))
        ConfigErrors::ThrowValueAlreadyExists(m_Name, name);
    // Starts with an empty text even if a default exists for the name; ToDefault fetches that one.
    values.emplace(name, ValueEntry{});
    return Value(Owner(), m_Name, name);
}

void Config::Section::RemoveValue(const std::u16string& name) const
{
    ValueTable& values = MutableValues();
    const auto value = values.find(name);
    if (value == values.end())
        ConfigErrors::ThrowValueNotFound(name);
    ValueTable defaults;
    // A value with a default is not erased but set back to it: with default "80", removing "8080"
    // leaves the value in place as "80". The lookup comes before any change, so if it throws, the
    // value is untouched.
    m_Owner->FindDefaults(m_Name, defaults);
    const auto initial = defaults.find(name);
    if (initial != defaults.end()) {
        value->second.text = initial->second.text;
        value->second.accessed = true;
    } else {
        values.erase(value);
    }
}

// ---- Value handles ------------------------------------------------------------------

Config::ConstValue::~ConstValue()
{
    m_Owner = nullptr;
}

const Config::ValueEntry& Config::ConstValue::Entry() const
{
    if (m_Owner == nullptr)
        ConfigErrors::ThrowSectionNotFound(m_Section);
    return m_Owner->FindValue(m_Section, m_Name);
}

// Marks the value as accessed although the handle is const. The reference points into the table: a
// later Store changes the text behind it, and removing the value ends its life.
const std::u16string& Config::ConstValue::AsWString() const
{
    const ValueEntry& entry = Entry();
    entry.accessed = true;
    return entry.text;
}

bool Config::ConstValue::IsEmpty() const
{
    // Counts as a read and sets the flag.
    return AsWString().empty();
}

bool Config::ConstValue::IsAccessed() const
{
    // Goes through Entry, since AsWString would set the very flag being asked for.
    return Entry().accessed;
}

bool Config::ConstValue::HasDefault() const
{
    // Throws if the value or its section is gone, and covers the null owner before the use below.
    // The accessed flag stays as it is.
    Entry();
    ValueTable defaults;
    m_Owner->FindDefaults(m_Section, defaults);
    return defaults.contains(m_Name);
}

bool Config::ConstValue::operator==(const ConstValue& other) const
{
    // Both lookups come before the flags are set, so if either value is missing neither is marked.
    const ValueEntry& mine = Entry();
    const ValueEntry& theirs = other.Entry();
    mine.accessed = true;
    theirs.accessed = true;
    return mine.text == theirs.text;
}

Config::ValueEntry& Config::Value::MutableEntry() const
{
    // A Value is only ever built on a non-const configuration.
    return const_cast<ValueEntry&>(Entry());
}

void Config::Value::ToDefault() const
{
    ValueEntry& entry = MutableEntry();
    // Set before the default is looked up: when there is none and the exception is thrown, the
    // text is unchanged but the value counts as accessed.
    entry.accessed = true;
    ValueTable defaults;
    m_Owner->FindDefaults(m_Section, defaults);
    const auto initial = defaults.find(m_Name);
    if (initial == defaults.end())
        throw ValueHasNoDefaultException(
            VORSK_MESSAGE(CoreMessages::MODULE, CoreMessages::VALUE_HAS_NO_DEFAULT, m_Section, m_Name));
    entry.text = initial->second.text;
}

const Config::Value& Config::Value::Store(const std::u16string& text) const
{
    // Overwrites an existing value only; one that has been removed makes the lookup throw and is
    // not created again. Writing counts as access just as reading does.
    ValueEntry& entry = MutableEntry();
    entry.accessed = true;
    entry.text = text;
    return *this;
}

} // namespace Vorsk
