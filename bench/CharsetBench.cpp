// Conversion throughput of the character-set library beside glibc's iconv,
// on the same input: UTF-8 to UTF-16 and back, Windows-1252 to UTF-16,
// Windows-1252 to UTF-8, and KOI8-R (a table generated from glibc's own
// converter) to UTF-16 and back. Both convert the whole input in one call into a
// buffer allocated beforehand, so the figures compare the conversions
// alone. Each figure is the best of several runs, in megabytes (10^6 bytes)
// of input per second; the outputs of the two are compared once.
//
//     CharsetBench [megabytes of input, default 16] [runs, default 7]

#include <VorskCharset/VorskConv.h>

#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// A paragraph in several scripts, with a few supplementary characters.
const char* const MIXED_UTF8 =
    "The quick brown fox jumps over the lazy dog. "
    "Voix ambigu\xC3\xAB d'un c\xC5\x93ur qui, au z\xC3\xA9phyr, pr\xC3\xA9" "f\xC3\xA8re les jattes de kiwis. "
    "Zw\xC3\xB6lf Boxk\xC3\xA4mpfer jagen Viktor quer \xC3\xBC" "ber den gro\xC3\x9F" "en Sylter Deich. "
    "\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89 \xCF\x84\xCE\xB7\xCE\xBD "
    "\xCF\x88\xCF\x85\xCF\x87\xCE\xBF\xCF\x86\xCE\xB8\xCF\x8C\xCF\x81\xCE\xB1. "
    "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91. "
    "\xE7\xB4\xA2\xE5\xBC\x95\xE3\x81\xA8\xE6\xA4\x9C\xE7\xB4\xA2\xE3\x80\x82 "
    "\xF0\x9F\x98\x80 \xF0\x9F\x93\x84 \xE2\x82\xAC 12,50 \xE2\x80\x94 \xE2\x80\x9Cquoted\xE2\x80\x9D\n";

// Western European text in Windows-1252, with none of its undefined bytes.
const char* const WESTERN_CP1252 =
    "Le c\x9Cur a ses raisons que la raison ne conna\xEEt point. \x93" "D\xE9j\xE0 vu\x94 \x96 "
    "na\xEFve fa\xE7" "ade, \x80 12,50; Stra\xDF" "e, M\xFCnchen, \xC4rger, \xD6l, \xDC" "bel. "
    "Espa\xF1" "a, a\xF1o, \xBF" "qu\xE9? \xA1S\xED! \x85 The end of a plain ASCII sentence.\n";

// Russian text, every character of it in KOI8-R.
const char* const RUSSIAN_UTF8 =
    "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5 \xD0\xB5\xD1\x89\xD1\x91 "
    "\xD1\x8D\xD1\x82\xD0\xB8\xD1\x85 \xD0\xBC\xD1\x8F\xD0\xB3\xD0\xBA\xD0\xB8\xD1\x85 "
    "\xD1\x84\xD1\x80\xD0\xB0\xD0\xBD\xD1\x86\xD1\x83\xD0\xB7\xD1\x81\xD0\xBA\xD0\xB8\xD1\x85 "
    "\xD0\xB1\xD1\x83\xD0\xBB\xD0\xBE\xD0\xBA, \xD0\xB4\xD0\xB0 \xD0\xB2\xD1\x8B\xD0\xBF\xD0\xB5\xD0\xB9 "
    "\xD1\x87\xD0\xB0\xD1\x8E. \xD0\x92 \xD1\x87\xD0\xB0\xD1\x89\xD0\xB0\xD1\x85 \xD1\x8E\xD0\xB3\xD0\xB0 "
    "\xD0\xB6\xD0\xB8\xD0\xBB \xD0\xB1\xD1\x8B \xD1\x86\xD0\xB8\xD1\x82\xD1\x80\xD1\x83\xD1\x81? "
    "\xD0\x94\xD0\xB0, \xD0\xBD\xD0\xBE \xD1\x84\xD0\xB0\xD0\xBB\xD1\x8C\xD1\x88\xD0\xB8\xD0\xB2\xD1\x8B\xD0\xB9 "
    "\xD1\x8D\xD0\xBA\xD0\xB7\xD0\xB5\xD0\xBC\xD0\xBF\xD0\xBB\xD1\x8F\xD1\x80! "
    "Linux 6.1, 12,50 \xD1\x80\xD1\x83\xD0\xB1. \xC2\xA9 2023\n";

