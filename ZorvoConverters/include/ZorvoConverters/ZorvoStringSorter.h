#pragma once
// StringSorter: puts the positioned strings of one page into reading order
// for the text output device.
//
// The device hands over the page's strings in arrival order, each as a
// line of its own; the sorter
//   1. groups the lines into columns by font size and closeness (a line
//      joins the first column, in creation order, of its font size that
//      ends just above it or overlaps it vertically and overlaps it
//      horizontally by enough);
//   2. merges columns that lie inside one another horizontally (widened
//      by 0.7 font sizes) and touch vertically, the first matching pair in
//      list order first, until no pair matches;
//   3. orders the columns: of two that overlap horizontally the higher
//      comes first (the left one when their tops are equal), and columns
//      that no chain of such precedences relates go left to right;
//   4. drops, unless the device's output flags keep secondary text, the
//      columns made only of lines that start with secondary text (string
//      bits 0x10, 0x20) and hold fewer than 100 code units together;
//   5. emits each column's lines in arrival order, a font size change
//      across columns ending the line before it with a line feed;
//   6. joins consecutive lines of one column that stand on the same base
//      line (font sizes within 0.0001, Y within 0.1), with a blank between
//      them unless one is there already.
// A page that keeps fewer than two columns keeps its arrival order (and
// drops each secondary line by itself unless kept), as does a page whose
// lines would form more than MAX_COLUMNS columns.
//
// The work is bounded on any page: precedences are resolved once per page
// into a reachability table; the comparison is not always a strict weak
// order (tops equal within 0.0001 can chain into a cycle), so columns are
// ordered by a sort that stays within the list and ends whatever it
// answers; the merge pass re-examines only the pairs a merge changed.
// NaN and infinite coordinates fail every closeness test and open columns
// of their own.
//
// Lines hold pointers to the caller's strings: the sorter appends blanks
// and line feeds to their texts but never frees them.

#include <cstdint>
#include <vector>

namespace ZorvoConvertersNS {

class ConverterString;
class OutputDevice;

class StringSorter {
public:
    using Line = std::vector<ConverterString*>;
    using Lines = std::vector<Line>;

    // More columns than this on a page: the page keeps its arrival order.
    static constexpr std::uint32_t MAX_COLUMNS = 500;

    // What one Sort did, for tests and measurements.
    struct Counters {
        // Closeness tests of lines and columns, merge tests and column comparisons.
        std::uint64_t Comparisons = 0;
        // Columns after merging; 0 when there were fewer than two or too many.
        std::uint32_t Columns = 0;
    };

    StringSorter() = delete;

    // Appends the page's lines to `result` in reading order. Every line
    // holds at least one string. The device's output flags say whether
    // secondary text is kept.
    static void Sort(const Lines& lines, const OutputDevice& device, Lines& result, Counters* counters = nullptr);
    static void Sort(const Lines& lines, bool keepSecondaryText, Lines& result, Counters* counters = nullptr);
};

} // namespace ZorvoConvertersNS
