// Journal files of the keyword index engine, beside zlib.
//
//   write     term operations written one by one through a new journal's
//             stream (compressed: deflate level 1 in 64 KiB blocks)
//   close     finishing the body, rewriting the header and the closing
//             sync that makes the journal durable
//   read      the operations read back one by one (8 bytes, then the
//             position code)
//   zlib      deflate level 1 (memory level 8, window bits 15) and inflate
//             of the same bytes, in memory, in one call each: the peer a
//             compressed journal is measured against
//
// Term operations: every page of python3.11-doc (or the folder given),
// tags dropped, cut into lower-case words; per page and word one operation
// with the word's positions Elias delta coded, as a slice transaction
// holds them. The pages are used again with new document ids until the
// data reaches each size (1, 16 and 256 MiB; KYTO_BENCH_MAX_MIB lowers
// the largest). Journals live in a fresh folder under TMPDIR (or /tmp).
// Prints MB/s of operation bytes and the ratio journal / zlib (above 1:
// the journal is faster).

#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskVector.h>
#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>

#include <zlib.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The words of a page, tags and entities dropped, lower case.
std::vector<std::string> PageWords(const std::string& html)
{
    std::vector<std::string> words;
    std::string word;
    bool inTag = false;
    for (char c : html) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        const bool letter = !inTag && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        if (letter) {
            word.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

// One page's term operations: per word its positions.
using PageTerms = std::map<std::string, Vorsk::FastVector<std::uint32_t>>;

std::vector<PageTerms> ReadPages(const std::string& root)
{
    std::vector<PageTerms> pages;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".html")
            continue;
        std::ifstream input(entry.path(), std::ios::binary);
        std::stringstream content;
        content << input.rdbuf();
        PageTerms terms;
        std::uint32_t position = 0;
        for (const std::string& word : PageWords(content.str()))
            terms[word].push_back(position++);
        pages.push_back(std::move(terms));
    }
    return pages;
}

// The term operations in the form a transaction stores them, with the end
// of each operation.
struct Operations {
    std::string bytes;
    std::vector<std::size_t> ends;
};

Operations MakeOperations(const std::vector<PageTerms>& pages, std::size_t size)
{
    Operations operations;
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    Vorsk::ByteStreamBuf code;
    VorskCompression::BitsReaderWriter bits(&code);
    std::uint32_t document = 0;
    while (out.Bytes().size() < size) {
        for (const PageTerms& page : pages) {
            ++document;
            for (const auto& [term, positions] : page) {
                code = Vorsk::ByteStreamBuf();
                VorskCompression::EliasDeltaCodes::Compress(positions, true, bits);
                const std::string& codeBytes = code.Bytes();
                if (codeBytes.size() > 65535)
                    continue;
                Tolvan::RankingEngineTermDocWeight weight;
                weight.IsBold(term.size() > 8);
                Tolvan::TransactionTermOperation operation = Tolvan::SliceTransactionLayout::PackTermOperation(
                    document & 0xFFFFFF, static_cast<std::uint32_t>(positions.size()), weight);
                operation.PositionsLength = static_cast<std::uint16_t>(codeBytes.size());
                operation.Positions = reinterpret_cast<const std::uint8_t*>(codeBytes.data());
                Tolvan::SliceTransactionLayout::WriteTermOperation(stream, operation);
                operations.ends.push_back(out.Bytes().size());
                if (out.Bytes().size() >= size)
                    break;
            }
            if (out.Bytes().size() >= size)
                break;
        }
    }
    operations.bytes = out.Bytes();
    return operations;
}

struct JournalTimes {
    double write = 0, close = 0, read = 0;
    std::uint64_t fileBytes = 0;
};

