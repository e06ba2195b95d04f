// Document-type detection (FileDetection::GetType) beside libmagic's
// magic_buffer with MIME types, on real files of the system: HTML, XML,
// images, gzip, ZIP, mails, licences and binaries. Both are given the first
// 10240 bytes of each file from memory (GetType looks at no more). Speed is
// in files per second, best of several runs.
//
//     FileTypeBench [runs, default 5]

#include <VorskDetection/VorskFileDetection.h>

#include <VorskFile/VorskMemoryBuffer.h>

#ifdef VORSK_BENCH_WITH_LIBMAGIC
#include <magic.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t HEAD = 10240;
// Caps each folder's share, so that one large folder does not dominate the mix.
constexpr std::size_t FILES_PER_FOLDER = 400;

// The heads of up to FILES_PER_FOLDER regular files under each folder.
std::vector<std::string> Heads()
{
    const char* const folders[] = {"/usr/share/doc/python3-doc/html", "/usr/share/xml",  "/usr/share/mime",
                                   "/usr/share/icons",                "/usr/share/man/man1", "/usr/share/python-wheels",
                                   "/usr/lib/python3.11/test/test_email/data", "/usr/share/common-licenses",
                                   "/usr/bin"};
    std::vector<std::string> heads;
    for (const char* folder : folders) {
        // Errors go here instead of being thrown: a folder that is missing on this system ends the
        // loop at once and adds nothing.
        std::error_code error;
        std::vector<std::string> paths;
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error) && !it->is_symlink(error))
                paths.push_back(it->path().string());
        // Directory iteration order is unspecified, so sorting before the cut makes the same files
        // be chosen on every run over an unchanged tree.
        std::sort(paths.begin(), paths.end());
        // The minimum keeps resize from adding empty paths: 25 paths stay 25, 1000 become 400.
        paths.resize(std::min(paths.size(), FILES_PER_FOLDER));
        for (const std::string& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::string head(HEAD, '\0');
            in.read(head.data(), HEAD);
            // Trims the zero padding to what was read: a 300-byte file gives a 300-byte head, and
            // a file that cannot be opened gives an empty one that still counts.
            head.resize(static_cast<std::size_t>(in.gcount()));
            heads.push_back(std::move(head));
        }
    }
    return heads;
}

// Passes over all heads once per run and keeps the shortest time, which is least disturbed by
// other load. For 2000 heads and a best run of 0.05 s the result is 40000. It needs at least one
// run, or the huge starting value of best would be used.
double FilesPerSecond(const std::vector<std::string>& heads, int runs, const std::function<void(const std::string&)>& type)
{
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        for (const std::string& head : heads)
            type(head);
        best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
    }
    return static_cast<double>(heads.size()) / best;
}

} // namespace

int main(int argc, char** argv)
{
    // atoi gives 0 for text that is not a number, so the lower bound turns such an argument into
    // one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::vector<std::string> heads = Heads();
    std::printf("%zu files, best of %d runs\n", heads.size(), runs);
    const double ours = FilesPerSecond(heads, runs, [](const std::string& head) {
        // The buffer is built inside the timed call, so its cost counts towards our figure.
        VorskFile::MemoryBuffer buffer(head.data(), static_cast<std::uint32_t>(head.size()), 16384);
        VorskDetection::FileDetection::GetType(buffer);
    });
    std::printf("  Kyto GetType          %10.0f files/s\n", ours);
#ifdef VORSK_BENCH_WITH_LIBMAGIC
    // The cookie is opened and its default database loaded before the timing starts, so the figure
    // covers detection alone.
    magic_t cookie = magic_open(MAGIC_MIME_TYPE);
    magic_load(cookie, nullptr);
    const double theirs = FilesPerSecond(heads, runs, [cookie](const std::string& head) {
        magic_buffer(cookie, head.data(), head.size());
    });
    std::printf("  libmagic magic_buffer %10.0f files/s\n", theirs);
    std::printf("  ratio Kyto / libmagic: %.2f\n", ours / theirs);
    // Agreement on the MIME type, where ours has one.
    std::size_t typed = 0;
    std::size_t same = 0;
    // A second, untimed pass compares the answers; heads for which our type has no MIME name are
    // left out of both counters.
    for (const std::string& head : heads) {
        VorskFile::MemoryBuffer buffer(head.data(), static_cast<std::uint32_t>(head.size()), 16384);
        const std::u16string& mime = VorskDetection::FileDetection::MimeType(VorskDetection::FileDetection::GetType(buffer).type);
        if (mime.empty())
            continue;
        ++typed;
        // The returned text belongs to the cookie and lasts only until its next use, hence the
        // copy.
        const std::string theirMime = magic_buffer(cookie, head.data(), head.size());
        // Widens byte by byte, which suits ASCII MIME names, and adds the comparison as 0 or 1.
        same += std::u16string(theirMime.begin(), theirMime.end()) == mime;
    }
    std::printf("  same MIME type as libmagic for %zu of the %zu files given one\n", same, typed);
    magic_close(cookie);
#endif
    return 0;
}
