#pragma once
// The addresses of attached documents.
//
// A document found inside another one (an archive's member, a mail's
// attachment, an XML file's record) is addressed as its parent: the
// parent's address, "?" and the attachment's own part (the member's name,
// the attachment's step, the record's path), which is never empty. So the
// attachments of a document are exactly the addresses that start with its
// address and "?": they go with it when it is replaced or deleted, and no
// attachment can stand for another document of the parent's source.
//
// Every level below a crawled document adds one "?" at least (a part may
// hold "?" of its own), so the separators after the crawled document's
// address never count fewer levels than the attachment lies below it.

#include <cstdint>
#include <string>

namespace Tolvan::AttachmentAddress {

inline constexpr char16_t SEPARATOR = u'?';

// Whether `address` is the address of an attachment of the document at
// `parent`: the parent's address, the separator, then at least one more
// character. Compared unit for unit.
inline bool IsOf(const std::u16string& parent, const std::u16string& address)
{
    return address.size() > parent.size() + 1 && address[parent.size()] == SEPARATOR &&
           address.compare(0, parent.size(), parent) == 0;
}

// The separators of `address` after the address of the crawled document
// `crawled` it was found in: at least its level below that document. An
// address that does not lie below `crawled` counts every separator it has.
inline std::uint32_t LevelsBelow(const std::u16string& crawled, const std::u16string& address)
{
    const std::size_t start = address.compare(0, crawled.size(), crawled) == 0 ? crawled.size() : 0;
    std::uint32_t levels = 0;
    for (std::size_t i = start; i < address.size(); ++i)
        levels += address[i] == SEPARATOR ? 1 : 0;
    return levels;
}

} // namespace Tolvan::AttachmentAddress
