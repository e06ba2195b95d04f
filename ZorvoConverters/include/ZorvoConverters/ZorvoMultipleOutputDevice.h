#pragma once
// MultipleOutputDevice: one conversion feeding several devices at once,
// such as the text device for indexing and the HTML device for the
// viewable copy.
//
// Every call goes to the member devices in the order they were added. The
// members share the multiple device's document information and style
// manager, so fonts and metadata are registered once. A member takes
// events while it is enabled and not full: a member that reaches its size
// limit is ended (EndDocument) and the others go on; OverflowException
// leaves the multiple device only when no enabled member took the string.
// A member that takes over a source in its own format (OverrideOutputBuffer
// answers true) is disabled for good. Fonts are defined by the first
// member that answers. The multiple device's own Size is 0 and its own
// overridden flag is never set.
//
// Pre-conversion data: the base's part (multiple byte 1, the members'
// output types, the information), then the member count (u32) and each
// member's own pre-conversion data without information. Post-conversion
// data: the base's part, then each member's, without information and
// links; reading gives every member the shared information again.
// CreateFromStream rebuilds the members from that count and their data.
//
// Members are added before StartDocument; StartDocument and EndDocument
// without any member throw NoOutputDeviceException.

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <vector>

namespace ZorvoConvertersNS {

class MultipleOutputDevice : public OutputDevice {
public:
    explicit MultipleOutputDevice(const std::string& temporaryPath);
    ~MultipleOutputDevice() override;

    // Appends `device` as an enabled member, sharing the information and
    // style manager with it; the multiple device is no longer full.
    void AddOutputDevice(const Vorsk::SmartPtr<OutputDevice>& device);
    std::size_t MemberCount() const { return m_Members.size(); }
    const Vorsk::SmartPtr<OutputDevice>& GetMember(std::size_t index) const { return m_Members[index].Device; }
    bool IsMemberEnabled(std::size_t index) const { return m_Members[index].Enabled; }

    // Other (69); the OR of the members' types.
    VorskDetection::DocumentTypes GetOutputFileFormat() const override;
    std::uint32_t GetOutputTypes() const override;
    // Always 0: the members keep the limits.
    std::uint32_t Size() const override;

    void SetDocumentInfo(const Vorsk::SmartPtr<DocumentInfo>& info) override;
    std::uint32_t DefineFontName(const DefineFontNameParams& params) override;
    std::uint32_t DefineFont(const DefineFontParams& params) override;
    void EndDocument() override;
    void StartSection(const StartSectionParams& params) override;
    void EndSection() override;
    void StartPage(const StartPageParams& params) override;
    void EndPage() override;
    void StartParagraph(const StartParagraphParams& params) override;
    void EndParagraph() override;
    void StartAlignment(const StartAlignmentParams& params) override;
    void EndAlignment() override;
    void StartBullet() override;
    void EndBullet() override;
    void StartTable(const StartTableParams& params) override;
    void EndTable() override;
    void StartRow(const StartRowParams& params) override;
    void EndRow() override;
    void StartCell(const StartCellParams& params) override;
    void EndCell() override;
    void StartFont(const StartFontParams& params) override;
    void EndFont() override;
    void StartPreFormattedText() override;
    void EndPreFormattedText() override;
    // Offered to every member; true when every member took it (also with
    // none). The source is read again from the same place for each member.
    bool OverrideOutputBuffer(Vorsk::BinaryStreamBuf& source, VorskDetection::DocumentTypes type) override;

    bool NeedsTextToSummarize() const override;
    // The buffer of the first enabled member that has one, or null.
    Vorsk::BinaryStreamBuf* TextToSummarize() override;
    // Every enabled member that needs it gets the whole text.
    void TextToSummarize(Vorsk::BinaryStreamBuf& text) override;
    bool HasTextToSummarize() const override;
    bool HasTextData() const override;
    Vorsk::BinaryStreamBuf* TextData() override;
    // Reads the member count and adds each member the data describe.
    void CreateFromStream(Vorsk::BinaryStream& stream, const ConvertersFactory& factory,
                          const BufferFactory& buffers) override;

protected:
    void vStartDocument(const StartDocumentParams& params) override;
    void vWriteString(const ConverterString& text, const std::u16string& link) override;
    // Clears the enabled members and shares a new information record with
    // every member; disabled members stay disabled.
    void vClear() override;
    void vWritePreConversionDataToStream(Vorsk::BinaryStream& stream) const override;
    void vWritePostConversionDataToStream(Vorsk::BinaryStream& stream) const override;
    void vReadPostConversionDataFromStream(Vorsk::BinaryStream& stream) override;

private:
    struct Entry {
        Vorsk::SmartPtr<OutputDevice> Device;
        bool Enabled;
        bool TakesEvents() const;
    };

    // Calls `event` on every member that takes events.
    template <class Event>
    void Forward(Event event);
    void RequireMembers() const;

    std::vector<Entry> m_Members;
};

} // namespace ZorvoConvertersNS
