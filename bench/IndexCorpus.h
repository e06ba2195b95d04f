#pragma once
// The corpus of the index benchmarks: the conversion step's stand-in shared
// with the tools (KeywordIndexEngine/tools/corpus), under the benchmarks'
// older name.
#include "../KeywordIndexEngine/tools/corpus/include/KeywordIndexCorpus/IndexCorpus.h"

namespace IndexBench = KeywordIndexCorpus;
