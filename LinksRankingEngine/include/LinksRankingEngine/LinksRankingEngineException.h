#pragma once
// The error of the links ranking engine: a change asked of a read-only
// engine (message 0 of the module "LINKSRANKINGENGINE"), or a damaged
// journal (message 1). File and tree errors pass through as their own
// libraries' exceptions.

#include <VorskBase/VorskException.h>

namespace LinksRankingEngineNS {

VORSK_DECLARE_EXCEPTION(LinksRankingEngineException, Vorsk::Exception);

} // namespace LinksRankingEngineNS
