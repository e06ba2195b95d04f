// Validating a configuration: the entry point, the global section,
// converters, directories, mail addresses, host names and extensions.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sys/stat.h>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;
using Config = VorskConfig::XMLConfigPtr;

// Every section the global checks read is here with an acceptable value, so a test can spoil one
// value and know the failure comes from it. The script path is empty, which is why the language
// "perl" does no harm. MinimumDiskSpace is in kilobytes: 102400 stands for 100 MB. The extra
// markup lands just before the closing tag, as a sibling of CustomConverters.
std::string GlobalSection(const std::string& extra = std::string())
{
    return R"(<Global>
  <LogFilesPath value="/var/log/kyto"/><IndexFilesPath value="/var/lib/kyto/index"/>
  <ConverterFilesPath value="/var/lib/kyto/converter"/><CrawlerFilesPath value="/var/lib/kyto/crawler"/>
  <MAPIProfileName value=""/><PostConversionScriptPath value=""/><PostConversionScriptLanguage value="perl"/>
  <MailAlertTo value=""/><MinimumDiskSpace value="102400"/>
  <CustomConverters/>)" +
           extra + "</Global>";
}

// The IDs 1 and 2 are fixed because they become the last part of an error's context, as in
// /Kyto/Converters/2. The names go into the markup unescaped, so they must not contain quotes,
// ampersands or angle brackets.
std::string Converters(const std::string& first, const std::string& second)
{
    return "<Converters><Converter ID=\"1\"><Name value=\"" + first +
           "\"/></Converter><Converter ID=\"2\"><Name value=\"" + second + "\"/></Converter></Converters>";
}

// The baseline for the tests that break one thing. Each call parses a new document, so changes
// made in one loop round do not reach the next.
Config Valid(const std::string& globalExtra = std::string())
{
    return Testing::Kyto(GlobalSection(globalExtra) + Converters("Word", "PDF") + "<PhysicalIndexes/>");
}

// Result of one validation: the verdict, the path of the section at fault and the message.
struct Outcome {
    bool Valid;
    std::u16string Context;
    std::u16string Text;
};

Outcome Validate(const VorskConfig::XMLConfig& config, bool skipNames = false)
{
    // The marker texts tell "left alone" apart from "set to empty". With empty strings at the
    // start, a validation that clears its out parameters would look the same as one that never
    // writes them.
    Outcome outcome{false, u"(untouched)", u"(untouched)"};
    outcome.Valid = CH::ValidateConfig(config, u"", outcome.Context, outcome.Text, skipNames);
    return outcome;
}

void SetValue(const Config& config, const std::u16string& path, const std::u16string& name, const std::u16string& text)
{
    *config->GetSection(path)->GetValue(name) = text;
}

TEST(ConfigValidationTest, ValidConfigurationLeavesTheOutTextsAlone)
{
    const Config config = Valid();
    const Outcome outcome = Validate(*config);
    EXPECT_TRUE(outcome.Valid) << Testing::N(outcome.Text);
    EXPECT_EQ(outcome.Context, u"(untouched)");
    EXPECT_EQ(outcome.Text, u"(untouched)");
}

TEST(ConfigValidationTest, MissingGlobalGivesTheModelsTextAndNoContext)
{
    // Both converters and the physical indexes are present, so the missing Global section is the
    // one thing wrong.
    const Config config = Testing::Kyto(Converters("Word", "PDF") + "<PhysicalIndexes/>");
    // The expected message is taken from the configuration model itself by making the same failing
    // lookup. The test thus checks that the text is passed on unchanged, without repeating its
    // wording here.
    const std::u16string modelText =
        Testing::ErrorText([&] { config->GetSection(CH::SECTION_SEPARATOR)->GetSection(CH::SECTION_NAME_GLOBAL); });
    const Outcome outcome = Validate(*config);
    EXPECT_FALSE(outcome.Valid);
    EXPECT_EQ(outcome.Text, modelText);
    // The context is expected to be overwritten with an empty string, not left at the marker.
    EXPECT_EQ(outcome.Context, u"");
}

