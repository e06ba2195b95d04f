#include <Pavex/PavexPublishedTableBuilders.h>

#include <Pavex/PavexDateTimeFormat.h>
#include <Pavex/PavexErrorReport.h>
#include <Pavex/PavexGraphicalObjects.h>
#include <Pavex/PavexStrings.h>

#include <algorithm>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace Pavex {

namespace {

// The classic filler, cut to the length the prototype measures.
std::string MakeLongSample()
{
    std::string text =
        "Lorem ipsum dolor sit amet, consectetaur adipisicing elit, sed do eiusmod tempor incididunt ut labore et "
        "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
        "ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse cillum dolore eu "
        "fugiat nulla pariatur. Excepteur sint occaecat cupidatat non proident, sunt in culpa qui officia deserunt "
        "mollit anim id est laborum. Sed ut perspiciatis unde omnis iste natus error sit voluptatem accusantium "
        "doloremque laudantium, totam rem aperiam, eaque ipsa quae ab illo inventore veritatis et quasi architecto "
        "beatae vitae dicta sunt explicabo. Nemo enim ipsam voluptatem quia voluptas sit aspernatur aut odit aut "
        "fugit, sed quia consequuntur magni dolores eos qui ratione voluptatem sequi nesciunt. Neque porro quisquam "
        "est, qui dolorem ipsum quia dolor sit amet, consectetur, adipisci velit, sed quia non numquam eius modi "
        "tempora incidunt ut labore et dolore magnam aliquam quaerat voluptatem.";
    text.resize(814, '.');
    return text;
}

bool HasWord(const TStrings* attributes, const char* word)
{
    return attributes != nullptr && attributes->IndexOf(word) >= 0;
}

bool HasName(const TStrings* attributes, const char* name)
{
    return attributes != nullptr && attributes->IndexOfName(name) >= 0;
}

std::string ValueOf(const TStrings* attributes, const char* name)
{
    return attributes != nullptr ? attributes->Value(name) : std::string();
}

bool IsBoolean(const TPropInfo& info)
{
    return info.Kind == TTypeKind::tkBool;
}

std::string SetText(const TPropInfo& info, std::int64_t value)
{
    std::string text;
    for (std::int32_t bit = 0; bit < 32; ++bit) {
        if ((value & (std::int64_t(1) << bit)) == 0)
            continue;
        if (!text.empty())
            text += ',';
        text += info.EnumInfo != nullptr ? info.EnumInfo->NameOf(bit) : std::to_string(bit);
    }
    return text;
}

} // namespace

TPavexPublishedTableBuilder::TPavexPublishedTableBuilder(TPavexCustomViewTableItem* item, bool isTip,
                                                         TPavexTable* table)
    : TPavexCustomViewTableBuilder(item, isTip, table)
{
}

TPavexPublishedTableBuilder::~TPavexPublishedTableBuilder() = default;

const std::string& TPavexPublishedTableBuilder::LongSampleText()
{
    static const std::string s_Text = MakeLongSample();
    return s_Text;
}

template <class F>
bool TPavexPublishedTableBuilder::Read(const TPropInfo& info, F&& read)
{
    try {
        read();
        return true;
    } catch (...) {
        if (m_Reported.insert(info.Name != nullptr ? info.Name : "").second)
            ReportCurrentException(std::string("TPavexPublishedTableBuilder.") + (info.Name != nullptr ? info.Name : ""));
        return false;
    }
}

void TPavexPublishedTableBuilder::Build()
{
    m_Reported.clear();
    TPavexCustomViewTableBuilder::Build();
    if (IsTip || Item == nullptr)
        return;
    const TStrings* attributes = Table() != nullptr ? Table()->AttributeStrings() : nullptr;
    Item->AlternateBackground =
        HasName(attributes, "alternatebg") ? Evaluate(ValueOf(attributes, "alternatebg"), false) : false;
}

bool TPavexPublishedTableBuilder::Evaluate(const std::string& condition, bool defaultValue)
{
    if (Prototype)
        return defaultValue;
    std::string name = condition;
    const bool negate = name.rfind("not ", 0) == 0;
    if (negate)
        name.erase(0, 4);
    TObject* object = GetPublishedObject();
    const TPropInfo* info = object != nullptr ? GetPropInfo(object->ClassType(), name) : nullptr;
    if (info == nullptr)
        return defaultValue;
    bool result = defaultValue;
    const bool read = Read(*info, [&] {
        switch (info->Kind) {
        case TTypeKind::tkBool:
        case TTypeKind::tkInteger:
        case TTypeKind::tkEnumeration: result = GetOrdProp(object, *info) != 0; break;
        case TTypeKind::tkFloat: result = GetFloatProp(object, *info) != 0.0; break;
        case TTypeKind::tkString: result = !GetStrProp(object, *info).empty(); break;
        default: result = defaultValue; break;
        }
    });
    if (!read)
        result = defaultValue;
    return negate ? !result : result;
}