// Appends whole pieces until the text holds at least `bytes` bytes, so no multi-byte character is
// cut at the end: a 100-byte piece and a request for 250 give 300. The piece must not be empty, or
// the loop would never end, and must hold no zero byte, since strlen measures it.
std::string Repeat(const char* piece, std::size_t bytes)
{
    std::string text;
    const std::size_t length = std::strlen(piece);
    // The result is always shorter than `bytes` plus one piece, so this single reservation covers
    // every append.
    text.reserve(bytes + length);
    while (text.size() < bytes)
        text.append(piece, length);
    return text;
}

// The bytes come from the last run and the time from the fastest, so the two may belong to
// different runs.
struct Output {
    std::string bytes;
    double seconds;
};

// Best time of `runs` conversions of `input` by `convert`, which returns
// the bytes it wrote into the buffer it is given.
template <class Convert>
Output Measure(const std::string& input, std::size_t room, int runs, Convert convert)
{
    // Filling the buffer with zeros writes to its memory before the clock starts, which keeps the
    // cost of first touching it out of the first run.
    std::string buffer(room, '\0');
    // Larger than any real run time, so the first run always replaces it; `runs` must be at least
    // 1, which main ensures.
    double best = 1e30;
    std::size_t written = 0;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        written = convert(input, buffer.data(), room);
        const std::chrono::duration<double> elapsed = Clock::now() - start;
        // The minimum is kept because other activity on the machine can only lengthen a run.
        best = std::min(best, elapsed.count());
    }
    buffer.resize(written);
    return {buffer, best};
}

// Adapts the library's function to the callback Measure expects, returning the number of bytes
// produced.
std::size_t WithVorsk(VorskCharset::Conv::ConversionFunction function, const std::string& input, char* target,
                      std::size_t room)
{
    std::uint32_t consumed = 0;
    std::uint32_t produced = 0;
    function(input.data(), static_cast<std::uint32_t>(input.size()), consumed, target,
             static_cast<std::uint32_t>(room), produced, false, false);
    // The speed is worked out from the full input size, so a conversion that stopped early would
    // give a figure that is too high; the program ends instead.
    if (consumed != input.size()) {
        std::fprintf(stderr, "the library consumed %u of %zu bytes\n", consumed, input.size());
        std::exit(1);
    }
    return produced;
}

// The text in another charset, converted by iconv (not by the library under
// measure).
std::string IconvConverted(const std::string& text, const char* from, const char* to)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("iconv_open");
        std::exit(1);
    }
    // Ample for both uses in main: UTF-8 to KOI8-R shrinks the text, and KOI8-R to UTF-16LE
    // exactly doubles it.
    std::string output(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    // iconv moves the pointers and lowers the two counts as it goes, so afterwards `outLeft` is
    // the unused part of the buffer. It returns -1 for input it can't convert or for a full
    // buffer.
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    iconv_close(cd);
    output.resize(output.size() - outLeft);
    return output;
}

std::size_t WithIconv(iconv_t cd, const std::string& input, char* target, std::size_t room)
{
    // The same descriptor serves every run, so this call puts it back in its initial state before
    // new input. It falls inside the timed part, once per run.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char* out = target;
    std::size_t outLeft = room;
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
        std::perror("iconv");
        std::exit(1);
    }
    return room - outLeft;
}

// One row of the table. The numeric pair selects the library's converter and the named pair
// iconv's; both must describe the same conversion, or the outputs will differ. The input is only
// pointed to, so the string must outlive the row.
struct Case {
    const char* title;
    const std::string* input;
    Vorsk::CHARSET source;
    Vorsk::CHARSET target;
    const char* iconvFrom;
    const char* iconvTo;
};

} // namespace

