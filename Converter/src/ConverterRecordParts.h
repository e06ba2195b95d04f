#pragma once
// What a converter's passes borrow and keep between documents: the
// language object and the spelling-word predicate of the record writer,
// the level-1 compressor, the record's compressed buffers and the writer of
// the HTML stored copy (each compressed stream is finished before the next
// one starts, so they share the compressor).

#include <Converter/Converter.h>
#include <Converter/ConvertersConfig.h>

#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskWordsExtractorPredicate.h>

namespace Tolvan {

struct Converter::RecordParts {
    explicit RecordParts(const ConvertersConfig& config)
        : didYouMean(4, config.GetRejectWordWithTooManyDigits(), config.GetRejectWordWithConsonantsStretch(),
                     config.GetRejectWordWithVoyelsStretch(), config.GetUseLanguageSpecificRules())
    {
    }

    VorskLanguage::Language language{VorskLanguage::Language::NO_STEMMING};
    VorskLanguage::DidYouMeanPredicate didYouMean;
    VorskCompression::ZLib compressor{1, 8, 15};
    VorskCompression::OCompressedBuffer compressedOutput{nullptr, &compressor, 0x10000};
    VorskCompression::ICompressedBuffer compressedInput{nullptr, &compressor, 0x10000};
    // The HTML stored copy; the compressor is started again for each block.
    VorskCompression::OSeekableCompressedBuffer storedCopy{&compressor, 0x10000};
};

} // namespace Tolvan
