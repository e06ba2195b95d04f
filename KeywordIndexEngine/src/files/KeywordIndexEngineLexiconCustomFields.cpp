// The custom-field part of a slice's lexicon: the registry of fields, the
// value trees and the range scans behind the query's field comparisons.

#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include "LexiconValueTrees.h"
#include "SliceConfigReadLock.h"

#include <Tolvan/CustomField.h>

#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace Tolvan {

namespace LexiconCustomFieldsDetail {

// The source the field errors name, as the index's tools know it.
constexpr const char* LEXICON_SOURCE = "KeywordIndexEngine\\src\\KeywordIndexEngineLexicon";
constexpr std::int32_t INVALID_FIELD_LINE = 837;
constexpr std::int32_t FIELD_TYPE_CONFLICT_LINE = 589;
// Document ids are 24-bit: the largest a bit set is sized for.
constexpr std::uint32_t LARGEST_DOCUMENT_ID = 0xFFFFFE;

// Field names are shown without their first character (the "@").
std::string NameForMessage(const std::string& name)
{
    return name.empty() ? std::string() : name.substr(1);
}

[[noreturn]] void ThrowFieldError(std::int32_t messageId, std::int32_t line, const std::string& name)
{
    throw KIEInvalidCustomField(
        Vorsk::MakeMessageInfo(KIEMessages::MODULE, messageId, LEXICON_SOURCE, line, NameForMessage(name)));
}

// One decimal number of a document-id value: digits only, at most `limit`.
bool ParseDocumentIDPart(std::string_view text, std::uint64_t limit, std::uint64_t& value)
{
    if (text.empty() || text.size() > 10)
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value <= limit;
}

// Sets the document of every record from `position` up to, not including,
// `end` (positions from the tree's bounds: both on a record, or End).
template <class Tree>
void SetValueDocuments(const Tree& tree, VorskBTree::BTreeConstIterator position, const VorskBTree::BTreeConstIterator& end,
                       Vorsk::BitVector& bits)
{
    const std::uint32_t size = bits.size();
    for (; !position.IsEnd() && !(position == end); ++position) {
        const VorskBTree::Record record = tree.GetRecord(position.GetCurrentPage(), position.GetCurrentRecord());
        if (record.ValueSize < sizeof(std::uint32_t))
            continue;
        std::uint32_t document = 0;
        std::memcpy(&document, record.Value, sizeof document);
        // A damaged record may name a document past the set: skipped.
        if (document < size)
            bits.set(document, true);
    }
}

// The scan of one operator over the records of field `name`, with start
// value `start`, end value `end` and the type's bounds. Every range ends at
// a bound of the field itself, so no other field's record is ever reached.
template <class T, class Tree>
void ScanCustomFieldValues(const Tree& tree, const std::string& name, T start, T end, T lowest, T highest,
                           Lexicon::CustomFieldOperator op, Vorsk::BitVector& bits)
{
    const VorskBTree::BTree::CacheOperation scope(tree);
    const auto lower = [&](T value) { return tree.LowerBound(NumberCustomFieldKey<T>{name, value}).GetPosition(); };
    const auto upper = [&](T value) { return tree.UpperBound(NumberCustomFieldKey<T>{name, value}).GetPosition(); };
    switch (op) {
    case Lexicon::OPERATOR_EQUAL:
        if (Detail::CompareCustomFieldValues(end, start) >= 0)
            SetValueDocuments(tree, lower(start), upper(end), bits);
        break;
    case Lexicon::OPERATOR_NOTEQUAL:
        SetValueDocuments(tree, lower(lowest), lower(start), bits);
        SetValueDocuments(tree, upper(end), upper(highest), bits);
        break;
    case Lexicon::OPERATOR_LESS:
        SetValueDocuments(tree, lower(lowest), lower(start), bits);
        break;
    case Lexicon::OPERATOR_LESSEQUAL:
        SetValueDocuments(tree, lower(lowest), upper(end), bits);
        break;
    case Lexicon::OPERATOR_GREATER:
        SetValueDocuments(tree, upper(end), upper(highest), bits);
        break;
    case Lexicon::OPERATOR_GREATEREQUAL:
        SetValueDocuments(tree, lower(start), upper(highest), bits);
        break;
    }
}

} // namespace LexiconCustomFieldsDetail

void Lexicon::RegisterDocumentIDFields()
{
    std::vector<std::string> names;
    CustomField::GetCustomFieldNames(names);
    for (const std::string& name : names) {
        if (CustomField::GetCustomFieldType(name) == DOCUMENT_ID_TYPE)
            m_Registry.emplace("@" + name, CustomFieldInfo{DOCUMENT_ID_TYPE, 0});
    }
}

void Lexicon::CreateCustomFieldInfo(const std::string& name, const CustomField& field, std::uint32_t documentID)
{
    m_Registry.emplace(name, CustomFieldInfo{field.GetType(), documentID == NO_DOCUMENT ? 0 : documentID});
}

