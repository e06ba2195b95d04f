// The filter wrapper, over fake filters registered for test extensions.

#include <VorskCOM/VorskCOMIFilterWrapper.h>
#include <VorskCOM/VorskFilter.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskOLEStorage.h>

#include <Platform/ComMemory.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <sys/xattr.h>
#include <vector>

namespace {

using namespace Platform;
using namespace VorskCOM;

// What a fake filter delivers: chunks of text (each a list of GetText
// pieces) and values, then an end code.
struct FakeChunk {
    std::vector<std::u16string> pieces; // text chunk when not empty
    std::u16string valueName;           // value chunk by name
    std::uint32_t propid = 0;           // value chunk by summary id
    PROPVARIANT value{};
};

struct FakeScript {
    std::vector<FakeChunk> chunks;
    HRESULT end = FILTER_E_END_OF_CHUNKS;
    std::uint32_t initFlags = 0;
    std::uint32_t largestAsk = 0;
};

class FakeFilter final : public IFilter {
public:
    explicit FakeFilter(FakeScript& script) : m_Script(script) {}
    HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT Init(std::uint32_t, std::uint32_t, const FULLPROPSPEC*, std::uint32_t* flags) override
    {
        *flags = m_Script.initFlags;
        return S_OK;
    }
    HRESULT GetChunk(STAT_CHUNK* chunk) override
    {
        if (m_Next >= m_Script.chunks.size())
            return m_Script.end;
        m_Current = &m_Script.chunks[m_Next++];
        m_Piece = 0;
        std::memset(chunk, 0, sizeof *chunk);
        chunk->flags = m_Current->pieces.empty() ? CHUNK_VALUE : CHUNK_TEXT;
        chunk->attribute.guidPropSet = FMTID_SummaryInformation;
        if (!m_Current->valueName.empty()) {
            chunk->attribute.psProperty.ulKind = PRSPEC_LPWSTR;
            chunk->attribute.psProperty.lpwstr = m_Current->valueName.data();
        } else {
            chunk->attribute.psProperty.ulKind = PRSPEC_PROPID;
            chunk->attribute.psProperty.propid = m_Current->propid;
        }
        return S_OK;
    }
    HRESULT GetText(std::uint32_t* count, char16_t* buffer) override
    {
        m_Script.largestAsk = std::max(m_Script.largestAsk, *count);
        if (m_Piece >= m_Current->pieces.size()) {
            *count = 0;
            return FILTER_E_NO_MORE_TEXT;
        }
        const std::u16string& piece = m_Current->pieces[m_Piece++];
        *count = static_cast<std::uint32_t>(piece.size());
        std::memcpy(buffer, piece.data(), piece.size() * 2);
        return m_Piece == m_Current->pieces.size() ? FILTER_S_LAST_TEXT : S_OK;
    }
    HRESULT GetValue(PROPVARIANT** value) override
    {
        auto* copy = static_cast<PROPVARIANT*>(CoTaskMemAlloc(sizeof(PROPVARIANT)));
        *copy = m_Current->value;
        if (copy->vt == VT_LPWSTR) {
            const std::size_t bytes = (std::u16string(copy->pwszVal).size() + 1) * 2;
            auto* text = static_cast<char16_t*>(CoTaskMemAlloc(bytes));
            std::memcpy(text, copy->pwszVal, bytes);
            copy->pwszVal = text;
        }
        *value = copy;
        return S_OK;
    }

private:
    std::atomic<std::uint32_t> m_References{0};
    FakeScript& m_Script;
    std::size_t m_Next = 0;
    FakeChunk* m_Current = nullptr;
    std::size_t m_Piece = 0;
};

FakeScript g_Script;

HRESULT MakeFake(const std::string&, IFilter** filter)
{
    *filter = new FakeFilter(g_Script);
    (*filter)->AddRef();
    return S_OK;
}

FakeChunk TextChunk(std::vector<std::u16string> pieces)
{
    FakeChunk chunk;
    chunk.pieces = std::move(pieces);
    return chunk;
}

FakeChunk NamedValue(const char16_t* name, const char16_t* text)
{
    FakeChunk chunk;
    chunk.valueName = name;
    chunk.value.vt = VT_LPWSTR;
    chunk.value.pwszVal = const_cast<char16_t*>(text);
    return chunk;
}

FakeChunk SummaryValue(std::uint32_t id, VARTYPE type, std::int64_t bits)
{
    FakeChunk chunk;
    chunk.propid = id;
    chunk.value.vt = type;
    chunk.value.hVal = bits;
    return chunk;
}

class Bstr {
public:
    Bstr(const std::string& text) : m_Text(SysAllocString(std::u16string(text.begin(), text.end()).c_str())) {}
    ~Bstr() { SysFreeString(m_Text); }
    operator BSTR() const { return m_Text; }

private:
    BSTR m_Text;
};

std::u16string DocumentText(IVorskIFilterWrapper& wrapper)
{
    BSTR text = nullptr;
    if (wrapper.GetDocumentText(&text) != S_OK)
        return u"(failed)";
    std::u16string value(text, SysStringLen(text));
    SysFreeString(text);
    return value;
}

std::string PropertyText(IVorskIFilterWrapper& wrapper, const std::string& name)
{
    VARIANT value;
    VariantInit(&value);
    if (wrapper.GetPropertyValue(Bstr(name), &value) != S_OK)
        return "(none)";
    const std::string text = Vorsk::Variant(value).AsString();
    VariantClear(&value);
    return text;
}

class FilterWrapperTest : public testing::Test {
protected:
    void SetUp() override
    {
        RegisterFilter(".fake", &MakeFake);
        g_Script = FakeScript();
    }
    void TearDown() override { RegisterFilter("fake", FilterFactory()); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    Vorsk::SmartPtr<IVorskIFilterWrapper> m_Wrapper = CreateIFilterWrapper();
};

TEST_F(FilterWrapperTest, TextPiecesChunksAndZeros)
{
    BSTR text = nullptr;
    EXPECT_EQ(m_Wrapper->GetDocumentText(&text), E_FAIL);
    EXPECT_EQ(m_Wrapper->LoadDocument(Bstr("")), E_INVALIDARG);
    g_Script.chunks = {TextChunk({u"Hello ", u"wor"}), TextChunk({std::u16string(u"ld\0!", 4)})};
    const std::string path = m_Folder.Create("a.fake", "");
    ASSERT_EQ(m_Wrapper->LoadDocument(Bstr(path)), S_OK);
    EXPECT_EQ(g_Script.largestAsk, 127u);
    EXPECT_EQ(DocumentText(*m_Wrapper), u"Hello world !");
    EXPECT_EQ(DocumentText(*m_Wrapper), u"Hello world !"); // not consumed
    // A second load appends.
    g_Script = FakeScript();
    g_Script.chunks = {TextChunk({u" again"})};
    ASSERT_EQ(m_Wrapper->LoadDocument(Bstr(path)), S_OK);
    EXPECT_EQ(DocumentText(*m_Wrapper), u"Hello world ! again");
}

TEST_F(FilterWrapperTest, EmptyDocumentsAndEndCodes)
{
    const std::string path = m_Folder.Create("empty.fake", "");
    ASSERT_EQ(m_Wrapper->LoadDocument(Bstr(path)), S_OK);
    EXPECT_EQ(DocumentText(*m_Wrapper), std::u16string(1, u'\0'));
    for (HRESULT end : {FILTER_E_EMBEDDING_UNAVAILABLE, FILTER_E_PASSWORD, FILTER_E_ACCESS}) {
        g_Script = FakeScript();
        g_Script.end = end;
        EXPECT_EQ(m_Wrapper->LoadDocument(Bstr(path)), E_FAIL);
        BSTR text = nullptr;
        EXPECT_EQ(m_Wrapper->GetDocumentText(&text), E_FAIL);
    }
    // No filter for the type: the null-filter case.
    EXPECT_EQ(m_Wrapper->LoadDocument(Bstr(m_Folder.Create("x.unknown", "data"))), E_FAIL);
}

TEST_F(FilterWrapperTest, ValuesTheFirstOfANameWins)
{
    g_Script.chunks = {SummaryValue(2, VT_I4, 0), NamedValue(u"TITLE", u"second"), NamedValue(u"Custom", u"c"),
                       SummaryValue(4, VT_UI4, 9), SummaryValue(10, VT_I4, 1), SummaryValue(14, VT_I2, 12),
                       SummaryValue(15, VT_BOOL, -1)};
    g_Script.chunks[0].value.vt = VT_LPWSTR;
    g_Script.chunks[0].value.pwszVal = const_cast<char16_t*>(u"first");
    const std::string path = m_Folder.Create("v.fake", "");
    VARIANT names;
    VariantInit(&names);
    EXPECT_EQ(m_Wrapper->GetPropertyNames(&names), E_FAIL);
    ASSERT_EQ(m_Wrapper->LoadDocument(Bstr(path)), S_OK);
    EXPECT_EQ(PropertyText(*m_Wrapper, "title"), "first");
    EXPECT_EQ(PropertyText(*m_Wrapper, "CUSTOM"), "c");
    EXPECT_EQ(PropertyText(*m_Wrapper, "Author"), "(none)"); // VT_UI4 is not stored
    EXPECT_EQ(PropertyText(*m_Wrapper, "NumberOfPages"), "12");
    ASSERT_EQ(m_Wrapper->GetPropertyNames(&names), S_OK);
    std::vector<std::u16string> list;
    BSTRSafeArray::ConvertToVector(names.parray, list);
    VariantClear(&names);
    EXPECT_EQ(list, (std::vector<std::u16string>{u"Custom", u"NumberOfPages", u"NumberOfWords", u"Title"}));
    EXPECT_EQ(m_Wrapper->GetPropertyValue(Bstr(""), &names), E_INVALIDARG);
}

TEST_F(FilterWrapperTest, PlainTextFilter)
{
    Vorsk::SmartPtr<IVorskIFilterWrapper> wrapper = CreateIFilterWrapper();
    ASSERT_EQ(wrapper->LoadDocument(Bstr(m_Folder.Create("n.TXT", "caf\xC3\xA9 " + std::string(300, 'x')))), S_OK);
    EXPECT_EQ(DocumentText(*wrapper), u"caf\u00E9 " + std::u16string(300, u'x'));
}

// The documents of the files library's tests, through a filter that asks
// for the compound-document properties.
TEST_F(FilterWrapperTest, OfficeDocumentsGiveTheirSummary)
{
    g_Script.initFlags = IFILTER_FLAGS_OLE_PROPERTIES;
    const std::string data = VORSK_COM_OFFICE_DATA;
    for (const auto& [file, title] : {std::pair<std::string, std::string>{"memo.doc", "Quarterly Report"},
                                      {"budget.xls", "Budget Sheet"}}) {
        const std::string copy = m_Folder.File(file + ".fake");
        Vorsk::Testing::WriteFile(copy, Vorsk::Testing::ReadFile(data + "/" + file));
        Vorsk::SmartPtr<IVorskIFilterWrapper> wrapper = CreateIFilterWrapper();
        ASSERT_EQ(wrapper->LoadDocument(Bstr(copy)), S_OK) << file;
        EXPECT_EQ(PropertyText(*wrapper, "Title"), title);
        EXPECT_EQ(PropertyText(*wrapper, "Author"), "Ada Lovelace");
    }
}

TEST_F(FilterWrapperTest, PropertySetsInNamedStreams)
{
    // The summary stream of a document, kept as a named stream of a file.
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> document(new VorskFile::MemoryBuffer);
    const std::string bytes = Vorsk::Testing::ReadFile(std::string(VORSK_COM_OFFICE_DATA) + "/memo.doc");
    document->Put(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    Vorsk::SmartPtr<VorskFile::OLE::Storage> storage(new VorskFile::OLE::Storage(std::string(), *document));
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> summary(new VorskFile::MemoryBuffer);
    storage->ReadStream(std::u16string(u"\x0005SummaryInformation"), *summary);
    std::string set;
    summary->Copy(set, summary->Size());
    const std::string path = m_Folder.Create("plain.fake", "");
    if (setxattr(path.c_str(), "user.DosStream.\x05SummaryInformation:$DATA", set.data(), set.size(), 0) != 0)
        GTEST_SKIP() << "no user extended attributes here";
    ASSERT_EQ(m_Wrapper->LoadDocument(Bstr(path)), S_OK);
    EXPECT_EQ(PropertyText(*m_Wrapper, "Title"), "Quarterly Report");
}

} // namespace
