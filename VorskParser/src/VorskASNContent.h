#pragma once
// The content decoders of the ASN.1 primitive types. Each takes the whole
// content octets of one value and raises ASNInvalidEncodingException for
// content that breaks its type's rules.

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace VorskParser {

class BaseASNNode;

namespace ASNContent {

// The node of a primitive value with `tagNumber` and `content`, tagged
// `contextTag`; null for the end-of-contents element (tag number 0).
Vorsk::SmartPtr<BaseASNNode> MakePrimitiveNode(std::int32_t tagNumber, const std::string& content,
                                               std::int32_t contextTag);

} // namespace ASNContent
} // namespace VorskParser
