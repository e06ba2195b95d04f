/*
 * Readies a thesaurus file for reading and swaps its text as a whole: a start first promotes a
 * leftover replacement, then creates the file if the path is still free.
 */
#include "ThesaurusFiles.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskPath.h>
#include <VorskFile/VorskSafeReplace.h>

#include <cstdint>

namespace Tolvan::ThesaurusFiles {

void CreateEmptyThesaurusFile(const std::string& path)
{
    // Even an existing empty file is left alone; the size test below serves one that appears
    // between this check and Open.
    if (VorskFile::PathT<char>(path).Exists())
        return;
    VorskFile::CFileT<std::uint32_t> file(path, VorskFile::CFileBase::NORMAL, false);
    file.Open(VorskFile::CFileBase::MODE_READ_WRITE);
    if (file.Size() == 0)
        file.Write(ConfigHelpers::EMPTY_THESAURUS_CONTENT.data(),
                   static_cast<std::uint32_t>(ConfigHelpers::EMPTY_THESAURUS_CONTENT.size()), 1);
    file.Close();
}

void FinishInterruptedReplacement(const std::string& path) noexcept
{
    // A failure leaves the file as it stands, which the reader then reads.
    VorskFile::SafeReplace::Promote(path);
}

bool ReplaceThesaurusFile(const std::string& path, const std::string& text, int& error) noexcept
{
    const VorskFile::SafeReplace::Result replaced = VorskFile::SafeReplace::Replace(path, text);
    // Set on success too, so callers must go by the returned value.
    error = replaced.error;
    return !replaced.Failed();
}

} // namespace Tolvan::ThesaurusFiles
