/*
 * Translates between configuration text and automation VARIANTs, and copies, clears and records
 * the values of configuration sections. TypedConfigText tests the text as an integer, then as a
 * decimal, and otherwise returns it as text; the number readers do no checking of their own and
 * rely on those tests. TextOfArgument goes the other way, using a validation rule where the
 * argument holds nothing or an object. The two CopyMissing functions together fill the gaps of a
 * section tree without overwriting what it has.
 */
#include <KytoAdmin/AdminValueHelpers.h>

#include <VorskXML/VorskXMLValidationRule.h>

#include <VorskCore/VorskVariant.h>

#include <charconv>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

namespace KytoAdmin {

namespace ValueHelpersDetail {

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// The text between its leading and trailing blanks.
std::u16string_view Trimmed(const std::u16string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::u16string_view(text).substr(begin, end - begin);
}

// The part after an optional sign.
std::u16string_view Unsigned(std::u16string_view text)
{
    // Takes off one sign only, so "+-5" leaves "-5" and fails the digit test that follows.
    if (!text.empty() && (text[0] == u'+' || text[0] == u'-'))
        text.remove_prefix(1);
    return text;
}

// As the C library's strtol reads an integer text on a 32-bit long: the
// number, saturated at the type's limits.
std::int32_t ReadInteger(std::u16string_view text)
{
    // Expects trimmed text that passed IsIntegerText, since each character after the sign is used
    // as a digit.
    const bool negative = !text.empty() && text[0] == u'-';
    std::int64_t magnitude = 0;
    // Widened before negating, because 2147483648 does not fit 32 bits. The negative range reaches
    // one further than the positive.
    const std::int64_t limit = negative ? -static_cast<std::int64_t>(INT32_MIN) : INT32_MAX;
    for (const char16_t c : Unsigned(text)) {
        magnitude = magnitude * 10 + (c - u'0');
        // Stopping at the first excess also keeps the 64-bit product from overflowing.
        // "3000000000" gives 2147483647 and "-3000000000" gives -2147483648.
        if (magnitude > limit) {
            magnitude = limit;
            break;
        }
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// As strtod reads a decimal text, without regard to any locale.
double ReadDecimal(std::u16string_view text)
{
    std::string ascii;
    // from_chars accepts no leading plus, so it is dropped. The narrowing loses nothing, as
    // IsDecimalText let through only digits, a point and a sign.
    for (const char16_t c : text)
        if (c != u'+')
            ascii.push_back(static_cast<char>(c));
    double value = 0;
    std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    return value;
}

Platform::VARIANT TextVariant(const std::u16string& text)
{
    Platform::VARIANT result;
    Platform::VariantInit(&result);
    result.vt = Platform::VT_BSTR;
    // The string goes out with the variant, whose receiver must release it with VariantClear.
    result.bstrVal = NewBstr(text);
    return result;
}

// The argument itself, or the variant a by-reference variant refers to.
const Platform::VARIANT& Referred(const Platform::VARIANT& argument)
{
    // Follows one level of reference only; a null reference yields the argument itself.
    if (argument.vt == (Platform::VT_BYREF | Platform::VT_VARIANT) && argument.pvarVal != nullptr)
        return *argument.pvarVal;
    return argument;
}

// The arguments whose text comes through the value's rule: nothing, an
// object, or a reference to one of them.
bool TakesRuleType(const Platform::VARIANT& argument)
{
    const Platform::VARTYPE type = argument.vt;
    if (type == Platform::VT_EMPTY || type == Platform::VT_DISPATCH || type == Platform::VT_BYREF ||
        type == (Platform::VT_BYREF | Platform::VT_DISPATCH))
        return true;
    if (type == (Platform::VT_BYREF | Platform::VT_VARIANT) && argument.pvarVal != nullptr) {
        const Platform::VARTYPE referred = argument.pvarVal->vt;
        return referred == Platform::VT_EMPTY || referred == Platform::VT_DISPATCH;
    }
    return false;
}

// Releases the variant on every way out, early returns and exceptions included. Copying is barred
// because two holders would free the same contents.
class VariantHolder {
public:
    VariantHolder() { Platform::VariantInit(&value); }
    ~VariantHolder() { Platform::VariantClear(&value); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
    Platform::VARIANT value;
};

// Returns false, with `text` untouched, when a rule is needed but absent or a conversion fails.
bool TextOfArgument(const Platform::VARIANT& argument, const VorskXML::XMLValidationRule* rule, std::u16string& text)
{
    if (!TakesRuleType(argument)) {
        // Numbers, dates and texts as the core library formats them.
        text = Vorsk::Variant(argument).AsWString();
        return true;
    }
    if (rule == nullptr)
        return false;
    // An object is read through its default property.
    VariantHolder asText;
    if (Platform::FAILED(Platform::VariantChangeType(&asText.value, &Referred(argument), 0, Platform::VT_BSTR)))
        return false;
    // The rule's type decides a round trip from text to typed value and back, which refuses unfit
    // text and evens out the spelling: under an integer rule "007" becomes "7". Other rule types
    // keep the text as it is.
    const std::u16string type = rule->DataType();
    Platform::VARTYPE target = Platform::VT_BSTR;
    if (type == VorskXML::XMLValidationRule::STRING_TYPE_FLOAT)
        target = Platform::VT_R4;
    else if (type == VorskXML::XMLValidationRule::STRING_TYPE_INT)
        target = Platform::VT_INT;
    else if (type == VorskXML::XMLValidationRule::STRING_TYPE_UINT)
        target = Platform::VT_UINT;
    else if (type == VorskXML::XMLValidationRule::STRING_TYPE_BOOL)
        target = Platform::VT_BOOL;
    VariantHolder typed;
    if (target == Platform::VT_BSTR) {
        text = BstrText(asText.value.bstrVal);
        return true;
    }
    // VARIANT_ALPHABOOL makes booleans travel as words rather than as -1 and 0.
    if (Platform::FAILED(Platform::VariantChangeType(&typed.value, &asText.value, Platform::VARIANT_ALPHABOOL, target)))
        return false;
    VariantHolder back;
    if (Platform::FAILED(Platform::VariantChangeType(&back.value, &typed.value, Platform::VARIANT_ALPHABOOL,
                                                     Platform::VT_BSTR)))
        return false;
    text = BstrText(back.value.bstrVal);
    return true;
}

} // namespace ValueHelpersDetail

// Blanks around the number and one sign are allowed: " +12 " passes, while "-" and "1 2" do not.
bool IsIntegerText(const std::u16string& text) noexcept
{
    const std::u16string_view digits = ValueHelpersDetail::Unsigned(ValueHelpersDetail::Trimmed(text));
    if (digits.empty())
        return false;
    for (const char16_t c : digits)
        if (!ValueHelpersDetail::IsDigit(c))
            return false;
    return true;
}

// Requires exactly one point and at least one digit: "-.5" and "5." pass, "." and "1e3" do not,
// and "5" is left to IsIntegerText.
bool IsDecimalText(const std::u16string& text) noexcept
{
    const std::u16string_view number = ValueHelpersDetail::Unsigned(ValueHelpersDetail::Trimmed(text));
    const std::size_t point = number.find(u'.');
    if (point == std::u16string_view::npos || number.find(u'.', point + 1) != std::u16string_view::npos)
        return false;
    for (const char16_t c : number)
        if (c != u'.' && !ValueHelpersDetail::IsDigit(c))
            return false;
    // Digits before the point or after it.
    return point > 0 || point + 1 < number.size();
}

// "42" becomes VT_I4, "4.5" VT_R8 and "4.5.1" VT_BSTR. Text that is no number keeps its outer
// blanks.
Platform::VARIANT TypedConfigText(const std::u16string& text)
{
    Platform::VARIANT result;
    Platform::VariantInit(&result);
    if (IsIntegerText(text)) {
        result.vt = Platform::VT_I4;
        result.lVal = ValueHelpersDetail::ReadInteger(ValueHelpersDetail::Trimmed(text));
        return result;
    }
    if (IsDecimalText(text)) {
        result.vt = Platform::VT_R8;
        result.dblVal = ValueHelpersDetail::ReadDecimal(ValueHelpersDetail::Trimmed(text));
        return result;
    }
    return ValueHelpersDetail::TextVariant(text);
}

void CopyMissingValues(const VorskConfig::XMLConfig::ConstSectionPtr& source, const SectionPtr& target)
{
    std::vector<std::u16string> names;
    source->EnumValues(names);
    for (const std::u16string& name : names) {
        if (target->ValueExists(name, true))
            continue;
        const auto value = source->GetConstValue(name);
        // The validation rule goes along with the text, so the new value is checked as its source
        // is.
        target->CreateValue(name, value->WSValue())->ValidationRule(value->ValidationRule());
    }
}

void CopyMissingSections(const VorskConfig::XMLConfig::ConstSectionPtr& source, const SectionPtr& target)
{
    std::vector<std::u16string> ids;
    source->EnumSections(ids);
    for (const std::u16string& id : ids) {
        const auto from = source->GetConstSection(id);
        // A section present in both trees is reused, so only its gaps are filled. A new one gets a
        // type only if its source is a sequence.
        SectionPtr to;
        if (target->SectionExists(id))
            to = target->GetSection(id);
        else
            to = target->CreateSection(id, from->IsSequence() ? from->Type() : std::u16string());
        CopyMissingSections(from, to);
        CopyMissingValues(from, to);
    }
}

void RemoveAllValues(const SectionPtr& section)
{
    // The names are gathered first, so nothing is removed while the section is being enumerated.
    std::vector<std::u16string> names;
    section->EnumValues(names);
    for (const std::u16string& name : names)
        section->RemoveValue(name);
}

// Adds a change to the request and leaves the value itself alone. It takes the text the value has
// now, so call it after the value was set.
void RecordValueUpdate(const ChangeRequestPtr& changes, const VorskConfig::XMLConfig::Value& value)
{
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::SetValue);
    change.Name(value.Name());
    change.Path(value.Path());
    change.Type(std::u16string());
    change.IsValueSequence(false);
    change.Value(value.WSValue());
    change.ID(0);
    changes->AddChange(change);
}

} // namespace KytoAdmin
