// The Excel converter through the pipeline over arbitrary compound
// documents and workbook streams. Only the framework's exceptions may
// leave, and a failure sends no output; a conversion that ends gives one
// closed document whose pages, tables and rows are balanced.

#include "XlsPptFuzzDocument.h"

#include <ZorvoConverters/ZorvoXLSConverter.h>

#include <cstdlib>
#include <string>

namespace {

std::size_t Count(const std::u16string& marks, const std::u16string& mark)
{
    std::size_t count = 0;
    for (std::size_t at = marks.find(mark); at != std::u16string::npos; at = marks.find(mark, at + mark.size()))
        ++count;
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ZorvoConvertersNS::XLSConverter converter("");
    const std::string document = ZorvoConverters::Fuzzing::XlsPptFuzzDocument(data, size, u"Workbook");
    Vorsk::ByteStreamBuf output;
    ZorvoConverters::Testing::StructureDevice device(output);
    if (!ZorvoConverters::Fuzzing::XlsPptFuzzConvert(converter, document, u"file:///fuzz.xls", device))
        return 0;
    const std::u16string& marks = device.marks;
    if (Count(marks, u"[page:") != Count(marks, u"[/page]") || Count(marks, u"[table:") != Count(marks, u"[/table]") ||
        Count(marks, u"[row]") != Count(marks, u"[/row]"))
        std::abort();
    return 0;
}
