// Summaries that show the query: how many of the summaries kie prints for
// the first ten results of a set of everyday queries hold none of the
// query's words.
//
// The pages (python3.11-doc by default) are indexed by `kie index` into a
// scratch folder with the stemming asked for (4, none, by default; an
// index folder given with --index is reused when it exists). Each query
// runs as `kie query <index> <query> --count 10`; each result's summary
// line (the line after its address) is cut into words by the language
// object of the index's stemming, each word in query form (a stop word as
// it stands, any other word folded and stemmed as the index stems), and the
// summary holds the query when one of its words is one of the query's words
// in the same form. kie's highlight marks are taken out first: the count
// does not trust them. Prints, per query, the summaries without a query
// word (with the titles and summaries under --verbose), then the total and
// its share; the figure the summaries are held to is at most 1 in 10.
// Then the time each query took as kie reports it (its "(N ms)": the
// engine's query with the summaries of its page, without the process's
// start), as the median over `--rounds` runs (3) of each query, summed
// over the queries; the first run of a query reads its pages cold.
//
// build/bin/SummaryWordsBench [--kie PROGRAM] [--stemming N] [--index FOLDER] [--rounds N] [--verbose]
//                              [pages folder]

#include <KeywordIndexEngine/ContextualSummary.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <Platform/Utf8.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

#ifndef KIE_PROGRAM
#define KIE_PROGRAM "kie"
#endif

const char* const QUERIES[] = {
    "csv",       "json",          "regular expression", "thread",         "socket",
    "datetime",  "sort list",     "dictionary",         "exception",      "file open",
    "subprocess", "decorator",    "class inheritance",  "unicode string", "logging",
    "unittest",  "async",         "path",               "random number",  "format string",
};

