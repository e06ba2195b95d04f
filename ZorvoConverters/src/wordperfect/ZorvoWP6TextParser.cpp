#include <ZorvoConverters/ZorvoWPTextParser.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

namespace ZorvoConvertersNS {

namespace {

// What a 6.x character byte appends; WP6_NOTHING for none.
constexpr char16_t WP6_NOTHING = 0xFFFF;

constexpr auto WP6_CHARACTERS = [] {
    struct Table {
        char16_t characters[0xD0];
    } table{};
    for (char16_t& character : table.characters)
        character = WP6_NOTHING;
    // 0x01-0x20: the most used letters of character set 1.
    constexpr char16_t international[] = {0x00E5, 0x00C5, 0x00E6, 0x00C6, 0x00E4, 0x00C4, 0x00E1, 0x00E0,
                                          0x00E2, 0x00E3, 0x00C3, 0x00E7, 0x00C7, 0x00EB, 0x00E9, 0x00C9,
                                          0x00E8, 0x00E9, 0x00ED, 0x00F1, 0x00D1, 0x00F8, 0x00D8, 0x00F5,
                                          0x00D5, 0x00F6, 0x00D6, 0x00FC, 0x00DC, 0x00FA, 0x00F9, 0x00DF};
    for (int byte = 0x01; byte <= 0x20; ++byte)
        table.characters[byte] = international[byte - 1];
    for (int byte = 0x21; byte <= 0x7E; ++byte)
        table.characters[byte] = static_cast<char16_t>(byte);
    table.characters[0x7F] = u'\0';
    table.characters[0x80] = table.characters[0x81] = table.characters[0xA0] = u' ';
    table.characters[0x84] = table.characters[0xA9] = u'-';
    // Soft and hard line, page and column ends.
    for (int byte = 0xB0; byte <= 0xCF; ++byte)
        table.characters[byte] = u'\n';
    return table;
}();

enum WP6FixedKind : std::uint8_t { WP6_EXTENDED, WP6_TEXT_SWITCH, WP6_ATTRIBUTE_ON, WP6_ATTRIBUTE_OFF, WP6_SKIPPED };

// The fixed-length functions 0xF0-0xFF: kind and total length, code byte
// and closing copy included.
constexpr struct {
    WP6FixedKind kind;
    std::uint8_t length;
} WP6_FIXED_FUNCTIONS[16] = {
    {WP6_EXTENDED, 4}, {WP6_TEXT_SWITCH, 5}, {WP6_ATTRIBUTE_ON, 3}, {WP6_ATTRIBUTE_OFF, 3},
    {WP6_SKIPPED, 3},  {WP6_SKIPPED, 3},     {WP6_SKIPPED, 4},      {WP6_SKIPPED, 4},
    {WP6_SKIPPED, 4},  {WP6_SKIPPED, 5},     {WP6_SKIPPED, 5},      {WP6_SKIPPED, 6},
    {WP6_SKIPPED, 6},  {WP6_SKIPPED, 8},     {WP6_SKIPPED, 8},      {WP6_SKIPPED, 255},
};

constexpr std::uint8_t WP6_END_OF_LINE_GROUP = 0xD0;
constexpr std::uint8_t WP6_FONT_GROUP = 0xD4;
constexpr std::uint8_t WP6_FONT_SIZE_CHANGE = 0x1B;
constexpr std::uint8_t WP6_TAB_GROUP = 0xE0;
// Code, subfunction, length, and the closing code byte and length.
constexpr std::uint16_t WP6_MIN_LENGTH = 7;
// The head already read: code, subfunction and length.
constexpr std::uint16_t WP6_HEAD = 4;
// Bytes before the size in a font size change, and the size itself.
constexpr std::uint16_t WP6_SIZE_OFFSET = 6;
constexpr std::uint16_t WP6_SIZE_WIDTH = 2;
// Font sizes are stored in 1/50 point.
constexpr std::uint16_t WP6_SIZE_UNITS = 50;

} // namespace

WP6TextParser::WP6TextParser(Vorsk::BinaryStreamBuf& input, std::uint32_t options,
                             const std::atomic<bool>& stopFlag, OutputDevice& output)
    : WPTextParser(input, options, stopFlag, output)
{
}

WP6TextParser::~WP6TextParser() = default;

WPTextParser::ByteClass WP6TextParser::Classify(std::uint8_t byte) const
{
    if (byte < 0xD0)
        return CHARACTER;
    if (byte <= 0xE2)
        return VARIABLE_FUNCTION;
    return byte < 0xF0 ? INVALID : FIXED_FUNCTION;
}

void WP6TextParser::HandleCharacter(std::uint8_t byte)
{
    if (byte < 0xD0 && WP6_CHARACTERS.characters[byte] != WP6_NOTHING)
        Append(WP6_CHARACTERS.characters[byte]);
}

void WP6TextParser::HandleFixedFunction(std::uint8_t code)
{
    if (code < 0xF0)
        throw CorruptedDocumentException();
    const auto& function = WP6_FIXED_FUNCTIONS[code - 0xF0];
    switch (function.kind) {
    case WP6_EXTENDED:
        ExtendedCharacterFunction();
        break;
    case WP6_TEXT_SWITCH:
        TextEnabled(GetByte() != 0);
        Skip(3);
        break;
    case WP6_ATTRIBUTE_ON:
    case WP6_ATTRIBUTE_OFF:
        AttributeFunction(function.kind == WP6_ATTRIBUTE_ON);
        break;
    case WP6_SKIPPED:
        Skip(function.length - 1u);
        break;
    }
}

void WP6TextParser::HandleVariableFunction(std::uint8_t code)
{
    std::uint8_t subfunction = 0;
    const std::uint16_t length = VariableFunctionHead(subfunction, WP6_MIN_LENGTH);
    // The bytes of the function read so far.
    std::uint32_t read = WP6_HEAD;
    if (length > WP6_MIN_LENGTH) {
        if (code == WP6_END_OF_LINE_GROUP) {
            Append(u'\n');
        } else if (code == WP6_TAB_GROUP) {
            Append(u' ');
        } else if (code == WP6_FONT_GROUP && subfunction == WP6_FONT_SIZE_CHANGE &&
                   length >= WP6_HEAD + WP6_SIZE_OFFSET + WP6_SIZE_WIDTH) {
            // Only a function long enough to hold the size has one: reading
            // past its end would take the next function's bytes.
            Skip(WP6_SIZE_OFFSET);
            Writer().SetFontSize(GetWord() / WP6_SIZE_UNITS);
            read += WP6_SIZE_OFFSET + WP6_SIZE_WIDTH;
        }
    }
    Skip(length - read);
}

} // namespace ZorvoConvertersNS
