/*
 * Reads, checks and writes the small key=value file that marks a folder as an index and fixes how
 * it was made. Read goes through it line by line, takes the format first because it decides
 * whether the rest can be understood, and passes numbers through SettingNumber for their ranges.
 * Indexes of another format end in an exception, older ones in OldIndexFormat, so a caller only
 * gets settings of the current format.
 */
#include "KieSettings.h"

#include "KieChecksums.h"
#include "KieFolderFiles.h"

#include <charconv>
#include <sstream>

namespace Kie {

namespace {

constexpr const char* FIRST_ENGINE_SETTINGS = "kie.engine";

// The whole value must be decimal digits within low and high, both included. from_chars stops at
// the first character it cannot use, so the test of the end pointer refuses "12x"; empty, negative
// and overflowing values fail too.
std::uint32_t SettingNumber(const std::filesystem::path& file, std::size_t line, const std::string& key,
                            const std::string& value, std::uint32_t low, std::uint32_t high)
{
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size() || number < low || number > high)
        throw std::runtime_error(file.string() + ", line " + std::to_string(line) + ": " + key + " must be a number from " +
                                 std::to_string(low) + " to " + std::to_string(high) + ", not \"" + value + "\"");
    return number;
}

} // namespace

OldIndexFormat::OldIndexFormat(const std::filesystem::path& folder, std::uint32_t format)
    : std::runtime_error("the index in " + folder.string() + " has format " + std::to_string(format) +
                         ", older than this kie's (" + std::to_string(IndexSettings::FORMAT) +
                         "): build it again (remove the folder, then run kie index)" +
                         (format == 3 ? "; its documents were made without their files' rights" : ""))
{
}

bool IndexSettings::IsIndex(const std::filesystem::path& folder)
{
    // The overloads taking an error code report a failed lookup as false instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(folder / FILE_NAME, error) ||
           std::filesystem::is_regular_file(folder / FIRST_ENGINE_SETTINGS, error);
}

IndexSettings IndexSettings::Read(const std::filesystem::path& folder)
{
    const std::filesystem::path file = folder / FILE_NAME;
    std::error_code error;
    // The older file counts only when the current one is absent; a folder with both is read by the
    // current one.
    if (!std::filesystem::exists(file, error) && std::filesystem::is_regular_file(folder / FIRST_ENGINE_SETTINGS, error))
        throw OldIndexFormat(folder, 1);
    std::istringstream lines(ReadSmallFile(file));
    // Settings without a line keep their defaults: a file of just "format=4" gives one slice,
    // stemming 1, at most 1000 results and not shared. A repeated key takes its last value.
    IndexSettings settings;
    bool formatSeen = false;
    std::size_t number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        const std::size_t equal = line.find('=');
        // Without an equals sign the whole line becomes the key and the value stays empty, which
        // the number check then refuses for a known key.
        const std::string key = line.substr(0, equal);
        const std::string value = equal == std::string::npos ? std::string() : line.substr(equal + 1);
        if (key == "format") {
            // The upper bound is the full 32-bit range so that a newer format reaches its own
            // message below rather than a range error.
            settings.Format = SettingNumber(file, number, key, value, 1, 0xFFFFFFFF);
            formatSeen = true;
            // Tested at once, before later lines, since a newer format may hold keys that would
            // otherwise be reported as unknown.
            if (settings.Format > FORMAT)
                throw std::runtime_error("the index in " + folder.string() + " has format " +
                                         std::to_string(settings.Format) + ", newer than this kie's (" +
                                         std::to_string(FORMAT) + "): use the kie that made it");
        } else if (!formatSeen && (key == "stemming" || key == "next-document" || key == "collections")) {
            // The first kie wrote these and no format line.
            throw OldIndexFormat(folder, 1);
        } else if (!formatSeen) {
            // Some other key came before the format line; the check after the loop reports the
            // file as damaged.
            break;
        } else if (key == "slices") {
            settings.Slices = SettingNumber(file, number, key, value, 1, MAX_SLICES);
        } else if (key == "stemming") {
            settings.Stemming = static_cast<std::int32_t>(SettingNumber(file, number, key, value, 1, 4));
        } else if (key == "maximum-results") {
            settings.MaximumResults = SettingNumber(file, number, key, value, 1, MAX_RESULTS);
        } else if (key == "shared") {
            settings.Shared = SettingNumber(file, number, key, value, 0, 1) == 1;
        } else {
            throw std::runtime_error(file.string() + ", line " + std::to_string(number) + ": unknown setting \"" + key +
                                     "\" (known: format, slices, stemming, maximum-results, shared)");
        }
    }
    // Also reached for a file that is empty or holds only comments.
    if (!formatSeen)
        throw IndexDamaged(file, "does not begin with its format line");
    if (settings.Format < FORMAT)
        throw OldIndexFormat(folder, settings.Format);
    return settings;
}

void IndexSettings::Write(const std::filesystem::path& folder) const
{
    std::ostringstream text;
    // The format has to come first, as Read refuses a file where another key precedes it. Values
    // are written as they stand, without range checks.
    text << "format=" << Format << "\nslices=" << Slices << "\nstemming=" << Stemming
         << "\nmaximum-results=" << MaximumResults << "\nshared=" << (Shared ? 1 : 0) << '\n';
    WriteFileDurably(folder / FILE_NAME, text.str());
}

std::string IndexSettings::Describe() const
{
    static const char* const STEMMERS[] = {"", "Porter stemming", "suffix-table stemming (2)",
                                           "suffix-table stemming (3)", "no stemming"};
    // Stemming values outside 1 to 4 use entry 0, so the table is never read past its ends.
    return "format " + std::to_string(Format) + ", " + std::to_string(Slices) + (Slices == 1 ? " slice, " : " slices, ") +
           STEMMERS[Stemming >= 1 && Stemming <= 4 ? Stemming : 0] + ", at most " + std::to_string(MaximumResults) +
           " results a query, " + (Shared ? "shared (0755/0644)" : "private (0700/0600)");
}

} // namespace Kie
