// The word corrector's journal replay over damaged journals. The input is
// the body of a compressed journal (the occurrence file's size, batches,
// end mark) for a lexicon that holds 3000 words; Commit either applies it
// or fails with a library exception, never writes records of words that do
// not exist and never grows the occurrence file past them.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

constexpr std::uint32_t WCL_FUZZ_WORDS = 3000;

struct WCLFuzzLexicon {
    std::string folder;
    Tolvan::KeywordIndexEngineConfig config;
    Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> lexicon;

    WCLFuzzLexicon()
    {
        char name[] = "/tmp/WCLJournalFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
        config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
        lexicon = new Tolvan::WordCorrectorLexicon(config, false);
        const std::atomic<bool> stop{false};
        lexicon->BeginTransaction();
        for (std::uint32_t i = 0; i < WCL_FUZZ_WORDS; ++i)
            lexicon->AddWord(u"w" + std::u16string(1, char16_t(0x100 + i)), i % 70);
        lexicon->PreCommit(stop);
        lexicon->Commit(stop);
    }
    ~WCLFuzzLexicon()
    {
        lexicon = nullptr;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

WCLFuzzLexicon& WCLFuzzState()
{
    static WCLFuzzLexicon state;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    WCLFuzzLexicon& state = WCLFuzzState();
    const std::string journalPath = state.folder + "/WCLInfo.trn";
    {
        Tolvan::KIETransaction journal(journalPath, true);
        journal.Open(false);
        if (size != 0)
            journal.GetStream().Write(data, static_cast<std::uint32_t>(size));
        journal.Close();
    }
    const std::atomic<bool> stop{false};
    try {
        state.lexicon->Commit(stop);
    } catch (const Vorsk::Exception&) {
    }
    const std::uintmax_t occurences = std::filesystem::file_size(state.folder + "/WCLInfo.info");
    if (occurences > std::uintmax_t(WCL_FUZZ_WORDS) * 8)
        std::abort();
    // A journal that failed stays for the next Commit; the next input
    // replaces it.
    std::error_code error;
    std::filesystem::remove(journalPath, error);
    return 0;
}
