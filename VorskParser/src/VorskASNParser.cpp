#include <VorskParser/VorskASNParser.h>

#include "VorskASNContent.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskParser/VorskASNException.h>
#include <VorskParser/VorskASNNode.h>
#include <VorskParser/VorskASNTree.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace VorskParser {

namespace {

// No enclosing value: the input's end is the only bound.
constexpr std::uint64_t NO_LIMIT = std::numeric_limits<std::uint64_t>::max();

[[noreturn]] void Invalid(const char16_t* text)
{
    throw ASNInvalidEncodingException(text);
}

} // namespace

// Reads the input in blocks and decodes values from it. Offsets count the
// octets consumed since the input's start, in 64 bits.
class ASNParser::Decoder {
public:
    struct Identifier {
        std::int32_t tagClass = 0;
        PrimitiveOrConstructed form = PRIMITIVE;
        std::int32_t number = 0;
    };

    explicit Decoder(Vorsk::BinaryStreamBuf& input) : m_Input(input) { m_Input.SeekG(0); }

    // False at the end of the input, before the first identifier octet.
    bool ReadIdentifier(Identifier& identifier)
    {
        std::uint8_t octet = 0;
        if (!Next(octet))
            return false;
        identifier.tagClass = octet >> 6;
        identifier.form = (octet & 0x20) != 0 ? CONSTRUCTED : PRIMITIVE;
        identifier.number = octet & 0x1F;
        if (identifier.number == 0x1F) {
            // High tag number form: base-128 digits, bit 8 set on all but
            // the last.
            std::int32_t number = 0;
            do {
                if (!Next(octet))
                    throw ASNPrematureEOFException();
                if (number > (std::numeric_limits<std::int32_t>::max() >> 7))
                    Invalid(u"A tag number does not fit in 31 bits.");
                number = number << 7 | (octet & 0x7F);
            } while ((octet & 0x80) != 0);
            identifier.number = number;
        }
        return true;
    }

