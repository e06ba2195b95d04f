// Requests 30 and 31: an administrator has changed the file of a custom
// converter's script or of the post-conversion script, and the running
// converters take the new text. Code 30 rebuilds the conversion settings
// and the crawlers' definitions of every source whose document types use
// one of the custom converters named (all of them for an empty name);
// code 31 reads the post-conversion script again. Either then hands the
// converters configuration to the command dispatcher, whose converting
// threads use it from their next document. Both need a started read-write
// instance and hold the state lock for reading; they are serialised with
// each other, as they change the one converters configuration.

#include "../Instance/InstanceRequestFrame.h"
#include "../InstanceIndexComponents/IndexComponentsSupport.h"
#include "../InstanceStartStop/StartStopWalks.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestConnect.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <VorskBase/VorskString.h>

#include <set>
#include <string>
#include <vector>

namespace Tolvan {

namespace {
namespace ScriptRefresh {

using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;

// The identifiers of the custom converters that `name` selects: all of
// them for an empty name, else those whose "Name" is `name` in any case.
std::set<std::u16string> SelectedConverters(const VorskConfig::XMLConfig::Section& customConverters,
                                            const std::u16string& name)
{
    const std::u16string wanted = Vorsk::ToLower(name);
    std::vector<std::u16string> ids;
    customConverters.EnumSections(ids, ConfigHelpers::SECTION_TYPE_CUSTOMCONVERTER);
    std::set<std::u16string> selected;
    for (const std::u16string& id : ids) {
        if (wanted.empty() ||
            Vorsk::ToLower(customConverters.GetConstSection(id)->GetConstValue(ConfigHelpers::NAME)->AsWString()) ==
                wanted)
            selected.insert(id);
    }
    return selected;
}

// Whether one of the source's document types names a selected converter.
bool UsesConverter(const VorskConfig::XMLConfig::Section& source, const std::set<std::u16string>& selected)
{
    if (!source.SectionExists(ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPES))
        return false;
    bool uses = false;
    IndexComponents::ForEachItem(source, ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPES,
                                 ConfigHelpers::SECTION_TYPE_DOCUMENT_TYPE, [&](const ConstSectionPtr& documentType) {
                                     const std::u16string converter = Vorsk::ToLower(
                                         documentType->GetConstValue(ConfigHelpers::CUSTOM_CONVERTER)->AsWString());
                                     uses = uses || selected.count(converter) != 0;
                                 });
    return uses;
}

} // namespace ScriptRefresh
} // namespace

void Instance::HandleRefreshCustomConverter(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestRefreshCustomConverter, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::RefreshCustomConverter,
        [this](const RequestRefreshCustomConverter& request, ResultDefaultCommand&) {
            const std::lock_guard<std::mutex> refreshing(m_ScriptRefreshLock);
            const ConstSectionPtr customConverters = GetCustomConvertersSection(GlobalSection());
            const std::set<std::u16string> selected =
                ScriptRefresh::SelectedConverters(*customConverters, request.Name());
            if (selected.empty())
                return;
            // A source refreshed before a failure keeps its new settings;
            // the dispatcher then keeps the converters configuration it had.
            bool concerned = false;
            StartStop::ForEachSource(
                *m_Config,
                [&](const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                    const ConstSectionPtr& source) {
                    if (!ScriptRefresh::UsesConverter(*source, selected))
                        return;
                    SetConverterConfig(physicalIndex, collection, source, customConverters);
                    ModifyRunningSource(physicalIndex, collection, source, customConverters);
                    concerned = true;
                },
                [](const ConstSectionPtr&) {});
            if (concerned)
                UpdateDispatcherConvertersConfig();
        });
}

void Instance::HandleRefreshPostConversion(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestEmptyParameters, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::RefreshPostConversion,
        [this](const RequestEmptyParameters&, ResultDefaultCommand&) {
            const std::lock_guard<std::mutex> refreshing(m_ScriptRefreshLock);
            // A script file that cannot be read gives an empty script.
            RefreshPostConversionScript();
            UpdateDispatcherConvertersConfig();
        });
}

} // namespace Tolvan
