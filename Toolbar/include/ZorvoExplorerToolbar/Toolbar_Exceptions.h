#pragma once
// The toolbar's exceptions: EVantrelToolBarException is the root of them
// all; the definition reader raises EToolBarXMLConfigException.

#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/PavexExceptions.h>

namespace Toolbar {

using EPavexException = Pavex::EPavexException;

PAVEX_DECLARE_EXCEPTION(EVantrelToolBarException, EPavexException);
PAVEX_DECLARE_EXCEPTION(EToolBarXMLConfigException, EVantrelToolBarException);

} // namespace Toolbar
