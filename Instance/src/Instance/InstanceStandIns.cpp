// Stand-ins for the members whose own code is not in this build yet: the
// reader of pinned results, the removal of a source, and the request
// handlers. Each does the least that keeps the instance sound: a request
// answers its checks, then RESULT_FAILED. A member's own folder replaces
// its stand-in: the stand-in is then deleted from here.

#include "InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskCore/VorskLogDispatcher.h>

#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskString.h>

namespace Tolvan {

// ---- Configuration changes (src/InstanceVisitors) ----

// The reader of one pinned-results entry, whole, but for the source: it is
// looked up in the configuration, and its addresses are case-sensitive as
// its "CaseSensitive" says (always for a mail store), as the source's
// settings record would have them.
void Instance::GetFixedResults(std::uint16_t physicalIndexId, const ConstSectionPtr& fixedResult,
                               std::vector<std::u16string>& queries, std::vector<FixedResultDocumentKey>& keys) const
{
    if (!fixedResult->GetConstValue(ConfigHelpers::ENABLED_NAME)->AsBool())
        return;
    std::vector<std::u16string> ids;
    const ConstSectionPtr querySections = fixedResult->GetConstSection(ConfigHelpers::SECTION_TYPE_QUERIES);
    querySections->EnumSections(ids, ConfigHelpers::SECTION_TYPE_QUERY);
    for (const std::u16string& id : ids)
        queries.push_back(querySections->GetConstSection(id)->GetConstValue(ConfigHelpers::VALUE_NAME)->AsWString());

    ids.clear();
    const ConstSectionPtr results = fixedResult->GetConstSection(ConfigHelpers::SECTION_TYPE_RESULTS);
    results->EnumSections(ids, ConfigHelpers::SECTION_TYPE_RESULT);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr result = results->GetConstSection(id);
        const std::uint16_t collectionId = result->GetConstValue(ConfigHelpers::COLLECTIONID_NAME)->AsUShort();
        const std::uint16_t sourceId = result->GetConstValue(ConfigHelpers::SOURCEID_NAME)->AsUShort();
        const ConstSectionPtr source =
            ConfigHelpers::FindSourceSection(*m_Config, SourceKey(physicalIndexId, collectionId, sourceId));
        if (!source)
            continue;
        const bool caseSensitive =
            ConfigHelpers::StringToSchemeType(source->GetConstValue(ConfigHelpers::SCHEME_TYPE_NAME)->AsWString()) ==
                ConfigHelpers::SOURCE_TYPE_EXCHANGE ||
            source->GetConstValue(ConfigHelpers::CASE_SENSITIVE_NAME)->AsBool();
        std::u16string address = result->GetConstValue(ConfigHelpers::XML_URI_NAME)->AsWString();
        Vorsk::StripTrailingBlanks(address);
        keys.emplace_back(address, result->GetConstValue(ConfigHelpers::RANK_NAME)->AsUShort(), collectionId, sourceId,
                          caseSensitive);
    }
}

// ---- Converters and sources (src/InstanceConvertersSources) ----

// No stand-in start builds a crawlers engine or a command dispatcher, and a
// source cannot leave the running instance without them: refused, as an
// instance without them (a read-only one) refuses it.
void Instance::RemoveSource(const SectionPtr&, const ConstSectionPtr&, const ConstSectionPtr&)
{
    throw InvalidConfigException(Message(InstanceMsg::READ_ONLY_MODE, __LINE__));
}

// ---- Request handlers ----

// Crawler control (src/InstanceCrawlerHandler).
void Instance::HandleRefreshSource(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshSource);
}

void Instance::HandleStopRefresh(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::StopRefresh);
}

void Instance::HandlePauseRefresh(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::PauseRefresh);
}

void Instance::HandleResumeRefresh(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ResumeRefresh);
}

void Instance::HandleRefreshURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshURI);
}

void Instance::HandleDeleteURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::DeleteURI);
}

void Instance::HandleGetSourceInfo(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::GetSourceInfo);
}

void Instance::HandleEnableLiveIndexing(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::EnableLiveIndexing);
}

void Instance::HandleAddDocument(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::AddDocument);
}

// Index maintenance and information (src/InstanceInformationHandler).
void Instance::HandleRetrieveInformation(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RetrieveInformation);
}

void Instance::HandleGetStates(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::GetStates);
}

void Instance::HandleCommitCurrentTrn(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::CommitCurrentTrn);
}

void Instance::HandleShrinkIndexes(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ShrinkIndexes);
}

void Instance::HandleCancelShrinkIndexes(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::CancelShrinkIndexes);
}

void Instance::HandleFlushAllDocuments(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::FlushAllDocuments);
}

void Instance::HandleUpdateFileSecurityCache(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::UpdateFileSecurityCache);
}

void Instance::HandleRetrieveServiceDomainUser(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RetrieveServiceDomainUser);
}

void Instance::HandleRetrieveMaximumResultsPerQuery(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RetrieveMaximumResultsPerQuery);
}

// Address validation and mail-store information (src/InstanceValidationHandler).
void Instance::HandleRequestMAPIInfo(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RequestMAPIInfo);
}

void Instance::HandleValidateURI(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::ValidateURI);
}

// Query statistics (src/InstanceQueryStatistics).
void Instance::HandleQueryStatistics(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::QueryStatistics);
}

// System requests (src/InstanceSystemHandler).
void Instance::HandleUpdateURIInitialValue(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::UpdateURIInitialValue);
}

void Instance::HandleRefreshLinksRanking(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshLinksRanking);
}

void Instance::HandleShutdown(Pipe& pipe, Stream& stream) { AnswerNotServed(pipe, stream, InstanceMessages::Shutdown); }
void Instance::HandleTestMailAlert(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::TestMailAlert);
}

void Instance::HandleRefreshCustomConverter(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshCustomConverter);
}

void Instance::HandleRefreshPostConversion(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::RefreshPostConversion);
}

void Instance::HandleLoadThesaurus(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::LoadThesaurus);
}

void Instance::HandleSaveThesaurus(Pipe& pipe, Stream& stream)
{
    AnswerNotServed(pipe, stream, InstanceMessages::SaveThesaurus);
}

} // namespace Tolvan
