// A highlighting job over an arbitrary cached copy and query. The input is
// the query (UTF-8, up to the first zero byte) and then the bytes the
// container hands out as the cached copy: header marks, character set id
// and the seekable compressed stream are all the fuzzer's. The job must
// end with a status, never an escape or a fault. The query text also goes
// through the header placeholders as the address and as the template.

#include <KeywordIndexEngine/QueryHighlighter.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

class FuzzContainer : public Tolvan::QueryHighlighterContainerCallInterface {
public:
    std::int32_t AddRef() const noexcept override { return ++m_Count; }
    std::int32_t Release() const noexcept override { return --m_Count; }
    bool LoadCachedDocument(const std::u16string&, const Tolvan::SourceKey&, const Identities&,
                            Vorsk::BinaryStreamBuf& output) override
    {
        output.Put(copy.data(), static_cast<std::uint32_t>(copy.size()));
        return true;
    }
    std::uint8_t GetCustomFieldType(std::uint16_t, const std::string& field) const override
    {
        return field.size() % 2 == 0 ? 0 : 2;
    }
    bool IsCustomFieldRankable(std::uint16_t, const std::string&) const override { return true; }
    void ExpandWildcardTerm(std::uint16_t, const std::u16string& term, const Identities&,
                            std::vector<std::u16string>& terms) const override
    {
        std::u16string word;
        for (char16_t c : term)
            if (c != u'*' && c != u'?')
                word += c;
        terms.push_back(word);
        terms.push_back(word + u"s");
    }

    std::string copy;

private:
    mutable std::atomic<std::int32_t> m_Count{1};
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzContainer container;
    static const Tolvan::QueryHighlighter::Container holder(&container);
    static Tolvan::QueryHighlighterConfig::UserPrefs preferences;

    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t end = input.find('\0');
    std::u16string query;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, input.substr(0, end), query);
    container.copy = end == std::string::npos ? std::string() : input.substr(end + 1);
    preferences.UseWildcards = size % 2 == 0;

    Vorsk::ByteStreamBuf out;
    Tolvan::QueryHighlighter job(preferences, query, query, Tolvan::SourceKey(1, 0, 0), {}, holder, out);
    Tolvan::QueryHighlighterScheduler::GetInstance()->HighlightDocument(job);
    if (job.StatusCode() != Tolvan::QueryHighlighter::DONE && job.StatusCode() != Tolvan::QueryHighlighter::FAILED)
        std::abort();

    std::u16string highlighted;
    Tolvan::QueryHighlighter::HighlightQuery(preferences, query, 1, {}, holder, highlighted);
    std::u16string filled;
    Tolvan::QueryHighlighter::FillPlaceholders(query, query, highlighted, filled);
    return 0;
}
