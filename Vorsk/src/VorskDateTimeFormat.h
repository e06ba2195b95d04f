#pragma once
// The date text grammar behind DateTime's free-form parsing. The generated
// recognisers and their runtime stay inside this library: this function is
// their whole interface.

#include <VorskCore/VorskCoreExport.h>

#include <string>

namespace Vorsk::DateTimeGrammar {

// Runs the date text grammar over `text` and stores the format of that
// text in `format`: the reader's directives where the text holds a field,
// the text's own characters elsewhere. False when the grammar does not
// accept the text (`format` is then unspecified). Exported, unlike the
// rest of the grammar's code, for the library's tests.
VORSKCORE_EXPORT bool DeriveFormat(const std::string& text, std::string& format);

} // namespace Vorsk::DateTimeGrammar