bool TPavexPublishedTableBuilder::CellPrepare(TBuilderCallbackObject& callback)
{
    if (!TPavexCustomViewTableBuilder::CellPrepare(callback))
        return false;
    const TStrings* attributes = callback.Cell != nullptr ? callback.Cell->AttributeStrings() : nullptr;
    return !HasName(attributes, "visible") || Evaluate(ValueOf(attributes, "visible"), true);
}

bool TPavexPublishedTableBuilder::TagPrepare(TBuilderCallbackObject& callback)
{
    if (!TPavexCustomViewTableBuilder::TagPrepare(callback))
        return false;
    const TStrings* attributes = callback.Content != nullptr ? callback.Content->Attributes() : nullptr;
    if (HasName(attributes, "visible") && !Evaluate(ValueOf(attributes, "visible"), true))
        return false;
    SetupTag(callback);
    return PropName.empty() || PropInfo != nullptr || Prototype;
}

void TPavexPublishedTableBuilder::SetupTag(TBuilderCallbackObject& callback)
{
    TagKind = ptkPlain;
    PropName.clear();
    PropInfo = nullptr;
    if (callback.Content == nullptr || callback.Content->Tag() != "property")
        return;
    const TStrings* attributes = callback.Content->Attributes();
    PropName = ValueOf(attributes, "name");
    const TClass* objectClass = GetPublishedClass();
    PropInfo = objectClass != nullptr ? GetPropInfo(objectClass, PropName) : nullptr;
    if (HasWord(attributes, "progressbar"))
        TagKind = ptkProgressBar;
    else if (HasWord(attributes, "checkbox"))
        TagKind = ptkCheckBox;
    else if (HasWord(attributes, "groupbutton"))
        TagKind = ptkGroupButton;
}

std::string TPavexPublishedTableBuilder::SampleText(TBuilderCallbackObject& callback) const
{
    const TStrings* attributes = callback.Content->Attributes();
    std::string text = ValueOf(attributes, "lengthreference");
    if (!text.empty())
        return text;
    switch (PropInfo->Kind) {
    case TTypeKind::tkInteger: return "999999999999999999999";
    case TTypeKind::tkBool: {
        const std::string no = SPublishedNo;
        const std::string yes = SPublishedYes;
        return yes.size() > no.size() ? yes : no;
    }
    case TTypeKind::tkFloat:
        if (PropInfo->IsDateTime) {
            const std::string format = ValueOf(attributes, "datetimeformat");
            return FormatDateTime(format.empty() ? "c" : format, SAMPLE_DATE_TIME) + "X";
        }
        return "\xE2\x80\x93" "922337203685477.5808";
    default: return LongSampleText();
    }
}

std::string TPavexPublishedTableBuilder::ValueText(TBuilderCallbackObject& callback)
{
    TObject* object = GetPublishedObject();
    if (object == nullptr)
        return {};
    const TPropInfo& info = *PropInfo;
    std::string text;
    Read(info, [&] {
        if (info.Kind == TTypeKind::tkFloat && info.IsDateTime) {
            const double value = GetFloatProp(object, info);
            if (value != 0.0) {
                const std::string format = ValueOf(callback.Content->Attributes(), "datetimeformat");
                text = FormatDateTime(format.empty() ? "c" : format, value);
            }
            return;
        }
        switch (info.Kind) {
        case TTypeKind::tkBool:
            text = (GetOrdProp(object, info) & 0x7F) != 0 ? SPublishedYes : SPublishedNo;
            break;
        case TTypeKind::tkInteger: text = std::to_string(GetOrdProp(object, info)); break;
        case TTypeKind::tkEnumeration: {
            const std::int64_t value = GetOrdProp(object, info);
            text = info.EnumInfo != nullptr ? info.EnumInfo->NameOf(static_cast<std::int32_t>(value))
                                            : std::to_string(value);
            break;
        }
        case TTypeKind::tkSet: text = SetText(info, GetOrdProp(object, info)); break;
        case TTypeKind::tkFloat: text = FloatToStr(GetFloatProp(object, info)); break;
        case TTypeKind::tkString:
        case TTypeKind::tkBinary: text = GetStrProp(object, info); break;
        case TTypeKind::tkClass: break;
        }
    });
    return text;
}

void TPavexPublishedTableBuilder::GetTagText(TBuilderCallbackObject& callback, std::string& text)
{
    TPavexCustomViewTableBuilder::GetTagText(callback, text);
    if (TagKind != ptkPlain || callback.Content == nullptr || PropName.empty())
        return;
    // An unknown property still measures in the prototype, as text of no
    // known width; real rows leave its tag out.
    if (PropInfo == nullptr) {
        if (Prototype) {
            const std::string reference = ValueOf(callback.Content->Attributes(), "lengthreference");
            text = reference.empty() ? LongSampleText() : reference;
        }
        return;
    }
    if (Prototype) {
        text = SampleText(callback);
        return;
    }
    const std::string value = ValueText(callback);
    if (!value.empty())
        text = value;
    if (text.empty()) {
        const TStrings* attributes = callback.Content->Attributes();
        text = HasName(attributes, "emptytext") ? ValueOf(attributes, "emptytext") : std::string(SPublishedNotAvailable);
    }
}

