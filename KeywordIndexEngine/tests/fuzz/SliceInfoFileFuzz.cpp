// A slice's information file "Index.info", which is never trusted: any
// bytes either load or raise a library error, and the slice stays usable.
// An odd first byte: the rest follows the right magic (so the compressed
// part is what is fuzzed); an even one: the rest is the whole file.

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdlib.h>
#include <string>

namespace {

// One started slice for the process, in a scratch folder removed at exit.
class FuzzSliceHolder {
public:
    FuzzSliceHolder()
    {
        char folder[] = "/tmp/slice-info-fuzz-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::abort();
        m_Folder = folder;
        Tolvan::KeywordIndexEngineConfig config(1, 2, 3);
        config.SetIndexFilesPath(std::u16string(m_Folder.begin(), m_Folder.end()));
        config.SetEnableWordCorrectorLexicon(true);
        config.SetDocumentLevelSecurity(false);
        m_Slice = std::make_unique<Tolvan::KeywordIndexEngine>(config, Tolvan::RankingEngineConfig());
        m_Slice->Start(false);
    }
    ~FuzzSliceHolder()
    {
        m_Slice.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    Tolvan::KeywordIndexEngine& Get() { return *m_Slice; }
    std::string Info() const { return m_Folder + "/Index.info"; }

private:
    std::string m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngine> m_Slice;
};

FuzzSliceHolder& FuzzSlice()
{
    static FuzzSliceHolder holder;
    return holder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    FuzzSliceHolder& holder = FuzzSlice();
    std::string bytes;
    if (data[0] % 2 == 1)
        bytes.assign("\xA7\xE8\xF1\x0B", 4);
    bytes.append(reinterpret_cast<const char*>(data + 1), size - 1);
    {
        std::ofstream file(holder.Info(), std::ios::binary | std::ios::trunc);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    try {
        holder.Get().ReadInfoFile(false);
    } catch (const Vorsk::BaseException&) {
    }
    return 0;
}
