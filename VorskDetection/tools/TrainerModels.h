#pragma once
// Builds the two models of the detection library from the training
// corpus, and measures them on the held-out pages.
//
// Both models give each n-gram a distribution over the classes, in
// percent: the share of the class among the n-gram's relative frequencies
// (its count over the class's windows), rounded so that the row adds up to
// 100. The language model then marks with -50 the languages in which an
// n-gram with a non-ASCII byte is all but absent (evidence against them).
// The rows kept are the model's fixed count: the charset model keeps the
// most frequent byte pairs that hold a special byte (pairs of plain ASCII
// say nothing about a charset and would only blur the scores); the
// language model keeps the trigrams with the highest frequency weighted by
// how much they favour one class. A few rows are fixed by the format's
// documentation and written as given.

#include "TrainerCorpus.h"

#include <ostream>
#include <string>

namespace DetectionTrainer {

// The blob of the charset model "CHAR" and of the language model "LANG".
std::string BuildCharsetModel(const Corpus& corpus);
std::string BuildLanguageModel(const Corpus& corpus);

// Re-encodes UTF-8 text with iconv(3) ("CP1252//TRANSLIT", "UTF-16LE"...).
// Characters the target lacks are transliterated or dropped.
std::string Reencode(const std::string& utf8, const std::string& charset);

// Prints, per class, how the held-out pages fare with the two blobs.
void ReportHeldOut(const Corpus& corpus, const std::string& charsetBlob, const std::string& languageBlob,
                   std::ostream& out);

} // namespace DetectionTrainer