JournalTimes RunJournal(const std::string& path, bool compressed, const Operations& operations)
{
    JournalTimes times;
    {
        Tolvan::KIETransaction journal(path, compressed);
        auto start = Clock::now();
        journal.Open(false);
        Vorsk::BinaryStream& stream = journal.GetStream();
        std::size_t begin = 0;
        for (std::size_t end : operations.ends) {
            stream.Write(operations.bytes.data() + begin, static_cast<std::uint32_t>(end - begin));
            begin = end;
        }
        times.write = Seconds(start);
        start = Clock::now();
        journal.Close();
        times.close = Seconds(start);
        times.fileBytes = fs::file_size(path);
    }
    Tolvan::KIETransaction journal(path, compressed);
    const auto start = Clock::now();
    journal.Open(true);
    Vorsk::BinaryStream& stream = journal.GetStream();
    char code[65536];
    std::uint64_t check = 0;
    for (std::size_t i = 0; i < operations.ends.size(); ++i) {
        std::uint32_t word;
        std::uint16_t weight, length;
        stream >> word >> weight >> length;
        stream.Read(code, length);
        check += word + length;
    }
    journal.Close();
    times.read = Seconds(start);
    if (check == 0)
        std::puts("(nothing read)");
    journal.Clear();
    return times;
}

struct ZLibTimes {
    double deflate = 0, inflate = 0;
    std::uint64_t compressedBytes = 0;
};

ZLibTimes RunZLib(const std::string& bytes)
{
    ZLibTimes times;
    std::string compressed(deflateBound(nullptr, bytes.size()) + 64, '\0');
    z_stream z{};
    deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    auto start = Clock::now();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef*>(compressed.data());
    z.avail_out = static_cast<uInt>(compressed.size());
    deflate(&z, Z_FINISH);
    times.deflate = Seconds(start);
    times.compressedBytes = z.total_out;
    deflateEnd(&z);

    std::string back(bytes.size(), '\0');
    z_stream y{};
    inflateInit2(&y, 15);
    start = Clock::now();
    y.next_in = reinterpret_cast<Bytef*>(compressed.data());
    y.avail_in = static_cast<uInt>(times.compressedBytes);
    y.next_out = reinterpret_cast<Bytef*>(back.data());
    y.avail_out = static_cast<uInt>(back.size());
    inflate(&y, Z_FINISH);
    times.inflate = Seconds(start);
    inflateEnd(&y);
    if (back != bytes)
        std::puts("(zlib round trip differs)");
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : "/usr/share/doc/python3.11/html";
    if (!fs::is_directory(root)) {
        std::printf("IndexJournalBench: no pages in %s\n", root.c_str());
        return 0;
    }
    const char* tmp = std::getenv("TMPDIR");
    const fs::path folder = fs::path(tmp != nullptr ? tmp : "/tmp") / ("IndexJournalBench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const char* maxText = std::getenv("KYTO_BENCH_MAX_MIB");
    const std::size_t maxMiB = maxText != nullptr ? std::strtoul(maxText, nullptr, 10) : 256;

    const std::vector<PageTerms> pages = ReadPages(root);
    std::printf("%zu pages from %s\n\n", pages.size(), root.c_str());
    std::printf("%8s %-10s %10s %10s %10s %10s %10s %12s\n", "MiB", "journal", "write MB/s", "close ms",
                "read MB/s", "file MB", "zlib MB", "vs zlib w/r");
    for (std::size_t mib : {1, 16, 256}) {
        if (mib > maxMiB)
            break;
        const Operations operations = MakeOperations(pages, mib << 20);
        const double mb = operations.bytes.size() / 1e6;
        const ZLibTimes zlib = RunZLib(operations.bytes);
        for (bool compressed : {true, false}) {
            const JournalTimes times = RunJournal((folder / "Index-0000000001.trn").string(), compressed, operations);
            // The journal's write includes its share of the closing: the
            // end of the compressed stream.
            const double writeAll = times.write + times.close;
            std::printf("%8zu %-10s %10.1f %10.2f %10.1f %10.1f %10.1f", mib, compressed ? "compressed" : "plain",
                        mb / writeAll, times.close * 1e3, mb / times.read, times.fileBytes / 1e6,
                        zlib.compressedBytes / 1e6);
            if (compressed)
                std::printf("  %5.2f/%4.2f", zlib.deflate / writeAll, zlib.inflate / times.read);
            std::printf("\n");
        }
        std::printf("%8zu %-10s %10.1f %10s %10.1f\n", mib, "zlib", mb / zlib.deflate, "", mb / zlib.inflate);
    }
    fs::remove_all(folder);
    return 0;
}
