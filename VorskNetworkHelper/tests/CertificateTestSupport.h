#pragma once
// Helpers of the certificate tests.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskParser/VorskASNParser.h>

#include <string>

namespace VorskNetwork::Testing {

// The tree of DER-encoded bytes.
inline VorskParser::ASNTree DecodeDer(const std::string& der)
{
    Vorsk::ByteStreamBuf input(der);
    VorskParser::ASNTree tree;
    VorskParser::ASNParser parser;
    parser.Parse(input, tree);
    return tree;
}

} // namespace VorskNetwork::Testing
