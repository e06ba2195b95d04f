#pragma once
// Helpers of the ASN.1 decoder tests: building encodings and decoding them.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskASNNode.h>
#include <VorskParser/VorskASNParser.h>
#include <VorskParser/VorskASNTree.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VorskParser::Testing {

// One value: the identifier octet, the length in the shortest definite
// form, the content.
inline std::string Tlv(int identifier, const std::string& content)
{
    std::string value(1, static_cast<char>(identifier));
    const std::size_t length = content.size();
    if (length < 0x80) {
        value.push_back(static_cast<char>(length));
    } else {
        std::string octets;
        for (std::size_t rest = length; rest != 0; rest >>= 8)
            octets.insert(octets.begin(), static_cast<char>(rest & 0xFF));
        value.push_back(static_cast<char>(0x80 | octets.size()));
        value += octets;
    }
    return value + content;
}

// Every top-level value of `bytes`.
inline ASNTree ParseAll(const std::string& bytes)
{
    Vorsk::ByteStreamBuf input(bytes);
    ASNTree tree;
    ASNParser parser;
    parser.Parse(input, tree);
    return tree;
}

// The single top-level value of `bytes`.
inline Vorsk::SmartPtr<BaseASNNode> ParseOne(const std::string& bytes)
{
    const ASNTree tree = ParseAll(bytes);
    return tree.NumberOfNodes() == 1 ? tree.GetNode(0) : Vorsk::SmartPtr<BaseASNNode>();
}

// The value of a primitive node of the given kind.
template <class T>
T ValueOf(const Vorsk::SmartPtr<BaseASNNode>& node)
{
    return dynamic_cast<const PrimitiveASNNode<T>&>(*node).GetValue();
}

} // namespace VorskParser::Testing
