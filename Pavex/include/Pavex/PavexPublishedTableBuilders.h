#pragma once
// TPavexPublishedTableBuilder: a row builder of the custom view's table
// renderer that fills a row from the published properties of one object
// per row. A subclass names the object's class (GetPublishedClass) and the
// row's object (GetPublishedObject); the table definition then uses:
//   <property name=N>          the property's value as text: date-times
//                              formatted by "datetimeformat" ("c" when
//                              empty), Booleans "Yes"/"No"; an empty value
//                              shows "emptytext", or "n/a" without one
//   <property name=N progressbar|checkbox|groupbutton>
//                              a progress bar ("dropshadow"), a check mark
//                              or a group glyph ("GroupGlyphResName",
//                              "GroupGlyphLowColorResName") from the value
//   <separator orientation=.. style=.. size=..>
//   visible=[not ]N            on a cell or a tag: shown only when the
//                              property is true (non-zero, non-empty)
//   alternatebg=[not ]N        on the item table: the row's alternate background
//   Nface, Ncolor, ...         style attributes applied when the Boolean
//                              property N is true (in the alphabetical order
//                              of the names; later ones win), and "hot..."
//                              ones on the cell under the mouse.
// Property names ignore case. The prototype row (measured for the row
// heights) shows sample texts of the widest expected length instead of
// values: "lengthreference" when given, else 21 nines for integers, "Yes"
// for Booleans, the date-time 36872.993035 formatted and followed by "X",
// "–922337203685477.5808" for other floats, and an 814-character filler for
// anything else; its conditions take their defaults and every state style
// applies.
//
// A property tag naming an unknown property is left out of real rows. A
// getter that raises while a row is built is reported once per property
// and row build through the library's error report; its tag shows the
// "emptytext" (or "n/a") and the build goes on.

#include <Pavex/PavexCustomViewTableRenderer.h>
#include <Pavex/PavexProperties.h>

#include <cstdint>
#include <set>
#include <string>

namespace Pavex {

// The texts of Boolean values and of an empty one.
inline constexpr char SPublishedNo[] = "No";
inline constexpr char SPublishedYes[] = "Yes";
inline constexpr char SPublishedNotAvailable[] = "n/a";

enum TPublishedTagKind : std::uint8_t { ptkPlain = 0, ptkProgressBar = 1, ptkCheckBox = 2, ptkGroupButton = 3 };

class PAVEX_EXPORT TPavexPublishedTableBuilder : public TPavexCustomViewTableBuilder {
public:
    TPavexPublishedTableBuilder(TPavexCustomViewTableItem* item, bool isTip, TPavexTable* table);
    ~TPavexPublishedTableBuilder() override;

    void Build() override;

    // The property tag being built.
    std::string PropName;
    const TPropInfo* PropInfo = nullptr;
    std::uint8_t TagKind = ptkPlain;

    // The prototype's sample of texts of no known width (814 characters).
    static const std::string& LongSampleText();
    // The sample date-time (12 December 2000, 23:49:58.224).
    static constexpr double SAMPLE_DATE_TIME = 36872.993035;

    // A "visible" or "alternatebg" condition: "[not ]property".
    bool Evaluate(const std::string& condition, bool defaultValue);

protected:
    // The object whose properties fill the current row (may be null).
    virtual TObject* GetPublishedObject() = 0;
    // The class whose properties the tags name.
    virtual const TClass* GetPublishedClass() = 0;

    bool CellPrepare(TBuilderCallbackObject& callback) override;
    bool TagPrepare(TBuilderCallbackObject& callback) override;
    void GetTagText(TBuilderCallbackObject& callback, std::string& text) override;
    void GetTagObject(TBuilderCallbackObject& callback) override;
    void GetCellStyle(TBuilderCallbackObject& callback, TStyleObject& style) override;
    void GetTagStyle(TBuilderCallbackObject& callback, TStyleObject& style) override;

    void SetupTag(TBuilderCallbackObject& callback);
    void ApplyStyles(TBuilderCallbackObject& callback, TStyleObject& style);

private:
    // Runs a read of the property; a failure is reported (once per
    // property in this build) and answers false.
    template <class F>
    bool Read(const TPropInfo& info, F&& read);
    std::string SampleText(TBuilderCallbackObject& callback) const;
    std::string ValueText(TBuilderCallbackObject& callback);

    std::set<std::string> m_Reported;
};

} // namespace Pavex