void TPavexPublishedTableBuilder::GetTagObject(TBuilderCallbackObject& callback)
{
    TPavexCustomViewTableBuilder::GetTagObject(callback);
    if (callback.Content == nullptr)
        return;
    const TStrings* attributes = callback.Content->Attributes();
    TObject* object = PropInfo != nullptr ? GetPublishedObject() : nullptr;
    // The property's ordinal, when there is one to read.
    auto ordinal = [&](std::int64_t& value) {
        return object != nullptr && PropInfo->IsOrdinal() &&
               Read(*PropInfo, [&] { value = GetOrdProp(object, *PropInfo); });
    };
    std::int64_t value = 0;
    switch (TagKind) {
    case ptkProgressBar: {
        auto* progress = AddTagObject<TProgressGraphicalObject>(callback);
        progress->DropShadow = HasWord(attributes, "dropshadow");
        if (ordinal(value))
            progress->Position = static_cast<std::int32_t>(value);
        break;
    }
    case ptkCheckBox: {
        auto* check = AddTagObject<TCheckmarkObject>(callback);
        if (ordinal(value))
            check->Checked = static_cast<std::uint8_t>(value);
        break;
    }
    case ptkGroupButton: {
        auto* glyph = AddTagObject<TGroupGlyph>(callback);
        if (ordinal(value))
            glyph->Expanded = static_cast<std::uint8_t>(value);
        glyph->ResName = ValueOf(attributes, "GroupGlyphResName");
        if (!glyph->ResName.empty())
            glyph->LowColorResName = ValueOf(attributes, "GroupGlyphLowColorResName");
        break;
    }
    default:
        if (callback.Content->Tag() == "separator") {
            auto* separator = AddTagObject<TSeparatorGraphicalObject>(callback);
            if (HasName(attributes, "orientation")) {
                const std::string orientation = ValueOf(attributes, "orientation");
                if (strcasecmp(orientation.c_str(), "soVertical") == 0)
                    separator->SetOrientation(TSeparatorGraphicalObjectOrientation::soVertical);
                else if (strcasecmp(orientation.c_str(), "soHorizontal") == 0)
                    separator->SetOrientation(TSeparatorGraphicalObjectOrientation::soHorizontal);
            }
            if (HasName(attributes, "style")) {
                const std::string style = ValueOf(attributes, "style");
                if (strcasecmp(style.c_str(), "ssBlank") == 0)
                    separator->Style = TSeparatorGraphicalObjectStyle::ssBlank;
                else if (strcasecmp(style.c_str(), "ssLine") == 0)
                    separator->Style = TSeparatorGraphicalObjectStyle::ssLine;
            }
            if (HasName(attributes, "size")) {
                const std::string size = ValueOf(attributes, "size");
                char* end = nullptr;
                const long number = std::strtol(size.c_str(), &end, 10);
                separator->Size = !size.empty() && end != nullptr && *end == '\0' ? static_cast<std::int32_t>(number) : 0;
            }
        }
        break;
    }
}

void TPavexPublishedTableBuilder::GetCellStyle(TBuilderCallbackObject& callback, TStyleObject& style)
{
    TPavexCustomViewTableBuilder::GetCellStyle(callback, style);
    ApplyStyles(callback, style);
}

void TPavexPublishedTableBuilder::GetTagStyle(TBuilderCallbackObject& callback, TStyleObject& style)
{
    TPavexCustomViewTableBuilder::GetTagStyle(callback, style);
    ApplyStyles(callback, style);
}

void TPavexPublishedTableBuilder::ApplyStyles(TBuilderCallbackObject& callback, TStyleObject& style)
{
    if (Item != nullptr && Item->TableItems() != nullptr) {
        const TPavexCustomViewTableRenderer& renderer = Item->TableItems()->TableRenderer();
        if (renderer.HotItem() == Item->Index && renderer.HotCell() == callback.Cell && renderer.HotOnRenderer())
            style.Parse("hot");
    }
    const TClass* objectClass = GetPublishedClass();
    if (objectClass == nullptr)
        return;
    std::vector<const TPropInfo*> booleans;
    for (const TPropInfo* info : GetPropList(objectClass))
        if (IsBoolean(*info))
            booleans.push_back(info);
    std::stable_sort(booleans.begin(), booleans.end(), [](const TPropInfo* a, const TPropInfo* b) {
        return strcasecmp(a->Name, b->Name) < 0;
    });
    TObject* object = Prototype ? nullptr : GetPublishedObject();
    for (const TPropInfo* info : booleans) {
        bool on = Prototype;
        if (!on && object != nullptr) {
            std::int64_t value = 0;
            on = Read(*info, [&] { value = GetOrdProp(object, *info); }) && value != 0;
        }
        if (on)
            style.Parse(info->Name);
    }
}

} // namespace Pavex
