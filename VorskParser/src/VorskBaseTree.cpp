#include <VorskParser/VorskBaseTree.h>

#include <ostream>
#include <utility>

namespace VorskParser {

namespace {

// UTF-16 as the wide characters of the C++ streams (UTF-32 on Linux); a
// lone surrogate becomes U+FFFD.
std::wstring Widen(const std::u16string& text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            wide.push_back(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            wide.push_back(L'\xFFFD');
        } else {
            wide.push_back(static_cast<wchar_t>(unit));
        }
    }
    return wide;
}

std::wstring NodeText(const BaseTreeNode& node)
{
    std::u16string text;
    node.DumpNode(text);
    return Widen(text);
}

} // namespace

BaseTreeNode::BaseTreeNode() = default;

BaseTreeNode::~BaseTreeNode() = default;

Vorsk::SmartPtr<BaseTreeNode> BaseTreeNode::AddTreeNode(Vorsk::SmartPtr<BaseTreeNode> child)
{
    m_Children.push_back(child);
    return child;
}

BaseTree::BaseTree() = default;

BaseTree::~BaseTree() = default;

Vorsk::SmartPtr<BaseTreeNode> BaseTree::CreateRootNode(const Vorsk::SmartPtr<BaseTreeNode>& node)
{
    m_Root = node;
    return m_Root;
}

void BaseTree::DumpTree(std::wostream& stream) const
{
    if (m_Root.IsNull()) {
        stream << std::wstring(L"\n\nTREE IS EMPTY\n\n") << std::endl;
        return;
    }
    stream << std::wstring(L"\n") << NodeText(*m_Root) << std::wstring(L"\n-----------\n") << std::endl;
    int depth = 0;
    RecursiveDumpTree(m_Root->Begin(), m_Root->End(), stream, depth);
}

void BaseTree::RecursiveDumpTree(BaseTreeNode::Children::const_iterator first,
                                 BaseTreeNode::Children::const_iterator last, std::wostream& stream,
                                 int& depth) const
{
    // Three spaces under the first level, four more for each further one.
    const std::wstring indent = depth > 0 ? std::wstring(static_cast<std::size_t>(4 * depth - 1), L' ') : L"";
    for (; first != last; ++first) {
        const BaseTreeNode& child = **first;
        if (depth == 0)
            stream << std::wstring(L"|\no-- ") << NodeText(child) << std::endl;
        else
            stream << std::wstring(L"|") << indent << std::wstring(L"|\n|") << indent << std::wstring(L"o-- ")
                   << NodeText(child) << std::endl;
        if (child.HasChild()) {
            ++depth;
            RecursiveDumpTree(child.Begin(), child.End(), stream, depth);
        }
    }
    // With the raise before each nested call, this restores the caller's
    // depth.
    --depth;
}

} // namespace VorskParser