std::string Quoted(const std::string& text)
{
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Run {
    int status = -1;
    std::string output;
};

Run Shell(const std::string& command)
{
    Run run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return run;
    char buffer[65536];
    std::size_t read;
    while ((read = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        run.output.append(buffer, read);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

struct Result {
    std::string title;
    std::string summary;  // empty when kie printed none
};

// The results of kie's answer: the numbered title line, the address line,
// then the summary line when there is one.
std::vector<Result> Results(const std::string& output)
{
    std::vector<Result> results;
    std::istringstream lines(output);
    std::string line;
    bool afterAddress = false;
    while (std::getline(lines, line)) {
        if (afterAddress) {
            afterAddress = false;
            if (line.starts_with("   ") && !line.starts_with("   file://")) {
                results.back().summary = line.substr(3);
                continue;
            }
        }
        if (!line.empty() && line[0] >= '0' && line[0] <= '9' && line.find(". ") != std::string::npos) {
            results.push_back({line.substr(line.find(". ") + 2), ""});
        } else if (line.starts_with("   file://") && !results.empty()) {
            afterAddress = true;
        }
    }
    return results;
}

// The words of a text in query form, as the summaries compare them.
std::set<std::u16string> QueryForms(const Tolvan::ContextualSummary& forms, const VorskLanguage::Language& language,
                                    const std::string& text)
{
    std::string plain;
    for (const char c : text)
        if (c != '*')
            plain += c;
    std::u16string lower;
    VorskLanguage::Language::ToLowerBase(Platform::WidenUtf8(plain), lower, true);
    std::set<std::u16string> out;
    const char16_t* current = lower.data();
    const char16_t* const end = lower.data() + lower.size();
    std::u16string word;
    while (current < end) {
        language.FindWord(current, end, word);
        if (word.empty())
            break;
        out.insert(forms.QueryForm(word));
    }
    return out;
}

// The milliseconds kie reports for its query: "... match <query> (12.5 ms)".
double ReportedMilliseconds(const std::string& output)
{
    const std::size_t end = output.find(" ms)");
    const std::size_t start = end == std::string::npos ? std::string::npos : output.rfind('(', end);
    return start == std::string::npos ? 0.0 : std::atof(output.c_str() + start + 1);
}

} // namespace

int main(int argc, char** argv)
{
    std::string kie = KIE_PROGRAM;
    std::string pages = "/usr/share/doc/python3.11/html";
    std::string index;
    int stemming = 4;
    bool verbose = false;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--kie" && i + 1 < argc)
            kie = argv[++i];
        else if (argument == "--stemming" && i + 1 < argc)
            stemming = std::atoi(argv[++i]);
        else if (argument == "--index" && i + 1 < argc)
            index = argv[++i];
        else if (argument == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--verbose")
            verbose = true;
        else if (!argument.starts_with("--"))
            pages = argument;
        else {
            std::fprintf(stderr, "usage: %s [--kie PROGRAM] [--stemming N] [--index FOLDER] [--rounds N] [--verbose] [pages folder]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!std::filesystem::is_directory(pages)) {
        std::fprintf(stderr, "no pages in %s (python3.11-doc)\n", pages.c_str());
        return 1;
    }
    std::filesystem::path scratch;
    if (index.empty()) {
        char folder[] = "/tmp/summary-words-XXXXXX";
        if (mkdtemp(folder) == nullptr) {
            std::perror("mkdtemp");
            return 1;
        }
        scratch = folder;
        index = (scratch / "index").string();
    }
    if (!std::filesystem::exists(index)) {
        const Run indexed = Shell(Quoted(kie) + " index " + Quoted(index) + " " + Quoted(pages) + " --stemming " +
                                  std::to_string(stemming) + " 2>&1");
        if (indexed.status != 0) {
            std::fprintf(stderr, "kie index failed (%d):\n%s", indexed.status, indexed.output.c_str());
            return 1;
        }
    }

    const VorskLanguage::Language language(static_cast<VorskLanguage::Language::StemmingType>(stemming));
    const VorskLanguage::StopWords stopWords;
    const Tolvan::ContextualSummary forms(language, stopWords);
    std::size_t shown = 0;
    std::size_t without = 0;
    double firstMilliseconds = 0.0;
    double medianMilliseconds = 0.0;
    std::printf("kie index of %s, stemming %d: summaries of the first ten results without a word of the query\n",
                pages.c_str(), stemming);
    for (const char* query : QUERIES) {
        Run answer;
        std::vector<double> times;
        for (int round = 0; round < rounds; ++round) {
            answer = Shell(Quoted(kie) + " query " + Quoted(index) + " " + Quoted(query) + " --count 10 2>&1");
            if (answer.status != 0) {
                std::fprintf(stderr, "kie query %s failed (%d):\n%s", query, answer.status, answer.output.c_str());
                return 1;
            }
            times.push_back(ReportedMilliseconds(answer.output));
        }
        firstMilliseconds += times.front();
        std::sort(times.begin(), times.end());
        medianMilliseconds += times[times.size() / 2];
        std::set<std::u16string> wanted;
        for (const std::u16string& form : QueryForms(forms, language, query))
            if (!stopWords.IsStopWord(form))
                wanted.insert(form);
        const std::vector<Result> results = Results(answer.output);
        std::size_t missing = 0;
        std::string lines;
        for (const Result& result : results) {
            const std::set<std::u16string> words = QueryForms(forms, language, result.summary);
            const bool holds = std::any_of(wanted.begin(), wanted.end(),
                                           [&](const std::u16string& form) { return words.contains(form); });
            if (!holds) {
                ++missing;
                lines += "      " + result.title + "\n        " + (result.summary.empty() ? "(none)" : result.summary) +
                         "\n";
            }
        }
        shown += results.size();
        without += missing;
        std::printf("  %-20s %2zu of %2zu   %7.2f ms\n", query, missing, results.size(), times[times.size() / 2]);
        if (verbose)
            std::fputs(lines.c_str(), stdout);
    }
    std::printf("%zu of %zu summaries (%.1f%%) hold none of the query's words; at most 1 in 10 is the aim\n", without,
                shown, shown == 0 ? 0.0 : 100.0 * static_cast<double>(without) / static_cast<double>(shown));
    std::printf("queries as kie reports them: %.1f ms in all (median of %d runs each), %.1f ms on their first run\n",
                medianMilliseconds, rounds, firstMilliseconds);
    if (!scratch.empty())
        std::filesystem::remove_all(scratch);
    return 0;
}
