#pragma once
// What the crawler control requests share.

#include <KytoInstance/Instance.h>

#include <InstanceHelper/ResultDefaultCommand.h>

#include <Crawlers/CrawlerException.h>

namespace Tolvan::CrawlerHandlers {

// An address that its source's crawler does not serve: the answer names it
// with a code of its own, which the administration tool tells apart.
inline void SetOutsideSource(ResultDefaultCommand& result, const URINotSupportedBySourceException& error)
{
    result.SetError(error.What());
    result.SetCode(Instance::RESULT_ADDRESS_OUTSIDE_SOURCE);
}

} // namespace Tolvan::CrawlerHandlers
