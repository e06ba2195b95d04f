/*
 * Defines out of line what the support header declares, including the live-entry counter.
 */
#include "GroupedListTestSupport.h"

namespace PavexGroupedTest {

PAVEX_DEFINE_CLASS(TEntry)
PAVEX_DEFINE_CLASS(TKeyGroup)
PAVEX_DEFINE_CLASS(TKeyGroupDefinition)
int TEntry::alive = 0;

} // namespace PavexGroupedTest