    std::int64_t ReadLength()
    {
        std::uint8_t octet = 0;
        if (!Next(octet))
            throw ASNPrematureEOFException();
        if (octet < 0x80)
            return octet;
        if (octet == 0x80)
            return INDEFINITE_LENGTH;
        const unsigned count = octet & 0x7F;
        if (count > 8)
            Invalid(u"A length has more than eight octets.");
        std::uint64_t length = 0;
        for (unsigned i = 0; i < count; ++i) {
            if (!Next(octet))
                throw ASNPrematureEOFException();
            length = length << 8 | octet;
        }
        if (length > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            Invalid(u"A length is too large.");
        return static_cast<std::int64_t>(length);
    }

    // Decodes one value that must end by `end`. At the end of the input
    // before the value, returns false when `mayEnd` is set and raises
    // ASNPrematureEOFException otherwise. An end-of-contents element leaves
    // `node` null.
    bool Decode(Vorsk::SmartPtr<BaseASNNode>& node, unsigned depth, std::uint64_t end, bool mayEnd)
    {
        if (depth > MAX_NESTING_DEPTH)
            Invalid(u"Values are nested too deeply.");
        Identifier identifier;
        if (!ReadIdentifier(identifier)) {
            if (mayEnd)
                return false;
            throw ASNPrematureEOFException();
        }
        const std::int64_t length = ReadLength();
        if (m_Offset > end)
            Invalid(u"A value runs past the end of its enclosing value.");
        std::uint64_t contentEnd = end;
        if (length != INDEFINITE_LENGTH) {
            if (static_cast<std::uint64_t>(length) > end - m_Offset)
                Invalid(u"A value runs past the end of its enclosing value.");
            contentEnd = m_Offset + static_cast<std::uint64_t>(length);
        } else if (identifier.form == PRIMITIVE) {
            Invalid(u"A primitive value has an indefinite length.");
        }

        if (identifier.tagClass == CONTEXT_SPECIFIC_CLASS) {
            if (identifier.form == PRIMITIVE)
                node = new ASNOctetStringNode(ReadContent(length), ASN_OCTET_STRING, identifier.number);
            else
                node = DecodeTagged(identifier.number, length, contentEnd, depth);
            return true;
        }
        if (identifier.form == CONSTRUCTED) {
            Vorsk::SmartPtr<BaseASNNode> constructed = new ConstructedASNNode();
            DecodeChildren(*constructed, length, contentEnd, depth);
            node = constructed;
            return true;
        }
        node = ASNContent::MakePrimitiveNode(identifier.number, ReadContent(length), -1);
        return true;
    }

    std::uint64_t Offset() const { return m_Offset; }

private:
    // A constructed context-specific value: an explicit tag around exactly
    // one value, or an implicitly tagged constructed value of none or
    // several.
    Vorsk::SmartPtr<BaseASNNode> DecodeTagged(std::int32_t tag, std::int64_t length, std::uint64_t contentEnd,
                                              unsigned depth)
    {
        if (length == 0)
            return new ConstructedASNNode(tag);
        Vorsk::SmartPtr<BaseASNNode> inner;
        Decode(inner, depth + 1, contentEnd, false);
        if (inner.IsNull()) {
            if (length != INDEFINITE_LENGTH)
                throw ASNEOCException();
            return new ConstructedASNNode(tag);
        }
        // Whether the wrapper ends after the first value: at its end octet
        // or at its end-of-contents element.
        Vorsk::SmartPtr<BaseASNNode> next;
        bool single = m_Offset == contentEnd;
        if (length == INDEFINITE_LENGTH) {
            Decode(next, depth + 1, contentEnd, false);
            single = next.IsNull();
        }
        if (single && inner->Tag() == -1) {
            inner->SetTag(tag);
            return inner;
        }
        Vorsk::SmartPtr<BaseASNNode> constructed = new ConstructedASNNode(tag);
        constructed->AddChild(inner);
        if (single)
            return constructed;
        if (!next.IsNull())
            constructed->AddChild(next);
        DecodeChildren(*constructed, length, contentEnd, depth);
        return constructed;
    }

    // Appends children up to `contentEnd` (definite length) or up to the
    // end-of-contents element (indefinite length).
    void DecodeChildren(BaseASNNode& parent, std::int64_t length, std::uint64_t contentEnd, unsigned depth)
    {
        for (;;) {
            if (length != INDEFINITE_LENGTH && m_Offset >= contentEnd)
                return;
            Vorsk::SmartPtr<BaseASNNode> child;
            Decode(child, depth + 1, contentEnd, false);
            if (child.IsNull()) {
                if (length != INDEFINITE_LENGTH)
                    throw ASNEOCException();
                return;
            }
            parent.AddChild(child);
        }
    }

    // The `length` content octets; the data read, never the length claimed,
    // decides what is allocated.
    std::string ReadContent(std::int64_t length)
    {
        std::string content;
        auto left = static_cast<std::uint64_t>(length);
        while (left != 0) {
            if (m_Position == m_Size && !Fill())
                throw ASNPrematureEOFException();
            const auto count = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, m_Size - m_Position));
            content.append(reinterpret_cast<const char*>(m_Block + m_Position), count);
            m_Position += count;
            m_Offset += count;
            left -= count;
        }
        return content;
    }

    bool Next(std::uint8_t& octet)
    {
        if (m_Position == m_Size && !Fill())
            return false;
        octet = m_Block[m_Position++];
        ++m_Offset;
        return true;
    }

    bool Fill()
    {
        m_Size = m_Input.Get(m_Block, sizeof m_Block);
        m_Position = 0;
        return m_Size != 0;
    }

    Vorsk::BinaryStreamBuf& m_Input;
    std::uint8_t m_Block[4096];
    std::uint32_t m_Size = 0;
    std::uint32_t m_Position = 0;
    std::uint64_t m_Offset = 0;
};

ASNParser::ASNParser() = default;

ASNParser::~ASNParser() = default;

void ASNParser::Parse(Vorsk::BinaryStreamBuf& input, ASNTree& tree)
{
    SetInput(input);
    Vorsk::SmartPtr<BaseASNNode> node;
    while (ReadNextValue(node))
        tree.AddNode(node);
}

void ASNParser::SetInput(Vorsk::BinaryStreamBuf& input)
{
    m_Decoder.reset();
    m_Decoder = std::make_unique<Decoder>(input);
}

bool ASNParser::ReadNextValue(Vorsk::SmartPtr<BaseASNNode>& node)
{
    if (m_Decoder == nullptr)
        return false;
    Vorsk::SmartPtr<BaseASNNode> value;
    if (!m_Decoder->Decode(value, 0, NO_LIMIT, true))
        return false;
    if (value.IsNull())
        throw ASNEOCException();
    node = std::move(value);
    return true;
}

void ASNParser::ReadIdentifier(std::int32_t& tagClass, PrimitiveOrConstructed& form, std::int32_t& tagNumber)
{
    Decoder::Identifier identifier;
    if (m_Decoder == nullptr || !m_Decoder->ReadIdentifier(identifier))
        throw ASNEOFException();
    tagClass = identifier.tagClass;
    form = identifier.form;
    tagNumber = identifier.number;
}

std::int64_t ASNParser::ReadLength()
{
    if (m_Decoder == nullptr)
        throw ASNPrematureEOFException();
    return m_Decoder->ReadLength();
}

} // namespace VorskParser
