/*
 * Renders the reply of an executed query as one in-memory XML string, built purely by appending to
 * a single output buffer. RenderResultsXML drives it: it opens the outer elements, lets
 * AppendQueryPart write the query's own facts in the second form, then calls AppendResult once per
 * hit, which ends with AppendField for the custom fields. The small element helpers open a tag,
 * append the content and close it, so nesting is right only as long as calls stay paired. Text
 * passes through AppendEscaped, while element names go in raw and are therefore either literals or
 * names that IsXMLElementName accepted. The one state shared between calls is the mutex-guarded
 * cache of names already tried on the XML reader.
 */
#include "ResultsXML.h"

#include "DocumentValues.h"

#include <VorskXML/VorskEntities.h>
#include <VorskXML/VorskSAXInterface.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <charconv>
#include <cstdio>
#include <cstdint>
#include <ctime>
#include <map>
#include <mutex>
#include <string_view>

namespace KytoSearch {

namespace ResultsXMLDetail {

constexpr std::u16string_view DECLARATION = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>";

// The start tags of the fixed children a custom field may not repeat.
constexpr std::u16string_view RESERVED_RESULT_TAGS =
    u"<title><uri><printableuri><size><isattachment><containsattachment><date><indexeddate>";

// Widens through unsigned char, so that a byte above 0x7F would not be sign-extended into a unit
// such as 0xFFE9.
void AppendASCII(std::u16string& output, std::string_view text)
{
    for (const char c : text)
        output.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void Open(std::u16string& output, std::u16string_view name)
{
    // The name is written without escaping or checking; a caller with a name from data must pass
    // it through IsXMLElementName first, as AppendField does.
    output.push_back(u'<');
    output.append(name);
    output.push_back(u'>');
}

void Close(std::u16string& output, std::u16string_view name)
{
    output.append(u"</");
    output.append(name);
    output.push_back(u'>');
}

// Whether the escaper copies the unit as it is.
bool CopiedAsItIs(char16_t c)
{
    // Stops below 0xD800, so surrogates, even well-formed pairs, are never copied here and are
    // left to the escaper.
    if (c >= 0x20 && c < 0xD800)
        return c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'';
    // Of the control characters only tab, line feed and carriage return pass. The upper range ends
    // at 0xFFFD because 0xFFFE and 0xFFFF are no XML characters.
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0xE000 && c <= 0xFFFD);
}

// Cut at the first character XML cannot hold. The run of units the escaper
// would copy goes in at once; the escaper takes the rest.
void AppendEscaped(std::u16string& output, const std::u16string& text)
{
    // For "a<b" the count stops at 1: "a" is appended directly and "<b" goes to the escaper. A
    // text without special characters never reaches the escaper, nor does an empty one.
    std::size_t plain = 0;
    while (plain < text.size() && CopiedAsItIs(text[plain]))
        ++plain;
    output.append(text, 0, plain);
    if (plain < text.size())
        VorskXML::Entities::Escape(text.substr(plain), output, true, false);
}

void Element(std::u16string& output, std::u16string_view name, const std::u16string& text)
{
    Open(output, name);
    AppendEscaped(output, text);
    Close(output, name);
}

template <class Integer>
void AppendInteger(std::u16string& output, Integer value)
{
    // The longest 64-bit integer takes 20 characters with its sign, so the conversion always has
    // room. It writes no terminating zero, hence the length taken from the end pointer.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    AppendASCII(output, std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

template <class Integer>
void IntegerElement(std::u16string& output, std::u16string_view name, Integer value)
{
    Open(output, name);
    AppendInteger(output, value);
    Close(output, name);
}

void FlagElement(std::u16string& output, std::u16string_view name, bool value)
{
    Open(output, name);
    output.push_back(value ? u'1' : u'0');
    Close(output, name);
}

void RealElement(std::u16string& output, std::u16string_view name, double value)
{
    Open(output, name);
    AppendXMLReal(output, value);
    Close(output, name);
}

void DateElement(std::u16string& output, std::u16string_view name, const Vorsk::DateTime& date)
{
    Open(output, name);
    AppendXMLDate(output, date);
    Close(output, name);
}

bool IsASCIINameStart(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
}

bool IsASCIINameChar(char16_t c)
{
    return IsASCIINameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// The name start characters of XML 1.0 (fifth edition) beyond ASCII.
bool IsNameStart(char32_t c)
{
    // The ASCII set has no colon, although XML's own name rule allows it, so a prefixed name such
    // as "a:b" is refused.
    if (c < 0x80)
        return IsASCIINameStart(static_cast<char16_t>(c));
    return (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    if (c < 0x80)
        return IsASCIINameChar(static_cast<char16_t>(c));
    // These extras, like the digits, "-" and ".", may follow but not start a name: "a1" passes and
    // "1a" does not.
    return IsNameStart(c) || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// Whether the XML reader takes "<name/>": the final word on a name beyond
// ASCII, whose tables may be older than the rules above.
class NameProbe : public VorskXML::SAXInterface {
public:
    // Only the fact of a fatal error is kept; ReaderTakesName asks for it once the parse has
    // returned.
    bool FatalError(const Locator&, const std::u16string&, std::int32_t) override
    {
        m_Failed = true;
        return false;
    }
    bool Failed() const { return m_Failed; }

private:
    bool m_Failed = false;
};

bool ReaderTakesName(const std::u16string& name)
{
    // Shared by every thread that renders, so each access to the map holds this mutex.
    static std::mutex lock;
    static std::map<std::u16string, bool> known;
    {
        // The inner scope gives the lock back before the parse, so one thread's probe does not
        // hold up the others. Two threads may then probe the same name; the later emplace leaves
        // the first entry in place.
        std::lock_guard<std::mutex> guard(lock);
        const auto found = known.find(name);
        if (found != known.end())
            return found->second;
    }
    bool taken = false;
    try {
        // The name is placed in the markup as it is. IsXMLElementName has already refused "<",
        // ">", spaces and lone surrogates by then, so the probe holds just one empty element.
        Vorsk::ByteStreamBuf buffer("<" + Platform::NarrowToUtf8(name) + "/>");
        NameProbe probe;
        VorskXML::Parser().Parse(buffer, probe, std::u16string(), false, "UTF-8");
        taken = !probe.Failed();
    } catch (...) {
        // A reader that throws counts as a refusal, and that answer is cached like any other.
        taken = false;
    }
    // Nothing is evicted: once 4096 names are held, a further name is still answered correctly but
    // is parsed each time it occurs.
    std::lock_guard<std::mutex> guard(lock);
    // A bounded cache: field names are few.
    if (known.size() < 4096)
        known.emplace(name, taken);
    return taken;
}

void AppendField(std::u16string& output, const Tolvan::CustomField& field)
{
    // The angle brackets make the reserved match a whole-tag one: "date" is found as "<date>",
    // while "dat" is not. The match is case-sensitive, so "Date" passes. The check comes before
    // the start tag, so a refused field leaves no trace in the output.
    const std::u16string name = Platform::WidenUtf8(field.GetFieldName());
    // Neither a second fixed child nor a name that would break the document.
    if (RESERVED_RESULT_TAGS.find(u"<" + name + u">") != std::u16string_view::npos || !IsXMLElementName(name))
        return;
    Open(output, name);
    // The type of the local variable selects the GetValue overload, so it has to agree with its
    // case label. No case may return early, because the end tag is written after the switch.
    switch (field.GetType()) {
    case Tolvan::CustomFieldValue::TYPE_STRING: {
        std::u16string text;
        field.GetValue(text);
        AppendEscaped(output, text);
        break;
    }
    case Tolvan::CustomFieldValue::TYPE_DOUBLE: {
        double value = 0;
        field.GetValue(value);
        AppendXMLReal(output, value);
        break;
    }
    case Tolvan::CustomFieldValue::TYPE_DATE: {
        Vorsk::DateTime value;
        field.GetValue(value);
        AppendXMLDate(output, value);
        break;
    }
    case Tolvan::CustomFieldValue::TYPE_LONG: {
        std::int32_t value = 0;
        field.GetValue(value);
        AppendInteger(output, value);
        break;
    }
    default:
        // No value travels: an empty element.
        break;
    }
    Close(output, name);
}

// Appends one hit; the order of the calls is the order of the elements in the document. With
// queryForm false the tests on title, concepts and sentences always succeed, so an empty title
// still gives "<title></title>"; with queryForm true the element is absent.
void AppendResult(std::u16string& output, const Tolvan::QueryResult& hit, bool queryForm)
{
    const Tolvan::IndexedDocument& document = hit.Document;
    Open(output, u"result");
    Element(output, u"uniqueid", UniqueIDText(document));
    if (!queryForm || !document.GetTitle().empty())
        Element(output, u"title", document.GetTitle());
    // The address is escaped as a URI first, then brought to its "outlook:" form, and only then
    // escaped for XML by Element. An address that is no URI throws here, with the result element
    // still open.
    Element(output, u"uri", OutlookForm(EscapedURI(document.GetURI())));
    if (!document.GetPrintableURI().empty())
        Element(output, u"printableuri", Platform::WidenUtf8(document.GetPrintableURI()));
    if (!queryForm || !document.GetConcepts().empty()) {
        Open(output, u"concepts");
        for (const std::u16string& text : document.GetConcepts())
            Element(output, u"concept", text);
        Close(output, u"concepts");
    }
    if (!queryForm || !hit.Sentence.empty()) {
        Open(output, u"description");
        for (const Tolvan::Sentence& sentence : hit.Sentence)
            Element(output, u"sentence", sentence.text);
        Close(output, u"description");
    }
    RealElement(output, u"score", hit.PctScore);
    IntegerElement(output, u"size", document.GetOriginalSize());
    FlagElement(output, u"isattachment", document.GetIsAttachment());
    FlagElement(output, u"containsattachment", document.GetContainsAttachment());
    DateElement(output, u"date", document.GetDate());
    DateElement(output, u"indexeddate", document.GetRetrievedDate());
    for (const Tolvan::CustomField& field : document.GetSystemFieldsS())
        AppendField(output, field);
    for (const Tolvan::CustomField& field : document.GetUserFieldsS())
        AppendField(output, field);
    Close(output, u"result");
}

// Writes only the children that come before the results; the caller opens and closes the
// surrounding query element.
void AppendQueryPart(std::u16string& output, const Tolvan::ResultPerformQueryReader& reply,
                     const std::u16string& expression, const std::u16string& advancedExpression)
{
    if (!expression.empty())
        Element(output, u"expression", expression);
    if (!advancedExpression.empty())
        Element(output, u"advancedexpression", advancedExpression);
    // Both counts are the reply's own figures, not the number of result elements that follow.
    IntegerElement(output, u"totalcount", reply.TotalResults());
    IntegerElement(output, u"totalcountfiltered", reply.TotalResultsFiltered());
    RealElement(output, u"time", reply.CPUTime());
    FlagElement(output, u"filtered", reply.ResultsFiltered());
    FlagElement(output, u"optimized", reply.Optimized());
    if (!reply.GetStopWord().empty()) {
        Open(output, u"ignoredterms");
        for (const std::u16string& word : reply.GetStopWord())
            Element(output, u"ignoredterm", word);
        Close(output, u"ignoredterms");
    }
    const Tolvan::QueryException& exception = reply.QueryException();
    // Type and label are tested separately, so a label can appear without an exception element,
    // and an exception without its context.
    if (exception.GetExceptionType() != Tolvan::QueryException::SUCCESS)
        IntegerElement(output, u"exception", static_cast<std::int32_t>(exception.GetExceptionType()));
    if (!exception.GetLabel().empty())
        Element(output, u"exceptioncontext", exception.GetLabel());
    if (!reply.GetQueryCorrections().empty()) {
        Open(output, u"querycorrections");
        for (const Tolvan::QueryCorrection& correction : reply.GetQueryCorrections())
            Element(output, u"querycorrection", correction.CorrectedQuery());
        Close(output, u"querycorrections");
    }
}

} // namespace ResultsXMLDetail

void AppendXMLReal(std::u16string& output, double value)
{
    char text[40];
    // The conversion ignores the locale, so the decimal separator is a point everywhere. It writes
    // at least two exponent digits, which is why the exponent is taken apart below: 1234567 first
    // becomes "1.23457e+06".
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6).ptr;
    const std::string_view written(text, static_cast<std::size_t>(end - text));
    const std::size_t exponent = written.find('e');
    if (exponent == std::string_view::npos) {
        ResultsXMLDetail::AppendASCII(output, written);
        return;
    }
    // Three exponent digits: "e", the sign, then the digits padded.
    ResultsXMLDetail::AppendASCII(output, written.substr(0, exponent + 2));
    // In that example "1.23457e+" is already out and "06" remains; one zero is added to give
    // "1.23457e+006". An exponent of three digits, as in 1e+100, gets none.
    const std::string_view digits = written.substr(exponent + 2);
    for (std::size_t i = digits.size(); i < 3; ++i)
        output.push_back(u'0');
    ResultsXMLDetail::AppendASCII(output, digits);
}

void AppendXMLDate(std::u16string& output, const Vorsk::DateTime& date)
{
    const std::time_t seconds = date.UTCTime();
    // The reentrant call fills this local structure instead of a shared one, so threads can render
    // at the same time. If the year cannot be represented nothing is appended, and DateElement
    // leaves an empty element.
    std::tm fields{};
    if (::gmtime_r(&seconds, &fields) == nullptr)
        return;
    // "%Y/%m/%d %H:%M:%S".
    char text[32];
    // The structure counts years from 1900 and months from 0, hence the two corrections: second 0
    // gives "1970/01/01 00:00:00". Even an eleven-character year makes only 26 characters, so the
    // text is never truncated.
    const int length = std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d", fields.tm_year + 1900,
                                     fields.tm_mon + 1, fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
    if (length > 0)
        ResultsXMLDetail::AppendASCII(output, std::string_view(text, static_cast<std::size_t>(length)));
}

// Checks the name one code point at a time and asks the XML reader only about names beyond ASCII,
// so ordinary field names cost no parse.
bool IsXMLElementName(const std::u16string& name)
{
    using namespace ResultsXMLDetail;
    if (name.empty())
        return false;
    bool ascii = true;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Taken before a surrogate pair advances the index, so a pair at the start is still judged
        // as a first character.
        const bool first = i == 0;
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            // Joins the pair into one code point: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the low half, which would otherwise be refused as
            // a lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            return false;
        }
        if (c >= 0x80)
            ascii = false;
        if (!(first ? IsNameStart(c) : IsNameChar(c)))
            return false;
    }
    return ascii || ReaderTakesName(name);
}

std::u16string RenderResultsXML(const Tolvan::ResultPerformQueryReader& reply, bool queryForm,
                                const std::u16string& expression, const std::u16string& advancedExpression)
{
    using namespace ResultsXMLDetail;
    // Being local, a half-built document is dropped when an address throws; the caller gets a
    // complete document or the exception.
    std::u16string output;
    output.reserve(RESULTS_XML_RESERVE);
    output.append(DECLARATION);
    // In the first form both expressions are ignored. This test and the one at the end must stay
    // alike, or the query element is left unbalanced.
    if (queryForm) {
        Open(output, u"query");
        AppendQueryPart(output, reply, expression, advancedExpression);
    }
    Open(output, u"results");
    // Hits are written in the reply's order. A reply without hits still gives
    // "<results></results>".
    for (const Tolvan::QueryResultPtr& hit : reply.GetResultsV())
        AppendResult(output, *hit, queryForm);
    Close(output, u"results");
    if (queryForm)
        Close(output, u"query");
    return output;
}

} // namespace KytoSearch
