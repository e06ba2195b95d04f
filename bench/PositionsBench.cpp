// Word positions of the index files, beside Xapian's position lists.
//
//   encode   every (document, word) position list of the corpus (bench/IndexCorpus.h) coded as
//            a position code (Elias delta gaps)
//   decode   every code decoded back to positions
//   Xapian   the same positions indexed (add_posting, one commit), then
//            read back through positionlist_begin for every (document,
//            word); its size is the position table's
//
// Prints positions per second, bytes per position (codes as stored: codes
// of up to 4 bytes inline in their reference, longer ones as blocks with a
// 2-byte length) and the ratios ours / Xapian (above 1: ours is faster or,
// for bytes, Xapian is larger).
//   build/bin/PositionsBench [folder of HTML pages]

#include "IndexFilesBenchSupport.h"

#include <KeywordIndexEngine/TermPositionFile.h>

#include <cstdio>
#include <string>
#include <vector>

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

int main(int argc, char** argv)
{
    using namespace IndexFilesBench;
    using Tolvan::TermPositionFile;
    const std::vector<Page> pages = argc > 1 ? LoadPages(argv[1]) : LoadPages();
    if (pages.empty()) {
        std::fprintf(stderr, "no pages\n");
        return 1;
    }
    std::vector<TermPositionFile::Positions> lists;
    std::uint64_t positions = 0;
    for (const Page& page : pages)
        for (const auto& [word, at] : page.Terms) {
            TermPositionFile::Positions list;
            for (std::uint32_t p : at)
                list.push_back(p);
            positions += list.size();
            lists.push_back(std::move(list));
        }
    std::printf("%zu pages, %zu position lists, %llu positions\n", pages.size(), lists.size(),
                static_cast<unsigned long long>(positions));

    const int rounds = 5;
    std::vector<std::string> codes(lists.size());
    auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (std::size_t i = 0; i < lists.size(); ++i) {
            codes[i].clear();
            TermPositionFile::EncodePositions(lists[i], codes[i]);
        }
    const double encode = Seconds(start) / rounds;
    std::uint64_t stored = 0;
    for (const std::string& code : codes)
        stored += code.size() <= 4 ? 0 : code.size() + 2;
    std::uint64_t decoded = 0;
    TermPositionFile::Positions out;
    start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        for (const std::string& code : codes) {
            out.clear();
            decoded += TermPositionFile::DecodePositions(code.data(), static_cast<std::uint32_t>(code.size()), out);
        }
    const double decode = Seconds(start) / rounds;
    const double ourEncodeRate = positions / encode;
    const double ourDecodeRate = positions / decode;
    const double ourBytes = static_cast<double>(stored) / positions;
    std::printf("ours    encode %.1f M positions/s, decode %.1f M positions/s, %.3f bytes/position in blocks\n",
                ourEncodeRate / 1e6, ourDecodeRate / 1e6, ourBytes);

#ifdef KYTO_BENCH_XAPIAN
    const ScratchFolder folder("PositionsBench");
    const std::string path = (folder.Path() / "xapian").string();
    double index = 0;
    {
        Xapian::WritableDatabase database(path, Xapian::DB_CREATE_OR_OVERWRITE);
        start = Clock::now();
        for (const Page& page : pages) {
            Xapian::Document document;
            for (const auto& [word, at] : page.Terms)
                for (std::uint32_t p : at)
                    document.add_posting(word, p + 1);
            database.add_document(document);
        }
        database.commit();
        index = Seconds(start);
    }
    Xapian::Database database(path);
    std::uint64_t read = 0;
    start = Clock::now();
    for (int r = 0; r < rounds; ++r) {
        Xapian::docid id = 1;
        for (const Page& page : pages) {
            for (const auto& [word, at] : page.Terms)
                for (auto it = database.positionlist_begin(id, word); it != database.positionlist_end(id, word); ++it)
                    read += *it;
            ++id;
        }
    }
    const double xapianDecode = Seconds(start) / rounds;
    const std::uint64_t table = FileSize(std::filesystem::path(path) / "position.glass");
    const double xapianIndexRate = positions / index;
    const double xapianDecodeRate = positions / xapianDecode;
    const double xapianBytes = static_cast<double>(table) / positions;
    std::printf("Xapian  index (postings and positions) %.1f M positions/s, read %.1f M positions/s, %.3f "
                "bytes/position (position table)\n",
                xapianIndexRate / 1e6, xapianDecodeRate / 1e6, xapianBytes);
    std::printf("ratios  encode/index %.2f, decode/read %.2f, Xapian bytes/ours %.2f\n",
                ourEncodeRate / xapianIndexRate, ourDecodeRate / xapianDecodeRate, xapianBytes / ourBytes);
    if (read == 1)
        std::printf("\n");
#else
    std::printf("Xapian not found: no peer\n");
#endif
    return decoded == positions * rounds ? 0 : 2;
}
