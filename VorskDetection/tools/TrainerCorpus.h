#pragma once
// The training texts of the detection models: Debian's translated man
// pages, rendered to UTF-8 text with groff.
//
// Every input is chosen deterministically: a package's pages come from its
// installed file list in sorted order; a page is held out for evaluation
// when a hash of its path says so, and the pages of each kind are taken in
// hash order up to a fixed count, so the same packages always give the same
// texts.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace DetectionTrainer {

// One package of man pages and what it teaches.
struct PackageSource {
    const char* package;
    // The class of the language model its pages belong to.
    const char* languageClass;
    // Whether its texts re-encoded into cp1252 and cp850 teach those
    // classes of the charset model.
    bool western;
    // Legacy charsets (iconv names) its texts are re-encoded into for the
    // charset model's "other" class; a charset may be limited to the pages
    // whose path holds a given part ("/zh_TW/").
    struct LegacyCharset {
        const char* charset;
        const char* pathPart;
    };
    std::vector<LegacyCharset> legacyCharsets;
};

const std::vector<PackageSource>& PackageSources();

struct Page {
    std::string package;
    std::string path;
    bool heldOut = false;
    // The file as installed (gzip-compressed roff).
    std::string compressed;
    // The rendered text, line breaks and runs of blanks made one blank.
    std::string text;
};

struct Corpus {
    // "name version" of every package, in the order of PackageSources().
    std::vector<std::string> manifest;
    // Training pages, then held-out pages, each in package order.
    std::vector<Page> training;
    std::vector<Page> heldOut;
};

// The version of an installed package, read from dpkg's status file;
// empty when it is not installed.
std::string InstalledVersion(const std::string& package);

// The man pages of the packages are not there to be read (a package is
// missing, or the system was installed without man pages).
struct CorpusUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Chooses and renders the pages with `jobs` groff processes at a time.
// Throws CorpusUnavailable when a package is not installed or a language
// class gets no page, std::runtime_error when groff fails to start.
Corpus BuildCorpus(unsigned jobs);

// The hash that splits pages and orders them: the library's FNV-1 hash of
// the path.
std::uint32_t PathHash(const std::string& path);

} // namespace DetectionTrainer
