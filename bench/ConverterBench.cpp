// Converters on real files, beside a peer program on the same files: each
// file goes through BaseConverter::Convert (the factory's converter, a text
// device, the indexer's settings without summary or shingles), and through
// the peer command, whose standard output is its text. Reported per
// converter: MB/s of input and files/s for both, the peak of the memory
// pool during our runs, and the word-level F1 of our text against the
// peer's (case and white space folded; the peer's text is the reference).
//
//     ConverterBench [converter ...]      (default: every converter listed)
//
// Each converter brings its files and its peer (a row of SUBJECTS). The
// plain-text converter reads the licences of /usr/share/common-licenses and
// the man pages of manpages, -fr, -de and -es rendered with groff, each
// re-encoded by iconv into cp1252, cp850, and UTF-16LE with and without a
// mark; its peer is `iconv -f <charset> -t UTF-16LE`, and iconv(3) inside
// the process for a comparison without the program's start. The RTF
// converter reads documents LibreOffice writes from man pages in eight
// languages; its peer is unrtf --text.
// the process for a comparison without the program's start. The ZIP
// converter reads the wheels of /usr/share/python-wheels and an archive of
// the python3.11-doc pages made with zip at bench time; its peer is
// `unzip -p`, and its agreement is the share of archives whose attachments
// inflate to exactly the bytes unzip gives. Every row also gives the most
// our RSS grew during one conversion and the largest RSS of a peer run.

#include <ConvertersTestIconv.h>
#include <LanguageTestTexts.h>

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoTextOutputDevice.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskMem/VorskMemoryPool.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using ZorvoConvertersNS::BaseConverter;
using ZorvoConverters::Testing::Iconv;

// Keeps the in-process peer's results alive.
volatile std::size_t g_Sink = 0;

// One input file and the peer command that reads it.
struct Sample {
    std::string path;
    std::string peerCommand;
    std::uint64_t bytes = 0;
    // The source charset, for a peer run inside the process.
    std::string charset;
};

