/*
 * Loads a configuration from a values file and its definitions file, and writes the values back so
 * that an interrupted save can be recovered. Loading parses each document into its own tree, ties
 * the values to their definitions and only then reports the collected errors and a version
 * mismatch. Saving renders the whole tree in memory, moves the old file to a recovery name, writes
 * the new one and deletes the recovery copy last. Loading relies on that order: a recovery copy
 * that exists is preferred to the file itself, and the save is then run again.
 */
#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskConfig/VorskConfigMessageIds.h>

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskEntities.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>
#include <VorskFile/VorskSafeReplace.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <atomic>
#include <memory>

namespace VorskConfig {

namespace ConfigFileDetail {

constexpr std::uint32_t READ_BUFFER_SIZE = 64 * 1024;

// Shared by all XMLConfigFile objects of the process, hence atomic; null means nobody is watching.
std::atomic<void (*)(XMLConfigFile::SaveStep)> g_SaveStepObserver{nullptr};

void Step(XMLConfigFile::SaveStep step)
{
    // Loaded once into a local, so that a reset to null from another thread cannot fall between
    // the test and the call.
    if (const auto observer = g_SaveStepObserver.load())
        observer(step);
}

std::u16string Widen(const std::string& utf8)
{
    std::u16string text;
    VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_UTF8, utf8, text);
    return text;
}

std::string Narrow(const std::u16string& text)
{
    std::string utf8;
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, text, utf8);
    return utf8;
}

// Appends `text` escaped for an attribute value. A surrogate pair is
// written as it stands (the file is UTF-16); any other unit XML cannot
// hold fails the save, naming `owner`, instead of cutting the text.
void AppendEscaped(std::u16string& output, const std::u16string& text, const std::u16string& owner)
{
    auto escape = [&](std::size_t from, std::size_t to) {
        if (!VorskXML::Entities::Escape(text.substr(from, to - from), output, true, false))
            throw XMLConfig::InvalidValueException(owner + u" (Value : " + text + u")");
    };
    std::size_t start = 0;
    // Only a high unit followed directly by a low one counts as a pair; a lone surrogate stays in
    // the run given to Escape. For "a", pair, "b" the loop escapes "a", copies the pair and leaves
    // "b" to the call after it.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] >= 0xD800 && text[i] <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            escape(start, i);
            output.append(text, i, 2);
            start = i + 2;
            ++i;
        }
    }
    escape(start, text.size());
}

void AppendIndentation(std::u16string& output, std::size_t level) { output.append(level * 2, u' '); }

// The byte-order mark of a charset.
std::string Mark(Vorsk::CHARSET charset)
{
    switch (charset) {
    case Vorsk::CHARSET_UCS2LE:
        return "\xFF\xFE";
    case Vorsk::CHARSET_UCS2BE:
        return "\xFE\xFF";
    case Vorsk::CHARSET_UTF8:
        return "\xEF\xBB\xBF";
    default:
        return std::string();
    }
}

void SyncFolderOf(const std::string& path)
{
    // SyncDirectoryOf reports failure as a non-zero system error, which is turned into a write
    // error so that the save stops.
    if (const int error = VorskFile::SafeReplace::SyncDirectoryOf(path))
        throw VorskFile::WriteErrorException(VORSK_SYSTEM_ERROR_MESSAGE(error));
}

} // namespace ConfigFileDetail

namespace CFD = ConfigFileDetail;
using NarrowPath = VorskFile::PathT<char>;

void XMLConfigFile::SetSaveStepObserver(void (*observer)(SaveStep step)) { CFD::g_SaveStepObserver = observer; }

// ---- Construction -------------------------------------------------------------------------

XMLConfigFile::XMLConfigFile() = default;

// An empty definitionsPath means the values document may name the definitions file itself; the
// flag remembers this, because only then is the name written back on saving.
XMLConfigFile::XMLConfigFile(const std::string& valuesPath, const std::string& definitionsPath)
    : m_FileName(valuesPath), m_DefaultFileFromDocument(definitionsPath.empty())
{
    m_DefaultFile = definitionsPath;
    Init();
}

