// The readers of stored postings over damaged data. The first byte chooses
// what the rest is: 0, a position code decoded as a block holds it; 1, a
// 35-byte term record followed by the content of "Terms.tin" and then of
// "Terms.0.tps", loaded through a read-only postings store with positions.
//
// A reader either fails with a library exception or gives a list; it never
// reads outside what is stored, never writes past the lists it sized, and
// never allocates from a claimed count.

#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/TermPositionFile.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

struct KIEPostingsScratch {
    std::string folder;

    KIEPostingsScratch()
    {
        char name[] = "/tmp/KIEPostingsFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
    }
    ~KIEPostingsScratch()
    {
        for (const char* file : {"/Terms.tix", "/Terms.tin", "/Terms.tin.pty", "/Terms.0.tps", "/Terms.1.tps",
                                 "/Terms.2.tps", "/Terms.3.tps"})
            ::unlink((folder + file).c_str());
        ::rmdir(folder.c_str());
    }
};

const std::string& KIEPostingsFolder()
{
    static const KIEPostingsScratch scratch;
    return scratch.folder;
}

void WriteKIEPostingsFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(KIEPostingsFolder() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void LoadKIEPostingsTerm(const std::uint8_t* data, std::size_t size)
{
    if (size < Tolvan::TermIndexRecord::SIZE + 4)
        return;
    std::uint32_t split = 0;
    std::memcpy(&split, data + Tolvan::TermIndexRecord::SIZE, 4);
    const std::uint8_t* rest = data + Tolvan::TermIndexRecord::SIZE + 4;
    const std::size_t restSize = size - Tolvan::TermIndexRecord::SIZE - 4;
    split = static_cast<std::uint32_t>(split % (restSize + 1));
    WriteKIEPostingsFile("Terms.tix", data, Tolvan::TermIndexRecord::SIZE);
    WriteKIEPostingsFile("Terms.tin", rest, split);
    WriteKIEPostingsFile("Terms.0.tps", rest + split, restSize - split);
    Tolvan::KeywordIndexEngineConfig config;
    const std::string& folder = KIEPostingsFolder();
    config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
    Tolvan::FileIndexedTerms store(config, true, false);
    const auto term = store.LoadTerm(0, true);
    Vorsk::SmartPtrToConst<Tolvan::Term> shared(term);
    Vorsk::SmartPtr<Tolvan::FileIndexedTerms::Occurence> occurence;
    const Tolvan::DocIDWeightStruct* cursor = nullptr;
    for (const auto& entry : term->GetDocumentWeights()) {
        try {
            store.GetOccurencesForDocument(shared, entry.DocID, occurence, cursor);
        } catch (const Vorsk::BaseException&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    try {
        if (data[0] % 2 == 0) {
            Tolvan::TermPositionFile::Positions positions;
            Tolvan::TermPositionFile::DecodePositions(data + 1, static_cast<std::uint32_t>(std::min<std::size_t>(size - 1, 65535)),
                                                      positions);
        } else {
            LoadKIEPostingsTerm(data + 1, size - 1);
        }
    } catch (const Vorsk::BaseException&) {
    }
    return 0;
}
