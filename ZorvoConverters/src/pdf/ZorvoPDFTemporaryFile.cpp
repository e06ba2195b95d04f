#include "ZorvoPDFTemporaryFile.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>

#include <Platform/RuntimeDirectory.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ZorvoConvertersNS {

namespace {

// Numbers the process's copies, so that names differ between threads.
std::atomic<std::uint32_t> g_PDFCopyCounter{0};

// Bytes moved per read and write.
constexpr std::uint32_t PDF_COPY_CHUNK = 256 * 1024;

// A name of an earlier process with the same id may still be there:
// a few further numbers are tried before the creation error stands.
constexpr int PDF_COPY_ATTEMPTS = 8;

using PDFCopyFile = VorskFile::CFileT<std::uint64_t>;

} // namespace

PDFTemporaryFile::PDFTemporaryFile(const std::string& folder, Vorsk::BinaryStreamBuf& input)
{
    std::string directory = folder;
    if (directory.empty() && Platform::TempDirectory(directory) != 0)
        throw VorskFile::FileCannotCreateException();
    if (directory.back() != '/')
        directory.push_back('/');

    std::unique_ptr<PDFCopyFile> file;
    for (int attempt = 1;; ++attempt) {
        const std::string path = directory + "KytoPDF-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(g_PDFCopyCounter.fetch_add(1, std::memory_order_relaxed) + 1) +
                                 ".pdf";
        auto candidate = std::make_unique<PDFCopyFile>(path, VorskFile::CFileBase::TEMPORARY, true);
        try {
            candidate->Open(VorskFile::CFileBase::MODE_CREATE_NEW);
        } catch (const VorskFile::FileException&) {
            // Only a name taken already is worth another number.
            struct stat status;
            if (::lstat(path.c_str(), &status) != 0 || attempt == PDF_COPY_ATTEMPTS)
                throw;
            continue;
        }
        file = std::move(candidate);
        m_Path = path;
        break;
    }
    try {
        const auto chunk = std::make_unique<char[]>(PDF_COPY_CHUNK);
        for (;;) {
            const std::uint32_t got = input.Get(chunk.get(), PDF_COPY_CHUNK);
            if (got == 0)
                break;
            file->Write(chunk.get(), 1, got);
            m_Size += got;
        }
        file->Close();
    } catch (...) {
        file.reset();
        std::remove(m_Path.c_str());
        throw;
    }
}

PDFTemporaryFile::~PDFTemporaryFile()
{
    std::remove(m_Path.c_str());
}

} // namespace ZorvoConvertersNS
