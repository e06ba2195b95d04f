#pragma once
// The converted-stream writer lives with the corpus loader, which the tools
// and benchmarks share.
#include "../../tools/corpus/include/KeywordIndexCorpus/ConvertedDocumentWriter.h"
