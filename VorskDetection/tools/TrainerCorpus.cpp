/*
 * Builds the training and held-out texts from the man pages installed on the system. BuildCorpus
 * walks PackageSources in order, notes each package's version and lets ChoosePages append unpacked
 * pages to one of two candidate lists; Render then sends each list through groff on worker threads
 * and keeps the pages with enough text. The workers share the candidate list and a batch counter,
 * and each writes only to the candidates of the batches it took. Results keep the order of the
 * candidates, so thread timing does not change the corpus.
 */
#include "TrainerCorpus.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskFnvHash.h>
#include <VorskBase/VorskString.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskZLib.h>


#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace DetectionTrainer {

namespace {

// Out of every ten pages, those whose hash leaves a remainder below this
// are held out.
constexpr std::uint32_t HELD_OUT_TENTHS = 3;

// Pages taken per package, in hash order: a language class has one
// package (Portuguese two), the "other" class eight.
struct PageCaps {
    std::size_t training;
    std::size_t heldOut;
};
constexpr PageCaps LANGUAGE_CAPS = {90, 45};
constexpr PageCaps OTHER_CAPS = {30, 15};

// Larger pages cost rendering time out of proportion to what they add.
constexpr std::size_t MAX_COMPRESSED_PAGE = 48 * 1024;
// Rendered pages shorter than this are mostly headings.
constexpr std::size_t MIN_TEXT = 400;
// No more of a page is used than the classifier itself would look at.
constexpr std::size_t MAX_TEXT = 65536;

const char* const DPKG_INFO = "/var/lib/dpkg/info/";
const char* const DPKG_STATUS = "/var/lib/dpkg/status";
const char* const MAN_ROOT = "/usr/share/man/";

// Returns an empty string when the file cannot be opened, so callers treat missing and empty files
// alike: ManPages tries the other list name, ChoosePages skips the page and InstalledVersion finds
// no package.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The installed man pages of a package: regular files (links lead to
// pages listed elsewhere), sorted.
std::vector<std::string> ManPages(const std::string& package)
{
    std::string list = ReadWholeFile(DPKG_INFO + package + ".list");
    if (list.empty())
        list = ReadWholeFile(DPKG_INFO + package + ":all.list");
    std::vector<std::string> pages;
    std::size_t start = 0;
    while (start < list.size()) {
        std::size_t end = list.find('\n', start);
        if (end == std::string::npos)
            end = list.size();
        std::string path = list.substr(start, end - start);
        start = end + 1;
        // The first test asks whether the path begins with MAN_ROOT. The length test must come
        // before the suffix comparison, because size() - 3 is unsigned and would wrap around for a
        // shorter path.
        if (path.rfind(MAN_ROOT, 0) != 0 || path.size() < 3 || path.compare(path.size() - 3, 3, ".gz") != 0)
            continue;
        // lstat looks at a link itself rather than at its target, so a page reached through
        // symbolic links is not taken more than once.
        struct stat info {};
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            pages.push_back(std::move(path));
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

// Unpacks a whole gzip file in memory. Data that does not decompress gives an empty string, which
// ChoosePages takes as a reason to skip the page.
std::string Gunzip(const std::string& compressed)
{
    Vorsk::ByteStreamBuf in(compressed);
    Vorsk::ByteStreamBuf out;
    try {
        // Window bits 16 + 15: the gzip format.
        VorskCompression::ZLib(in, out, 1, 8, 16 + 15).Decompress();
    } catch (const VorskCompression::CompressionException&) {
        return {};
    }
    return out.Bytes();
}

// Checks the lead bytes and the number of continuation bytes that follow them, not the code points
// they form. Empty text passes.
bool IsUtf8(const std::string& text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The number of continuation bytes the lead byte announces; 9 marks a byte that cannot
        // start a character.
        std::size_t extra = lead < 0x80 ? 0 : (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 9;
        // The last test catches a character cut off by the end of the text: a lone 0xC3 gives 0 +
        // 1 >= 1 and fails, while 0xC3 0xA9 gives 1 >= 2 and goes on. It also keeps the loop below
        // within the string.
        if (extra == 9 || lead == 0xC0 || lead == 0xC1 || lead > 0xF4 || i + extra >= text.size())
            return false;
        for (std::size_t j = 1; j <= extra; ++j)
            if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Runs groff over one roff file and returns what it wrote.
std::string RenderWithGroff(const std::string& roffPath, char* const* environment)
{
    int pipeFds[2];
    // Several threads start groff at once. Without close-on-exec, another thread's child could
    // inherit this pipe's write end and hold back the end of file the read loop waits for. The
    // copy made on descriptor 1 below does not carry the flag, so groff keeps its output.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Plain text: UTF-8 input, tables, no escape sequences, no overstriking.
    const char* arguments[] = {"groff", "-Kutf-8", "-man", "-Tutf8", "-t", "-P-cbou", roffPath.c_str(), nullptr};
    pid_t child = 0;
    // posix_spawnp returns the error number instead of setting errno, which is why the message
    // below is made from the returned value.
    const int spawned = posix_spawnp(&child, "groff", &actions, nullptr, const_cast<char* const*>(arguments), environment);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before reading: while it is open, read never
    // reports the end of the output.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        throw std::runtime_error("cannot run groff: " + std::string(std::strerror(spawned)));
    }
    std::string out;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
        // Data is appended, an interrupted read is tried again, and the end of the output or
        // another error ends the loop.
        if (got > 0)
            out.append(chunk, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(pipeFds[0]);
    int status = 0;
    // Reaps the child so that it does not stay behind as a zombie. This comes after the pipe is
    // drained, since a child blocked on a full pipe would never exit.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return out;
}

// A private folder for the roff files handed to groff.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string; afterwards it holds the real path.
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/kyto-trainer-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder: " + std::string(std::strerror(errno)));
        m_Path = pattern;
    }
    ~ScratchFolder()
    {
        // rmdir removes only an empty folder, so the files go first. Unlinking a name that was
        // never written just fails and does no harm.
        for (const std::string& file : m_Files)
            unlink(file.c_str());
        rmdir(m_Path.c_str());
    }
    // A copy would delete the same folder a second time, possibly while the other object still
    // uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Reserves a name in the folder and registers it for removal. The file itself comes into being
    // when WriteRoff opens it.
    std::string File(const std::string& name)
    {
        m_Files.push_back(m_Path + "/" + name);
        return m_Files.back();
    }

private:
    std::string m_Path;
    std::vector<std::string> m_Files;
};

// A page chosen for rendering, with its source.
struct Candidate {
    Page page;
    // The unpacked source, needed only for rendering; page.text stays empty until Render fills it.
    std::string roff;
};

// Picks a package's pages: in hash order, up to the caps, skipping large
// files, link pages (".so") and sources that are not UTF-8.
void ChoosePages(const PackageSource& source, std::vector<Candidate>& training, std::vector<Candidate>& heldOut)
{
    std::vector<std::pair<std::uint32_t, std::string>> ordered;
    // The hash is computed before the path is moved: the move takes place only inside
    // emplace_back, after both arguments have been evaluated.
    for (std::string& path : ManPages(source.package))
        ordered.emplace_back(PathHash(path), std::move(path));
    // Pairs compare by hash and then by path, so even paths with equal hashes have a fixed order.
    std::sort(ordered.begin(), ordered.end());
    const bool other = std::strcmp(source.languageClass, "other\\") == 0;
    const PageCaps caps = other ? OTHER_CAPS : LANGUAGE_CAPS;
    std::size_t trainingCount = 0;
    std::size_t heldOutCount = 0;
    for (auto& [hash, path] : ordered) {
        // A hash ending in the decimal digit 0, 1 or 2 puts the page in the held-out set, and the
        // other digits put it in training. The caps play no part in this, so changing one never
        // moves a page from one set to the other.
        const bool held = hash % 10 < HELD_OUT_TENTHS;
        // Testing the cap before reading saves unpacking pages that would not be used. The loop
        // goes on instead of stopping because the other set may still have room.
        if (held ? heldOutCount >= caps.heldOut : trainingCount >= caps.training)
            continue;
        Candidate candidate;
        candidate.page.compressed = ReadWholeFile(path);
        // A page skipped here or below does not count towards the cap; a later one in hash order
        // takes its place.
        if (candidate.page.compressed.empty() || candidate.page.compressed.size() > MAX_COMPRESSED_PAGE)
            continue;
        candidate.roff = Gunzip(candidate.page.compressed);
        if (candidate.roff.empty() || candidate.roff.rfind(".so ", 0) == 0 || !IsUtf8(candidate.roff))
            continue;
        candidate.page.package = source.package;
        candidate.page.path = path;
        candidate.page.heldOut = held;
        (held ? heldOut : training).push_back(std::move(candidate));
        ++(held ? heldOutCount : trainingCount);
    }
}

// groff is run over a few pages at a time, each followed by a page of its
// own whose heading marks the end of the page before it: starting groff
// costs more than rendering a short page. A batch whose marks do not all
// come out (a page that leaves a table or a diversion open) is rendered
// again page by page.
constexpr std::size_t PAGES_PER_BATCH = 16;
const char* const PAGE_MARK = "KYTOPAGEBREAK";

// The rendered pages of a batch, split at the marks; empty when a mark is
// missing.
std::vector<std::string> SplitAtMarks(const std::string& rendered, std::size_t pages)
{
    // The man macros print the heading of ".TH NAME 1" as NAME(1) at the start of the header line,
    // which is the text looked for here.
    const std::string mark = std::string(PAGE_MARK) + "(1)";
    std::vector<std::string> texts;
    std::size_t start = 0;
    std::size_t line = 0;
    while (line < rendered.size() && texts.size() < pages) {
        std::size_t end = rendered.find('\n', line);
        if (end == std::string::npos)
            end = rendered.size();
        // Only a mark at the start of a line counts. The text from the end of the previous mark
        // line up to here is one page, so later pages begin with that line's break: "a", mark,
        // "b", mark gives "a\n" and "\nb\n".
        if (rendered.compare(line, mark.size(), mark) == 0) {
            texts.push_back(rendered.substr(start, line - start));
            start = end;
        }
        line = end + 1;
    }
    if (texts.size() != pages)
        texts.clear();
    return texts;
}

// Turns groff's output into the page text the models see.
std::string PageText(const std::string& rendered)
{
    std::string text;
    Vorsk::BeautifyString(rendered, text, true, true);
    if (text.size() > MAX_TEXT) {
        // Cut at a character boundary.
        std::size_t cut = MAX_TEXT;
        // text[cut] is the first byte to be dropped. If it is a continuation byte, its character
        // began earlier, so the cut moves back to the lead byte: with a two-byte character at
        // 65535 and 65536, the text ends up 65535 bytes long.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    return text;
}

// Replaces the file's content, so one file can serve all batches of a job. The flush brings out a
// write error, such as a full disk, before groff reads the file.
void WriteRoff(const std::string& path, const std::string& roff)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << roff;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

// Renders every candidate, `jobs` batches at a time; keeps the pages with
// enough text.
std::vector<Page> Render(std::vector<Candidate>& candidates, unsigned jobs)
{
    // The caller's locale override and GROFF_ settings are left out and fixed values put in, so
    // that they cannot change the rendered text.
    std::vector<std::string> environmentTexts;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0 && std::strncmp(*entry, "GROFF_", 6) != 0)
            environmentTexts.emplace_back(*entry);
    environmentTexts.emplace_back("LC_ALL=C.UTF-8");
    environmentTexts.emplace_back("GROFF_NO_SGR=1");
    std::vector<char*> environment;
    // The pointers refer to the strings themselves, so this has to wait until the list is
    // complete: growing it could move the strings and leave pointers to old memory.
    for (std::string& text : environmentTexts)
        environment.push_back(text.data());
    environment.push_back(nullptr);

    ScratchFolder scratch;
    std::vector<std::string> roffFiles;
    // One file per job, so no two threads write to the same file.
    for (unsigned job = 0; job < jobs; ++job)
        roffFiles.push_back(scratch.File("batch" + std::to_string(job) + ".man"));

    // Rounds up: 33 candidates make 3 batches, the last with one page. No candidates make none,
    // and the workers end at once.
    const std::size_t batches = (candidates.size() + PAGES_PER_BATCH - 1) / PAGES_PER_BATCH;
    // Each fetch gives a batch number to exactly one worker. Batches cover separate candidates, so
    // writing the texts needs no lock.
    std::atomic<std::size_t> next{0};
    std::vector<std::string> errors(jobs);
    auto work = [&](unsigned job) {
        try {
            for (std::size_t batch = next++; batch < batches; batch = next++) {
                const std::size_t first = batch * PAGES_PER_BATCH;
                const std::size_t last = std::min(candidates.size(), first + PAGES_PER_BATCH);
                std::string roff;
                // The line break ahead of the request matters: a source may end without one, and a
                // roff request is recognised only at the start of a line.
                for (std::size_t i = first; i < last; ++i)
                    roff += candidates[i].roff + "\n.TH " + PAGE_MARK + " 1\n";
                WriteRoff(roffFiles[job], roff);
                std::vector<std::string> texts =
                    SplitAtMarks(RenderWithGroff(roffFiles[job], environment.data()), last - first);
                for (std::size_t i = first; i < last; ++i) {
                    // A batch holds at least one page, so an empty list can only mean that a mark
                    // was missing. Each page is then rendered alone, with no mark needed.
                    if (texts.empty()) {
                        WriteRoff(roffFiles[job], candidates[i].roff);
                        candidates[i].page.text = PageText(RenderWithGroff(roffFiles[job], environment.data()));
                    } else {
                        candidates[i].page.text = PageText(texts[i - first]);
                    }
                }
            }
        } catch (const std::exception& error) {
            // An exception leaving a thread would end the program, so its message is kept in the
            // job's own slot. Setting the counter to the end makes the other workers stop after
            // their current batch.
            errors[job] = error.what();
            next = batches;
        }
    };
    std::vector<std::thread> threads;
    for (unsigned job = 0; job < jobs; ++job)
        threads.emplace_back(work, job);
    for (std::thread& thread : threads)
        thread.join();
    // The slots are read only after all threads have been joined; the error of the lowest job
    // number is the one reported.
    for (const std::string& error : errors)
        if (!error.empty())
            throw std::runtime_error(error);

    std::vector<Page> pages;
    // Rendering may leave little text or bytes that are not UTF-8, so the result is checked again
    // although the source passed IsUtf8.
    for (Candidate& candidate : candidates)
        if (candidate.page.text.size() >= MIN_TEXT && IsUtf8(candidate.page.text))
            pages.push_back(std::move(candidate.page));
    return pages;
}

// The language class of a package's pages.
std::string SourceClassOf(const std::string& package)
{
    for (const PackageSource& source : PackageSources())
        if (package == source.package)
            return source.languageClass;
    return {};
}

} // namespace

const std::vector<PackageSource>& PackageSources()
{
    // The order here sets the order of the manifest and of the pages. Each class name must also be
    // a class of the language model, since ClassIndex throws on a name it does not find.
    static const std::vector<PackageSource> sources = {
        {"manpages", "english", true, {}},
        {"manpages-fr", "french", true, {}},
        {"manpages-de", "german", true, {}},
        {"manpages-es", "spanish", true, {}},
        {"manpages-it", "italian", true, {}},
        {"manpages-nl", "dutch", true, {}},
        {"manpages-pt", "portuguese", true, {}},
        {"manpages-pt-br", "portuguese", true, {}},
        {"manpages-pl", "other\\", false, {{"ISO-8859-2", ""}}},
        {"manpages-ru", "other\\", false, {{"CP1251", ""}, {"KOI8-R", ""}}},
        {"manpages-ro", "other\\", false, {{"ISO-8859-2", ""}}},
        {"manpages-fi", "other\\", false, {}},
        {"manpages-sv", "other\\", false, {}},
        {"manpages-da", "other\\", false, {}},
        {"manpages-ja", "other\\", false, {{"SHIFT_JIS", ""}, {"EUC-JP", ""}}},
        {"manpages-zh", "other\\", false, {{"GB2312", "/zh_CN/"}, {"BIG5", "/zh_TW/"}}},
    };
    return sources;
}

// Both the split and the order of the pages hang on this value, so another hash would give other
// training texts and other models.
std::uint32_t PathHash(const std::string& path)
{
    return Vorsk::Fnv1Hash(path.data(), path.size());
}

std::string InstalledVersion(const std::string& package)
{
    const std::string status = ReadWholeFile(DPKG_STATUS);
    const std::string header = "Package: " + package + "\n";
    // The header has to start a line and ends with a line break of its own, so looking for
    // "manpages" does not stop at "manpages-fr".
    std::size_t at = status.rfind(header, 0) == 0 ? 0 : status.find("\n" + header);
    while (at != std::string::npos) {
        // Except at the start of the file, the match begins at the line break before the header.
        const std::size_t start = at == 0 ? 0 : at + 1;
        std::size_t end = status.find("\n\n", start);
        if (end == std::string::npos)
            end = status.size();
        const std::string stanza = status.substr(start, end - start);
        const std::size_t version = stanza.find("\nVersion: ");
        // dpkg can keep an entry for a package that has been removed, so an entry with another
        // status is passed over and the search goes on behind it.
        if (stanza.find("\nStatus: install ok installed") != std::string::npos && version != std::string::npos) {
            // 10 is the length of "\nVersion: ". If the version is on the stanza's last line, the
            // rest of the stanza is taken.
            const std::size_t from = version + 10;
            return stanza.substr(from, stanza.find('\n', from) - from);
        }
        at = status.find("\n" + header, end);
    }
    return {};
}

Corpus BuildCorpus(unsigned jobs)
{
    Corpus corpus;
    std::vector<Candidate> training;
    std::vector<Candidate> heldOut;
    for (const PackageSource& source : PackageSources()) {
        const std::string version = InstalledVersion(source.package);
        // Thrown before any rendering starts, so a missing package is reported without groff
        // having run.
        if (version.empty())
            throw CorpusUnavailable(std::string("not installed: ") + source.package);
        corpus.manifest.push_back(std::string(source.package) + " " + version);
        ChoosePages(source, training, heldOut);
    }
    // With zero jobs no worker would start and no page would get a text.
    jobs = std::max(1u, jobs);
    corpus.training = Render(training, jobs);
    corpus.heldOut = Render(heldOut, jobs);
    // Checked after rendering because Render may drop pages that ChoosePages accepted. Only the
    // training pages count here; a class may be left without held-out pages.
    for (const PackageSource& source : PackageSources()) {
        const auto found = std::find_if(corpus.training.begin(), corpus.training.end(), [&](const Page& page) {
            return SourceClassOf(page.package) == source.languageClass;
        });
        if (found == corpus.training.end())
            throw CorpusUnavailable(std::string("no man page of class ") + source.languageClass);
    }
    return corpus;
}

} // namespace DetectionTrainer
