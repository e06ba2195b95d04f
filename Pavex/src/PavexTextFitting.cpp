/*
 * Cuts text apart and fits it to a drawing width. The fitting half builds on ShortenToWidth, which
 * drops characters from the end until the canvas measures the rest as narrow enough;
 * FitTextToLines calls it line by line and puts an ellipsis on text that does not fit. The other
 * half extracts a delimited token, finds a last occurrence and splits a command line into program
 * and arguments. Strings are handled as UTF-8 bytes, and the functions keep no state between
 * calls.
 */
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexTextFitting.h>

#include <algorithm>

namespace Pavex {

namespace {

// The byte length of the text's leading characters without its last one.
std::size_t WithoutLastCharacter(const std::string& text)
{
    if (text.empty())
        return 0;
    std::size_t end = text.size() - 1;
    // UTF-8 continuation bytes have the form 10xxxxxx; stepping over them drops a whole character.
    // For the bytes C3 A9, end goes from 1 to 0.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return end;
}

} // namespace

// Tokens count from 1 and delimiters match regardless of case. With "a;b;c" and ";", index 2 gives
// "b", index 3 gives the tail "c" and index 4 an empty string.
std::string GetToken(std::int32_t index, const std::string& text, const std::string& delimiter)
{
    if (index <= 0 || delimiter.empty())
        return index == 1 && delimiter.empty() ? text : std::string();
    // Offsets found in the lowered copies are applied to the original text, so LowerCase must keep
    // the byte length.
    const std::string lowerText = LowerCase(text);
    const std::string lowerDelimiter = LowerCase(delimiter);
    std::int32_t count = 0;
    std::size_t start = 0;
    std::string piece;
    while (count < index) {
        const std::size_t hit = lowerText.find(lowerDelimiter, start);
        if (hit == std::string::npos)
            break;
        piece = text.substr(start, hit - start);
        ++count;
        start = hit + delimiter.size();
    }
    if (count == index)
        return piece;
    // The token after the last delimiter has no closing hit, so the loop ends one short and the
    // tail is returned.
    if (count == index - 1)
        return text.substr(start);
    return std::string();
}

// Returns the offset just past the last match, or 0 for none: "bc" in "abcbc" is found at 3 and
// gives 3 + 2 = 5.
std::int32_t LastPos(const std::string& sub, const std::string& text)
{
    if (sub.empty() || sub.size() > text.size())
        return 0;
    const std::size_t found = text.rfind(sub);
    if (found == std::string::npos)
        return 0;
    return static_cast<std::int32_t>(found + sub.size());
}

// The result is a byte prefix of text, which FitTextToLines relies on to find where the next line
// starts.
std::string ShortenToWidth(const std::string& text, Canvas& canvas, std::int32_t width, bool breakAtWord)
{
    if (canvas.TextWidth(text) <= width)
        return text;
    std::string remainder = text;
    while (!remainder.empty() && canvas.TextWidth(remainder) > width)
        remainder.resize(WithoutLastCharacter(remainder));
    // A cut inside a word goes back to just after the last blank: "hello world" cut to "hello wo"
    // becomes "hello ". Without a blank the cut stays inside the word.
    if (breakAtWord && remainder.size() < text.size() && text[remainder.size()] != ' ') {
        const std::size_t blank = remainder.rfind(' ');
        if (blank != std::string::npos)
            remainder.resize(blank + 1);
    }
    return remainder;
}

// The result holds no line breaks; the lines matter only for measuring, and the drawing must wrap
// the text again.
std::string FitTextToLines(const std::string& text, Canvas& canvas, std::int32_t width, std::int32_t lines)
{
    if (width < 0)
        width = 0;
    if (canvas.TextWidth(text) <= width)
        return text;
    // Fills the lines from `source`; true when all of it found a place.
    auto fill = [&](const std::string& source, std::string& result) {
        result.clear();
        std::string rest = source;
        for (std::int32_t line = 0; line < lines; ++line) {
            const std::string piece = ShortenToWidth(rest, canvas, width, line < lines - 1);
            result += piece;
            rest = piece.empty() ? std::string() : rest.substr(piece.size());
            // A word too long for its line ends the filling with text left over, which leads to
            // the ellipsis below.
            if (piece.find(' ') == std::string::npos && !rest.empty() && rest[0] != ' ' && !result.empty())
                break;
        }
        return rest.empty();
    };
    std::string result;
    if (fill(text, result))
        return result;
    // Kept apart from result because fill overwrites that. With one line of 8 units and one unit
    // per character, "hello wo" shrinks to "hello" before "hello..." fits.
    std::string accumulated = result;
    for (;;) {
        accumulated.resize(WithoutLastCharacter(accumulated));
        if (accumulated.empty())
            return std::string();
        if (fill(accumulated + "...", result))
            return result;
    }
}

namespace {

std::string TrimBlanks(const std::string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    // The unsigned comparison keeps bytes from 0x80 up out of the blanks; control characters count
    // as blanks.
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ')
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ')
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

void SplitCommandLine(const std::string& commandLine, std::string& executable, std::string& arguments)
{
    executable.clear();
    arguments.clear();
    if (commandLine.empty())
        return;
    const std::size_t length = commandLine.size();
    // Changing ASCII letters alone keeps the length, so positions in upper also hold in
    // commandLine.
    std::string upper = commandLine;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    // The number of characters of the executable part.
    std::size_t end = length;
    const std::size_t exe = upper.find(".EXE");
    const std::size_t quote = commandLine.find('"');
    if (exe != std::string::npos) {
        // The extra character past ".exe" takes in a closing quote or the separating blank, both
        // removed below; min covers a line that ends with ".exe".
        end = std::min(length, exe + 5);
    } else if (quote != std::string::npos) {
        const std::size_t closing = commandLine.find('"', quote + 1);
        end = closing != std::string::npos ? closing + 1 : length;
    } else {
        // Goes back to the last slash, then on to the next blank: "/bin/ls -l" has them at 4 and
        // 7, so end is 8.
        std::size_t i = length - 1;
        while (i > 0 && commandLine[i] != '\\' && commandLine[i] != '/')
            --i;
        while (i < length - 1 && commandLine[i] != ' ')
            ++i;
        end = i + 1;
    }
    std::string program = commandLine.substr(0, end);
    if (!program.empty() && program.front() == '"')
        program.erase(0, 1);
    if (!program.empty() && program.back() == '"')
        program.pop_back();
    executable = TrimBlanks(program);
    arguments = TrimBlanks(commandLine.substr(end));
}

} // namespace Pavex
