// Charset and language detection of the detection library beside uchardet
// (charsets) and libexttextcat (languages), on the held-out man pages the
// model trainer writes (pages of the training packages that training did
// not see). Each page is classified whole (the library looks at its first
// 65536 bytes; the peers are given the same bytes).
//
// Charsets: every page in UTF-8, and the Western pages in Windows-1252.
// Languages: the UTF-8 text of every page of 200 words or more.
// Speed is in megabytes (10^6 bytes) of input per second, best of several
// runs; accuracy is the share of pages given their right class (a guess
// reported as unsure is wrong).
//
//     DetectionBench [heldout.txt] [runs, default 5]

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#ifdef VORSK_BENCH_WITH_UCHARDET
#include <uchardet/uchardet.h>
#endif
#ifdef VORSK_BENCH_WITH_EXTTEXTCAT
#include <libexttextcat/textcat.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using VorskDetection::CharsetLanguageDetection;

struct Sample {
    std::string bytes;
    int expected; // a CHARSET or a LANGUAGE
};

// One page can give up to three samples: its UTF-8 text and its Windows-1252 form in charsets, and
// its text again in languages.
struct Pages {
    std::vector<Sample> charsets;
    std::vector<Sample> languages;
};

// Reads records of a header line, a text and one separator byte. The header's first tab field is
// the class and its last the text's length in bytes; a length that is not a number makes stoul
// throw. A file that cannot be opened reads as empty and gives no samples.
Pages Load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string corpus((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The numbers are what a classifier must return to be right. A class missing here makes at()
    // throw once a page of that class has enough words.
    static const std::map<std::string, int> languages = {{"dutch", 10},  {"english", 1},  {"french", 2},
                                                         {"german", 4},  {"italian", 7},  {"other\\", -1},
                                                         {"portuguese", 8}, {"spanish", 5}};
    Pages pages;
    std::size_t at = 0;
    while (at < corpus.size()) {
        const std::size_t end = corpus.find('\n', at);
        if (end == std::string::npos)
            break;
        const std::string header = corpus.substr(at, end - at);
        const std::string languageClass = header.substr(0, header.find('\t'));
        const std::size_t length = std::stoul(header.substr(header.rfind('\t') + 1));
        // Only the sample is cut; the step to the next record below still uses the full length.
        const std::string text = corpus.substr(end + 1, length).substr(0, 65536);
        // Skips the header's newline, the text and the separator. With the newline at 20 and a
        // length of 100, the text is bytes 21 to 120 and the next header starts at 122.
        at = end + 1 + length + 1;
        std::size_t words = 0;
        // Counts the bytes that start a run of non-spaces, so doubled spaces add nothing. Only the
        // space separates: words joined by a newline count as one.
        for (std::size_t i = 0; i < text.size(); ++i)
            words += text[i] != ' ' && (i == 0 || text[i - 1] == ' ');
        if (words >= 200)
            pages.languages.push_back({text, languages.at(languageClass)});
        pages.charsets.push_back({text, 65001});
        // Pages of the class for other languages stay UTF-8 only; the rest get a second sample
        // with the same text in Windows-1252.
        if (languageClass != "other\\") {
            std::string western;
            VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_CP1252, text, western);
            pages.charsets.push_back({western, 1252});
        }
    }
    return pages;
}

struct Result {
    double megabytesPerSecond = 0;
    double accuracy = 0;
};

