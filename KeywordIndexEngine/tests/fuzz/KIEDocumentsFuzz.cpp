// The readers of the indexed-documents store over damaged data. The first
// byte chooses what the rest is: even, the store's part of the slice
// information (LoadInfo); odd, a u32 split, then the content of
// "Documents.dix" up to the split and of "Documents.din" after it, read
// through a read-only store (weights, documents, word blocks).
//
// A reader either fails with a library exception or gives its records; it
// never reads outside the files, never lengthens them, and never allocates
// from a claimed count.

#include <KeywordIndexEngine/FileIndexedDocuments.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace {

struct KIEDocumentsScratch {
    std::string folder;

    KIEDocumentsScratch()
    {
        char name[] = "/tmp/KIEDocumentsFuzz-XXXXXX";
        if (::mkdtemp(name) == nullptr)
            std::abort();
        folder = name;
    }
    ~KIEDocumentsScratch()
    {
        for (const char* file : {"/Documents.dix", "/Documents.din", "/Documents.din.pty"})
            ::unlink((folder + file).c_str());
        ::rmdir(folder.c_str());
    }
};

const std::string& KIEDocumentsFolder()
{
    static const KIEDocumentsScratch scratch;
    return scratch.folder;
}

void WriteKIEDocumentsFile(const std::string& name, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(KIEDocumentsFolder() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

Tolvan::KeywordIndexEngineConfig KIEDocumentsConfig()
{
    Tolvan::KeywordIndexEngineConfig config;
    const std::string& folder = KIEDocumentsFolder();
    config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
    return config;
}

void ReadKIEDocuments(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return;
    std::uint32_t split = 0;
    std::memcpy(&split, data, 4);
    split = static_cast<std::uint32_t>(split % (size - 4 + 1));
    WriteKIEDocumentsFile("Documents.dix", data + 4, split);
    WriteKIEDocumentsFile("Documents.din", data + 4 + split, size - 4 - split);
    Tolvan::FileIndexedDocuments store(KIEDocumentsConfig(), true);
    store.LoadWeights();
    const std::uint32_t records = split / Tolvan::FileIndexedDocuments::RECORD_SIZE;
    for (std::uint32_t id = 0; id < records + 1 && id < 8; ++id) {
        (void)store.DocumentIsIndexed(id);
        (void)store.GetDocumentWeight(id);
        try {
            (void)store.LoadDocument(id);
        } catch (const Vorsk::BaseException&) {
        }
        try {
            Vorsk::ByteStreamBuf words;
            store.LoadWCLBuffer(id, words);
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
            WriteKIEDocumentsFile("Documents.dix", data, 0);
            WriteKIEDocumentsFile("Documents.din", data, 0);
            Tolvan::FileIndexedDocuments store(KIEDocumentsConfig(), true);
            Vorsk::ByteStreamBuf info(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
            store.LoadInfo(info);
            Vorsk::ByteStreamBuf again;
            store.SaveInfo(again);
        } else {
            ReadKIEDocuments(data + 1, size - 1);
        }
    } catch (const Vorsk::BaseException&) {
    }
    return 0;
}
