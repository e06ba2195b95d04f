#pragma once
// The roots of the two generated suffix tries (defined in the sources that
// the build generates from data/stemmy300.tsv and data/stemmy301.tsv).

#include <VorskLanguage/VorskStemmyImpl.h>

namespace VorskLanguage::StemmyDetail {

const StemmySuffixNode& Stemmy300Root();
const StemmySuffixNode& Stemmy301Root();

} // namespace VorskLanguage::StemmyDetail
