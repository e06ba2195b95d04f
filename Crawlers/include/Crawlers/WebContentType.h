#pragma once
// The media type of a Content-Type value as HTTP defines it (RFC 9110,
// 8.3.1): the type and subtype compare ignoring case, and spaces and tabs
// may stand around the value and before the ';' of its parameters. The
// source's content-type table holds its types in lower case, so a server's
// "Text/HTML", "text/html ; charset=utf-8" and " text/html" all find the
// entry of "text/html".

#include <Crawlers/CrawlersExport.h>

#include <string>
#include <string_view>

namespace Tolvan {

// "type/subtype" in lower case, without parameters and without the
// spaces and tabs around it; empty for a value of nothing else.
CRAWLERS_EXPORT std::string MediaTypeOf(std::string_view contentType);

} // namespace Tolvan