// Runs `classify` over every sample `runs` times; the best run's speed.
Result Measure(const std::vector<Sample>& samples, int runs, const std::function<int(const std::string&)>& classify)
{
    std::size_t bytes = 0;
    for (const Sample& sample : samples)
        bytes += sample.bytes.size();
    Result result;
    // Larger than a real run's time, so the first run replaces it. At least one run is needed, or
    // the speed would be worked out from this value.
    double best = 1e30;
    std::size_t right = 0;
    for (int run = 0; run < runs; ++run) {
        // Starting again for each run keeps the accuracy that of one pass, the last, rather than a
        // sum over the runs.
        right = 0;
        const auto start = Clock::now();
        for (const Sample& sample : samples)
            right += classify(sample.bytes) == sample.expected;
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    // 5,000,000 bytes with a best run of 0.05 seconds give 100 MB/s.
    result.megabytesPerSecond = static_cast<double>(bytes) / 1e6 / best;
    // Without samples the division would be 0 by 0, so the accuracy is set to 0.
    result.accuracy = samples.empty() ? 0 : 100.0 * static_cast<double>(right) / static_cast<double>(samples.size());
    return result;
}

void Print(const char* what, const char* who, const Result& result)
{
    std::printf("  %-9s %-14s %8.1f MB/s  %5.1f%% right\n", what, who, result.megabytesPerSecond, result.accuracy);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string path = argc > 1 ? argv[1] : VORSK_BENCH_HELDOUT;
    // atoi gives 0 for text that is not a number, and max raises that and negative counts to 1, as
    // Measure needs.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const Pages pages = Load(path);
    // Testing the charset list is enough, since Load adds a UTF-8 sample for each page; the
    // language list can still be empty when no page is long enough.
    if (pages.charsets.empty()) {
        std::fprintf(stderr, "no held-out pages in %s (build with the man-page packages installed)\n", path.c_str());
        return 1;
    }
    std::printf("%zu charset samples, %zu language samples, best of %d runs\n", pages.charsets.size(),
                pages.languages.size(), runs);

    const Result ours = Measure(pages.charsets, runs, [](const std::string& bytes) {
        VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 65536);
        // Starts at 0, which no sample expects, so a detection that leaves it unset counts as
        // wrong.
        Vorsk::CHARSET charset = 0;
        CharsetLanguageDetection::DetectCharset(buffer, charset, 65536);
        return charset;
    });
    Print("charsets", "Kyto", ours);
#ifdef VORSK_BENCH_WITH_UCHARDET
    const Result peer = Measure(pages.charsets, runs, [](const std::string& bytes) {
        // The detector is made and freed for each page, so its set-up is part of the measured
        // time.
        uchardet_t detector = uchardet_new();
        uchardet_handle_data(detector, bytes.data(), bytes.size());
        uchardet_data_end(detector);
        // Copied into a string because the returned text belongs to the detector, which is deleted
        // on the next line.
        const std::string name = uchardet_get_charset(detector);
        uchardet_delete(detector);
        if (name == "UTF-8")
            return 65001;
        // These three encode most Western letters alike, so each is accepted for a Windows-1252
        // sample. Any other name falls through to 0 and is wrong.
        if (name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "ISO-8859-15")
            return 1252;
        return 0;
    });
    Print("charsets", "uchardet", peer);
    // Above 1 means Kyto read more bytes per second than the peer.
    std::printf("  speed ratio Kyto / uchardet: %.2f\n", ours.megabytesPerSecond / peer.megabytesPerSecond);
#endif

    const Result ourLanguages = Measure(pages.languages, runs, [](const std::string& text) {
        VorskFile::MemoryBuffer buffer(text.data(), static_cast<std::uint32_t>(text.size()), 65536);
        Vorsk::LANGUAGE language = 0;
        // The charset is passed in as known, so this row measures the language step alone.
        CharsetLanguageDetection::DetectLanguageFromRawText(buffer, Vorsk::CHARSET_UTF8, language, 65536);
        return language;
    });
    Print("languages", "Kyto", ourLanguages);
#ifdef VORSK_BENCH_WITH_EXTTEXTCAT
    // The second argument is the folder put before the fingerprint file names listed in the
    // configuration. Loading happens once, outside the timing; if it fails, the handle is null and
    // the peer's row is left out.
    void* textCat = special_textcat_Init("/usr/share/libexttextcat/fpdb.conf", "/usr/share/libexttextcat/");
    if (textCat != nullptr) {
        // Maps the peer's two-letter codes to the same numbers Load uses for the class names, so
        // both rows are judged alike.
        static const std::map<std::string, int> codes = {{"nl", 10}, {"en", 1}, {"fr", 2}, {"de", 4},
                                                         {"it", 7},  {"pt", 8}, {"es", 5}};
        const Result peer = Measure(pages.languages, runs, [textCat](const std::string& text) {
            const std::string answer = textcat_Classify(textCat, text.data(), text.size());
            // A result is a list of bracketed names; an answer without a leading bracket names no
            // language and gives 0, which is wrong for every sample.
            if (answer.size() < 3 || answer[0] != '[')
                return 0;
            // Takes the code between the bracket and the first hyphen or closing bracket: in
            // "[en--utf8]" the hyphen is at 3, so two characters from position 1 give "en".
            const auto found = codes.find(answer.substr(1, answer.find_first_of("-]") - 1));
            // A language outside the table gives -1, the number Load expects for pages of other
            // languages, so naming any such language counts as right there.
            return found == codes.end() ? -1 : found->second;
        });
        Print("languages", "libexttextcat", peer);
        std::printf("  speed ratio Kyto / libexttextcat: %.2f\n", ourLanguages.megabytesPerSecond / peer.megabytesPerSecond);
        textcat_Done(textCat);
    }
#endif
    return 0;
}
