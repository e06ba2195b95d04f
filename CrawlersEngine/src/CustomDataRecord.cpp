/*
 * Instantiates the record template for RefreshInfo and SourceInfoData.
 */
#include <CrawlersEngine/CustomDataRecord.h>

namespace Tolvan {

template class CustomDataRecord<RefreshInfo>;
template class CustomDataRecord<SourceInfoData>;

} // namespace Tolvan