std::uint32_t Lexicon::AddStringValue(const std::string& name, const std::string& value)
{
    const VorskThread::CriticalSectionLock lock(m_StringLock);
    const StringCustomFieldKey key{name, value};
    std::uint32_t id = 0;
    if (Detail::FindLexiconID(*m_StringValues, key, id))
        return id;
    id = TakeTermID();
    m_Changed[STRING_TREE] = true;
    m_StringValues->Insert({key, id});
    return id;
}

std::uint32_t Lexicon::AddCustomField(const CustomField& field, std::uint32_t documentID)
{
    using namespace LexiconCustomFieldsDetail;
    if (documentID > NO_DOCUMENT)
        throw std::out_of_range("Lexicon::AddCustomField: a document id is 24-bit");
    const std::string& name = field.GetIdxFieldName();
    const std::uint8_t type = field.GetType();
    // The type is checked before, and the field registered after, the
    // value is stored: a refused value leaves the registry as it was.
    {
        const VorskThread::CriticalSectionLock lock(m_RegistryLock);
        const auto found = m_Registry.find(name);
        if (found != m_Registry.end() && found->second.Type != type)
            ThrowFieldError(KIEMessages::FIELD_TYPE_CONFLICT, FIELD_TYPE_CONFLICT_LINE, name);
    }
    std::uint32_t result = NO_TERM_ID;
    switch (type) {
    case CustomFieldValue::TYPE_STRING: {
        std::string value;
        field.GetValue(value);
        result = AddStringValue(name, value);
        break;
    }
    case CustomFieldValue::TYPE_DOUBLE: {
        double value = 0;
        field.GetValue(value);
        const VorskThread::CriticalSectionLock lock(m_DoubleLock);
        m_Changed[DOUBLE_TREE] = true;
        m_DoubleValues->Insert({DoubleCustomFieldKey{name, value}, documentID});
        break;
    }
    case CustomFieldValue::TYPE_DATE: {
        std::uint32_t value = 0;
        field.GetValue(value);
        const VorskThread::CriticalSectionLock lock(m_DateLock);
        m_Changed[DATE_TREE] = true;
        m_DateValues->Insert({DateCustomFieldKey{name, value}, documentID});
        break;
    }
    case CustomFieldValue::TYPE_LONG: {
        std::int32_t value = 0;
        field.GetValue(value);
        const VorskThread::CriticalSectionLock lock(m_LongLock);
        m_Changed[LONG_TREE] = true;
        m_LongValues->Insert({LongCustomFieldKey{name, value}, documentID});
        break;
    }
    default:
        break;
    }
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    const auto found = m_Registry.find(name);
    if (found == m_Registry.end()) {
        CreateCustomFieldInfo(name, field, documentID);
    } else {
        // Another writer registered the name in between.
        if (found->second.Type != type)
            ThrowFieldError(KIEMessages::FIELD_TYPE_CONFLICT, FIELD_TYPE_CONFLICT_LINE, name);
        if (documentID != NO_DOCUMENT && documentID > found->second.MaxDocID)
            found->second.MaxDocID = documentID;
    }
    return result;
}

Vorsk::SmartPtrToConst<Term> Lexicon::LoadDocumentIDTerm(const std::string& value) const
{
    using LexiconCustomFieldsDetail::ParseDocumentIDPart;
    if (std::count(value.begin(), value.end(), '+') != 3)
        return nullptr;
    std::uint64_t parts[4] = {};
    std::string_view rest(value);
    for (int i = 0; i < 4; ++i) {
        const std::size_t plus = i < 3 ? rest.find('+') : rest.size();
        if (!ParseDocumentIDPart(rest.substr(0, plus), i < 3 ? 0xFFFF : 0xFFFFFFFF, parts[i]))
            return nullptr;
        rest.remove_prefix(std::min(rest.size(), plus + 1));
    }
    {
        const Detail::SliceConfigReadLock lock(m_Config);
        if (parts[0] != m_Config.GetPhysicalID() || parts[1] != m_Config.GetMirrorID() ||
            parts[2] != m_Config.GetSliceID())
            return nullptr;
    }
    const auto document = static_cast<std::uint32_t>(parts[3]);
    // Entries hold 24 bits: a larger id would name another document.
    if (document > DocIDWeightStruct::MAX_DOC_ID || !m_Documents || !m_Documents->IsDocumentValid(document))
        return nullptr;
    Vorsk::SmartPtr<Term> term(new Term(Term::NO_TERM_ID));
    DocIDWeightStruct entry;
    entry.DocID = document;
    term->GetDocumentWeights().push_back(entry);
    term->GetDocumentPositions().push_back(0xFFFFFFFF);
    return Vorsk::SmartPtrToConst<Term>(term);
}

