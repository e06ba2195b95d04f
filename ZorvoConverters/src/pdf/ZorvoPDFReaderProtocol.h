#pragma once
// What the PDF converter and its reader process ("KytoPDFReader", beside
// the conversion library) say to each other over the process's standard
// input and output. The reader runs poppler, whose text extraction has no
// abort: a page can hold the reader for as long as its content takes (forms
// drawing forms, each level many times over). Out of process, the
// converter ends such a page at once when its conversion is stopped (its
// budget spent, the document dropped, the service stopping) by ending the
// reader, and the process that converts, with every other conversion in
// it, goes on.
//
// Both ends are built together and run on the same machine: numbers go in
// their native form. Every request is a one-byte command and its
// arguments; every request has one answer, in order.
//   hello (from the reader once it starts): u8 1, or u8 0 and a text (the
//     reason the poppler module cannot be loaded)
//   OPEN path            -> u8 opened (the document stays open till CLOSE)
//   LOCKED/PAGES/COPY/ACCESSIBILITY -> i32
//   INFO_TEXT key        -> text (UTF-16)
//   INFO_DATE key        -> i64 (-1: none)
//   PAGE index           -> u8 PageAnswer, then for a page read: f64 width,
//     f64 height, u32 words, and per word its text, f64 xMin yMin xMax
//     yMax, i32 rotation, f64 font size, u8 space after
//   CLOSE                -> u8 1
// A text is a u32 count of code units and the units; a key a u32 count of
// bytes and the bytes.

#include <cstdint>

namespace ZorvoConvertersNS::PDFReaderProtocol {

inline constexpr char READER_PROGRAM[] = "KytoPDFReader";

enum Command : std::uint8_t {
    OPEN = 'O',
    LOCKED = 'L',
    PAGES = 'N',
    COPY = 'C',
    ACCESSIBILITY = 'A',
    INFO_TEXT = 'T',
    INFO_DATE = 'D',
    PAGE = 'P',
    CLOSE = 'X',
};

enum PageAnswer : std::uint8_t {
    PAGE_MISSING = 0,
    PAGE_READ = 1,
    PAGE_OUT_OF_MEMORY = 2,
};

// The longest path or key the reader takes, and the most words and code
// units of a word it is sent: beyond them the other end is out of step.
inline constexpr std::uint32_t MAX_NAME = 1U << 16;
inline constexpr std::uint32_t MAX_TEXT = 1U << 26;
inline constexpr std::uint32_t MAX_WORDS = 1U << 26;

} // namespace ZorvoConvertersNS::PDFReaderProtocol
