// The slice lexicon on real data: the words of Debian's English, French
// and German word lists as terms, and the sizes and modification dates of
// the files that the installed packages list as custom fields, queried
// with every operator against a direct filter.

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include <Tolvan/CustomField.h>

#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskDateTime.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <unordered_map>

namespace {

using SliceLexiconTesting::CommitLexicon;
using Tolvan::CustomField;
using Tolvan::Lexicon;

// Loads a lexicon with data found on the machine and checks it against answers computed without
// it. The first test commits the word lists in several transactions, reopens the folder and looks
// up every word, relying on a word's id being its position in the list. The second gives each file
// found by RealLexiconFiles its position as document number, stores size and date as fields and
// compares query bits with a plain comparison per file. Both skip themselves where the system has
// too little data.
struct RealLexiconFile {
    std::int32_t Size;
    std::uint32_t Date;
};

// Regular files named by the packages' lists (at most `limit`).
std::vector<RealLexiconFile> RealLexiconFiles(std::size_t limit)
{
    std::vector<RealLexiconFile> files;
    // On a system without this directory the list is empty and the test that asked for it skips.
    if (!std::filesystem::is_directory("/var/lib/dpkg/info"))
        return files;
    std::vector<std::filesystem::path> lists;
    for (const auto& item : std::filesystem::directory_iterator("/var/lib/dpkg/info"))
        if (item.path().extension() == ".list")
            lists.push_back(item.path());
    // Directory order is unspecified. Sorting fixes which files fall under the limit and which
    // document number each gets.
    std::sort(lists.begin(), lists.end());
    for (const auto& list : lists) {
        std::ifstream in(list);
        std::string path;
        // Once the limit is reached the remaining lists are still opened, but nothing more is
        // added.
        while (std::getline(in, path) && files.size() < limit) {
            struct stat info {};
            // lstat does not follow links, so links are dropped along with directories and paths
            // that no longer exist. The size bound keeps the cast to a signed 32-bit number from
            // overflowing.
            if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size < 0x7FFFFFFF)
                files.push_back({static_cast<std::int32_t>(info.st_size), static_cast<std::uint32_t>(info.st_mtime)});
        }
    }
    return files;
}

TEST(SliceLexiconRealData, WordListsAsTerms)
{
    const std::vector<std::string> words = SliceLexiconTesting::WordListWords();
    if (words.size() < 1000)
        GTEST_SKIP() << "no word lists in /usr/share/dict";
    SliceLexiconTesting::LexiconFolder folder;
    folder.SetCaches(32768);
    {
        const auto lexicon = folder.Open();
        // One transaction per 50000 words, so ids must carry on across commits. With 120000 words
        // the last one takes the remaining 20000.
        for (std::size_t first = 0; first < words.size(); first += 50000) {
            CommitLexicon(*lexicon, [&](Lexicon& l) {
                for (std::size_t i = first; i < std::min(words.size(), first + 50000); ++i) {
                    bool added = false;
                    // Every seventh word is frequent.
                    ASSERT_EQ(l.AddTerm(words[i], i % 7 == 0 ? 60 : 1, false, added), i) << words[i];
                    ASSERT_TRUE(added);
                }
            });
        }
    }
    // The writing lexicon went out of scope above, so these lookups depend on what it left in the
    // folder.
    const auto lexicon = folder.Open({}, true);
    // Together with the lookups below, this shows that no word is missing and none sits in both
    // trees.
    EXPECT_EQ(lexicon->GetFrequentWords().Size() + lexicon->GetOtherWords().Size(), words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        bool added = true;
        std::uint32_t id = 0;
        {
            const VorskThread::CriticalSectionLock lock(lexicon->GetWordMapsLock());
            // Must use the same rule as the counts above: word 14 is looked for among the frequent
            // words, word 15 among the others.
            Tolvan::LexiconWordMap& tree = i % 7 == 0 ? lexicon->GetFrequentWords() : lexicon->GetOtherWords();
            const auto found = tree.Find(words[i]);
            // Checked before the iterator is read, since the end has no id.
            ASSERT_NE(found, tree.End()) << words[i];
            id = found->second;
        }
        (void)added;
        ASSERT_EQ(id, i) << words[i];
    }
}

