/*
 * Supplies the definitions of the engine's exception type through the shared macro.
 */
#include <LinksRankingEngine/LinksRankingEngineException.h>

namespace LinksRankingEngineNS {

VORSK_DEFINE_EXCEPTION(LinksRankingEngineException)

} // namespace LinksRankingEngineNS
