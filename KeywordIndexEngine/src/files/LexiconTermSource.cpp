/*
 * Defines the term source's destructor out of line, with default behaviour.
 */
#include <KeywordIndexEngine/LexiconTermSource.h>

namespace Tolvan {

LexiconTermSource::~LexiconTermSource() = default;

} // namespace Tolvan
