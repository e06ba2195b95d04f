#pragma once
// The HTML converter's walk of a parsed page: the text of every text node
// in document order, with the attribute bits of the elements around it and
// the link of the anchor around it, and the white space that block
// elements stand for, sent to the converter's output wrapper.

#include "ZorvoHTMLOutputDeviceWrapper.h"

#include <VorskParser/VorskHtmlDocTree.h>

#include <atomic>
#include <cstdint>

namespace ZorvoConvertersNS::HTMLTextWalk {

// The attribute bit of one element, from the first of its keyword's bits
// in this order: large (8), bold (1), italic (2), underline (4); else 0.
std::uint32_t GetNodeAttributes(const VorskParser::HtmlDocTree::HtmlTreeNode& node);

// Walks `nodes` and their descendants. An anchor with a non-empty href
// writes its alt text at once and gives its href to the texts inside it; an
// anchor whose href is empty is skipped with its content. A space tag adds
// its white space before its content and, when it has content, after it.
// The walk keeps its own stack, so the depth of the tree costs heap, not
// thread stack. The stop flag is read before every node: StopException
// once it is raised.
void RecursiveGetText(const VorskParser::HtmlDocTree::NodeList& nodes, const std::atomic<bool>& stopFlag,
                      HTMLConverter::OutputDeviceWrapper& output);

} // namespace ZorvoConvertersNS::HTMLTextWalk
