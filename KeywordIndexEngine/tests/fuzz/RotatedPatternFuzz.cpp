// Wildcard patterns, as users type them, against a rotated lexicon of a
// few thousand terms (bytes of every value, the marker and the wildcards
// among them): the expansion is exactly the terms a plain match of every
// term accepts, in ascending id, and never reads outside its records.

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RotatedLexicon.h>

#include <VorskCore/VorskWildCard.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>

#include <unistd.h>

namespace {

struct RotatedFuzzLexicon {
    std::string folder;
    Tolvan::KeywordIndexEngineConfig config;
    Vorsk::SmartPtr<Tolvan::RotatedLexicon> lexicon;
    // id -> term, the terms without the marker.
    std::map<std::uint32_t, std::string> terms;

    RotatedFuzzLexicon()
    {
        char name[] = "/tmp/RotatedPatternFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
        config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
        lexicon = new Tolvan::RotatedLexicon(config, false);
        std::mt19937 random(79);
        const std::string alphabet = std::string("abcab|*?") + '\xC3' + '\xA9' + '\x01';
        std::map<std::string, std::uint32_t> seen;
        for (std::uint32_t id = 0; id < 4000; ++id) {
            std::string term(1 + random() % 6, ' ');
            for (char& c : term)
                c = alphabet[random() % alphabet.size()];
            lexicon->AddTerm(term, id);
            if (term.find('|') == std::string::npos && seen.emplace(term, id).second)
                terms.emplace(id, term);
        }
        const std::atomic<bool> stop{false};
        lexicon->PreCommit(stop);
        lexicon->Commit(stop);
    }
    ~RotatedFuzzLexicon()
    {
        lexicon = nullptr;
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
};

RotatedFuzzLexicon& RotatedFuzzState()
{
    static RotatedFuzzLexicon state;
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RotatedFuzzLexicon& state = RotatedFuzzState();
    // A NUL ends a pattern for the plain match: patterns stop there.
    std::string pattern(reinterpret_cast<const char*>(data), size);
    pattern = pattern.substr(0, pattern.find('\0'));
    Tolvan::RotatedLexicon::TermList got;
    state.lexicon->GetCandidates(pattern, got);

    Tolvan::RotatedLexicon::TermList want;
    std::vector<std::string> pieces;
    Tolvan::RotatedLexicon::GetSubExpressions(pattern, pieces);
    if (!pieces.empty() && pattern.find_first_of("*?") != std::string::npos) {
        const Vorsk::FastWildCardT<char> wildcard(pattern);
        for (const auto& [id, term] : state.terms)
            if (wildcard.Match(term))
                want.push_back(term);
    }
    if (got != want)
        std::abort();
    return 0;
}
