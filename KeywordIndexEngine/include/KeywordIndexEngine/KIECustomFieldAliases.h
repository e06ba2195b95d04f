#pragma once
// Where a query resolves custom-field aliases: the container keeps a map
// from alias to field name that its administrators edit. The parsed query
// takes a copy of it once, so later edits do not change a parsed query.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <map>
#include <string>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KIECustomFieldAliases {
public:
    // Lower-case alias without "@" -> lower-case field name without "@".
    using AliasMap = std::map<std::u16string, std::u16string>;

    virtual ~KIECustomFieldAliases() = default;

    // Replaces `aliases` with a copy of the current map, taken under the
    // owner's read lock so that it is consistent.
    virtual void CopyCustomFieldAliases(AliasMap& aliases) const = 0;
};

} // namespace Tolvan