XMLConfigFile::XMLConfigFile(const std::u16string& valuesPath, const std::u16string& definitionsPath)
    : XMLConfigFile(CFD::Narrow(valuesPath), CFD::Narrow(definitionsPath))
{
}

XMLConfigFile::XMLConfigFile(Vorsk::BinaryStreamBuf& buffer) : m_DefaultFileFromDocument(true)
{
    LoadFromStream(buffer, SECTION_TYPE_VALUES);
}

XMLConfigFile::~XMLConfigFile() = default;

// Runs the load in a fixed order. The values come first, since their DefaultFile attribute may
// supply the definitions path; attaching needs both trees; the commit comes after, so that what
// loading created does not count as a modification.
void XMLConfigFile::Init()
{
    if (!m_FileName.empty())
        LoadFromFile(m_FileName);
    LoadDefaultFile(m_DefaultFile);
    AttachDefaultSections(m_Root);
    m_Root->DefaultInstances(m_DefaultInstances);
    m_Root->CommitModifications();
    // Both documents have been read by now, so one exception carries all the logged errors.
    if (!m_ErrorLog.empty())
        throw InvalidConfigException(u"\r\n" + m_ErrorLog);
    // An empty configuration or definitions without a version skip the check. Values with no
    // version against definitions of version "2" do count as a mismatch.
    if (Empty() || m_DefaultsVersion.empty() || m_Version == m_DefaultsVersion)
        return;
    throw InvalidConfigException(Vorsk::MakeMessage(ConfigMessages::MODULE, ConfigMessages::VERSION_MISMATCH,
                                                    "VorskXMLConfigFile", 209, m_Version, m_DefaultsVersion));
}

void XMLConfigFile::LoadFromStream(Vorsk::BinaryStreamBuf& buffer, SectionType type)
{
    VorskXML::DOMTree tree;
    // The caller may hand over a buffer that was already read from, so the look-ahead is dropped
    // and reading starts at the beginning.
    buffer.DropLookAhead();
    buffer.SeekG(0, Vorsk::BinaryStreamBuf::BEGIN, Vorsk::BinaryStreamBuf::FORWARD);
    tree.Load(VorskXML::Parser(), buffer);
    // Parsing starts at path "/" with no Config element seen; the element itself is found among
    // the children of the tree's root.
    ParseXMLTree(SLASH_WSTRING, *tree.Root(), type, false, std::u16string());
}

void XMLConfigFile::LoadFromFile(const std::string& path)
{
    // A recovery copy holds the last complete configuration: a save did
    // not finish.
    const std::string copy = RecoveryName(path);
    const bool fromCopy = NarrowPath(copy).IsFile();
    const std::string source = fromCopy ? copy : path;
    // A missing values file is no error: the tree stays empty and the definitions alone can serve
    // lookups.
    if (!fromCopy && !NarrowPath(path).Exists())
        return;
    {
        VorskFile::CFileT<unsigned int> file(source, VorskFile::CFileBase::SEQUENTIAL);
        file.Open(VorskFile::CFileBase::MODE_READ);
        VorskFile::ICFileBufferT<unsigned int> reader(&file, CFD::READ_BUFFER_SIZE);
        try {
            LoadFromStream(reader, SECTION_TYPE_VALUES);
        } catch (const VorskXML::XMLException& error) {
            // The error is copied and thrown again through Throw, so that the message can name the
            // file actually read, which may be the recovery copy. If no copy can be made, the
            // original goes on unchanged.
            const std::unique_ptr<Vorsk::BaseException> named(error.Copy());
            if (!named)
                throw;
            named->SetWhat(error.What() + u" (" + CFD::Widen(source) + u")");
            named->Throw();
        }
    }
    // Finishes the interrupted save once the reader's block has ended: the partial file is
    // replaced and the copy deleted. The definitions are not loaded yet at this point, so no value
    // is dropped for being equal to its default.
    if (fromCopy)
        Save(path);
}

