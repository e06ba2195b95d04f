// Feeds arbitrary bytes to the ASN.1 decoder: it must fail with its own
// exceptions, never read out of bounds, recurse without bound or allocate
// what the data merely claims. The nodes it builds are then walked.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskParser/VorskASNNode.h>
#include <VorskParser/VorskASNParser.h>
#include <VorskParser/VorskASNTree.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

std::size_t Walk(const VorskParser::BaseASNNode& node)
{
    if (node.IsPrimitive())
        return static_cast<std::size_t>(node.GetType());
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < node.NumberOfChildren(); ++i)
        sum += Walk(*node.GetChild(i));
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vorsk::ByteStreamBuf input(std::string_view(reinterpret_cast<const char*>(data), size));
    VorskParser::ASNTree tree;
    VorskParser::ASNParser parser;
    try {
        parser.Parse(input, tree);
    } catch (const Vorsk::BaseException&) {
    }
    volatile std::size_t sum = 0;
    for (std::uint32_t i = 0; i < tree.NumberOfNodes(); ++i)
        sum = sum + Walk(*tree.GetNode(i));
    return 0;
}
