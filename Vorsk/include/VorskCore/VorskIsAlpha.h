#pragma once

#include <VorskCore/VorskCoreExport.h>

// The ASCII letter table.
//
// The parsers and the language library read Vorsk::IsAlphaClass::ms_ISALPHA
// directly, by byte value, in their inner loops.

namespace Vorsk {

class VORSKCORE_EXPORT IsAlphaClass {
public:
    // True for exactly the 52 ASCII letters (65 to 90 and 97 to 122),
    // whatever the code page. Initialised data; nothing writes it.
    static const bool ms_ISALPHA[256];

    static bool IsAlpha(unsigned char c) { return ms_ISALPHA[c]; }
};

} // namespace Vorsk