Vorsk::SmartPtrToConst<Term> Lexicon::LoadCustomField(const std::string& name, const std::string& value,
                                                      bool withPositions) const
{
    if (name == "docid" || name == "sysdocid")
        return LoadDocumentIDTerm(value);
    const std::string resolved = GetCustomFieldAlias(name);
    std::uint32_t id = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_StringLock);
        if (!Detail::FindLexiconID(*m_StringValues, StringCustomFieldKey{resolved, value}, id))
            return nullptr;
    }
    if (!m_Postings)
        return nullptr;
    return Vorsk::SmartPtrToConst<Term>(m_Postings->LoadTerm(id, withPositions));
}

void Lexicon::GetDocumentsListForCustomField(const CustomField& field, const Vorsk::DateTime& end,
                                             CustomFieldOperator op,
                                             Vorsk::RefCountToConst<Vorsk::BitVector>& out) const
{
    using namespace LexiconCustomFieldsDetail;
    const std::string name = GetCustomFieldAlias(field.GetIdxFieldName());
    std::uint32_t largest = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_RegistryLock);
        const auto found = m_Registry.find(name);
        if (found == m_Registry.end())
            ThrowFieldError(KIEMessages::INVALID_FIELD, INVALID_FIELD_LINE, field.GetIdxFieldName());
        largest = found->second.MaxDocID;
    }
    if (largest == 0xFFFFFFFF)
        return;
    largest = std::min(largest, LARGEST_DOCUMENT_ID);
    // Held by the result from the start; written only by this call.
    auto* bits = new Vorsk::BitVector(largest + 2, false);
    Vorsk::RefCountToConst<Vorsk::BitVector> result(bits);
    switch (field.GetType()) {
    case CustomFieldValue::TYPE_DOUBLE: {
        double start = 0;
        field.GetValue(start);
        // Infinite bounds: every number of the field lies between them.
        constexpr double infinity = std::numeric_limits<double>::infinity();
        const VorskThread::CriticalSectionLock lock(m_DoubleLock);
        ScanCustomFieldValues<double>(*m_DoubleValues, name, start, start, -infinity, infinity, op, *bits);
        break;
    }
    case CustomFieldValue::TYPE_DATE: {
        std::uint32_t start = 0;
        field.GetValue(start);
        const auto last = static_cast<std::uint32_t>(end.UTCTime());
        const VorskThread::CriticalSectionLock lock(m_DateLock);
        ScanCustomFieldValues<std::uint32_t>(*m_DateValues, name, start, last, 0, 0xFFFFFFFF, op, *bits);
        break;
    }
    case CustomFieldValue::TYPE_LONG: {
        std::int32_t start = 0;
        field.GetValue(start);
        const VorskThread::CriticalSectionLock lock(m_LongLock);
        ScanCustomFieldValues<std::int32_t>(*m_LongValues, name, start, start, std::numeric_limits<std::int32_t>::min(),
                                            std::numeric_limits<std::int32_t>::max(), op, *bits);
        break;
    }
    default:
        break;
    }
    out = std::move(result);
}

void Lexicon::GetDocumentsListForCustomField(const CustomField& field, CustomFieldOperator op,
                                             Vorsk::RefCountToConst<Vorsk::BitVector>& out) const
{
    GetDocumentsListForCustomField(field, Vorsk::DateTime(0), op, out);
}

void Lexicon::GetCustomFieldsList(std::vector<CustomField>& fields) const
{
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    for (const auto& [name, info] : m_Registry) {
        switch (info.Type) {
        case CustomFieldValue::TYPE_STRING:
            fields.emplace_back(name, name, std::string(" "));
            break;
        case CustomFieldValue::TYPE_DOUBLE:
            fields.emplace_back(name, name, 0.0);
            break;
        case CustomFieldValue::TYPE_DATE:
            fields.emplace_back(name, name, Vorsk::DateTime(0), std::string());
            break;
        case CustomFieldValue::TYPE_LONG:
            fields.emplace_back(name, name, std::int32_t{0});
            break;
        default:
            continue;
        }
        fields.back().SetState(0);
    }
}

std::uint8_t Lexicon::GetCustomFieldType(const std::string& name) const
{
    const std::string resolved = GetCustomFieldAlias(name);
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    const auto found = m_Registry.find(resolved);
    return found != m_Registry.end() ? found->second.Type : std::uint8_t{CustomFieldValue::TYPE_UNDEFINED};
}

void Lexicon::GetCustomFieldsNameList(std::set<std::string>& names) const
{
    {
        const VorskThread::CriticalSectionLock lock(m_RegistryLock);
        for (const auto& [name, info] : m_Registry)
            names.insert(name);
    }
    const VorskThread::CriticalSectionLock lock(m_AliasLock);
    for (const auto& [alias, field] : m_Aliases)
        names.insert(alias);
}

Lexicon::CustomFieldRegistry Lexicon::GetCustomFieldRegistry() const
{
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    return m_Registry;
}

} // namespace Tolvan
