// Request 25: how a physical index was searched over a period, computed
// from its Queries log by a QueryStatisticsCalculator. The state lock is
// held for reading for the whole computation, which reads every log file
// of the period: starts, stops and configuration changes wait for it.

#include "../Instance/InstanceRequestFrame.h"
#include "QueryStatisticsCalculator.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/QueryStatisticsRecords.h>

namespace Tolvan {

void Instance::HandleQueryStatistics(Pipe& pipe, Stream& stream)
{
    ServeRequest<RequestQueryStatistics, ResultQueryStatistics>(
        pipe, stream, InstanceMessages::QueryStatistics,
        [this](const RequestQueryStatistics& request, ResultQueryStatistics& result) {
            // A physical index the configuration does not hold raises the
            // configuration's error, which is the answer.
            const ConstSectionPtr global = GlobalSection();
            const ConstSectionPtr index =
                m_Config->GetConstSection(ConfigHelpers::PhysicalIndexPath(request.GetPhysicalIndexID()));
            VorskLanguage::StopWords stopWords(true);
            LoadStopWordsFile(index->GetConstValue(ConfigHelpers::STOP_WORDS_PATH)->AsString(), stopWords);
            const std::u16string name = index->GetConstValue(ConfigHelpers::NAME)->AsWString();
            const std::string log = global->GetConstValue(ConfigHelpers::LOG_FILES_PATH_NAME)->AsString() + "/Queries.log";
            const QueryStatisticsCalculator statistics(log, stopWords, name, request, result);
        });
}

} // namespace Tolvan
