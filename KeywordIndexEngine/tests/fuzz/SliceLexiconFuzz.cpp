// The slice lexicon's readers of stored bytes, which are never trusted.
// An even first byte: the rest is split (by the second byte) into two
// value-tree keys; each key order must be irreflexive and asymmetric on
// them and never read past a key, and decoding a key either succeeds within
// its bytes or raises the stream's end-of-data error. An odd first byte:
// the rest is a slice information stream; loading it either succeeds or
// raises a library error, and what a successful load saves loads again to
// the same bytes.

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>

#include "../../src/files/LexiconValueTrees.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdlib.h>
#include <filesystem>
#include <string>

namespace {

template <class Order>
void CheckLexiconKeyOrder(const VorskBTree::Record& a, const VorskBTree::Record& b)
{
    const Order order;
    if (order(a, a) || order(b, b) || (order(a, b) && order(b, a)))
        std::abort();
}

template <class Traits, class Key>
void DecodeLexiconKey(const VorskBTree::Record& record)
{
    try {
        Key key;
        if (Traits::Read(key, record.Key, record.KeySize) > record.KeySize)
            std::abort();
    } catch (const Vorsk::BaseException&) {
    }
}

// One lexicon for the process, in a scratch folder removed at exit.
class FuzzLexiconHolder {
public:
    FuzzLexiconHolder()
    {
        char folder[] = "/tmp/slice-lexicon-fuzz-XXXXXX";
        if (::mkdtemp(folder) == nullptr)
            std::abort();
        m_Folder = folder;
        m_Config.SetIndexFilesPath(std::u16string(m_Folder.begin(), m_Folder.end()));
        m_Lexicon = new Tolvan::Lexicon(m_Config, nullptr, nullptr, nullptr, false);
    }
    ~FuzzLexiconHolder()
    {
        m_Lexicon = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_Folder, ignored);
    }
    Tolvan::Lexicon& Get() { return *m_Lexicon; }

private:
    std::string m_Folder;
    Tolvan::KeywordIndexEngineInternalConfig m_Config;
    Vorsk::SmartPtr<Tolvan::Lexicon> m_Lexicon;
};

Tolvan::Lexicon& FuzzLexicon()
{
    static FuzzLexiconHolder holder;
    return holder.Get();
}

void FuzzInformationStream(const std::string& bytes)
{
    Tolvan::Lexicon& lexicon = FuzzLexicon();
    try {
        Vorsk::ByteStreamBuf stored(bytes);
        lexicon.LoadInfo(stored);
    } catch (const Vorsk::BaseException&) {
        return;
    }
    Vorsk::ByteStreamBuf first;
    lexicon.SaveInfo(first);
    Vorsk::ByteStreamBuf again(first.Bytes());
    lexicon.LoadInfo(again);
    Vorsk::ByteStreamBuf second;
    lexicon.SaveInfo(second);
    if (first.Bytes() != second.Bytes())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] % 2 == 1) {
        FuzzInformationStream(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
        return 0;
    }
    const std::size_t split = 2 + (size - 2) * data[1] / 256;
    // Copies of their own, so that a read past either end is seen.
    const std::string first(reinterpret_cast<const char*>(data + 2), split - 2);
    const std::string second(reinterpret_cast<const char*>(data + split), size - split);
    const VorskBTree::Record a{reinterpret_cast<const std::uint8_t*>(first.data()),
                               static_cast<std::uint32_t>(first.size()), nullptr, 0};
    const VorskBTree::Record b{reinterpret_cast<const std::uint8_t*>(second.data()),
                               static_cast<std::uint32_t>(second.size()), nullptr, 0};
    using namespace Tolvan::Detail;
    CheckLexiconKeyOrder<NumberCustomFieldKeyLess<double>>(a, b);
    CheckLexiconKeyOrder<NumberCustomFieldKeyLess<std::int32_t>>(a, b);
    CheckLexiconKeyOrder<NumberCustomFieldKeyLess<std::uint32_t>>(a, b);
    CheckLexiconKeyOrder<VorskBTree::FastLess<Tolvan::StringCustomFieldKey>>(a, b);
    for (const VorskBTree::Record& record : {a, b}) {
        DecodeLexiconKey<NumberCustomFieldKeyTraits<double>, Tolvan::DoubleCustomFieldKey>(record);
        DecodeLexiconKey<NumberCustomFieldKeyTraits<std::int32_t>, Tolvan::LongCustomFieldKey>(record);
        DecodeLexiconKey<NumberCustomFieldKeyTraits<std::uint32_t>, Tolvan::DateCustomFieldKey>(record);
        DecodeLexiconKey<VorskBTree::BTreeTraitsT<Tolvan::StringCustomFieldKey>, Tolvan::StringCustomFieldKey>(record);
    }
    return 0;
}