TEST(SliceLexiconRealData, FileSizesAndDatesAgreeWithADirectFilter)
{
    const std::vector<RealLexiconFile> files = RealLexiconFiles(60000);
    if (files.size() < 100)
        GTEST_SKIP() << "no package lists in /var/lib/dpkg/info";
    SliceLexiconTesting::LexiconFolder folder;
    folder.SetCaches(32768);
    const auto lexicon = folder.Open();
    CommitLexicon(*lexicon, [&](Lexicon& l) {
        // The document number is the index into files, which is how the check below finds the
        // expected value again.
        for (std::uint32_t d = 0; d < files.size(); ++d) {
            l.AddCustomField(CustomField("@size", "@size", files[d].Size), d);
            // The same size once more as a double, so integer and floating-point fields can be
            // held to one expected answer.
            l.AddCustomField(CustomField("@bytes", "@bytes", static_cast<double>(files[d].Size)), d);
            l.AddCustomField(CustomField("@modified", "@modified", Vorsk::DateTime(static_cast<std::int32_t>(files[d].Date)),
                                         std::string()),
                             d);
        }
    });
    // A fixed seed, so the picks change only when the machine's files do.
    std::mt19937 random(4242);
    // The expected answer for a range with both ends included; a single value is a range with
    // equal ends. For 86400 to 172799, the value 100000 satisfies EQUAL, LESSEQUAL and
    // GREATEREQUAL and none of the others. Doubles hold these 32-bit values exactly.
    const auto compare = [](double v, double start, double end, Lexicon::CustomFieldOperator op) {
        switch (op) {
        case Lexicon::OPERATOR_EQUAL:
            return start <= v && v <= end;
        case Lexicon::OPERATOR_NOTEQUAL:
            return v < start || v > end;
        case Lexicon::OPERATOR_LESS:
            return v < start;
        case Lexicon::OPERATOR_LESSEQUAL:
            return v <= end;
        case Lexicon::OPERATOR_GREATER:
            return v > end;
        default:
            return v >= start;
        }
    };
    for (int round = 0; round < 12; ++round) {
        // A value of the data (so EQUAL finds something) and a day.
        const RealLexiconFile& pick = files[random() % files.size()];
        // Rounds down to midnight UTC: 1700000000 is 80000 seconds into its day, which gives
        // 1699920000. The day's last second is then 1700006399.
        const std::uint32_t dayStart = pick.Date - pick.Date % 86400;
        // Relies on the operators being numbered 0 to 5; what compare does not name falls to its
        // default, greater or equal.
        for (int op = 0; op < 6; ++op) {
            const auto comparison = static_cast<Lexicon::CustomFieldOperator>(op);
            SCOPED_TRACE(testing::Message() << "size " << pick.Size << " day " << dayStart << " op " << op);
            Vorsk::RefCountToConst<Vorsk::BitVector> sizes;
            Vorsk::RefCountToConst<Vorsk::BitVector> bytes;
            Vorsk::RefCountToConst<Vorsk::BitVector> dates;
            lexicon->GetDocumentsListForCustomField(CustomField("@size", "@size", pick.Size), comparison, sizes);
            lexicon->GetDocumentsListForCustomField(CustomField("@bytes", "@bytes", static_cast<double>(pick.Size)),
                                                    comparison, bytes);
            // Dates are queried with a start and an end, so one operator is applied to a whole
            // day, not to one second.
            lexicon->GetDocumentsListForCustomField(
                CustomField("@modified", "@modified", Vorsk::DateTime(static_cast<std::int32_t>(dayStart)), std::string()),
                Vorsk::DateTime(static_cast<std::int32_t>(dayStart + 86399)), comparison, dates);
            // One bit more than there are documents: 100 files give 101 bits. Being fatal, this
            // stops before the loop reads a result of another length.
            ASSERT_EQ(sizes->size(), files.size() + 1);
            std::size_t mismatches = 0;
            for (std::uint32_t d = 0; d < files.size(); ++d) {
                const bool size = compare(files[d].Size, pick.Size, pick.Size, comparison);
                const bool date = compare(files[d].Date, dayStart, dayStart + 86399.0, comparison);
                // Each document can add up to three. Summing them gives one failure per operator
                // instead of a message for every wrong bit.
                mismatches += (sizes->at(d) != size) + (bytes->at(d) != size) + (dates->at(d) != date);
            }
            EXPECT_EQ(mismatches, 0u);
        }
    }
}

} // namespace