void XMLConfigFile::LoadDefaultFile(const std::string& path)
{
    m_DefaultFile = path;
    if (m_DefaultFile.empty())
        return;
    // A bare name lies beside the values file.
    const std::size_t slash = m_FileName.rfind('/');
    // With values in "/etc/app/values.xml", the name "defs.xml" becomes "/etc/app/defs.xml"; a
    // name containing any '/' is used as it stands.
    if (m_DefaultFile.find('/') == std::string::npos && slash != std::string::npos)
        m_DefaultFile = m_FileName.substr(0, slash + 1) + m_DefaultFile;
    VorskFile::CFileT<unsigned int> file(m_DefaultFile, VorskFile::CFileBase::SEQUENTIAL);
    file.Open(VorskFile::CFileBase::MODE_READ);
    VorskFile::ICFileBufferT<unsigned int> reader(&file, CFD::READ_BUFFER_SIZE);
    LoadFromStream(reader, SECTION_TYPE_DEFAULTS);
}

// ---- Saving ---------------------------------------------------------------------------------

void XMLConfigFile::SaveDefaultFileAndNameSpace(std::u16string& text) const
{
    // Serves only to name the attribute in an error, as in "/App/version".
    const std::u16string owner = SLASH_WSTRING + m_Root->UniqueID() + SLASH_WSTRING;
    if (!m_DefaultFile.empty() && m_DefaultFileFromDocument) {
        text += u" DefaultFile =\"";
        CFD::AppendEscaped(text, CFD::Widen(m_DefaultFile), owner + u"DefaultFile");
        text += u'"';
    }
    // Values without a version take that of the definitions, so the written file passes the
    // version comparison in Init.
    const std::u16string& version = !m_Version.empty() ? m_Version : m_DefaultsVersion;
    if (!version.empty()) {
        text += u" version=\"";
        CFD::AppendEscaped(text, version, owner + u"version");
        text += u'"';
    }
    if (!m_NameSpace.empty()) {
        text += u" xmlns=\"";
        CFD::AppendEscaped(text, m_NameSpace, owner + u"xmlns");
        text += u'"';
    }
}

// Produces the document depth first: the lambda writes a start tag and the section's values and
// pushes a frame, and the loop then writes the subsections and the end tag.
std::u16string XMLConfigFile::Render() const
{
    std::u16string text = u"<?xml version=\"1.0\"?>\r\n";
    // One frame per open element; its subsections are written one by one.
    struct Frame {
        const Section* section;
        std::size_t level;
        SectionMap::const_iterator next;
    };
    std::vector<Frame> stack;
    auto open = [&](const Section& section, std::size_t level) {
        CFD::AppendIndentation(text, level);
        text += u'<';
        text += section.Type();
        if (section.IsSequence()) {
            // Only the root lies directly under "/", and the reader takes its ID from Name; other
            // sections carry theirs in ID.
            text += section.Path() == SLASH_WSTRING ? u" Name=\"" : u" ID=\"";
            CFD::AppendEscaped(text, section.UniqueID(), section.Path() + section.UniqueID());
            text += u'"';
        }
        if (section.IsValueSequence())
            text += u" valuesequence=\"true\"";
        if (&section == m_Root.Get())
            SaveDefaultFileAndNameSpace(text);
        text += u">\r\n";
        for (const auto& [name, value] : section.Values()) {
            // A value equal to its definition's default is left to the
            // definitions.
            ValuePtr definition;
            // Entries of a value sequence are always written, since dropping one would shorten the
            // list and renumber the rest. Elsewhere a port of "80" with a default of "80" is left
            // out and "81" is written.
            if (!section.IsValueSequence() &&
                FindValue(name, section.DefaultPath(), definition, SECTION_TYPE_DEFAULTS) &&
                definition->WSValue() == value->WSValue())
                continue;
            CFD::AppendIndentation(text, level + 1);
            text += u'<';
            // The number of an entry is not written; the reader expects the element to bear the
            // section's ID and numbers the entries again.
            text += section.IsValueSequence() ? section.UniqueID() : name;
            text += u" value=\"";
            CFD::AppendEscaped(text, value->WSValue(), value->Path() + name);
            text += u"\"/>\r\n";
        }
        stack.push_back({&section, level, section.Subsections().begin()});
    };
    open(*m_Root, 0);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.section->Subsections().end()) {
            CFD::AppendIndentation(text, frame.level);
            text += u"</";
            text += frame.section->Type();
            text += u">\r\n";
            stack.pop_back();
            continue;
        }
        const Section& child = *frame.next->second;
        if (frame.next != frame.section->Subsections().begin())
            text += u"\r\n";
        // Advanced before the call, because open pushes onto the stack and may move its storage,
        // after which this frame reference is no longer valid.
        ++frame.next;
        open(child, frame.level + 1);
    }
    return text;
}