struct Subject {
    const char* name;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter;
    // Writes the files under the folder and lists them; empty when the
    // sources are missing.
    std::function<std::vector<Sample>(const std::string& folder)> prepare;
    // The peer's work without the cost of starting a program (optional):
    // the file's bytes to its UTF-16 text.
    std::function<std::string(const Sample&, const std::string& bytes)> inProcessPeer;
    // The peer's output as the UTF-16LE text compared with ours (untimed;
    // null: the output as it stands).
    std::function<std::string(const std::string& output)> peerText;
    // How far our result agrees with the peer's output, 0 to 1 (optional;
    // the word-level F1 of the texts otherwise).
    std::function<double(const Sample&, const ZorvoConvertersNS::OutputDevice&, const std::string& peerOutput)>
        agreement;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::vector<Sample> PlainTextFiles(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> texts; // name, UTF-8
    const std::filesystem::path licences = "/usr/share/common-licenses";
    if (std::filesystem::is_directory(licences)) {
        for (const auto& entry : std::filesystem::directory_iterator(licences)) {
            if (entry.is_regular_file())
                texts.emplace_back(entry.path().filename().string(), ReadFile(entry.path().string()));
        }
    }
    for (const auto& page : LanguageTestTexts::RealTexts()) {
        const std::string utf8 = Platform::NarrowToUtf8(page.text);
        std::string name = page.name;
        std::replace(name.begin(), name.end(), '/', '_');
        texts.emplace_back(name, utf8);
    }
    const struct {
        const char* charset;
        const char* suffix;
        const char* mark;
    } encodings[] = {
        {"CP1252", "cp1252", ""}, {"CP850", "cp850", ""}, {"UTF-16LE", "utf16", ""}, {"UTF-16LE", "utf16bom", "\xff\xfe"}};
    std::vector<Sample> samples;
    for (const auto& [name, utf8] : texts) {
        for (const auto& encoding : encodings) {
            const std::string bytes = Iconv(utf8, "UTF-8", encoding.charset).value_or(std::string());
            if (bytes.empty())
                continue;
            const std::string path = folder + "/" + name + "." + encoding.suffix;
            WriteFile(path, std::string(encoding.mark, std::strlen(encoding.mark)) + bytes);
            // The peer is told the charset; iconv keeps a leading mark as U+FEFF.
            samples.push_back({path,
                               std::string("iconv -f ") + encoding.charset + " -t UTF-16LE '" + path + "'" +
                                   (encoding.mark[0] != 0 ? " | tail -c +3" : ""),
                               bytes.size() + std::strlen(encoding.mark), encoding.charset});
        }
    }
    return samples;
}

std::string PlainTextInProcess(const Sample& sample, const std::string& bytes)
{
    const bool marked = bytes.size() >= 2 && bytes[0] == '\xff' && bytes[1] == '\xfe';
    return Iconv(marked ? bytes.substr(2) : bytes, sample.charset.c_str(), "UTF-16LE").value_or(std::string());
}

// RTF documents that LibreOffice writes from the man pages of manpages in
// eight languages (RTF_BENCH_PAGES pages each), with the generator of the
// RTF converter's tests; without LibreOffice, the tests' committed samples.
// The peer is unrtf --text with its own tags, less the one that writes a
// \u character as "?": ours writes it as &#N;, which UnrtfText decodes.
constexpr std::size_t RTF_BENCH_PAGES = 25;

std::vector<Sample> RTFFiles(const std::string& folder)
{
    if (std::system("command -v unrtf >/dev/null 2>&1") != 0)
        return {};
    const std::string tags = folder + "/unrtf";
    std::filesystem::create_directories(tags);
    WriteFile(tags + "/text.conf", ReadFile("/usr/share/unrtf/text.conf") + "unisymbol_print\n\t&#%;\n");
    std::string pages;
    for (const char* language : {"", "fr", "de", "es", "ru", "ja", "zh_CN", "pl"}) {
        const std::filesystem::path man7 = std::filesystem::path("/usr/share/man") / language / "man7";
        if (!std::filesystem::is_directory(man7))
            continue;
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(man7)) {
            if (entry.path().extension() == ".gz")
                found.push_back(entry.path().string());
        }
        std::sort(found.begin(), found.end());
        found.resize(std::min(found.size(), RTF_BENCH_PAGES));
        for (const std::string& page : found)
            pages += " '" + page + "'";
    }
    std::string documents = folder + "/rtf";
    const std::string command = "python3 '" ZORVO_RTF_TEST_DATA "/make_rtf_samples.py' '" + documents + "'" + pages +
                                " >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1 || !std::filesystem::is_directory(documents))
        documents = ZORVO_RTF_TEST_DATA;
    std::vector<Sample> samples;
    for (const auto& entry : std::filesystem::directory_iterator(documents)) {
        if (entry.path().extension() != ".rtf")
            continue;
        const std::string path = entry.path().string();
        samples.push_back({path, "unrtf -P '" + tags + "' --text '" + path + "' 2>/dev/null",
                           std::filesystem::file_size(entry.path()), ""});
    }
    return samples;
}

