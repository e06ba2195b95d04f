#pragma once
// The refresh manager's errors. Copies keep the class and the text and
// share the message information (Crawlers/CrawlersExceptionMacros.h).

#include <Crawlers/CrawlersExceptionMacros.h>

namespace Tolvan {

// The base of the refresh manager's errors; not raised as such.
CRAWLERS_DECLARE_ROOT_EXCEPTION(RefreshManagerException);
// A refresh command added, without leave to wait, under a key the manager
// already holds (no text).
CRAWLERS_DECLARE_EXCEPTION(RefreshCommandAlreadyExistsException, RefreshManagerException);

} // namespace Tolvan