TEST(ConfigValidationTest, GlobalPathsMustNotBeEmpty)
{
    // The names are held by pointer to avoid copying the constants. Each serves twice: as the key
    // of the value to spoil and as the start of the expected message.
    for (const std::u16string* name : {&CH::LOG_FILES_PATH_NAME, &CH::INDEX_FILES_PATH_NAME, &CH::CONVERTER_FILES_PATH,
                                       &CH::CRAWLER_FILES_PATH}) {
        const Config config = Valid();
        // Three blanks, not an empty string: a value made of blanks has to count as empty too.
        SetValue(config, CH::SECTION_GLOBAL, *name, u"   ");
        const Outcome outcome = Validate(*config);
        EXPECT_FALSE(outcome.Valid);
        EXPECT_EQ(outcome.Text, *name + u" must not be empty.");
        EXPECT_EQ(outcome.Context, u"/Kyto/Global");
    }
    // The mail profile may be empty but must be there.
    const Config config = Valid();
    // The baseline already holds an empty MAPIProfileName and passes, so removing the value
    // altogether is what has to fail.
    config->GetSection(CH::SECTION_GLOBAL)->RemoveValue(CH::MAPI_PROFILE_NAME);
    EXPECT_FALSE(Validate(*config).Valid);
}

TEST(ConfigValidationTest, PostConversionScript)
{
    // The script path is checked against the disk, so the accepted cases need a real file.
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string script = folder.Create("post.js", "// nothing\n");
    struct Case {
        std::string Path;
        const char16_t* Language;
        const char16_t* Error; // null: valid
    };
    // An empty path switches the check off, so even "perl" passes there. With a path set, the
    // language must be VBScript or JScript in any letter case, and the path must name an existing
    // file: the scratch folder itself is refused although it exists.
    const Case cases[] = {
        {"", u"perl", nullptr},
        {script, u"VBScript", nullptr},
        {script, u"jscript", nullptr},
        {script, u"perl", u"The script language for the post conversion is invalid."},
        {folder.File("missing.js"), u"jscript", u"The script path for the post conversion is invalid."},
        {folder.Path(), u"jscript", u"The script path for the post conversion is invalid."},
    };
    for (const Case& c : cases) {
        // Names the path and language of the current case in a failure message, since all cases
        // share the same assertions.
        SCOPED_TRACE(c.Path + " " + Testing::N(c.Language));
        const Config config = Valid();
        *config->GetSection(CH::SECTION_GLOBAL)->GetValue(CH::POSTCONVERSION_SCRIPT_PATH) = c.Path;
        SetValue(config, CH::SECTION_GLOBAL, CH::POSTCONVERSION_SCRIPT_LANGUAGE, c.Language);
        const Outcome outcome = Validate(*config);
        EXPECT_EQ(outcome.Valid, c.Error == nullptr);
        if (c.Error != nullptr) {
            EXPECT_EQ(outcome.Text, c.Error);
            EXPECT_EQ(outcome.Context, u"/Kyto/Global");
        }
    }
}

TEST(ConfigValidationTest, CustomConverters)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string script = folder.Create("convert.vbs", "' nothing\n");
    struct Case {
        std::string Path;
        const char16_t* Language;
        const char16_t* Error;
    };
    // Unlike the post conversion script, a custom converter cannot do without its script: the
    // empty path is an error here. The language again ignores case, as "VBSCRIPT" shows.
    const Case cases[] = {
        {script, u"VBSCRIPT", nullptr},
        {script, u"python", u"The script language for the Sheets custom converter is invalid."},
        {folder.File("none.vbs"), u"vbscript", u"The script path for the Sheets custom converter is invalid."},
        {"", u"vbscript", u"The script path for the Sheets custom converter is invalid."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path + " " + Testing::N(c.Language));
        const Config config = Valid();
        // The ID "4" comes back as the last part of the expected context, while the name "Sheets"
        // created below appears in the message.
        const auto converter =
            config->GetSection(CH::SECTION_GLOBAL + u"/CustomConverters")->CreateSection(u"4", u"CustomConverter");
        converter->CreateValue(CH::NAME, u"Sheets");
        converter->CreateValue(CH::CUSTOM_CONVERTER_SCRIPT_PATH, c.Path);
        converter->CreateValue(CH::CUSTOM_CONVERTER_SCRIPT_LANGUAGE, c.Language);
        const Outcome outcome = Validate(*config);
        EXPECT_EQ(outcome.Valid, c.Error == nullptr);
        if (c.Error != nullptr) {
            EXPECT_EQ(outcome.Text, c.Error);
            EXPECT_EQ(outcome.Context, u"/Kyto/Global/CustomConverters/4");
        }
    }
}

