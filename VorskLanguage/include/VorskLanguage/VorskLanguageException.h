#pragma once
// The exceptions of the language library.

#include <VorskBase/VorskException.h>

namespace VorskLanguage {

// The base of the library's exceptions.
VORSK_DECLARE_EXCEPTION(LanguageException, Vorsk::Exception);

// A grammar the LL(1) engine cannot compile (left recursion, or FOLLOW sets
// that depend on themselves).
VORSK_DECLARE_EXCEPTION(GrammarException, LanguageException);

} // namespace VorskLanguage
