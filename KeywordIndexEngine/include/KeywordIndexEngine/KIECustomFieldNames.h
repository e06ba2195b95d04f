#pragma once
// Where did-you-mean finds the custom-field names a query may use: the
// slice's lexicon knows every field it has indexed and every alias of a
// field name. The query corrector reads them through this interface only
// (given the lexicon itself, it reads the lexicon's list through it).

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <set>
#include <string>

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KIECustomFieldNames {
public:
    virtual ~KIECustomFieldNames() = default;

    // Adds to `names` every known field name and every alias, narrow, each
    // with its leading "@". Any thread may call it.
    virtual void GetCustomFieldsNameList(std::set<std::string>& names) const = 0;
};

} // namespace Tolvan
