// The PDF reader module: poppler's C++ library behind the reader's
// interface (src/pdf/ZorvoPDFReader.h). Loaded by the PDF reader program
// (ZorvoPDFReaderProgram.cpp) when it starts. Only the standard library's
// exceptions (memory) leave it; the program tells the converter of them.

#include "../src/pdf/ZorvoPDFReader.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <type_traits>

namespace ZorvoConvertersNS {

namespace {

// The reader's diagnostics (syntax errors of damaged files and the like)
// are dropped: what they mean reaches the caller as the conversion's
// exceptions, and a document server's log has no use for the rest.
void QuietPDFMessages(const std::string&, void*) {}

void SilencePDFReader()
{
    static std::once_flag once;
    std::call_once(once, [] { poppler::set_debug_error_function(QuietPDFMessages, nullptr); });
}

std::u16string Wide(const poppler::ustring& text)
{
    return std::u16string(text.begin(), text.end());
}

class PopplerDocument final : public PDFReaderDocument {
public:
    explicit PopplerDocument(std::unique_ptr<poppler::document> document) : m_Document(std::move(document)) {}

    bool IsLocked() const override { return m_Document->is_locked(); }
    int Pages() const override { return m_Document->pages(); }
    bool MayCopy() const override { return m_Document->has_permission(poppler::perm_copy); }
    bool MayExtractForAccessibility() const override
    {
        return m_Document->has_permission(poppler::perm_accessibility);
    }
    std::u16string InfoText(const char* key) const override { return Wide(m_Document->info_key(key)); }
    std::time_t InfoDate(const char* key) const override { return m_Document->info_date_t(key); }

    bool ReadPage(int index, PDFPageContent& content) const override
    {
        const std::unique_ptr<poppler::page> page(m_Document->create_page(index));
        if (page == nullptr)
            return false;
        const poppler::rectf box = page->page_rect(poppler::crop_box);
        const poppler::page::orientation_enum orientation = page->orientation();
        const bool turned = orientation == poppler::page::landscape || orientation == poppler::page::seascape;
        content.width = std::fabs(turned ? box.height() : box.width());
        content.height = std::fabs(turned ? box.width() : box.height());
        const std::vector<poppler::text_box> boxes = page->text_list(poppler::page::text_list_include_font);
        content.words.clear();
        content.words.reserve(boxes.size());
        for (const poppler::text_box& text : boxes) {
            PDFWord& word = content.words.emplace_back();
            word.text = Wide(text.text());
            const poppler::rectf bounds = text.bbox();
            word.xMin = bounds.left();
            word.yMin = bounds.top();
            word.xMax = bounds.right();
            word.yMax = bounds.bottom();
            word.rotation = text.rotation();
            word.fontSize = text.has_font_info() ? text.get_font_size() : bounds.height();
            word.spaceAfter = text.has_space_after();
        }
        return true;
    }

private:
    std::unique_ptr<poppler::document> m_Document;
};

} // namespace

} // namespace ZorvoConvertersNS

extern "C" __attribute__((visibility("default"))) ZorvoConvertersNS::PDFReaderDocument*
ZorvoOpenPDFDocument(const char* path)
{
    using namespace ZorvoConvertersNS;
    SilencePDFReader();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (document == nullptr)
        return nullptr;
    return new PopplerDocument(std::move(document));
}

// The entry's type is the one the converter calls it through.
static_assert(std::is_same_v<decltype(&ZorvoOpenPDFDocument), ZorvoConvertersNS::PDFReaderOpen>);
