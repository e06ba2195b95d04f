#pragma once
// ASNTree: the top-level values of decoded ASN.1 input, in input order.
// Each constructed value holds its own children (VorskASNNode.h). The tree
// holds one counted reference to each top-level node; it is changed by one
// thread at a time.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskParser/VorskASNNode.h>

#include <cstdint>

namespace VorskParser {

class VORSKPARSER_EXPORT ASNTree {
public:
    ASNTree();
    ~ASNTree();

    bool IsEmpty() const { return m_Nodes.empty(); }
    std::uint32_t NumberOfNodes() const { return static_cast<std::uint32_t>(m_Nodes.size()); }
    // Raises ASNIndexOutOfRangeException for an index not below
    // NumberOfNodes().
    Vorsk::SmartPtr<BaseASNNode> GetNode(std::uint32_t index) const;

    // Releases every node.
    void Reset() { m_Nodes.clear(); }
    void AddNode(const Vorsk::SmartPtr<BaseASNNode>& node) { m_Nodes.push_back(node); }

private:
    Vorsk::RefCountVector<BaseASNNode> m_Nodes;
};

} // namespace VorskParser
