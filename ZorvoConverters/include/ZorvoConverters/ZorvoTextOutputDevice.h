#pragma once
// TextOutputDevice: the device of output type 1, which gives the indexer
// a document's plain text.
//
// Text is UTF-16 little-endian code units, without mark or terminator. The
// output buffer receives the text; the extra buffers receive copies of the
// underlined (bit 0x004), large (IsBigger), bold (0x001) and italic (0x002)
// strings, and the set-aside buffer the strings with bit 0x080 or 0x100
// instead of the output, each followed by a blank. Strings with bit 0x200
// are dropped. A missing extra buffer is skipped.
//
// Flowing documents write as they go: tables and rows start with a line
// feed, cells with a blank, and the strings bring their own line breaks.
// Positioned documents hold the strings of a page until EndPage and then
// write them in reading order (StringSorter), each line ending with a line
// feed in the output and in each extra buffer that received part of it;
// structure events then write nothing. At most MAX_PENDING_STRINGS wait:
// at that count the pending strings are sorted and written as if the page
// had ended, and the page goes on, so memory stays bounded even without a
// size limit. Size counts the pending text, so the limit applies to it too.
//
// The device also keeps a text to summarize that a converter may offer in
// place of the whole text.

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ZorvoConvertersNS {

class TextOutputDevice : public OutputDevice {
public:
    static constexpr std::size_t MAX_PENDING_STRINGS = 100000;

    // `output` must not be null.
    TextOutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath, std::uint32_t outputFlags,
                     std::uint32_t maxOutputSize, const Buffers& extra = Buffers());
    ~TextOutputDevice() override;

    // Unicode text (22) and OUTPUT_TEXT.
    VorskDetection::DocumentTypes GetOutputFileFormat() const override;
    std::uint32_t GetOutputTypes() const override;
    // The output buffer's bytes plus the pending strings' (two per unit).
    std::uint32_t Size() const override;

    void StartPage(const StartPageParams& params) override;
    void EndPage() override;
    void StartTable(const StartTableParams& params) override;
    void EndTable() override;
    void StartRow(const StartRowParams& params) override;
    void StartCell(const StartCellParams& params) override;

    bool NeedsTextToSummarize() const override;
    // The offered text when there is one, else the output.
    Vorsk::BinaryStreamBuf* TextToSummarize() override;
    // Replaces an earlier offer with `text` from its read position on.
    void TextToSummarize(Vorsk::BinaryStreamBuf& text) override;
    bool HasTextToSummarize() const override;
    bool HasTextData() const override;
    Vorsk::BinaryStreamBuf* TextData() override;

protected:
    void vWriteString(const ConverterString& text, const std::u16string& link) override;
    void vClear() override;

private:
    // Whether flowing structure events write.
    bool WritesStructure() const { return !IsOverridden() && !IsPositioned(); }
    // Sorts the pending strings, writes them and lets them go.
    void WritePending();
    void ReleasePending();

    std::vector<std::unique_ptr<ConverterString>> m_Pending;
    std::uint64_t m_PendingSize = 0;
    std::unique_ptr<VorskFile::DiskBuffer> m_Summary;
};

} // namespace ZorvoConvertersNS
