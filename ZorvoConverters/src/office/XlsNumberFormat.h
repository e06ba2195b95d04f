#pragma once
// The number formats of a workbook's cells, for the cells a user reads as
// dates, times and percentages: a number under such a format is written as
// the format shows it ("2021-05-23" for the serial 44339 under
// "yyyy\-mm\-dd", "12.5%" for 0.125 under "0.0%"), so that it is found as it
// was typed. Other formats leave the number's own text.
//
// A format's first section is read (the one for positive numbers and, when
// it is the only one, for all): quoted texts, "\" escapes, "_" and "*"
// fillers, colours and conditions in brackets, currency and locale tags
// ("[$€-407]" gives "€"), the date parts y, m, d (and their long forms, with
// English month and day names), the time parts h, m, s (m after h or before
// s is minutes), elapsed times ([h], [mm], [ss]), fractions of a second
// (".0"), AM/PM and A/P. Dates count days from 1899-12-31 (with the
// spreadsheet's 1900-02-29, serial 60) or, in workbooks of the 1904 system,
// from 1904-01-01.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ZorvoConvertersNS {

class XlsNumberFormat {
public:
    enum class Kind : std::uint8_t {
        NUMBER,     // the number's own text
        DATE,       // a date, a time or both
        PERCENTAGE, // a hundredth, with a "%"
    };

    XlsNumberFormat() = default;
    // Reads the format's code (as FORMAT records and the built-in table
    // hold it).
    explicit XlsNumberFormat(std::u16string_view code);

    Kind GetKind() const { return m_Kind; }

    // The number as the format shows it; nothing when the format leaves the
    // number's own text (a number format, or a date format given a number
    // no date has).
    std::optional<std::u16string> Text(double value, bool system1904) const;

    // The code of a built-in format (the indexes below 164 that no FORMAT
    // record defines), or nothing.
    static std::optional<std::u16string_view> BuiltIn(std::uint16_t index);

private:
    std::u16string DateText(double value, bool system1904) const;
    std::u16string PercentageText(double value) const;

    Kind m_Kind = Kind::NUMBER;
    // The first section, with its literals kept as written.
    std::u16string m_Section;
    // Decimal places of a percentage.
    int m_Decimals = 0;
};

} // namespace ZorvoConvertersNS
