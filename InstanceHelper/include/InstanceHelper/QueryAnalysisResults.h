#pragma once
// The answers about a query or an index that run no query.
//
// Three travel without the result envelope, since the instance answers
// them even when it refuses the request (with empty lists or text):
//   ResultParseQuery      (1006) MandatoryTerms, OptionalTerms,
//                         ExcludedTerms, ExactPhrases (u32 count, wide
//                         strings), FieldExpressions (u32 count; per
//                         expression field name, comparison (u32), value),
//                         NearExpressions (u32 count; per expression
//                         distance (u32) first, then left and right),
//                         QueryException (one byte: the expression does
//                         not parse)
//   ResultExpandedQuery   (1007) ExpandedQuery, one wide string
//   ResultDidYouMean      (1008) u32 count, then each QueryCorrection
// Two start with the envelope and carry their byte only without an error:
//   ResultWildcardsSupported (1004), ResultCanIQuery (1003).
// The instance and the client use the same class of each; the Writer and
// Reader names are those each side knows them by. Readers replace every
// field they read and grow lists as entries arrive.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <InstanceHelper/ResultFlag.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryExpressions.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <string>
#include <vector>

namespace Tolvan {

class INSTANCEHELPER_EXPORT ResultParseQuery : public ResultDefaultCommand {
public:
    ResultParseQuery() = default;
    ~ResultParseQuery() override;

    const std::vector<std::u16string>& MandatoryTerms() const noexcept { return m_MandatoryTerms; }
    void MandatoryTerms(const std::vector<std::u16string>& terms) { m_MandatoryTerms = terms; }
    const std::vector<std::u16string>& OptionalTerms() const noexcept { return m_OptionalTerms; }
    void OptionalTerms(const std::vector<std::u16string>& terms) { m_OptionalTerms = terms; }
    const std::vector<std::u16string>& ExcludedTerms() const noexcept { return m_ExcludedTerms; }
    void ExcludedTerms(const std::vector<std::u16string>& terms) { m_ExcludedTerms = terms; }
    const std::vector<std::u16string>& ExactPhrases() const noexcept { return m_ExactPhrases; }
    void ExactPhrases(const std::vector<std::u16string>& phrases) { m_ExactPhrases = phrases; }
    const std::vector<FieldExpression>& FieldExpressions() const noexcept { return m_FieldExpressions; }
    void FieldExpressions(const std::vector<FieldExpression>& expressions) { m_FieldExpressions = expressions; }
    const std::vector<NearExpression>& NearExpressions() const noexcept { return m_NearExpressions; }
    void NearExpressions(const std::vector<NearExpression>& expressions) { m_NearExpressions = expressions; }
    // The expression could not be parsed.
    bool QueryException() const noexcept { return m_QueryException; }
    void QueryException(bool error) noexcept { m_QueryException = error; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const ResultParseQuery&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultParseQuery&);

    std::vector<std::u16string> m_MandatoryTerms;
    std::vector<std::u16string> m_OptionalTerms;
    std::vector<std::u16string> m_ExcludedTerms;
    std::vector<std::u16string> m_ExactPhrases;
    std::vector<FieldExpression> m_FieldExpressions;
    std::vector<NearExpression> m_NearExpressions;
    bool m_QueryException = false;
};
using ResultParseQueryWriter = ResultParseQuery;
using ResultParseQueryReader = ResultParseQuery;

class INSTANCEHELPER_EXPORT ResultExpandedQuery : public ResultDefaultCommand {
public:
    ResultExpandedQuery() = default;
    ~ResultExpandedQuery() override;

    const std::u16string& ExpandedQuery() const noexcept { return m_ExpandedQuery; }
    void ExpandedQuery(const std::u16string& query) { m_ExpandedQuery = query; }

private:
    std::u16string m_ExpandedQuery;
};

class INSTANCEHELPER_EXPORT ResultDidYouMean : public ResultDefaultCommand {
public:
    ResultDidYouMean() = default;
    ~ResultDidYouMean() override;

    void AddQueryCorrection(const Tolvan::QueryCorrection& correction) { m_Corrections.push_back(correction); }
    const std::vector<Tolvan::QueryCorrection>& QueryCorrection() const noexcept { return m_Corrections; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultDidYouMean&);

    std::vector<Tolvan::QueryCorrection> m_Corrections;
};
using ResultDidYouMeanWriter = ResultDidYouMean;
using ResultDidYouMeanReader = ResultDidYouMean;

class INSTANCEHELPER_EXPORT ResultWildcardsSupported : public ResultFlag {
public:
    bool GetWildcardsSupported() const noexcept { return m_Flag; }
    void SetWildcardsSupported(bool supported) noexcept { m_Flag = supported; }
};

// Whether the calling client may query; a failed check is the flag false,
// not an error.
class INSTANCEHELPER_EXPORT ResultCanIQuery : public ResultFlag {
public:
    bool GetCanYouQuery() const noexcept { return m_Flag; }
    void SetCanYouQuery(bool can) noexcept { m_Flag = can; }
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultParseQuery& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultParseQuery& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultExpandedQuery& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultExpandedQuery& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultDidYouMean& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultDidYouMean& result);
// ResultWildcardsSupported and ResultCanIQuery stream as their base.

} // namespace Tolvan