// unrtf's text without its comment lines and header, &#N; decoded, as UTF-16LE.
std::string UnrtfText(const std::string& output)
{
    std::string body;
    std::size_t start = output.find("\n-----------------\n");
    start = start == std::string::npos ? 0 : start + 19;
    for (std::size_t end; start < output.size(); start = end + 1) {
        end = std::min(output.find('\n', start), output.size());
        if (output.compare(start, 3, "###") != 0)
            body.append(output, start, end - start).append("\n");
    }
    std::u16string text;
    for (std::size_t i = 0; i < body.size();) {
        const std::size_t entity = std::min(body.find("&#", i), body.size());
        text += Platform::WidenUtf8(std::string_view(body).substr(i, entity - i));
        if (entity == body.size())
            break;
        const std::size_t semicolon = body.find(';', entity);
        if (semicolon == std::string::npos)
            break;
        text += static_cast<char16_t>(std::atoi(body.c_str() + entity + 2) & 0xFFFF);
        i = semicolon + 1;
    }
    std::string bytes;
    for (const char16_t unit : text) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

std::vector<Sample> ZipArchives(const std::string& folder)
{
    std::vector<Sample> samples;
    if (std::system("command -v unzip >/dev/null && command -v zip >/dev/null") != 0)
        return samples;
    std::vector<std::string> archives;
    const std::filesystem::path wheels = "/usr/share/python-wheels";
    if (std::filesystem::is_directory(wheels)) {
        for (const auto& entry : std::filesystem::directory_iterator(wheels)) {
            if (entry.path().extension() == ".whl")
                archives.push_back(entry.path().string());
        }
    }
    const std::string pages = "/usr/share/doc/python3.11/html";
    const std::string made = folder + "/python-doc.zip";
    if (std::filesystem::is_directory(pages) &&
        std::system(("cd " + pages + " && zip -q -r '" + made + "' .").c_str()) == 0)
        archives.push_back(made);
    for (const std::string& path : archives)
        samples.push_back({path, "unzip -p '" + path + "'", std::filesystem::file_size(path), ""});
    return samples;
}

std::string PeerOutput(const std::string& command, double& seconds, long* maxRssKb = nullptr);

// 1 when the attachments, inflated and put in the archive's order (unzip
// -Z1's), are byte for byte what unzip -p gave.
double ZipAgreement(const Sample& sample, const ZorvoConvertersNS::OutputDevice& device,
                    const std::string& peerOutput)
{
    // The attachments come in name order, their names lower-cased.
    std::map<std::u16string, std::string> members;
    ZorvoConvertersNS::Document document("");
    while (device.GetNextAttachment(document)) {
        std::string& inflated = members[document.FileName()];
        Vorsk::BinaryStreamBuf& data = document.CmpDocumentData();
        if (data.Size() == 0)
            continue;
        data.SeekG(0);
        VorskCompression::ZLib zlib(1, 8, 15);
        VorskCompression::ICompressedBuffer inflating(&data, &zlib, 65536);
        inflating.Copy(inflated, 0xFFFFFFFF);
    }
    std::string ordered;
    double seconds = 0;
    std::istringstream names(PeerOutput("unzip -Z1 '" + sample.path + "'", seconds));
    std::string name;
    while (std::getline(names, name)) {
        if (name.empty() || name.back() == '/')
            continue;
        const auto found = members.find(Vorsk::ToLower(Platform::WidenUtf8(name)));
        if (found == members.end())
            return 0.0;
        ordered += found->second;
    }
    return ordered == peerOutput ? 1.0 : 0.0;
}

const Subject SUBJECTS[] = {
    {"txt", ZorvoConvertersNS::CONVERTER_TYPE_TXT, PlainTextFiles, PlainTextInProcess, nullptr, nullptr},
    {"rtf", ZorvoConvertersNS::CONVERTER_TYPE_RTF, RTFFiles, nullptr, UnrtfText, nullptr},
    {"zip", ZorvoConvertersNS::CONVERTER_TYPE_ZIP, ZipArchives, nullptr, nullptr, ZipAgreement},
};

// The words of a UTF-16 text, lower-cased: runs of letters and digits.
std::map<std::u16string, std::size_t> Words(const std::u16string& text)
{
    std::map<std::u16string, std::size_t> words;
    std::u16string word;
    for (char16_t c : text) {
        if (std::iswalnum(static_cast<wint_t>(c)) != 0) {
            word += static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
        } else if (!word.empty()) {
            ++words[word];
            word.clear();
        }
    }
    if (!word.empty())
        ++words[word];
    return words;
}

// Word-level F1 of `ours` against `reference`.
double F1(const std::u16string& ours, const std::u16string& reference)
{
    const auto a = Words(ours);
    const auto b = Words(reference);
    std::size_t common = 0, total_a = 0, total_b = 0;
    for (const auto& [word, count] : a) {
        total_a += count;
        const auto found = b.find(word);
        if (found != b.end())
            common += std::min(count, found->second);
    }
    for (const auto& entry : b)
        total_b += entry.second;
    if (total_a == 0 && total_b == 0)
        return 1.0;
    if (common == 0)
        return 0.0;
    const double precision = static_cast<double>(common) / static_cast<double>(total_a);
    const double recall = static_cast<double>(common) / static_cast<double>(total_b);
    return 2 * precision * recall / (precision + recall);
}

std::u16string Units(const std::string& bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    return units;
}

std::string PeerOutput(const std::string& command, double& seconds, long* maxRssKb)
{
    const auto start = Clock::now();
    std::string output;
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return output;
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeEnds[1]);
    char block[65536];
    ssize_t got;
    while ((got = read(pipeEnds[0], block, sizeof block)) > 0)
        output.append(block, static_cast<std::size_t>(got));
    close(pipeEnds[0]);
    // The peer's own resources: the shell and what it ran.
    int status = 0;
    rusage usage{};
    if (child > 0 && wait4(child, &status, 0, &usage) == child && maxRssKb != nullptr)
        *maxRssKb = std::max(*maxRssKb, usage.ru_maxrss);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    return output;
}

// A line of /proc/self/status ("VmHWM:", "VmRSS:"), in kB.
long StatusKb(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, std::strlen(key), key) == 0)
            return std::stol(line.substr(std::strlen(key)));
    }
    return 0;
}