TEST(ConfigValidationTest, ConverterNamesCompareExactly)
{
    const auto build = [](const std::string& first, const std::string& second) {
        return Testing::Kyto(GlobalSection() + Converters(first, second) + "<PhysicalIndexes/>");
    };
    // Names that differ in case alone are different names, so "Word" and "word" can stand side by
    // side.
    EXPECT_TRUE(Validate(*build("Word", "word")).Valid);
    const Config twice = build("Word", "Word");
    const Outcome outcome = Validate(*twice);
    EXPECT_FALSE(outcome.Valid);
    EXPECT_EQ(outcome.Text, u"The name Word is already used.");
    // The error is reported at the second holder of the name, not the first.
    EXPECT_EQ(outcome.Context, u"/Kyto/Converters/2");
    // The same document passes once name checks are skipped, which shows that the duplicate was
    // its sole fault.
    EXPECT_TRUE(Validate(*twice, true).Valid);
}

TEST(ConfigValidationTest, RemoveMailAddressBlanksTrimsOnlyPiecesWithAColonAtAnEnd)
{
    const Config config = Valid();
    SetValue(config, CH::SECTION_GLOBAL, CH::MA_MAIL_ALERT_TO_NAME,
             u" ops@example.org ;;:smtp@example.org  ; dev@example.org;  admin@example.org:  ;");
    config->CommitModifications();
    EXPECT_TRUE(Validate(*config).Valid);
    EXPECT_EQ(config->GetConstValue(u"/Kyto/Global/MailAlertTo")->AsWString(),
              u" ops@example.org ;:smtp@example.org; dev@example.org;  admin@example.org:  ");
    // Recorded even when nothing changes.
    config->CommitModifications();
    // The value was already cleaned by the validation above, so this call has nothing left to
    // change and still has to record one update.
    CH::RemoveMailAddressBlanks(config->GetSection(CH::SECTION_GLOBAL));
    VorskConfig::XMLConfig::ModificationList modifications;
    config->GetModifications(modifications);
    // An assertion that ends the test, because front() on an empty list would be undefined.
    ASSERT_EQ(modifications.size(), 1u);
    EXPECT_EQ(modifications.front().Type, VorskConfig::XMLConfig::VALUE_UPDATED);
    EXPECT_EQ(modifications.front().Name, CH::MA_MAIL_ALERT_TO_NAME);
}

