#pragma once
// The address one level up from a web or file address.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <string>
#include <string_view>

namespace Toolbar {

// The address without its query, its trailing separators ("/" or "\") and
// its last path segment with the separator before it; empty when nothing
// but the host (or the first segment) is left:
//   "http://h/a/b/c.html?q=1"  "http://h/a/b"
//   "http://h/a/"              "http://h"
//   "http://h", "http://h/"    ""
ZORVOEXPLORERTOOLBAR_EXPORT std::string ExtractURIParent(std::string_view address);

} // namespace Toolbar
