// The collections a search client may search: their names in the
// container's order (code 1001) and, ordered by name, with their
// descriptions (1002). The container decides from the client's identities
// which collections those are; the instance's tables name them. The tables
// are only read: the handlers share them under the state lock.

#include "../Instance/InstanceRequestFrame.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/CollectionResults.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskWindows/VorskNamedPipe.h>

namespace Tolvan {

namespace {

// The description of a collection whose description cannot be read.
const std::u16string UNREADABLE_DESCRIPTION = u"Fail";

// The name the instance's table gives the pair; empty when it holds none.
const std::u16string& CollectionName(const std::map<std::pair<std::uint16_t, std::uint16_t>, std::u16string>& names,
                                     const KeywordIndexEngineContainer::CollectionPair& pair)
{
    static const std::u16string none;
    const auto found = names.find(std::make_pair(pair.PhysicalIndexID, pair.CollectionID));
    return found == names.end() ? none : found->second;
}

} // namespace

void Instance::HandleEnumCollections(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultEnumCollections>(
        pipe, stream, InstanceMessages::EnumCollections,
        [&](const RequestEmptyParameters&, ResultEnumCollections& result) {
            KeywordIndexEngineContainer::CollectionPairs pairs;
            RunningContainer().EnumValidCollectionIDs(pipe.GetClientNetworkIDs(), pairs);
            for (const KeywordIndexEngineContainer::CollectionPair& pair : pairs)
                result.AddCollection(CollectionName(m_CollectionNamesByID, pair));
        });
}

void Instance::HandleEnumCollectionsDescriptions(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultEnumCollectionsDescription>(
        pipe, stream, InstanceMessages::EnumCollectionsDescriptions,
        [&](const RequestEmptyParameters&, ResultEnumCollectionsDescription& result) {
            KeywordIndexEngineContainer::CollectionPairs pairs;
            RunningContainer().EnumValidCollectionIDs(pipe.GetClientNetworkIDs(), pairs);
            VorskThread::ReadLockScope configuration(m_ConfigLock);
            for (const KeywordIndexEngineContainer::CollectionPair& pair : pairs) {
                // A collection whose section or description cannot be read,
                // or that the tables do not know, is still listed.
                std::u16string description = UNREADABLE_DESCRIPTION;
                const auto section =
                    m_CollectionSectionsByID.find(std::make_pair(pair.PhysicalIndexID, pair.CollectionID));
                if (section != m_CollectionSectionsByID.end()) {
                    try {
                        description = m_Config->GetConstSection(section->second)
                                          ->GetConstValue(ConfigHelpers::DESCRIPTION_NAME)
                                          ->AsWString();
                    } catch (const Vorsk::Exception&) {
                        description = UNREADABLE_DESCRIPTION;
                    }
                }
                result.AddCollectionDescription(CollectionName(m_CollectionNamesByID, pair), description,
                                                pair.CollectionID, pair.PhysicalIndexID);
            }
        });
}

} // namespace Tolvan
