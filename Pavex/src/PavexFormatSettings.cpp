#include <Pavex/PavexFormatSettings.h>

#include <langinfo.h>

#include <mutex>
#include <optional>

namespace Pavex {

namespace {

std::string LangInfo(nl_item item)
{
    const char* text = nl_langinfo(item);
    return text != nullptr ? std::string(text) : std::string();
}

// Literal text of a converted format, quoted where it holds letters or
// quotes of the formatter.
void AppendLiteral(std::string& out, const std::string& text)
{
    if (text.empty())
        return;
    bool plain = true;
    for (const char c : text)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '\'' || c == '/' || c == ':')
            plain = false;
    if (plain) {
        out += text;
        return;
    }
    const char quote = text.find('"') == std::string::npos ? '"' : '\'';
    out += quote + text + quote;
}

// Punctuation only: no blank, letter or digit.
bool IsSeparator(const std::string& text)
{
    for (const char c : text)
        if (c == ' ' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

struct TConversion {
    std::string* Separator;
    char SeparatorLetter;
    bool SeparatorTaken = false;
    bool FieldSeen = false;
    std::string Pending;  // literal text since the last field
    std::string Out;

    void Field(const std::string& letters)
    {
        if (FieldSeen && !Pending.empty()) {
            // The first separator between two fields becomes the
            // separator letter; later ones equal to it too.
            if (Separator != nullptr && !SeparatorTaken && Pending.size() <= 2 && IsSeparator(Pending)) {
                *Separator = Pending;
                SeparatorTaken = true;
            }
            if (SeparatorTaken && Separator != nullptr && Pending == *Separator)
                Out += SeparatorLetter;
            else
                AppendLiteral(Out, Pending);
        } else {
            AppendLiteral(Out, Pending);
        }
        Pending.clear();
        Out += letters;
        FieldSeen = true;
    }
    void Finish()
    {
        AppendLiteral(Out, Pending);
        Pending.clear();
    }
};

void Convert(TConversion& conversion, const std::string& format, bool* twelveHour);

void ConvertDirective(TConversion& c, char directive, bool noPadding, bool* twelveHour)
{
    switch (directive) {
    case 'd': c.Field(noPadding ? "d" : "dd"); break;
    case 'e': c.Field("d"); break;
    case 'm': c.Field(noPadding ? "m" : "mm"); break;
    case 'y': c.Field("yy"); break;
    case 'Y': c.Field("yyyy"); break;
    case 'C': c.Field("yy"); break;
    case 'H': c.Field(noPadding ? "h" : "hh"); break;
    case 'k': c.Field("h"); break;
    case 'I':
        c.Field(noPadding ? "h" : "hh");
        if (twelveHour != nullptr)
            *twelveHour = true;
        break;
    case 'l':
        c.Field("h");
        if (twelveHour != nullptr)
            *twelveHour = true;
        break;
    case 'M': c.Field("nn"); break;
    case 'S': c.Field("ss"); break;
    case 'p':
    case 'P': c.Field("ampm"); break;
    case 'b':
    case 'h': c.Field("mmm"); break;
    case 'B': c.Field("mmmm"); break;
    case 'a': c.Field("ddd"); break;
    case 'A': c.Field("dddd"); break;
    case 'D': Convert(c, "%m/%d/%y", twelveHour); break;
    case 'F': Convert(c, "%Y-%m-%d", twelveHour); break;
    case 'T': Convert(c, "%H:%M:%S", twelveHour); break;
    case 'R': Convert(c, "%H:%M", twelveHour); break;
    case 'r': Convert(c, "%I:%M:%S %p", twelveHour); break;
    case 'n': c.Pending += ' '; break;
    case 't': c.Pending += ' '; break;
    case '%': c.Pending += '%'; break;
    default: break;  // time zones, week numbers...: left out
    }
}

void Convert(TConversion& c, const std::string& format, bool* twelveHour)
{
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            c.Pending += format[i];
            continue;
        }
        ++i;
        // Flags and modifiers of glibc (%-d, %Ey, %Od...); "-" pads nothing.
        bool noPadding = false;
        while (i < format.size() && (format[i] == '-' || format[i] == '_' || format[i] == '0' || format[i] == '^' ||
                                     format[i] == '#' || format[i] == 'E' || format[i] == 'O')) {
            noPadding = noPadding || format[i] == '-';
            ++i;
        }
        if (i < format.size())
            ConvertDirective(c, format[i], noPadding, twelveHour);
    }
}

// The long time without its seconds (and the separator before them).
std::string WithoutSeconds(const std::string& format)
{
    const std::size_t seconds = format.find("ss");
    if (seconds == std::string::npos)
        return format;
    std::size_t start = seconds;
    while (start > 0 && format[start - 1] != 'n' && format[start - 1] != 'h')
        --start;
    return format.substr(0, start) + format.substr(seconds + 2);
}

std::mutex s_Lock;
std::optional<TFormatSettings> s_Settings;

} // namespace

std::string TFormatSettings::ConvertStrftimeFormat(const std::string& format, std::string* separator,
                                                   char separatorLetter)
{
    TConversion conversion{separator, separatorLetter, false, false, {}, {}};
    Convert(conversion, format, nullptr);
    conversion.Finish();
    return conversion.Out;
}

TFormatSettings TFormatSettings::FromLocale()
{
    TFormatSettings settings;
    const std::string dateFormat = LangInfo(D_FMT);
    if (!dateFormat.empty())
        settings.ShortDateFormat = ConvertStrftimeFormat(dateFormat, &settings.DateSeparator, '/');
    const std::string timeFormat = LangInfo(T_FMT);
    if (!timeFormat.empty())
        settings.LongTimeFormat = ConvertStrftimeFormat(timeFormat, &settings.TimeSeparator, ':');
    settings.ShortTimeFormat = WithoutSeconds(settings.LongTimeFormat);
    // The long date in the order of the short one's day and month.
    const std::size_t day = settings.ShortDateFormat.find('d');
    const std::size_t month = settings.ShortDateFormat.find('m');
    settings.LongDateFormat =
        month != std::string::npos && day != std::string::npos && month < day ? "dddd, mmmm d, yyyy" : "dddd d mmmm yyyy";
    const std::string am = LangInfo(AM_STR);
    const std::string pm = LangInfo(PM_STR);
    if (!am.empty() && !pm.empty()) {
        settings.TimeAMString = am;
        settings.TimePMString = pm;
    }
    const std::string radix = LangInfo(RADIXCHAR);
    if (!radix.empty())
        settings.DecimalSeparator = radix;
    for (int i = 0; i < 12; ++i) {
        const std::string shortName = LangInfo(ABMON_1 + i);
        const std::string longName = LangInfo(MON_1 + i);
        if (!shortName.empty())
            settings.ShortMonthNames[i] = shortName;
        if (!longName.empty())
            settings.LongMonthNames[i] = longName;
    }
    for (int i = 0; i < 7; ++i) {
        const std::string shortName = LangInfo(ABDAY_1 + i);
        const std::string longName = LangInfo(DAY_1 + i);
        if (!shortName.empty())
            settings.ShortDayNames[i] = shortName;
        if (!longName.empty())
            settings.LongDayNames[i] = longName;
    }
    return settings;
}

const TFormatSettings& FormatSettings()
{
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_Settings)
        s_Settings = TFormatSettings::FromLocale();
    return *s_Settings;
}

void SetFormatSettings(const TFormatSettings& settings)
{
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Settings = settings;
}

} // namespace Pavex
