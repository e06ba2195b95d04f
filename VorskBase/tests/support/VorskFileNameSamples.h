#pragma once
// File names of every kind of byte sequence, for the tests of what turns a
// name into an address, a title or a path and back: characters of every
// UTF-8 length, supplementary characters whose second UTF-16 half falls in
// U+DC80 to U+DCFF (the units that also stand for a name's stray bytes:
// U+1F480 to U+1F4FF, U+10080...) and of other blocks, Latin-1 bytes, and
// stray bytes right before and after a four-byte character. Kept apart from
// VorskTestSupport.h so that only those tests see it.

#include <string>
#include <vector>

namespace Vorsk::Testing {

struct FileNameSample {
    // The name's bytes.
    std::string name;
    // Whether they are well-formed UTF-8.
    bool utf8;
    // Its title as UTF-8: the name, each stray byte shown as U+FFFD.
    std::string title;
};

inline const std::vector<FileNameSample>& FileNameSamples()
{
    static const std::vector<FileNameSample> samples = {
        {"plain notes.txt", true, "plain notes.txt"},
        {"caf\xC3\xA9.txt", true, "caf\xC3\xA9.txt"},
        {"\xE2\x82\xAC price.txt", true, "\xE2\x82\xAC price.txt"},
        {"\xE6\x97\xA5\xE6\x9C\xAC.txt", true, "\xE6\x97\xA5\xE6\x9C\xAC.txt"},
        // U+1F4A1, U+1F4C1, U+1F4C4, U+1F4BE, U+1F4BB, U+1F4CA: U+D83D then
        // U+DCA1, U+DCC1...
        {"\xF0\x9F\x92\xA1 ideas.txt", true, "\xF0\x9F\x92\xA1 ideas.txt"},
        {"\xF0\x9F\x93\x81\xF0\x9F\x93\x84\xF0\x9F\x92\xBE\xF0\x9F\x92\xBB\xF0\x9F\x93\x8A", true,
         "\xF0\x9F\x93\x81\xF0\x9F\x93\x84\xF0\x9F\x92\xBE\xF0\x9F\x92\xBB\xF0\x9F\x93\x8A"},
        // The block's bounds, U+1F480 and U+1F4FF, and U+10080 (U+D800
        // U+DC80), U+10FFFF (U+DBFF U+DFFF).
        {"\xF0\x9F\x92\x80-\xF0\x9F\x93\xBF", true, "\xF0\x9F\x92\x80-\xF0\x9F\x93\xBF"},
        {"\xF0\x90\x82\x80 \xF4\x8F\xBF\xBF", true, "\xF0\x90\x82\x80 \xF4\x8F\xBF\xBF"},
        // Other blocks: U+1F600, U+1D11E.
        {"\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E.txt", true, "\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E.txt"},
        // Latin-1 bytes.
        {"caf\xE9.txt", false, "caf\xEF\xBF\xBD.txt"},
        {"\xFF\x80", false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
        // A stray byte right after a four-byte character, and right before
        // one: each byte one U+FFFD, the character itself.
        {"\xF0\x9F\x92\xA1\xA1.txt", false, "\xF0\x9F\x92\xA1\xEF\xBF\xBD.txt"},
        {"\xE9\xF0\x9F\x93\x81", false, "\xEF\xBF\xBD\xF0\x9F\x93\x81"},
        // A four-byte character cut short: three stray bytes.
        {"\xF0\x9F\x92 cut", false, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD cut"},
    };
    return samples;
}

} // namespace Vorsk::Testing
