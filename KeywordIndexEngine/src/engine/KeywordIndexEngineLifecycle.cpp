// A slice's life: Start (stores opened, the transactions reader started or,
// read-only, the stores told that recovery is over), DeleteIndex,
// CheckForRecovery, and the information file "Index.info" with its
// crash-safe save.
//
// The information file is rewritten whole: the bytes go to
// "Index.info.tmp", which is flushed to the disk and then renamed (a
// rename that replaces its target in one step, followed by a flush of the
// folder) to "Index.info" or, while the reader applies a transaction, to
// "Index.info.new", which the reader's commit renames over "Index.info".
// So "Index.info" always holds the information of the last applied
// transaction, or is absent while "Index.info.new" holds it (a crash of an
// earlier build between its delete and its rename); ".tmp" is never read.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "files/DocumentSetBlocks.h"
#include "files/KIECrashPoints.h"
#include "files/SliceConfigReadLock.h"
#include "SliceRankingSource.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/FileTransactionsReader.h>
#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskDurableRename.h>
#include <VorskFile/VorskPath.h>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace Tolvan {

namespace SliceInfoFiles {

constexpr const char* INFO = "/Index.info";
constexpr const char* INFO_TMP = "/Index.info.tmp";
constexpr const char* INFO_NEW = "/Index.info.new";

// The patterns of the files a slice owns, deleted by DeleteIndex.
constexpr const char* INDEX_PATTERNS[] = {
    "*.cache", "*.trs", "*.trc", "*.trd", "*.trb", "*.tc",  "*.trn", "*.ttp", "*.dix", "*.din", "*.dtr",
    "*.tix",   "*.tin", "*.tps", "*.ttr", "*.ltr", "*.lcf", "*.lci", "*.urd", "*.uri", "*.cix", "*.cin",
    "*.ctr",   "*.info", "*.osd", "*.log", "*.pty", "*.sin", "*.six", "*.cor", "*.dat",
};

bool IsFile(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsFile();
}

// Removes a file; a missing one is fine.
void RemoveFile(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        VorskFile::PathTThrow::ThrowError(VorskFile::PathTThrow::CANNOT_DELETE, path, std::string(), errno);
}

} // namespace SliceInfoFiles

// ---- Start and the recovery checks ------------------------------------------------------

void KeywordIndexEngine::Start(bool readOnly)
{
    // Neither Start nor DeleteIndex logs: the caller does.
    CheckState(CHECK_STOPPED);
    m_Stopping = false;
    m_InterruptReader = false;
    m_ReaderStopRequest = false;

    // A foreign or older information file stops the start before any
    // store is opened, as does a tree of a slice started before that is
    // gone (opening would make it again, empty).
    ReadInfoFile(true);
    CheckTreeFilesBeforeOpen();

    // Statistics and queries that run meanwhile (under StateLock for
    // reading) see the stores either all closed or all open.
    const VorskThread::WriteLockScope state(m_StateLock);
    m_ReadOnly = readOnly;
    const KeywordIndexEngineInternalConfig& config = *m_Config;
    Detail::SliceConfigReadLock lock(config);
    m_Documents = new FileIndexedDocuments(config, readOnly);
    m_Postings = new FileIndexedTerms(config, readOnly, false);
    m_DocIdIndex = new FileDocIdIndexId(config, readOnly);
    m_Collections = new FileCollections(config, readOnly);
    m_SmallTerms = new FileSmallTerms(config, readOnly);
    m_TermLexicon = new Lexicon(config, m_Postings, m_SmallTerms, m_Documents, readOnly);
    m_Ranking = Vorsk::RefCount<RankingEngine>(
        new RankingEngine(m_RankingConfig, std::make_unique<SliceRankingSource>(m_Documents, m_TermLexicon)));
    if (config.GetEnableWordCorrectorLexicon())
        m_WordCorrector = new WordCorrectorLexicon(config, readOnly);
    if (config.GetEnableWildcards())
        m_WildcardLexicon = new RotatedLexicon(config, readOnly);
    if (config.GetDocumentLevelSecurity())
        m_Security = new FileSecurity(config, readOnly);

    ReadInfoFile(false);
    m_DocIdIndex->RecoveryDone();
    if (!readOnly) {
        // The reader ends recovery itself, after settling a transaction
        // that a crash interrupted.
        StartTransactionsReader();
    } else {
        m_DocIdIndex->RecoveryDone();
        m_Documents->LoadWeights();
        m_Collections->RecoveryDone();
        if (m_Security)
            m_Security->RecoveryDone();
        m_TermLexicon->RecoveryDone();
        CheckStoresAgree();
    }
    ClearQueryCache();
}

