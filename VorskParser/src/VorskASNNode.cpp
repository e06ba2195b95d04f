/*
 * Implements the parts of the ASN.1 node classes that are not inline. The type and child accessors
 * of BaseASNNode throw through WrongNodeType, so a node class answers only those calls that it
 * overrides.
 */
#include <VorskParser/VorskASNException.h>
#include <VorskParser/VorskASNNode.h>

#include <algorithm>
#include <limits>

namespace VorskParser {

BaseASNNode::~BaseASNNode() = default;

void BaseASNNode::WrongNodeType()
{
    throw ASNWrongNodeTypeException(u"Function called on wrong node type!");
}

ASNType BaseASNNode::GetType() const
{
    WrongNodeType();
}

bool BaseASNNode::HasChildren() const
{
    WrongNodeType();
}

std::uint32_t BaseASNNode::NumberOfChildren() const
{
    WrongNodeType();
}

Vorsk::SmartPtr<BaseASNNode> BaseASNNode::GetChild(std::uint32_t) const
{
    WrongNodeType();
}

void BaseASNNode::AddChild(const Vorsk::SmartPtr<BaseASNNode>&)
{
    WrongNodeType();
}

ConstructedASNNode::~ConstructedASNNode() = default;

Vorsk::SmartPtr<BaseASNNode> ConstructedASNNode::GetChild(std::uint32_t index) const
{
    // Also catches every index on a node without children.
    if (index >= m_Children.size())
        throw ASNIndexOutOfRangeException(u"The node has no child at this index.");
    return m_Children[index];
}

namespace {

// Times before 1970 become 0 and those past 2^31 - 1 seconds, in January 2038, become that limit,
// because a plain cast would wrap around.
Vorsk::DateTime Clamped(std::int64_t seconds)
{
    return Vorsk::DateTime(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(seconds, 0, std::numeric_limits<std::int32_t>::max())));
}

} // namespace

// The base holds the clamped time, while `m_Seconds` keeps the full value.
ASNTimeNode::ASNTimeNode(std::int64_t seconds, std::int32_t contextTag)
    : ASNDateTimeNode(Clamped(seconds), ASN_DATE_TIME, contextTag), m_Seconds(seconds)
{
}

ASNTimeNode::~ASNTimeNode() = default;

// Instantiates the members for each value type that a primitive node holds here.
template class PrimitiveASNNode<long long>;
template class PrimitiveASNNode<ASNVLongInt>;
template class PrimitiveASNNode<std::u16string>;
template class PrimitiveASNNode<bool>;
template class PrimitiveASNNode<Vorsk::BitVector>;
template class PrimitiveASNNode<std::string>;
template class PrimitiveASNNode<double>;
template class PrimitiveASNNode<Vorsk::DateTime>;
template class PrimitiveASNNode<std::vector<std::int32_t>>;

} // namespace VorskParser
