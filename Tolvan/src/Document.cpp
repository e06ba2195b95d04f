#include <Tolvan/Document.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

namespace Tolvan {

bool CompareCustomFieldName::operator()(const CustomField& a, const CustomField& b) const
{
    return Vorsk::NoCase()(a.GetFieldName(), b.GetFieldName());
}

bool CompareCustomFieldName::operator()(const CustomField& a, const std::string& b) const
{
    return Vorsk::NoCase()(a.GetFieldName(), b);
}

bool CompareCustomFieldName::operator()(const std::string& a, const CustomField& b) const
{
    return Vorsk::NoCase()(a, b.GetFieldName());
}

Document::Document(const BufferSettings& settings)
    : m_AttachmentBuffer(settings.folder, settings.blocks[0], settings.limits[0]),
      m_PreProcessedData(settings.folder, settings.blocks[1], settings.limits[1]),
      m_DocumentData(settings.folder, settings.blocks[2], settings.limits[2]),
      m_DataToStore(settings.folder, settings.blocks[3], settings.limits[3])
{
}

Document::Document(bool inMemory) : Document(NewBufferSettings(inMemory)) {}

Document::Document(const std::u16string& uri, const std::u16string& title, const Vorsk::DateTime& modifiedDate,
                   bool inMemory)
    : Document(NewBufferSettings(inMemory))
{
    m_URI = uri;
    m_Title = title;
    m_ModifiedDate = modifiedDate;
}

Document::Document(const Document& other) : Document(CopyBufferSettings(other))
{
    AssignProperties(other);
    CopyBuffers(other);
}

Document& Document::operator=(const Document& other)
{
    if (this != &other) {
        AssignProperties(other);
        CopyBuffers(other);
    }
    return *this;
}

Document::~Document() = default;

void Document::AssignProperties(const Document& other)
{
    m_CustomFields = other.m_CustomFields;
    m_URI = other.m_URI;
    m_URICaption = other.m_URICaption;
    m_PrintableURI = other.m_PrintableURI;
    m_ClickableURI = other.m_ClickableURI;
    m_Title = other.m_Title;
    m_ETag = other.m_ETag;
    m_ModifiedDate = other.m_ModifiedDate;
    m_IndexModifiedDate = other.m_IndexModifiedDate;
    m_RetrievedDate = other.m_RetrievedDate;
    m_Charset = other.m_Charset;
    m_CollectionID = other.m_CollectionID;
    m_SourceID = other.m_SourceID;
    m_PhysicalIndexID = other.m_PhysicalIndexID;
    m_OriginalSize = other.m_OriginalSize;
    m_State = other.m_State;
    m_Flags = other.m_Flags;
    m_StemmingType = other.m_StemmingType;
    m_CRC = other.m_CRC;
    m_DeleteCount = other.m_DeleteCount;
    m_Depth = other.m_Depth;
    m_ExtensionSettings = other.m_ExtensionSettings;
    m_DocumentSecurity = other.m_DocumentSecurity;
    m_ForwardLinks = other.m_ForwardLinks;
    m_OriginalURI = other.m_OriginalURI;
    m_AttachmentAllowance = other.m_AttachmentAllowance;
    m_OwnerAccount = other.m_OwnerAccount;
}

namespace {

// Puts a buffer's read position back where it was, also when a copy fails.
class ReadPositionKeeper {
public:
    explicit ReadPositionKeeper(Vorsk::BinaryStreamBuf& buffer) : m_Buffer(buffer), m_Position(buffer.TellG()) {}
    ~ReadPositionKeeper() { m_Buffer.SeekG(m_Position); }
    ReadPositionKeeper(const ReadPositionKeeper&) = delete;
    ReadPositionKeeper& operator=(const ReadPositionKeeper&) = delete;

private:
    Vorsk::BinaryStreamBuf& m_Buffer;
    std::uint32_t m_Position;
};

// Replaces the target's content with the whole of the source's, whatever
// the source's read position, which stays where it was.
void CopyDocumentBuffer(Vorsk::BinaryStreamBuf& source, Vorsk::BinaryStreamBuf& target)
{
    target.Clear();
    const ReadPositionKeeper keep(source);
    source.SeekG(0);
    if (source.Copy(target, source.Size()) != source.Size())
        throw Vorsk::BinaryStreamGetEOFException();
    target.ClearEnd();
}

} // namespace

void Document::CopyBuffers(const Document& source)
{
    CopyDocumentBuffer(source.m_AttachmentBuffer, m_AttachmentBuffer);
    CopyDocumentBuffer(source.m_PreProcessedData, m_PreProcessedData);
    CopyDocumentBuffer(source.m_DocumentData, m_DocumentData);
    CopyDocumentBuffer(source.m_DataToStore, m_DataToStore);
}

void Document::Clear()
{
    m_URI.clear();
    m_URICaption.clear();
    m_PrintableURI.clear();
    m_ClickableURI.clear();
    m_Title.clear();
    m_ETag.clear();
    m_ModifiedDate = 0;
    m_IndexModifiedDate = 0;
    m_RetrievedDate = 0;
    m_Charset = Vorsk::CHARSET_UNSUPPORTED;
    m_CollectionID = SourceKey::UNSET;
    m_SourceID = SourceKey::UNSET;
    m_PhysicalIndexID = SourceKey::UNSET;
    m_OriginalSize = 0;
    m_State = NOT_PROCESSED;
    m_Flags = DEFAULT_FLAGS;
    m_StemmingType = DEFAULT_STEMMING;
    m_CRC = 0;
    m_DeleteCount = 0;
    m_Depth = 0;
    m_ExtensionSettings = ExtensionSettings();
    m_DocumentSecurity = SecurityAccess();
    m_ForwardLinks.clear();
    m_OriginalURI.clear();
    m_AttachmentAllowance = ZorvoConvertersNS::AttachmentAllowance();
    m_OwnerAccount = NO_OWNER;
    m_CustomFields.clear();
    for (VorskFile::DiskBuffer* buffer : {&m_AttachmentBuffer, &m_PreProcessedData, &m_DocumentData, &m_DataToStore})
        buffer->ClearMemory();
}

bool Document::AddCustomField(const CustomField& field)
{
    return m_CustomFields.insert(field).second;
}

const CustomField* Document::GetCustomField(const std::string& name) const
{
    const auto found = m_CustomFields.find(name);
    return found != m_CustomFields.end() ? &*found : nullptr;
}

CustomField* Document::GetCustomField(const std::string& name)
{
    // Set elements are const because the name orders them; callers change
    // values only.
    return const_cast<CustomField*>(std::as_const(*this).GetCustomField(name));
}

const CustomField* Document::GetCustomField(CustomField::SYSTEM_FIELD_ID id) const
{
    return GetCustomField(CustomField::GetCustomFieldName(id));
}

CustomField* Document::GetCustomField(CustomField::SYSTEM_FIELD_ID id)
{
    return GetCustomField(CustomField::GetCustomFieldName(id));
}

} // namespace Tolvan
