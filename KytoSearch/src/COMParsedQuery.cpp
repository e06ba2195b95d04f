/*
 * Serves the parts of a parsed query to COM callers as strings, numbers, string arrays and
 * collections. The parsed query keeps the records it was given; reading a term list copies it into
 * an array, and reading Fields or NearExpressions builds a collection with one object per record.
 * Field, near and parsed-query objects are made in two steps: Create makes an empty one with
 * MakeObject, and Initialize fills it before a caller sees it. The getters do their work inside
 * MethodBoundary, under the object lock, or inside UnlockedBoundary, without it.
 */
#include "COMParsedQuery.h"

#include "SearchValues.h"

#include <VorskCOMHelper/VorskSafeArray.h>

namespace KytoSearch {

namespace COMParsedQueryDetail {

// A new array of the strings for the caller (E_POINTER for a null pointer).
Platform::HRESULT PutTerms(Platform::SAFEARRAY** out, const std::vector<std::u16string>& terms)
{
    // Checked before the array is built, so a null out pointer costs no allocation.
    CheckOut(out);
    // The local wrapper holds the array while it is checked; GetSafeArrayAndRelease then passes it
    // to the caller, who has to destroy it.
    VorskCOM::BSTRSafeArray array(terms);
    // A null array is treated as a failed allocation. S_OK with no array behind it would mislead
    // the caller.
    if (array.GetSafeArray() == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    *out = array.GetSafeArrayAndRelease();
    return Platform::S_OK;
}

} // namespace COMParsedQueryDetail

// ---- COMSearchField and COMSearchFields ----

const VorskCOM::DispatchTable& COMSearchField::Table()
{
    using VorskCOM::DispatchGet;
    // Built once, on the first call, and kept until the program ends. The numbers are the dispatch
    // ids that late-bound callers use, so a member must keep its number once clients depend on it.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISearchField::get_Name>(u"Name", 1),
        DispatchGet<&ISearchField::get_Operator>(u"Operator", 2),
        DispatchGet<&ISearchField::get_Value>(u"Value", 3),
    };
    return table;
}

// Takes name, comparison and value out of the record, so the object needs no link to it
// afterwards. The comparison becomes a plain 32-bit number for the interface.
Vorsk::SmartPtr<COMSearchField> COMSearchField::Create(const Tolvan::FieldExpression& expression)
{
    Vorsk::SmartPtr<COMSearchField> object = MakeObject<COMSearchField>();
    object->Initialize(expression.fieldName, static_cast<std::int32_t>(expression.comparison), expression.value);
    return object;
}

// Takes no lock, because Create calls it while nobody else can hold the object. On an object
// already handed out it would change the strings while a getter may be reading them.
void COMSearchField::Initialize(const std::u16string& name, std::int32_t comparison, const std::u16string& value)
{
    m_Name = name;
    m_Operator = comparison;
    m_Value = value;
}

Platform::HRESULT COMSearchField::get_Name(Platform::BSTR* name)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(name, m_Name); });
}

Platform::HRESULT COMSearchField::get_Operator(std::int32_t* comparison)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(comparison, m_Operator); });
}

Platform::HRESULT COMSearchField::get_Value(Platform::BSTR* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(value, m_Value); });
}

const VorskCOM::DispatchTable& COMSearchFields::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISearchFields>(), {});
    return table;
}

// Makes the item objects in the order of the records, duplicates included: three records give
// three objects, and an empty vector gives an empty collection, not a null pointer.
Vorsk::SmartPtr<COMSearchFields> COMSearchFields::Create(const std::vector<Tolvan::FieldExpression>& expressions)
{
    Vorsk::SmartPtr<COMSearchFields> collection = MakeObject<COMSearchFields>();
    collection->m_coll.reserve(expressions.size());
    for (const Tolvan::FieldExpression& expression : expressions)
        collection->m_coll.push_back(COMSearchField::Create(expression));
    return collection;
}

// ---- COMSearchNearExpression and COMSearchNearExpressions ----

const VorskCOM::DispatchTable& COMSearchNearExpression::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISearchNearExpression::get_LeftExpression>(u"LeftExpression", 1),
        DispatchGet<&ISearchNearExpression::get_RightExpression>(u"RightExpression", 2),
        DispatchGet<&ISearchNearExpression::get_Distance>(u"Distance", 3),
    };
    return table;
}

Vorsk::SmartPtr<COMSearchNearExpression> COMSearchNearExpression::Create(const Tolvan::NearExpression& expression)
{
    Vorsk::SmartPtr<COMSearchNearExpression> object = MakeObject<COMSearchNearExpression>();
    // Cast to the signed 32-bit type that get_Distance returns.
    object->Initialize(expression.left, expression.right, static_cast<std::int32_t>(expression.distance));
    return object;
}

void COMSearchNearExpression::Initialize(const std::u16string& left, const std::u16string& right,
                                         std::int32_t distance)
{
    m_Left = left;
    m_Right = right;
    m_Distance = distance;
}

Platform::HRESULT COMSearchNearExpression::get_LeftExpression(Platform::BSTR* left)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(left, m_Left); });
}

Platform::HRESULT COMSearchNearExpression::get_RightExpression(Platform::BSTR* right)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(right, m_Right); });
}