TEST(ConfigValidationTest, MailAddresses)
{
    // Starts with text in it to show that the out string is replaced, not appended to.
    std::string invalid = "left over";
    EXPECT_FALSE(CH::ValidateMailAddresses("jane@example.org; bad; joe@example.c", invalid));
    EXPECT_EQ(invalid, "bad;joe@example.c");
    // Blanks around an address and empty pieces are tolerated, and success clears the out string
    // left by the call before.
    EXPECT_TRUE(CH::ValidateMailAddresses(" jane@example.org ;;first.last-x_y@mail.example.co.uk;", invalid));
    EXPECT_EQ(invalid, "");
    EXPECT_TRUE(CH::ValidateMailAddresses("", invalid));
    // Covers a plus sign, a missing local part or domain, a domain without a dot, a leading or
    // trailing dot, an underscore in the domain, a letter outside ASCII and a blank inside the
    // address.
    const char* refused[] = {"team+list@example.org", "@example.org", "jane@", "jane@example", ".jane@example.org",
                             "jane@exa_mple.org", "jané@example.org", "jane@example.org.", "a b@example.org"};
    for (const char* address : refused)
        EXPECT_FALSE(CH::ValidateMailAddresses(address, invalid)) << address;
    // Bytes outside ASCII, a zero byte, and an address long and tangled
    // enough to try the engine's limits are refused.
    for (const std::string& address :
         {std::string("jane\xff@example.org"), std::string("jane@example.or\xc3\xa9"), std::string("ja\0ne@example.org", 17),
          "jane@" + std::string(200000, 'a') + ".", "x@" + [] {
              // Builds 20,000 one-letter labels followed by "!", so a backtracking matcher finds
              // the mismatch at the very end, after many possible splits. The zero-byte address
              // above passes its length, 17, because the string would otherwise stop at "ja" and
              // be refused for the wrong reason.
              std::string parts;
              for (int i = 0; i < 20000; ++i)
                  parts += "a.";
              return parts;
          }() + "!"})
        EXPECT_FALSE(CH::ValidateMailAddresses(address, invalid)) << address.size();
    // Length alone is no ground for refusal: a label of 100,000 letters with a proper ending is
    // accepted.
    EXPECT_TRUE(CH::ValidateMailAddresses("jane@" + std::string(100000, 'a') + ".org", invalid));
}

TEST(ConfigValidationTest, DomainNames)
{
    // A single label is enough, and hyphens and underscores are allowed, but empty labels are not.
    // Blanks are not trimmed as they are for mail addresses. "host\n" catches a pattern whose end
    // anchor would accept a final line break.
    const std::pair<const char*, bool> cases[] = {
        {"mail.example.org", true}, {"smtp", true},          {"my_host-1.example", true}, {"a..b", false},
        {"example.org.", false},    {" example.org", false}, {".example.org", false},     {"", false},
        {"exa mple.org", false},    {"héllo.org", false},      {"host\xff", false},         {"host\n", false},
    };
    for (const auto& [name, valid] : cases)
        EXPECT_EQ(CH::ValidateDomain(name), valid) << name;
    // The explicit length keeps the zero byte and what follows; without it the string would be
    // just "ho".
    EXPECT_FALSE(CH::ValidateDomain(std::string("ho\0st", 5)));
}

TEST(ConfigValidationTest, DocumentExtensions)
{
    // An empty extension and a lone dot are accepted, and a leading dot is optional.
    for (const char16_t* good : {u"doc", u".doc", u"", u".", u"tar_gz"})
        EXPECT_NO_THROW(CH::ValidateDocumentExtension(good)) << Testing::N(good);
    EXPECT_EQ(Testing::ErrorText([] { CH::ValidateDocumentExtension(u"tar.gz.x"); }),
              u"Complex extensions are not supported. (tar.gz.x).");
    EXPECT_EQ(Testing::ErrorText([] { CH::ValidateDocumentExtension(u"a/b"); }),
              u"The file extension (a/b) cannot contain any of the following characters: \\ / ? * : \" < > | .");
    // The last entry, "a.b/c.d", combines a forbidden character with several dots.
    for (const char16_t* bad : {u"\\", u"?", u"*", u":", u"\"", u"<", u">", u"|", u"a.b/c.d"})
        EXPECT_THROW(CH::ValidateDocumentExtension(bad), CH::InvalidConfigException) << Testing::N(bad);
    // The characters are checked before the dots.
    EXPECT_NE(Testing::ErrorText([] { CH::ValidateDocumentExtension(u"a.b.c|"); }).find(u"cannot contain"),
              std::u16string::npos);
}

// ---- CheckPath ----

Config WithFolder(const std::string& folder)
{
    // CheckPath is handed the one section and value name it needs, so the rest of a valid
    // configuration can be left out.
    return Testing::Kyto("<Global><LogFilesPath value=\"" + folder + "\"/></Global>");
}

