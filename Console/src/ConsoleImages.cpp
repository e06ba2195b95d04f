/*
 * Turns rows of characters into two lists of 16 x 16 pictures, one for the rows of the view and
 * one for the tool bar. Picture looks each character up in LEGEND and marks the background colour
 * transparent; MakeImages and MakeToolbarImages add the pictures in index order. Each list is
 * built at the first call of its accessor and shared from then on. Because LEGEND is itself built
 * during static initialisation, that first call must not come from another file's static
 * initialiser.
 */
#include "ConsoleImages.h"

#include <Pavex/PavexColors.h>

#include <string>
#include <utility>
#include <vector>

namespace KytoConsole {

namespace {

// Serves both as the colour of '.' and as the bitmap's transparent colour. The two must stay
// equal, or the background would be painted.
constexpr Pavex::Color TRANSPARENT = Pavex::clFuchsia;

// Colour numbers hold blue, green and red from the high byte to the low one: 'r' is 0x3030D8, so
// red is D8 and green and blue are 30. For g, b, y and r the capital letter is a darker shade,
// used for edges.
const std::vector<std::pair<char, Pavex::Color>> LEGEND = {
    {'.', TRANSPARENT},        {'k', Pavex::clBlack}, {'w', Pavex::clWhite},  {'g', 0x2E9E2E},
    {'G', 0x1A6B1A},           {'b', 0xD07830},       {'B', 0x8A4A1A},        {'y', 0x20C8F8},
    {'Y', 0x1090C0},           {'r', 0x3030D8},       {'R', 0x1A1A8A},        {'s', Pavex::clSilver},
    {'d', Pavex::clGray},      {'o', 0x30A0E8},
};

// Expects 16 rows of 16 characters, to fit the lists. The top edge of a disc, for example, is 5
// dots, 6 edge characters and 5 dots.
Pavex::TBitmap Picture(const std::vector<std::string>& rows)
{
    Pavex::TBitmap bitmap = Pavex::TBitmap::FromRows(rows, LEGEND);
    bitmap.TransparentColor = TRANSPARENT;
    return bitmap;
}

// The position of an Add is the picture's index, which view items hand out as their ImageIndex.
// Add new pictures at the end; one put in between would shift the indexes after it and give rows
// the wrong icon.
Pavex::TImageList MakeImages()
{
    Pavex::TImageList list(16, 16);
    // 0: done, a green tick.
    list.Add(Picture({"................", "................", "..............G.", ".............GG.",
                      "............Ggg.", "...........Ggg..", "..G.......Ggg...", ".GgG.....Ggg....",
                      ".GggG...Ggg.....", "..GggG.Ggg......", "...GggGgg.......", "....Gggg........",
                      ".....GG.........", "................", "................", "................"}));
    // 1: running, a blue disc with a white arrow.
    list.Add(Picture({"................", ".....BBBBBB.....", "...BBbbbbbbBB...", "..BbbbbbbbbbbB..",
                      "..Bbbbbwbbbbbb..", ".Bbbbbbwwbbbbbb.", ".Bbwwwwwwwbbbbb.", ".Bbwwwwwwwwbbbb.",
                      ".Bbwwwwwwwbbbbb.", ".Bbbbbbwwbbbbbb.", "..Bbbbbwbbbbbb..", "..BbbbbbbbbbbB..",
                      "...BBbbbbbbBB...", ".....BBBBBB.....", "................", "................"}));
    // 2: important, a blue disc with a white "i".
    list.Add(Picture({"................", ".....BBBBBB.....", "...BBbbbbbbBB...", "..Bbbbbwwbbbbb..",
                      "..Bbbbbwwbbbbb..", ".Bbbbbbbbbbbbbb.", ".Bbbbbwwwbbbbbb.", ".Bbbbbbwwbbbbbb.",
                      ".Bbbbbbwwbbbbbb.", ".Bbbbbbwwbbbbbb.", "..Bbbbbwwbbbbb..", "..Bbbbwwwwbbbb..",
                      "...BBbbbbbbBB...", ".....BBBBBB.....", "................", "................"}));
    // 3: warning, a yellow triangle with a black "!".
    list.Add(Picture({"................", ".......YY.......", "......YyyY......", "......YyyY......",
                      ".....YykkyY.....", ".....YykkyY.....", "....YyykkyyY....", "....YyykkyyY....",
                      "...YyyykkyyyY...", "...YyyykkyyyY...", "..YyyyyyyyyyyY..", "..YyyyykkyyyyY..",
                      ".YyyyyykkyyyyyY.", ".YYYYYYYYYYYYYY.", "................", "................"}));
    // 4: error, a red disc with a white cross.
    list.Add(Picture({"................", ".....RRRRRR.....", "...RRrrrrrrRR...", "..RrrrrrrrrrrR..",
                      "..RrwwrrrrwwrR..", ".RrrwwwrrwwwrrR.", ".RrrrwwwwwwrrrR.", ".RrrrrwwwwrrrrR.",
                      ".RrrrrwwwwrrrrR.", ".RrrrwwwwwwrrrR.", "..RrwwwrrwwwrR..", "..RrwwrrrrwwrR..",
                      "...RRrrrrrrRR...", ".....RRRRRR.....", "................", "................"}));
    return list;
}

// Numbered apart from the row icons: index 0 is the copy glyph here and the green tick there, so
// an index only has meaning together with its list.
Pavex::TImageList MakeToolbarImages()
{
    Pavex::TImageList list(16, 16);
    // 0: copy, two pages.
    list.Add(Picture({"................", ".dddddddd.......", ".dwwwwwwd.......", ".dwkkkkwd.......",
                      ".dwwwwwwd.......", ".dwkkkdddddddd..", ".dwwwwdwwwwwwd..", ".dwkkkdwkkkkwd..",
                      ".dwwwwdwwwwwwd..", ".ddddddwkkkkwd..", "......dwwwwwwd..", "......dwkkkkwd..",
                      "......dwwwwwwd..", "......dddddddd..", "................", "................"}));
    // 1: connect, a plug.
    list.Add(Picture({"................", "....k....k......", "....k....k......", "....k....k......",
                      "..kkkkkkkkkk....", "..kssssssssk....", "..kssssssssk....", "..kssssssssk....",
                      "...kssssssk.....", "....kssssk......", ".....kggk.......", "......gg........",
                      "......gg........", "......gg........", "......gg........", "................"}));
    // 2: scroll lock, a padlock.
    list.Add(Picture({"................", ".....kkkkk......", "....k.....k.....", "...k.......k....",
                      "...k.......k....", "...k.......k....", ".kkkkkkkkkkkkk..", ".koooooooooook..",
                      ".kooooookkooook.", ".kooooookkooook.", ".kooooookoooook.", ".kooooookoooook.",
                      ".koooooooooook..", ".kkkkkkkkkkkkk..", "................", "................"}));
    return list;
}

} // namespace

const Pavex::TImageList& Images()
{
    // A function's static is initialised once even if several threads call, and lives until the
    // program ends, so callers such as the row builder may keep a pointer to the list.
    static const Pavex::TImageList s_Images = MakeImages();
    return s_Images;
}

const Pavex::TImageList& ToolbarImages()
{
    static const Pavex::TImageList s_Images = MakeToolbarImages();
    return s_Images;
}

} // namespace KytoConsole
