// Speed of the conversion pipeline's analyses on real text: the man pages of
// manpages, manpages-fr, -de and -es rendered with groff (English, French,
// German and Spanish, the summarizer's languages). Each page goes through
// BaseConverter::Convert with a converter that passes the page's UTF-16
// text to a text device, first with every analysis off (the conversion's own
// time), then with one analysis at a time, then with all of them as the
// indexer runs them (summary of 60 words, 300 shingles of 4 words). The
// analyses' own speed is the whole pipeline's time less the conversion's.
// Megabytes (10^6 bytes) of UTF-16 text per second, best of several runs.
//
//     PipelineBench [runs, default 5]

#include <LanguageTestTexts.h>

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ZorvoConvertersNS::BaseConverter;

// Keeps the results alive.
volatile std::size_t g_Sink = 0;

struct Analyses {
    const char* name;
    bool summary, language, excerpt, shingles;
};

class PassThroughConverter : public BaseConverter {
public:
    explicit PassThroughConverter(const Analyses& on)
        : BaseConverter(ZorvoConvertersNS::CONVERTER_TYPE_TXT, u"txt", "", on.summary, on.language, on.excerpt,
                        on.shingles, true, true, false)
    {
    }

protected:
    void vConvert(const ConvertParams& params) const override
    {
        std::u16string text;
        params.Input.Copy(text, 0xFFFFFFFF);
        params.Output.StartDocument(ZorvoConvertersNS::OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
        ZorvoConvertersNS::ConverterString string(text, 0, ZorvoConvertersNS::ConverterString::NO_POSITION,
                                                  ZorvoConvertersNS::ConverterString::NO_POSITION, 0, 0);
        params.Output.WriteString(string);
        params.Output.EndDocument();
    }
};

// Seconds for one pass over every page.
double Pass(const BaseConverter& converter, const std::vector<LanguageTestTexts::Text>& pages, bool analyses)
{
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const VorskCOM::ScriptFile script;
    std::size_t found = 0;
    const auto start = Clock::now();
    for (const auto& page : pages) {
        VorskFile::MemoryBuffer input(page.text.data(), static_cast<std::uint32_t>(page.text.size() * 2), 65536);
        VorskFile::MemoryBuffer output(65536);
        ZorvoConvertersNS::TextOutputDevice device(&output, "", 0, 0);
        converter.Convert(BaseConverter::ConvertParams(u"file:///man", input, false, 1, stop, device, entry,
                                                       BaseConverter::DEFAULT_STEMMING_TYPE, analyses ? 60 : 0,
                                                       BaseConverter::DEFAULT_STOP_WORDS, 4, analyses ? 300 : 0,
                                                       script));
        found += device.GetDocumentInfo()->SummarySentences().size();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    g_Sink = g_Sink + found;
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto& pages = LanguageTestTexts::RealTexts();
    if (pages.empty()) {
        std::fprintf(stderr, "no man pages (manpages, -fr, -de, -es and groff-base are needed)\n");
        return 1;
    }
    double bytes = 0;
    for (const auto& page : pages)
        bytes += static_cast<double>(page.text.size() * 2);
    std::printf("%zu pages, %.2f MB of UTF-16 text, best of %d runs\n\n", pages.size(), bytes / 1e6, runs);

    const Analyses rows[] = {
        {"conversion only", false, false, false, false},
        {"+ language detection", false, true, false, false},
        {"+ summary step (detection first)", true, true, false, false},
        {"+ excerpt sentences", false, false, true, false},
        {"+ shingles", false, false, false, true},
        {"whole pipeline", true, true, true, true},
    };
    double conversion = 0;
    double whole = 0;
    std::printf("%-36s %10s %10s %10s\n", "", "ms", "MB/s", "pages/s");
    for (const Analyses& row : rows) {
        const PassThroughConverter converter(row);
        const bool analyses = row.summary || row.language || row.excerpt || row.shingles;
        double best = 1e300;
        for (int run = 0; run < runs; ++run)
            best = std::min(best, Pass(converter, pages, analyses));
        std::printf("%-36s %10.1f %10.2f %10.1f\n", row.name, best * 1e3, bytes / best / 1e6,
                    static_cast<double>(pages.size()) / best);
        if (!analyses)
            conversion = best;
        else if (row.summary && row.excerpt)
            whole = best;
    }
    const double analysesOnly = whole - conversion;
    std::printf("%-36s %10.1f %10.2f %10.1f\n", "analyses alone (whole - conversion)", analysesOnly * 1e3,
                bytes / analysesOnly / 1e6, static_cast<double>(pages.size()) / analysesOnly);
    return 0;
}
