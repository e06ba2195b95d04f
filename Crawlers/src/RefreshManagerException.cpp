/*
 * Applies one shared macro to both refresh exception types, keeping them uniform.
 */
#include <Crawlers/RefreshManagerException.h>

#include "CrawlersExceptionDefinition.h"

CRAWLERS_DEFINE_EXCEPTION(Tolvan::RefreshManagerException)
CRAWLERS_DEFINE_EXCEPTION(Tolvan::RefreshCommandAlreadyExistsException)
