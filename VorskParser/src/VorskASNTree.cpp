#include <VorskParser/VorskASNException.h>
#include <VorskParser/VorskASNTree.h>

namespace VorskParser {

ASNTree::ASNTree() = default;

ASNTree::~ASNTree() = default;

Vorsk::SmartPtr<BaseASNNode> ASNTree::GetNode(std::uint32_t index) const
{
    if (index >= m_Nodes.size())
        throw ASNIndexOutOfRangeException(u"The tree has no node at this index.");
    return m_Nodes[index];
}

} // namespace VorskParser
