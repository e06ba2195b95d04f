#pragma once
// The code of a script file for the script runner: the file's bytes read
// as UTF-8 into UTF-16, a byte-order mark at its start dropped. Bytes that
// are no UTF-8 (malformed, overlong, surrogates, truncated) refuse the
// whole file, naming the line that holds them.

#include <cstdint>
#include <string>

namespace VorskCOM::Script {

struct ScriptTextError {
    // Why the file gives no code: the system's reason for a file that
    // cannot be read, or the line that holds bytes that are no UTF-8.
    std::string reason;
    // 1-based line of the first byte that is no UTF-8; 0 when the file
    // could not be read.
    std::uint32_t line = 0;
};

// The UTF-16 form of `bytes` (UTF-8, a leading byte-order mark dropped);
// false with `error` filled when they are no UTF-8.
bool DecodeScriptText(const std::string& bytes, std::u16string& code, ScriptTextError& error);

// Reads the file `path` and decodes it as above.
bool ReadScriptText(const std::string& path, std::u16string& code, ScriptTextError& error);

} // namespace VorskCOM::Script
