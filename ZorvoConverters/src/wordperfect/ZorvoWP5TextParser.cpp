#include <ZorvoConverters/ZorvoWPTextParser.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

namespace ZorvoConvertersNS {

namespace {

// What a 5.x character byte appends; WP5_NOTHING for none.
constexpr char16_t WP5_NOTHING = 0xFFFF;

constexpr auto WP5_CHARACTERS = [] {
    struct Table {
        char16_t characters[0xC0];
    } table{};
    for (char16_t& character : table.characters)
        character = WP5_NOTHING;
    for (int byte = 0x21; byte <= 0x7E; ++byte)
        table.characters[byte] = static_cast<char16_t>(byte);
    table.characters[0x0A] = table.characters[0x0C] = u'\n';
    table.characters[0x0B] = table.characters[0x0D] = u'\r';
    table.characters[0x20] = table.characters[0xA0] = u' ';
    table.characters[0xA9] = table.characters[0xAA] = table.characters[0xAB] = u'-';
    return table;
}();

// Total lengths of the fixed-length functions 0xC0-0xCF, code byte and
// closing copy included.
constexpr std::uint8_t WP5_FIXED_LENGTHS[16] = {4, 9, 11, 3, 3, 5, 6, 7, 4, 5, 6, 6, 8, 10, 10, 12};

constexpr std::uint8_t WP5_EXTENDED_CHARACTER = 0xC0;
constexpr std::uint8_t WP5_ATTRIBUTE_ON = 0xC3;
constexpr std::uint8_t WP5_ATTRIBUTE_OFF = 0xC4;
constexpr std::uint8_t WP5_FONT_GROUP = 0xD1;
constexpr std::uint8_t WP5_FONT_CHANGE = 1;
constexpr std::uint8_t WP5_TABLE_GROUP = 0xDC;
constexpr std::uint8_t WP5_TABLE_CELL = 0;
constexpr std::uint8_t WP5_TABLE_ROW = 1;
// The variable-length head after the code: subfunction and length.
constexpr std::uint16_t WP5_MIN_LENGTH = 4;
// Font sizes are stored in 1/50 point.
constexpr std::uint16_t WP5_SIZE_UNITS = 50;

} // namespace

WP5TextParser::WP5TextParser(Vorsk::BinaryStreamBuf& input, std::uint32_t options,
                             const std::atomic<bool>& stopFlag, OutputDevice& output)
    : WPTextParser(input, options, stopFlag, output)
{
}

WP5TextParser::~WP5TextParser() = default;

WPTextParser::ByteClass WP5TextParser::Classify(std::uint8_t byte) const
{
    if (byte < 0xC0)
        return CHARACTER;
    return byte < 0xD0 ? FIXED_FUNCTION : VARIABLE_FUNCTION;
}

void WP5TextParser::HandleCharacter(std::uint8_t byte)
{
    if (byte < 0xC0 && WP5_CHARACTERS.characters[byte] != WP5_NOTHING)
        Append(WP5_CHARACTERS.characters[byte]);
}

void WP5TextParser::HandleFixedFunction(std::uint8_t code)
{
    if (code < 0xC0 || code > 0xCF)
        throw CorruptedDocumentException();
    switch (code) {
    case WP5_EXTENDED_CHARACTER:
        ExtendedCharacterFunction();
        break;
    case WP5_ATTRIBUTE_ON:
    case WP5_ATTRIBUTE_OFF:
        AttributeFunction(code == WP5_ATTRIBUTE_ON);
        break;
    default:
        Skip(WP5_FIXED_LENGTHS[code - 0xC0] - 1u);
        break;
    }
}

void WP5TextParser::HandleVariableFunction(std::uint8_t code)
{
    std::uint8_t subfunction = 0;
    const std::uint16_t length = VariableFunctionHead(subfunction, WP5_MIN_LENGTH);
    // The bytes of the function after its length field read so far.
    std::uint32_t read = 0;
    if (length > WP5_MIN_LENGTH) {
        if (code == WP5_FONT_GROUP) {
            Append(u' ');
            if (subfunction == WP5_FONT_CHANGE) {
                Skip(1);
                Writer().SetFontSize(GetWord() / WP5_SIZE_UNITS);
                read = 3;
            }
        } else if (code == WP5_TABLE_GROUP) {
            if (subfunction == WP5_TABLE_CELL)
                Append(u' ');
            else if (subfunction == WP5_TABLE_ROW)
                Append(u'\n');
        }
    }
    Skip(length - read);
}

} // namespace ZorvoConvertersNS