// Fixes the section and the value name so that the tests vary just the folder and the minimum,
// which is in bytes.
void CheckLogFolder(const Config& config, std::uint64_t minimum)
{
    CH::CheckPath(config->GetConstSection(CH::SECTION_GLOBAL), CH::LOG_FILES_PATH_NAME, minimum);
}

TEST(ConfigCheckPathTest, MissingDirectoryPassesAndReadOnlyDirectoryFails)
{
    const Vorsk::Testing::ScratchDirectory folder;
    // The largest 64-bit minimum could not be met by any disk, so passing shows that free space is
    // not examined while the directory does not exist.
    EXPECT_NO_THROW(CheckLogFolder(WithFolder(folder.File("not-yet")), ~std::uint64_t{0}));
    EXPECT_NO_THROW(CheckLogFolder(WithFolder(folder.Path()), 0));
    const std::string locked = folder.File("locked");
    ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
    // The umask can remove bits from the mode given to mkdir, so chmod sets exactly 0555.
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    // Read-only by its mode, also for root.
    EXPECT_EQ(Testing::ErrorText([&] { CheckLogFolder(WithFolder(locked), 0); }),
              Testing::W(locked) + u" must be in read/write mode.");
    // The comparison above covers the message; this one covers the exception type.
    EXPECT_THROW(CheckLogFolder(WithFolder(locked), 0), CH::InvalidConfigException);
}

TEST(ConfigCheckPathTest, TooLittleFreeSpaceNamesTheMegabytesNeeded)
{
    // The volume holds 50 MiB and the minimum is 102400 * 1024 = 104,857,600 bytes, or 100 MiB, so
    // the check must fail however empty the volume is.
    const auto result = Vorsk::Testing::RunOnSmallVolume(50ull << 20, [](const std::string& folder) {
        try {
            CheckLogFolder(WithFolder(folder), 102400ull * 1024);
        } catch (const VorskFile::FileNotEnoughFreeSpace& error) {
            const std::u16string expected = u"The path " + Testing::W(VorskFile::PathT<char>(folder).FullPath()) +
                                            u" doesn't have enough free disk space. At least 100 MB is needed.";
            return error.What() == expected;
        }
        // Reached when nothing was thrown, which counts as a failure.
        return false;
    });
    if (result == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(result, Vorsk::Testing::VolumeResult::PASSED);
}

TEST(ConfigCheckPathTest, MinimumIsComputedInSixtyFourBits)
{
    // 5,000,000 * 1024 = 5,120,000,000, which is above the 32-bit limit of 4,294,967,296.
    const Config big = Testing::Kyto("<Global><MinimumDiskSpace value=\"5000000\"/></Global>");
    EXPECT_EQ(CH::MinimumDiskSpaceBytes(*big->GetConstSection(CH::SECTION_GLOBAL)), 5120000000ull);
    // 4,194,304 * 1024 is exactly 2 to the power of 32. In 32 bits it would wrap to 0 and ask for
    // no free space at all.
    const Config wraps = Testing::Kyto("<Global><MinimumDiskSpace value=\"4194304\"/></Global>");
    EXPECT_EQ(CH::MinimumDiskSpaceBytes(*wraps->GetConstSection(CH::SECTION_GLOBAL)), 4294967296ull);

    // 5,000,000 kilobytes on a disk of 1 GiB fails; in 32 bits the figure
    // wrapped to 825,032,704 bytes, which such a disk has free.
    const std::uint64_t minimum = CH::MinimumDiskSpaceBytes(*big->GetConstSection(CH::SECTION_GLOBAL));
    const auto result = Vorsk::Testing::RunOnSmallVolume(1ull << 30, [minimum](const std::string& folder) {
        // The test proves something only if the wrapped figure would have been satisfied, so a
        // volume with too little free space is reported as a failure and not as a pass.
        if (VorskFile::PathT<char>(folder).GetAvailableDiskSpace() <= 825032704ull)
            return false;
        try {
            CheckLogFolder(WithFolder(folder), minimum);
        } catch (const VorskFile::FileNotEnoughFreeSpace& error) {
            // 5,120,000,000 / 1,048,576 is 4882.8, and the message gives the whole megabytes,
            // rounded down.
            return error.What().find(u"At least 4882 MB is needed.") != std::u16string::npos;
        }
        return false;
    });
    if (result == Vorsk::Testing::VolumeResult::UNAVAILABLE)
        GTEST_SKIP() << "no small file system can be mounted here";
    EXPECT_EQ(result, Vorsk::Testing::VolumeResult::PASSED);
}

// ---- Real data ----

// The addresses of the Maintainer and Uploaders fields of the package
// database: "Name <address>" items separated by commas.
std::vector<std::string> PackageAddresses()
{
    // If the file cannot be opened, the read loop never runs and the empty result makes the caller
    // skip its test.
    std::ifstream status("/var/lib/dpkg/status");
    std::vector<std::string> addresses;
    std::string line;
    const std::regex address("<([^<>]*)>");
    while (std::getline(status, line)) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test
        // that does not search the rest.
        if (line.rfind("Maintainer:", 0) != 0 && line.rfind("Uploaders:", 0) != 0)
            continue;
        // The iterator refers to both the line and the expression, so neither may change while it
        // runs. Group 1 is the address without its angle brackets.
        for (std::sregex_iterator it(line.begin(), line.end(), address), end; it != end; ++it)
            addresses.push_back((*it)[1]);
    }
    return addresses;
}