void KeywordIndexEngine::CheckForRecovery() const
{
    Detail::SliceConfigReadLock lock(*m_Config);
    if (FileTransactionsWriter::CheckForRecovery(*m_Config) || FileTransactionsReader::CheckForRecovery(*m_Config))
        throw KIECannotDoRecoveryIndexIsReadOnly(std::u16string());
}

// ---- DeleteIndex -----------------------------------------------------------------------------

void KeywordIndexEngine::DeleteIndex()
{
    CheckState(CHECK_STOPPED);
    Detail::SliceConfigReadLock lock(*m_Config);
    const std::string folder = m_Config->GetIndexFilesPathAsString();
    const VorskFile::PathT<char> directory(folder);
    std::vector<VorskFile::PathT<char>> files;
    for (const char* pattern : SliceInfoFiles::INDEX_PATTERNS)
        directory.GetFileList(files, pattern);
    for (const VorskFile::PathT<char>& file : files)
        if (file.IsFile())
            SliceInfoFiles::RemoveFile(file.FullPath());

    VorskFile::PathT<char> kept(folder + "/Transactions");
    if (kept.IsDirectory())
        kept.RecursiveDelete(true);

    // The folder goes only when nothing of another kind is left in it.
    std::vector<VorskFile::PathT<char>> left;
    directory.GetFileList(left, "*");
    VorskFile::PathT<char> self(folder);
    if (left.empty() && self.IsDirectory())
        self.Delete(false);
}

// ---- The information file ------------------------------------------------------------------

void KeywordIndexEngine::InfoPaths(std::string& info, std::string& fresh) const
{
    Detail::SliceConfigReadLock lock(*m_Config);
    const std::string folder = m_Config->GetIndexFilesPathAsString();
    info = folder + SliceInfoFiles::INFO;
    fresh = folder + SliceInfoFiles::INFO_NEW;
}

void KeywordIndexEngine::ReadInfoFile(bool versionOnly)
{
    std::string info;
    std::string fresh;
    InfoPaths(info, fresh);
    if (!SliceInfoFiles::IsFile(info) && SliceInfoFiles::IsFile(fresh))
        info = fresh;
    if (SliceInfoFiles::IsFile(info)) {
        LoadInfoFile(info, versionOnly);
    } else if (!versionOnly) {
        // Only a slice that holds nothing yet starts without information.
        CheckInfoFileMissing();
        SaveInfoFile(true);
    }
}

void KeywordIndexEngine::LoadInfoFile(const std::string& path, bool versionOnly)
{
    VorskFile::CFileT<std::uint32_t> file(path);
    file.Open(VorskFile::CFileBase::MODE_READ);
    std::uint8_t magicBytes[4];
    // Every save writes the magic and a stream in one file renamed into
    // place: a shorter file was cut or emptied since.
    if (file.Size() < sizeof(magicBytes))
        DocumentSets::ThrowDamaged(path, file.Size() == 0 ? "the file is empty" : "the file ends inside its header");
    file.Read(magicBytes, 1, sizeof(magicBytes), true);
    const std::uint32_t magic = std::uint32_t{magicBytes[0]} | std::uint32_t{magicBytes[1]} << 8 |
                                std::uint32_t{magicBytes[2]} << 16 | std::uint32_t{magicBytes[3]} << 24;
    if (magic != INFO_MAGIC)
        throw KIEInvalidIndexVersionException(KIE_MESSAGE(KIEMessages::INVALID_INDEX_VERSION,
                                                          static_cast<std::int32_t>(magic),
                                                          static_cast<std::int32_t>(INFO_MAGIC)));
    if (versionOnly)
        return;

    // The file is small: the compressed part is read whole and decoded from
    // memory.
    std::string compressed(file.Size() - sizeof(magicBytes), '\0');
    if (!compressed.empty())
        file.Read(compressed.data(), 1, static_cast<std::uint32_t>(compressed.size()), true);
    file.Close();

    Vorsk::ByteStreamBuf source(compressed);
    VorskCompression::ZLib decompressor(INFO_COMPRESSION_LEVEL, INFO_MEMORY_LEVEL, INFO_WINDOW_BITS);
    VorskCompression::ICompressedBufferT<unsigned int> input(&source, &decompressor, INFO_BUFFER_SIZE);
    Vorsk::BinaryStream stream(input);
    try {
        std::int32_t shingles = 0;
        stream >> shingles;
        m_DocumentsWithShingles = shingles;
        m_Documents->LoadInfo(input);
        m_TermLexicon->LoadInfo(input);
        // A file saved while the word corrector was off ends here: its
        // total then starts from what the lexicon holds, and the next save
        // adds it.
        if (m_WordCorrector && !input.EndOfFile() &&
            m_Config->ReadLocked([](const KeywordIndexEngineConfig& c) { return c.GetEnableWordCorrectorLexicon(); }))
            m_WordCorrector->LoadInfo(input);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        DocumentSets::ThrowDamaged(path, "its information ends before the data it must hold");
    } catch (const VorskCompression::CompressionCorruptedStreamException&) {
        DocumentSets::ThrowDamaged(path, "its compressed information cannot be decoded");
    }
}

