/*
 * Lets COM and script callers read a parsed query through typed getters and dispatch tables.
 * COMSearchParsedQuery is made empty, filled by one Initialize call and then only read; it makes
 * the item objects when Fields or NearExpressions is asked for. An item copies its values from one
 * record, so it stays valid after the parsed query is released. Items read their values under the
 * object lock, while the parsed query does without one.
 */
#pragma once
// How the instance understood a query expression, without running it:
// COMSearchParsedQuery holds copies of the parse reply's lists (mandatory,
// optional and excluded terms, exact phrases, field comparisons, proximity
// expressions) and its query-exception flag, and never changes. Every read
// of a term list is a new array, every read of Fields or NearExpressions a
// new collection (COMSearchFields of COMSearchField,
// COMSearchNearExpressions of COMSearchNearExpression).

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <Tolvan/QueryExpressions.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KytoSearch {

// One field comparison of the query. Callers can only read it: the interface members declared here
// are getters, and Create sets the values.
class KYTOSEARCH_EXPORT COMSearchField : public VorskCOM::DispatchObject<COMSearchField, SearchField, ISearchField, 3, 0> {
public:
    // The class is an argument of its own base template, which lets the base reach this static
    // function without a virtual call.
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchField> Create(const Tolvan::FieldExpression& expression);

    void Initialize(const std::u16string& name, std::int32_t comparison, const std::u16string& value);

    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT get_Operator(std::int32_t* comparison) override;
    Platform::HRESULT get_Value(Platform::BSTR* value) override;

private:
    std::u16string m_Name;
    // The record's comparison as a number; 0 until Initialize has run.
    std::int32_t m_Operator = 0;
    std::u16string m_Value;
};

// Declares no data of its own: the items sit in m_coll, which comes from DispatchCollection, and
// Create fills it.
class KYTOSEARCH_EXPORT COMSearchFields
    : public VorskCOM::DispatchCollection<COMSearchFields, SearchFields, ISearchFields, COMSearchField, ISearchField> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchFields> Create(const std::vector<Tolvan::FieldExpression>& expressions);
};

// One proximity expression: two texts and the distance that goes with them, copied from a
// Tolvan::NearExpression.
class KYTOSEARCH_EXPORT COMSearchNearExpression
    : public VorskCOM::DispatchObject<COMSearchNearExpression, SearchNearExpression, ISearchNearExpression, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchNearExpression> Create(const Tolvan::NearExpression& expression);

    void Initialize(const std::u16string& left, const std::u16string& right, std::int32_t distance);

    Platform::HRESULT get_LeftExpression(Platform::BSTR* left) override;
    Platform::HRESULT get_RightExpression(Platform::BSTR* right) override;
    Platform::HRESULT get_Distance(std::int32_t* distance) override;

private:
    std::u16string m_Left;
    std::u16string m_Right;
    std::int32_t m_Distance = 0;
};

// Built like COMSearchFields, with near expressions as items. Create is the one place here that
// fills it.
class KYTOSEARCH_EXPORT COMSearchNearExpressions
    : public VorskCOM::DispatchCollection<COMSearchNearExpressions, SearchNearExpressions, ISearchNearExpressions,
                                          COMSearchNearExpression, ISearchNearExpression> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchNearExpressions> Create(const std::vector<Tolvan::NearExpression>& expressions);
};

// Keeps plain Tolvan records, not COM objects, for fields and near expressions, so a query whose
// collections are never read makes no item objects.
class KYTOSEARCH_EXPORT COMSearchParsedQuery
    : public VorskCOM::DispatchObject<COMSearchParsedQuery, SearchParsedQuery, ISearchParsedQuery, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchParsedQuery> Create();

    // Called once, before the object is handed out.
    void Initialize(const std::vector<std::u16string>& mandatoryTerms, const std::vector<std::u16string>& optionalTerms,
                    const std::vector<std::u16string>& excludedTerms, const std::vector<std::u16string>& exactPhrases,
                    const std::vector<Tolvan::FieldExpression>& fieldExpressions,
                    const std::vector<Tolvan::NearExpression>& nearExpressions, bool queryException);

    // The caller owns the array it gets and destroys it; changing it does not touch the list held
    // here.
    Platform::HRESULT get_MandatoryTerms(Platform::SAFEARRAY** terms) override;
    Platform::HRESULT get_OptionalTerms(Platform::SAFEARRAY** terms) override;
    Platform::HRESULT get_ExcludedTerms(Platform::SAFEARRAY** terms) override;
    Platform::HRESULT get_ExactPhrases(Platform::SAFEARRAY** phrases) override;
    // The caller gets a reference to release. Two reads give two different objects, so comparing
    // their pointers says nothing about the content.
    Platform::HRESULT get_Fields(ISearchFields** fields) override;
    Platform::HRESULT get_NearExpressions(ISearchNearExpressions** expressions) override;
    Platform::HRESULT get_QueryException(Platform::VARIANT_BOOL* exception) override;

private:
    std::vector<std::u16string> m_MandatoryTerms;
    std::vector<std::u16string> m_OptionalTerms;
    std::vector<std::u16string> m_ExcludedTerms;
    std::vector<std::u16string> m_ExactPhrases;
    // Source for get_Fields, read without a lock, so nothing may write it after Initialize.
    std::vector<Tolvan::FieldExpression> m_FieldExpressions;
    std::vector<Tolvan::NearExpression> m_NearExpressions;
    // False until Initialize has run, so an object that was never filled looks like a query
    // without an exception.
    bool m_QueryException = false;
};

} // namespace KytoSearch