TEST(ConfigRealDataTest, PackageMaintainerAddresses)
{
    const std::vector<std::string> addresses = PackageAddresses();
    if (addresses.empty())
        GTEST_SKIP() << "no package database";
    const std::regex plainLocalPart("[A-Za-z0-9_.-]+@.*");
    std::size_t refused = 0;
    for (const std::string& address : addresses) {
        std::string invalid;
        const bool expected = std::regex_match(address, plainLocalPart);
        EXPECT_EQ(CH::ValidateMailAddresses(address, invalid), expected) << address;
        refused += expected ? 0 : 1;
    }
    // All of them at once: exactly the refused ones come back.
    std::string all;
    // The semicolon after the last address leaves an empty piece, which validation ignores.
    for (const std::string& address : addresses)
        all += address + ";";
    std::string invalid;
    EXPECT_EQ(CH::ValidateMailAddresses(all, invalid), refused == 0);
    // Refused addresses are joined by one semicolon fewer than their number: three give two
    // semicolons, plus one is three. Zero needs its own branch, since an empty string would
    // otherwise count as one.
    EXPECT_EQ(refused == 0 ? 0 : std::count(invalid.begin(), invalid.end(), ';') + 1,
              static_cast<std::ptrdiff_t>(refused));
}

TEST(ConfigRealDataTest, PublicSuffixRules)
{
    std::ifstream list("/usr/share/publicsuffix/public_suffix_list.dat");
    if (!list)
        GTEST_SKIP() << "publicsuffix is not installed";
    std::string line;
    std::size_t rules = 0;
    while (std::getline(list, line)) {
        // Leaves out blank lines, comments, wildcard and exception rules and names outside ASCII,
        // none of which are plain host names. The cast matters because char may be signed, and
        // such bytes would then compare as negative.
        if (line.empty() || line.rfind("//", 0) == 0 || line.find_first_of("*!") != std::string::npos ||
            std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
            continue;
        ++rules;
        EXPECT_TRUE(CH::ValidateDomain(line)) << line;
        EXPECT_FALSE(CH::ValidateDomain(line + ".")) << line;
        // Doubles the first dot to make an empty label: "co.uk" becomes "co..uk". Rules of one
        // label have no dot and skip this step.
        const std::size_t dot = line.find('.');
        if (dot != std::string::npos) {
            EXPECT_FALSE(CH::ValidateDomain(line.substr(0, dot) + "." + line.substr(dot))) << line;
        }
    }
    // Keeps the test from passing on an empty or cut-off list, where the loop would have checked
    // next to nothing.
    EXPECT_GT(rules, 1000u);
}

} // namespace
} // namespace Tolvan
