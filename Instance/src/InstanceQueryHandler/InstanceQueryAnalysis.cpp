// The requests about a query that run none: how it parses (code 1006), what
// the physical index's thesaurus widens it to (1007) and which corrections
// the index suggests (1008). Their answers carry no envelope: a refused
// check or a failure reaches the client as an empty answer.

#include "../Instance/InstanceRequestFrame.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>

#include <KeywordIndexEngine/KIECustomFieldAliases.h>
#include <KeywordIndexEngine/KIEExpandedQuery.h>
#include <KeywordIndexEngine/KIEParsedQuery.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskThesaurus.h>

#include <optional>

namespace Tolvan {

namespace {

// The running container's field aliases, as a parsed query takes them.
class ContainerFieldAliases : public KIECustomFieldAliases {
public:
    explicit ContainerFieldAliases(const KeywordIndexEngineContainer& container) : m_Container(container) {}

    void CopyCustomFieldAliases(AliasMap& aliases) const override
    {
        aliases.clear();
        m_Container.GetCustomFieldAliases(aliases);
    }

private:
    const KeywordIndexEngineContainer& m_Container;
};

} // namespace

void Instance::HandleParsedQuery(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestParseQuery, ResultParseQueryWriter>(
        pipe, stream, InstanceMessages::ParsedQuery,
        [&](const RequestParseQuery& request, ResultParseQueryWriter& result) {
            // A stopped instance has no container, and its query parses
            // without field aliases.
            std::optional<ContainerFieldAliases> aliases;
            if (m_Container)
                aliases.emplace(*m_Container);
            const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
            const KIEParsedQuery parsed(request.Expression(), language, aliases ? &*aliases : nullptr);
            result.MandatoryTerms(parsed.MandatoryTerms());
            result.OptionalTerms(parsed.OptionalTerms());
            result.ExcludedTerms(parsed.ExcludedTerms());
            result.ExactPhrases(parsed.ExactPhrases());
            result.FieldExpressions(parsed.FieldExpressions());
            result.NearExpressions(parsed.NearExpressions());
            result.QueryException(parsed.QueryException());
        });
}

void Instance::HandleExpandedQuery(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestExpandedQuery, ResultExpandedQuery>(
        pipe, stream, InstanceMessages::ExpandedQuery,
        [&](const RequestExpandedQuery& request, ResultExpandedQuery& result) {
            // A physical index without a thesaurus (none named among them)
            // expands with an empty one: the expander then writes no text.
            const auto found = m_Thesauri.find(request.PhysicalIndexID());
            if (found != m_Thesauri.end() && found->second.Thesaurus) {
                const KIEExpandedQuery expanded(request.Expression(), *found->second.Thesaurus,
                                                found->second.ExpandFields);
                result.ExpandedQuery(expanded.ExpandedQuery());
            } else {
                const VorskLanguage::Thesaurus empty;
                result.ExpandedQuery(KIEExpandedQuery(request.Expression(), empty, false).ExpandedQuery());
            }
        });
}

void Instance::HandleDidYouMean(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestDidYouMean, ResultDidYouMeanWriter>(
        pipe, stream, InstanceMessages::DidYouMean,
        [&](const RequestDidYouMean& request, ResultDidYouMeanWriter& result) {
            KeywordIndexEngineContainer::QueryCorrections corrections;
            // Proposed from the documents the caller may read.
            RunningContainer().PerformDidYouMean(request.Expression(), request.UseWildcards(),
                                                 pipe.GetClientNetworkIDs(), corrections);
            for (const QueryCorrectionPtr& correction : corrections)
                if (correction)
                    result.AddQueryCorrection(*correction);
        });
}

} // namespace Tolvan
