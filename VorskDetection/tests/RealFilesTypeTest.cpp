// Types of real files found on the system, beside libmagic's verdict on the
// same bytes when it is installed. A kind of file the system lacks is
// skipped.

#include <VorskDetection/VorskFileDetection.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

#ifdef VORSK_TEST_WITH_LIBMAGIC
#include <magic.h>
#endif

// Gathers the contents of real files into groups, one per expected type, and types them. Paths
// come from a walk of system directories, from committed test data or from two Ghostscript runs;
// Read turns them into strings, and Check types each string from a buffer of its own and expects
// at least 90 percent of the group to be right. An empty group is reported and passes. Where
// libmagic is built in, its agreement is printed but does not affect the result.
extern char** environ;

namespace {

using VorskDetection::DocumentTypes;
using VorskDetection::FileDetection;

// At most this many files of a kind, taken in sorted order.
constexpr std::size_t FILES_PER_KIND = 40;

// The whole tree is walked before sorting and cutting, because directory order is unspecified;
// that way repeated runs on one system pick the same files.
std::vector<std::string> FilesUnder(const std::string& root, const std::function<bool(const std::string&)>& wanted)
{
    std::vector<std::string> files;
    std::error_code error;
    // The overload with an error code does not throw, so a missing root simply gives an empty
    // list.
    if (!std::filesystem::is_directory(root, error))
        return files;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (error)
            break;
        // is_regular_file follows links, so links need their own test; without it a file could be
        // counted twice, once through its link.
        if (it->is_regular_file(error) && !it->is_symlink(error) && wanted(it->path().string()))
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    // The size test matters: resize on a shorter list would pad it with empty paths.
    if (files.size() > FILES_PER_KIND)
        files.resize(FILES_PER_KIND);
    return files;
}

// The suffix is captured by value because the returned function outlives the argument, often a
// temporary made from a literal.
std::function<bool(const std::string&)> EndsWith(const std::string& suffix)
{
    // The length is compared first: for "a.gz" and ".html", 4 - 5 would wrap round and compare
    // would throw.
    return [suffix](const std::string& path) {
        return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
}

std::string Gunzipped(const std::string& compressed)
{
    Vorsk::ByteStreamBuf in(compressed);
    Vorsk::ByteStreamBuf out;
    // Window bits 16 + 15: the gzip format.
    VorskCompression::ZLib(in, out, 1, 8, 16 + 15).Decompress();
    return out.Bytes();
}

// Runs a program with its arguments; true when it exits with 0.
bool RunProgram(std::vector<std::string> arguments)
{
    // The pointers lead into the strings of arguments, which is taken by value so that they are
    // writable and stay alive until the spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptors 1 and 2 of the child go to /dev/null, which keeps its messages out of the test's
    // printed table.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Searches PATH for the program and returns an error number instead of setting errno.
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    // Waiting reaps the child and fills in status; a child ended by a signal counts as a failure,
    // since WIFEXITED is then false.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The sample mails whose header has at least three of the lines From, To,
// Date and Subject: the others are fragments of messages.
std::vector<std::string> FullMails(std::vector<std::string> samples)
{
    std::vector<std::string> mails;
    for (std::string& sample : samples) {
        // Without a blank line find gives npos, and the whole sample counts as header. This is a
        // copy, so lowering its case leaves the sample as it was.
        std::string header = sample.substr(0, sample.find("\n\n"));
        for (char& c : header)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        int lines = 0;
        // A tag counts once, and only at the start of a line. "From: a\nTo: b\nReply-To: c" scores
        // 2, as "reply-to: " has no line break before its "to: ", and the sample is dropped.
        for (const char* tag : {"from: ", "to: ", "date: ", "subject: "})
            lines += header.rfind(tag, 0) == 0 || header.find(std::string("\n") + tag) != std::string::npos;
        if (lines >= 3)
            mails.push_back(std::move(sample));
    }
    return mails;
}

// One row of the printed table; contents holds the bytes of the files, not their paths.
struct Kind {
    std::string name;
    DocumentTypes expected;
    std::vector<std::string> contents;
};

class RealFilesTypeTest : public ::testing::Test {
protected:
    // The 90 percent limit bears on small groups: of 40 files 36 must be right, but of 3 files all
    // must, since 2 of 3 is only 0.67.
    static void Check(const Kind& kind)
    {
        // Returning here also avoids dividing zero by zero below, which would give a NaN and fail
        // the comparison.
        if (kind.contents.empty()) {
            std::printf("  %-24s no file on this system\n", kind.name.c_str());
            return;
        }
        std::size_t right = 0;
        std::size_t agreeing = 0;
        for (const std::string& bytes : kind.contents) {
            VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
            const FileDetection::FileInfo info = FileDetection::GetType(buffer);
            right += info.type == kind.expected;
#ifdef VORSK_TEST_WITH_LIBMAGIC
            // The returned text belongs to the cookie and lasts until its next use, so it is
            // compared at once. Null means failure and counts as disagreement.
            const char* theirs = magic_buffer(Magic(), bytes.data(), bytes.size());
            const std::u16string& ours = FileDetection::MimeType(info.type);
            agreeing += theirs != nullptr && std::u16string(theirs, theirs + std::strlen(theirs)) == ours;
#endif
        }
        const double share = static_cast<double>(right) / static_cast<double>(kind.contents.size());
        std::printf("  %-24s %3zu files: %5.1f%% typed %d", kind.name.c_str(), kind.contents.size(), 100 * share,
                    kind.expected);
#ifdef VORSK_TEST_WITH_LIBMAGIC
        std::printf(", same MIME type as libmagic for %5.1f%%",
                    100.0 * static_cast<double>(agreeing) / static_cast<double>(kind.contents.size()));
#endif
        std::printf("\n");
        EXPECT_GE(share, 0.9) << kind.name;
    }

    // Empty files are dropped, so a group may be smaller than its list of paths, or empty and then
    // skipped by Check.
    static std::vector<std::string> Read(const std::vector<std::string>& paths)
    {
        std::vector<std::string> contents;
        for (const std::string& path : paths) {
            std::string bytes = Vorsk::Testing::ReadFile(path);
            if (!bytes.empty())
                contents.push_back(std::move(bytes));
        }
        return contents;
    }

#ifdef VORSK_TEST_WITH_LIBMAGIC
    static magic_t Magic()
    {
        // Opened and loaded on the first call and then shared, so the default database is not
        // loaded again for each file.
        static magic_t cookie = [] {
            magic_t made = magic_open(MAGIC_MIME_TYPE);
            magic_load(made, nullptr);
            return made;
        }();
        return cookie;
    }
#endif
};

TEST_F(RealFilesTypeTest, FilesOfTheSystem)
{
    const Kind kinds[] = {
        {"HTML (python3-doc)", VorskDetection::DOC_HTML, Read(FilesUnder("/usr/share/doc/python3-doc/html", EndsWith(".html")))},
        {"XML (shared MIME info)", VorskDetection::DOC_XML, Read(FilesUnder("/usr/share/mime/packages", EndsWith(".xml")))},
        {"XML (/usr/share/xml)", VorskDetection::DOC_XML, Read(FilesUnder("/usr/share/xml", EndsWith(".xml")))},
        {"PNG", VorskDetection::DOC_PNG, Read(FilesUnder("/usr/share", EndsWith(".png")))},
        {"GIF", VorskDetection::DOC_GIF, Read(FilesUnder("/usr/share", EndsWith(".gif")))},
        {"gzip (man pages)", VorskDetection::DOC_GZIP, Read(FilesUnder("/usr/share/man/man1", EndsWith(".gz")))},
        {"ZIP (wheels)", VorskDetection::DOC_ZIP, Read(FilesUnder("/usr/share/python-wheels", EndsWith(".whl")))},
        {"mail (Python's samples)", VorskDetection::DOC_MAIL,
         FullMails(Read(FilesUnder("/usr/lib/python3.11/test/test_email/data", [](const std::string& path) {
             return path.find("/msg_") != std::string::npos && EndsWith(".txt")(path);
         })))},
        {"text (licences)", VorskDetection::DOC_TEXT, Read(FilesUnder("/usr/share/common-licenses", [](const std::string&) {
             return true;
         }))},
    };
    for (const Kind& kind : kinds)
        Check(kind);
}

TEST_F(RealFilesTypeTest, JpegImages)
{
    // Only JFIF images (FF D8 FF E0) have a signature; EXIF ones are
    // reported, not checked.
    std::vector<std::string> jfif;
    std::size_t others = 0;
    for (std::string& bytes : Read(FilesUnder("/usr/share", EndsWith(".jpg")))) {
        // The size test guards the index. The cast is needed where char is signed: the byte E0
        // would be -32 there and never equal 224.
        if (bytes.size() > 3 && static_cast<unsigned char>(bytes[3]) == 0xE0)
            jfif.push_back(std::move(bytes));
        else
            ++others;
    }
    Check({"JPEG (JFIF)", VorskDetection::DOC_JPEG, jfif});
    std::printf("  %zu JPEG files without a JFIF marker left out\n", others);
}

TEST_F(RealFilesTypeTest, OfficeDocuments)
{
    const std::string data = VORSK_FILE_TEST_DATA;
    Check({"Word (committed)", VorskDetection::DOC_WORD, Read({data + "/memo.doc", data + "/report.doc"})});
    Check({"Excel (committed)", VorskDetection::DOC_EXCEL, Read({data + "/budget.xls"})});
    // The presentation is stored gzipped and unpacked in memory, so that its own type is checked
    // and not that of the gzip wrapper.
    Check({"PowerPoint (committed)", VorskDetection::DOC_POWERPOINT,
           {Gunzipped(Vorsk::Testing::ReadFile(data + "/slides.ppt.gz"))}});
}

TEST_F(RealFilesTypeTest, PdfAndPostScriptFromGhostscript)
{
    // Must outlive the runs and the reads below, which all use paths inside it.
    Vorsk::Testing::ScratchDirectory folder;
    const std::string source = folder.Create(
        "page.ps", "%!PS-Adobe-3.0\n%%Pages: 1\n/Helvetica findfont 20 scalefont setfont\n"
                   "72 720 moveto (Detection test page) show\nshowpage\n");
    const std::string pdf = folder.File("page.pdf");
    const std::string ps = folder.File("page-out.ps");
    // The second run starts only if the first succeeded; a failure of either skips the test.
    if (!RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=pdfwrite", "-sOutputFile=" + pdf, source}) ||
        !RunProgram({"gs", "-q", "-dSAFER", "-dNOPAUSE", "-dBATCH", "-sDEVICE=ps2write", "-sOutputFile=" + ps, source}))
        GTEST_SKIP() << "ghostscript is not installed";
    Check({"PDF (ghostscript)", VorskDetection::DOC_PDF, Read({pdf})});
    Check({"PostScript (ghostscript)", VorskDetection::DOC_POSTSCRIPT, Read({ps, source})});
}

} // namespace