void KeywordIndexEngine::SaveInfoFile(bool final) const
{
    std::string info;
    std::string temporary;
    std::string fresh;
    bool wordCorrector = false;
    {
        Detail::SliceConfigReadLock lock(*m_Config);
        const std::string folder = m_Config->GetIndexFilesPathAsString();
        info = folder + SliceInfoFiles::INFO;
        temporary = folder + SliceInfoFiles::INFO_TMP;
        fresh = folder + SliceInfoFiles::INFO_NEW;
        wordCorrector = m_Config->GetEnableWordCorrectorLexicon() && m_WordCorrector;
    }

    Vorsk::ByteStreamBuf compressed;
    {
        const std::uint8_t magic[4] = {INFO_MAGIC & 0xFF, (INFO_MAGIC >> 8) & 0xFF, (INFO_MAGIC >> 16) & 0xFF,
                                       INFO_MAGIC >> 24};
        compressed.Write(magic, sizeof(magic));
        VorskCompression::ZLib compressor(INFO_COMPRESSION_LEVEL, INFO_MEMORY_LEVEL, INFO_WINDOW_BITS);
        VorskCompression::OCompressedBufferT<unsigned int> output(&compressed, &compressor, INFO_BUFFER_SIZE);
        Vorsk::BinaryStream stream(output);
        stream << static_cast<std::int32_t>(m_DocumentsWithShingles);
        m_Documents->SaveInfo(output);
        m_TermLexicon->SaveInfo(output);
        if (wordCorrector)
            m_WordCorrector->SaveInfo(output);
        output.EndRun();
    }

    VorskFile::CFileT<std::uint32_t> file(temporary);
    file.Open(VorskFile::CFileBase::MODE_CREATE);
    const std::string& bytes = compressed.Bytes();
    file.Write(bytes.data(), 1, static_cast<std::uint32_t>(bytes.size()));
    file.Flush();
    file.Close();
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::INFO_TEMPORARY_WRITTEN);
    VorskFile::DurableRename(temporary, final ? info : fresh);
    Testing::ReachKIECrashPoint(Testing::KIECrashPoint::INFO_RENAMED);
}

void KeywordIndexEngine::PreCommitFromReader() const
{
    CheckState(CHECK_STARTED | CHECK_WRITABLE);
    // A lone "Index.info.new" (a crash between the delete and the rename
    // of an earlier build) is the committed information: it becomes
    // "Index.info" before the save would write over it.
    std::string info;
    std::string fresh;
    InfoPaths(info, fresh);
    if (!SliceInfoFiles::IsFile(info) && SliceInfoFiles::IsFile(fresh))
        VorskFile::DurableRename(fresh, info);
    SaveInfoFile(false);
}

void KeywordIndexEngine::CommitFromReader() const
{
    CheckState(CHECK_STARTED | CHECK_WRITABLE);
    std::string info;
    std::string fresh;
    InfoPaths(info, fresh);
    // One rename replaces "Index.info": there is no moment without it.
    if (SliceInfoFiles::IsFile(fresh)) {
        VorskFile::DurableRename(fresh, info);
        Testing::ReachKIECrashPoint(Testing::KIECrashPoint::INFO_COMMITTED);
    }
}

void KeywordIndexEngine::RollbackFromReader()
{
    CheckState(CHECK_STARTED | CHECK_WRITABLE);
    // The rolled-back transaction's "Index.info.new" must never be taken
    // for committed information later.
    std::string info;
    std::string fresh;
    InfoPaths(info, fresh);
    if (SliceInfoFiles::IsFile(info))
        SliceInfoFiles::RemoveFile(fresh);
    ReadInfoFile(false);
}

void KeywordIndexEngine::RecoveryDoneFromReader() const
{
    CheckState(CHECK_STARTED | CHECK_WRITABLE);
    // A recovery interrupted by a Stop may have left a commit to finish:
    // the next start checks.
    if (!m_InterruptReader)
        CheckStoresAgree();
}

} // namespace Tolvan