// Exits with 2 for a size out of range, and with 1 if a conversion fails or the two outputs differ
// in any row.
int main(int argc, char** argv)
{
    // atof gives 0 for text that isn't a number, which the range check below turns into the usage
    // message.
    const double megabytes = argc > 1 ? std::atof(argv[1]) : 16.0;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    if (megabytes <= 0 || megabytes > 1000) {
        std::fprintf(stderr, "usage: %s [megabytes of input, 0-1000] [runs]\n", argv[0]);
        return 2;
    }
    const auto size = static_cast<std::size_t>(megabytes * 1e6);

    const std::string utf8 = Repeat(MIXED_UTF8, size);
    const std::string cp1252 = Repeat(WESTERN_CP1252, size);
    // Twice the UTF-8 size is always enough: one byte of ASCII becomes two, two or three bytes
    // become two, and four become a surrogate pair of four.
    std::string utf16(utf8.size() * 2, '\0');
    {
        std::uint32_t consumed = 0;
        std::uint32_t produced = 0;
        VorskCharset::Conv::MbToWcConversionFunction(65001)(utf8.data(), static_cast<std::uint32_t>(utf8.size()),
                                                            consumed, utf16.data(),
                                                            static_cast<std::uint32_t>(utf16.size()), produced,
                                                            false, false);
        utf16.resize(produced);
    }

    // Only the short paragraph is converted, then its KOI8-R bytes are repeated up to the wanted
    // size.
    const std::string koi8r = Repeat(IconvConverted(RUSSIAN_UTF8, "UTF-8", "KOI8-R").c_str(), size);
    // Made from the KOI8-R bytes, so every character is sure to have a KOI8-R code on the way
    // back. Naming the byte order keeps iconv from writing a byte order mark.
    const std::string russianUtf16 = IconvConverted(koi8r, "KOI8-R", "UTF-16LE");

    const Case cases[] = {
        {"UTF-8 -> UTF-16", &utf8, 65001, 1201, "UTF-8", "UTF-16LE"},
        {"UTF-16 -> UTF-8", &utf16, 1201, 65001, "UTF-16LE", "UTF-8"},
        {"CP1252 -> UTF-16", &cp1252, 1252, 1201, "CP1252", "UTF-16LE"},
        {"CP1252 -> UTF-8", &cp1252, 1252, 65001, "CP1252", "UTF-8"},
        {"KOI8-R -> UTF-16", &koi8r, 20866, 1201, "KOI8-R", "UTF-16LE"},
        {"UTF-16 -> KOI8-R", &russianUtf16, 1201, 20866, "UTF-16LE", "KOI8-R"},
    };

    std::printf("Character-set conversion, best of %d runs, MB/s of input (1 MB = 10^6 bytes)\n", runs);
    std::printf("%-18s %10s %12s %12s  %s\n", "conversion", "input MB", "VorskCharset", "glibc iconv", "outputs");
    int status = 0;
    for (const Case& c : cases) {
        const std::string& input = *c.input;
        // No conversion in the table grows its input more than threefold; the euro sign, one byte
        // in Windows-1252 and three in UTF-8, is the extreme.
        const std::size_t room = input.size() * 4 + 16;
        const VorskCharset::Conv::ConversionFunction function =
            VorskCharset::Conv::FastConversionFunction(c.source, c.target);
        const Output ours = Measure(input, room, runs, [&](const std::string& in, char* target, std::size_t length) {
            return WithVorsk(function, in, target, length);
        });
        // iconv_open takes the target charset first, then the source.
        iconv_t cd = iconv_open(c.iconvTo, c.iconvFrom);
        if (cd == reinterpret_cast<iconv_t>(-1)) {
            std::perror("iconv_open");
            return 1;
        }
        const Output theirs = Measure(input, room, runs, [&](const std::string& in, char* target, std::size_t length) {
            return WithIconv(cd, in, target, length);
        });
        iconv_close(cd);
        // A mismatch marks the row and the exit status, but the remaining conversions still run.
        const bool same = ours.bytes == theirs.bytes;
        if (!same)
            status = 1;
        // Counts the bytes of this row's own input, not the size asked for: at 16 MB, the UTF-16
        // to KOI8-R row reads about 32 MB, and finishing in 0.016 s would show as 2000 MB/s.
        const double mb = static_cast<double>(input.size()) / 1e6;
        std::printf("%-18s %10.1f %12.1f %12.1f  %s\n", c.title, mb, mb / ours.seconds, mb / theirs.seconds,
                    same ? "identical" : "DIFFERENT");
    }
    return status;
}