// Starts the high-water mark again from the current RSS.
void ResetHighWater()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

void Run(const Subject& subject, const std::string& folder)
{
    const std::vector<Sample> samples = subject.prepare(folder);
    if (samples.empty()) {
        std::printf("%-6s no files (sources missing)\n", subject.name);
        return;
    }
    const Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory> factory(
        new ZorvoConvertersNS::ConvertersFactory(folder, nullptr));
    const Vorsk::SmartPtrToConst<BaseConverter> converter = factory->CreateConverter(subject.converter);
    const std::atomic<bool> stop{false};
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    const VorskCOM::ScriptFile script;

    std::uint64_t bytes = 0;
    double ours = 0, peer = 0, inProcess = 0, f1 = 0;
    std::uint32_t current = 0, peak = 0, basePeak = 0;
    VorskMem::VorskGetMemoryAllocated(current, basePeak);
    std::size_t failures = 0;
    // The most our RSS grew during one conversion, and the largest peer run.
    long oursGrowthKb = 0, peerRssKb = 0;
    for (const Sample& sample : samples) {
        const std::string input = ReadFile(sample.path);
        bytes += input.size();
        VorskFile::MemoryBuffer inputBuffer(input.data(), static_cast<std::uint32_t>(input.size()), 65536);
        Vorsk::ByteStreamBuf output;
        const std::u16string uri(sample.path.begin(), sample.path.end());
        ZorvoConvertersNS::TextOutputDevice device(&output, folder, 0, 0);
        ResetHighWater();
        const long before = StatusKb("VmRSS:");
        const auto start = Clock::now();
        try {
            converter->Convert(BaseConverter::ConvertParams(uri, inputBuffer, false, 1, stop, device, entry,
                                                            BaseConverter::DEFAULT_STEMMING_TYPE,
                                                            BaseConverter::NO_SUMMARY,
                                                            BaseConverter::DEFAULT_STOP_WORDS, 4,
                                                            BaseConverter::NO_SHINGLE, script));
        } catch (const std::exception&) {
            ++failures;
        }
        ours += std::chrono::duration<double>(Clock::now() - start).count();
        oursGrowthKb = std::max(oursGrowthKb, StatusKb("VmHWM:") - before);
        std::string reference = PeerOutput(sample.peerCommand, peer, &peerRssKb);
        if (subject.peerText)
            reference = subject.peerText(reference);
        if (subject.inProcessPeer) {
            const auto peerStart = Clock::now();
            const std::string text = subject.inProcessPeer(sample, input);
            inProcess += std::chrono::duration<double>(Clock::now() - peerStart).count();
            g_Sink = g_Sink + text.size();
        }
        f1 += subject.agreement ? subject.agreement(sample, device, reference) : F1(Units(output.Bytes()), Units(reference));
    }
    VorskMem::VorskGetMemoryAllocated(current, peak);
    const double files = static_cast<double>(samples.size());
    std::printf("%-6s %5zu files %8.2f MB | ours %8.1f MB/s %9.1f files/s | peer %8.1f MB/s %9.1f files/s | "
                "ours/peer %5.2f | peak %6.1f MB | F1 %.4f%s\n",
                subject.name, samples.size(), static_cast<double>(bytes) / 1e6, static_cast<double>(bytes) / ours / 1e6,
                files / ours, static_cast<double>(bytes) / peer / 1e6, files / peer, peer / ours,
                static_cast<double>(std::max(peak, basePeak)) / 1e6, f1 / files,
                failures != 0 ? (" (" + std::to_string(failures) + " failed)").c_str() : "");
    std::printf("%-6s peak memory: ours %.1f MB (RSS growth during one conversion), peer %.1f MB (largest run's RSS)\n",
                subject.name, static_cast<double>(oursGrowthKb) / 1024.0, static_cast<double>(peerRssKb) / 1024.0);
    if (subject.inProcessPeer)
        std::printf("%-6s peer inside the process (no program start): %8.1f MB/s, ours/peer %5.2f\n", subject.name,
                    static_cast<double>(bytes) / inProcess / 1e6, inProcess / ours);
}

} // namespace

int main(int argc, char** argv)
{
    char pattern[] = "/tmp/kyto-converterbench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string folder = pattern;
    for (const Subject& subject : SUBJECTS) {
        bool wanted = argc == 1;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], subject.name) == 0;
        if (wanted)
            Run(subject, folder);
    }
    std::filesystem::remove_all(folder);
    return 0;
}