Platform::HRESULT COMSearchNearExpression::get_Distance(std::int32_t* distance)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(distance, m_Distance); });
}

const VorskCOM::DispatchTable& COMSearchNearExpressions::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISearchNearExpressions>(), {});
    return table;
}

Vorsk::SmartPtr<COMSearchNearExpressions> COMSearchNearExpressions::Create(
    const std::vector<Tolvan::NearExpression>& expressions)
{
    Vorsk::SmartPtr<COMSearchNearExpressions> collection = MakeObject<COMSearchNearExpressions>();
    collection->m_coll.reserve(expressions.size());
    for (const Tolvan::NearExpression& expression : expressions)
        collection->m_coll.push_back(COMSearchNearExpression::Create(expression));
    return collection;
}

// ---- COMSearchParsedQuery ----

const VorskCOM::DispatchTable& COMSearchParsedQuery::Table()
{
    using VorskCOM::DispatchGet;
    // VARIANT_BOOL is a 16-bit integer underneath, so QueryException names VT_BOOL itself; the C++
    // type alone would not tell a flag from a number.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&ISearchParsedQuery::get_MandatoryTerms>(u"MandatoryTerms", 1),
        DispatchGet<&ISearchParsedQuery::get_OptionalTerms>(u"OptionalTerms", 2),
        DispatchGet<&ISearchParsedQuery::get_ExcludedTerms>(u"ExcludedTerms", 3),
        DispatchGet<&ISearchParsedQuery::get_ExactPhrases>(u"ExactPhrases", 4),
        DispatchGet<&ISearchParsedQuery::get_Fields>(u"Fields", 5),
        DispatchGet<&ISearchParsedQuery::get_NearExpressions>(u"NearExpressions", 6),
        DispatchGet<&ISearchParsedQuery::get_QueryException>(u"QueryException", 7).Returns(Platform::VT_BOOL),
    };
    return table;
}

// Gives an object with empty lists and a false flag. Whoever makes it must call Initialize before
// handing it out.
Vorsk::SmartPtr<COMSearchParsedQuery> COMSearchParsedQuery::Create()
{
    return MakeObject<COMSearchParsedQuery>();
}

// Copies each list whole, so the vectors passed in may change or go away afterwards. The getters
// take no lock, so this has to be finished before another thread can reach the object.
void COMSearchParsedQuery::Initialize(const std::vector<std::u16string>& mandatoryTerms,
                                      const std::vector<std::u16string>& optionalTerms,
                                      const std::vector<std::u16string>& excludedTerms,
                                      const std::vector<std::u16string>& exactPhrases,
                                      const std::vector<Tolvan::FieldExpression>& fieldExpressions,
                                      const std::vector<Tolvan::NearExpression>& nearExpressions, bool queryException)
{
    m_MandatoryTerms = mandatoryTerms;
    m_OptionalTerms = optionalTerms;
    m_ExcludedTerms = excludedTerms;
    m_ExactPhrases = exactPhrases;
    m_FieldExpressions = fieldExpressions;
    m_NearExpressions = nearExpressions;
    m_QueryException = queryException;
}

// The object never changes after Initialize: its members take no lock.

Platform::HRESULT COMSearchParsedQuery::get_MandatoryTerms(Platform::SAFEARRAY** terms)
{
    return UnlockedBoundary([&] { return COMParsedQueryDetail::PutTerms(terms, m_MandatoryTerms); });
}

Platform::HRESULT COMSearchParsedQuery::get_OptionalTerms(Platform::SAFEARRAY** terms)
{
    return UnlockedBoundary([&] { return COMParsedQueryDetail::PutTerms(terms, m_OptionalTerms); });
}

Platform::HRESULT COMSearchParsedQuery::get_ExcludedTerms(Platform::SAFEARRAY** terms)
{
    return UnlockedBoundary([&] { return COMParsedQueryDetail::PutTerms(terms, m_ExcludedTerms); });
}

Platform::HRESULT COMSearchParsedQuery::get_ExactPhrases(Platform::SAFEARRAY** phrases)
{
    return UnlockedBoundary([&] { return COMParsedQueryDetail::PutTerms(phrases, m_ExactPhrases); });
}

Platform::HRESULT COMSearchParsedQuery::get_Fields(ISearchFields** fields)
{
    // The collection is built from m_FieldExpressions and not kept. Storing it in a member would
    // write to the object, and this getter would then need the lock.
    return UnlockedBoundary([&] {
        CheckOut(fields);
        // The smart pointer from Create is a temporary that lets go at the end of this statement,
        // so HandOut has to leave the caller a reference of its own.
        return HandOut(COMSearchFields::Create(m_FieldExpressions), fields);
    });
}

Platform::HRESULT COMSearchParsedQuery::get_NearExpressions(ISearchNearExpressions** expressions)
{
    return UnlockedBoundary([&] {
        // Turns down a null pointer before a collection is built for nothing.
        CheckOut(expressions);
        return HandOut(COMSearchNearExpressions::Create(m_NearExpressions), expressions);
    });
}

Platform::HRESULT COMSearchParsedQuery::get_QueryException(Platform::VARIANT_BOOL* exception)
{
    // PutBool bridges the C++ bool and VARIANT_BOOL, where true is -1 and not 1.
    return UnlockedBoundary([&] { return PutBool(exception, m_QueryException); });
}

} // namespace KytoSearch
