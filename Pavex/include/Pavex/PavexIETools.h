#pragma once
// The browser of the outermost window that holds a page: for the browser
// of a frame or an embedded page, the browser of the window the user sees.

#include <Pavex/PavexComPtr.h>
#include <Pavex/PavexExceptions.h>

#include <Platform/ComBrowser.h>

namespace Pavex {

// The document does not offer the interface asked for.
PAVEX_DECLARE_EXCEPTION(EIntfCastError, EPavexException);

// Walks from the document's window up its parents, to the window without
// parent or that is its own parent (at most MAX_PARENT_STEPS steps, so a
// cycle of windows ends), and asks that window for its browser
// (SID_SWebBrowserApp). Precondition "PRE: Assigned(ABrowser)";
// postcondition "POST: Assigned(Result)". A failing call raises
// EPavexHResultException with its result; a document without
// IHTMLDocument2 raises EIntfCastError "Interface not supported".
PAVEX_EXPORT TComPtr<Platform::IWebBrowser2> TopLevelBrowser(Platform::IWebBrowser2* browser);

inline constexpr int MAX_PARENT_STEPS = 64;

} // namespace Pavex