void XMLConfigFile::Save(const std::string& path)
{
    const std::string target = path.empty() ? m_FileName : path;
    // Everything that can fail on the content fails before a file is touched.
    std::string bytes = CFD::Mark(m_Charset);
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, m_Charset, Render(), bytes);
    CFD::Step(SAVE_RENDERED);

    const std::string copy = RecoveryName(target);
    // From the rename until the copy is deleted, the copy is the complete configuration that
    // LoadFromFile falls back on. An existing copy is never overwritten, as the target beside it
    // may be incomplete.
    if (NarrowPath(target).IsFile()) {
        if (!NarrowPath(copy).Exists()) {
            NarrowPath::Rename(target, copy);
            CFD::Step(SAVE_RENAMED);
            // The rename has to be on disk before the new file appears, or a crash could leave a
            // partial file with no copy beside it.
            CFD::SyncFolderOf(target);
            CFD::Step(SAVE_FOLDER_FLUSHED);
        } else {
            // What an interrupted save left: the copy holds the last
            // complete file.
            NarrowPath(target).Delete(true);
        }
    }
    {
        // Created new, so that it is the owner's alone (0600) from its
        // first byte: configurations hold passwords in a reversible form.
        VorskFile::CFileT<unsigned int> file(target);
        // Creating new requires that the target is gone, which both branches above see to for a
        // regular file.
        file.Open(VorskFile::CFileBase::MODE_CREATE_NEW);
        CFD::Step(SAVE_CREATED);
        // Two writes give the observer a point at which the file is incomplete; 101 bytes are
        // written as 50 and 51.
        const auto half = static_cast<std::uint32_t>(bytes.size() / 2);
        file.Write(bytes.data(), 1, half);
        CFD::Step(SAVE_HALF_WRITTEN);
        file.Write(bytes.data() + half, 1, static_cast<std::uint32_t>(bytes.size()) - half);
        CFD::Step(SAVE_WRITTEN);
        // The contents are flushed and the file closed before the copy is deleted, since until
        // then the copy is the only complete version.
        file.Flush();
        CFD::Step(SAVE_FLUSHED);
        file.Close();
        CFD::Step(SAVE_CLOSED);
    }
    NarrowPath copyPath(copy);
    if (copyPath.Exists()) {
        copyPath.Delete(false);
        CFD::Step(SAVE_COPY_DELETED);
        // If the deletion were lost in a crash, the old copy would reappear and take precedence
        // over the new file at the next load.
        CFD::SyncFolderOf(target);
        CFD::Step(SAVE_COPY_DELETE_FLUSHED);
    }
}

void XMLConfigFile::Save(const std::u16string& path) { Save(CFD::Narrow(path)); }

void XMLConfigFile::Save() { Save(m_FileName); }

} // namespace VorskConfig
