#pragma once
// The crawlers engine's errors.
//
// Texts with a message come from the "CRAWLERSENGINE" catalogue
// (<WemboCrawlersEngine/WemboCrawlersEngineMessageIds.h>), which the library
// registers as "CrawlersEngineMsg-I" when it loads: an unknown crawler
// (message 12) and a source-information database of another version
// (message 10). The four subclasses carry no text. Like every library
// exception, Copy and Throw keep the class and the text.

#include <VorskBase/VorskException.h>

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(CrawlersEngineException, Vorsk::Exception);
// A source key the engine does not route, or a source added twice.
VORSK_DECLARE_EXCEPTION(InvalidSourceException, CrawlersEngineException);
// A source-information request for a source with nothing stored.
VORSK_DECLARE_EXCEPTION(NoSourceInfoAvailableException, CrawlersEngineException);
// Starting addresses asked of a source whose kind takes another number of them.
VORSK_DECLARE_EXCEPTION(WrongNbStartingURIsException, CrawlersEngineException);
// Declared for the crawlers' pending files; raised by no operation of this library.
VORSK_DECLARE_EXCEPTION(WrongPendingFileVersion, CrawlersEngineException);

} // namespace Tolvan
