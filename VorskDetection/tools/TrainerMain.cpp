// VorskDetectionTrainer: makes the n-gram models of the detection library.
//
//   VorskDetectionTrainer train <folder> [--fallback <models>] [--jobs N] [--report]
//     Renders the man pages of the packages in TrainerCorpus.cpp and writes
//     to the folder: CHAR.bin and LANG.bin (the models), models.manifest
//     (the packages and versions they came from) and heldout.txt (the
//     held-out pages, for the tests and the benchmark). --report prints
//     how the models fare on the held-out pages. When a package is not
//     installed and a fallback folder is given, its models and manifest
//     are copied instead (and no heldout.txt is left).
//
//   VorskDetectionTrainer copy <folder> --fallback <models>
//     Only copies the fallback models.
//
//   VorskDetectionTrainer embed <source.cpp> <folder>
//     Writes a C++ source defining the bytes of the folder's two models.
//
// The output depends only on the installed packages: the same packages
// give the same bytes.

#include "TrainerCorpus.h"
#include "TrainerModels.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

namespace {

std::string ReadBlob(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

void CopyCommitted(const std::string& folder, const std::string& committed)
{
    for (const char* name : {"CHAR.bin", "LANG.bin", "models.manifest"})
        WriteFile(folder + "/" + name, ReadBlob(committed + "/" + name));
    std::remove((folder + "/heldout.txt").c_str());
}

int Train(const std::string& folder, unsigned jobs, bool report, const std::string& committed)
{
    std::string missing;
    for (const DetectionTrainer::PackageSource& source : DetectionTrainer::PackageSources())
        if (DetectionTrainer::InstalledVersion(source.package).empty())
            missing += std::string(" ") + source.package;
    if (!missing.empty() && !committed.empty()) {
        std::printf("Detection models: not installed:%s; using the committed models\n", missing.c_str());
        CopyCommitted(folder, committed);
        return 0;
    }

    const auto start = std::chrono::steady_clock::now();
    const DetectionTrainer::Corpus corpus = DetectionTrainer::BuildCorpus(jobs);
    const auto rendered = std::chrono::steady_clock::now();
    const std::string charsetBlob = DetectionTrainer::BuildCharsetModel(corpus);
    const std::string languageBlob = DetectionTrainer::BuildLanguageModel(corpus);
    const auto trained = std::chrono::steady_clock::now();

    std::string manifest = "# The Debian packages the detection models were trained from: name and version.\n";
    for (const std::string& line : corpus.manifest)
        manifest += line + "\n";
    std::string heldOut;
    for (const DetectionTrainer::Page& page : corpus.heldOut) {
        std::string languageClass;
        for (const DetectionTrainer::PackageSource& source : DetectionTrainer::PackageSources())
            if (page.package == source.package)
                languageClass = source.languageClass;
        heldOut += languageClass + "\t" + page.package + "\t" + page.path + "\t" + std::to_string(page.text.size()) + "\n";
        heldOut += page.text + "\n";
    }
    WriteFile(folder + "/CHAR.bin", charsetBlob);
    WriteFile(folder + "/LANG.bin", languageBlob);
    WriteFile(folder + "/models.manifest", manifest);
    WriteFile(folder + "/heldout.txt", heldOut);

    using Seconds = std::chrono::duration<double>;
    std::printf("Detection models: %zu training and %zu held-out pages rendered in %.1f s (%u jobs), "
                "models built in %.1f s\n",
                corpus.training.size(), corpus.heldOut.size(), Seconds(rendered - start).count(), jobs,
                Seconds(trained - rendered).count());
    if (report)
        DetectionTrainer::ReportHeldOut(corpus, charsetBlob, languageBlob, std::cout);
    return 0;
}

void AppendArray(std::ostringstream& source, const char* name, const std::string& blob)
{
    source << "extern const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < blob.size(); ++i) {
        if (i % 24 == 0)
            source << "\n   ";
        source << ' ' << static_cast<unsigned>(static_cast<unsigned char>(blob[i])) << ',';
    }
    source << "\n};\nextern const unsigned int " << name << "Size = " << blob.size() << ";\n\n";
}

int Embed(const std::string& target, const std::string& folder)
{
    std::ostringstream source;
    source << "// The detection library's models, generated from " << "CHAR.bin and LANG.bin by\n"
           << "// VorskDetectionTrainer: do not edit.\n\nnamespace VorskDetectionImpl {\n\n";
    AppendArray(source, "CharsetModelBlob", ReadBlob(folder + "/CHAR.bin"));
    AppendArray(source, "LanguageModelBlob", ReadBlob(folder + "/LANG.bin"));
    source << "} // namespace VorskDetectionImpl\n";
    WriteFile(target, source.str());
    return 0;
}

int Usage()
{
    std::fprintf(stderr, "usage: VorskDetectionTrainer train <folder> [--fallback <models>] [--jobs N] [--report]\n"
                         "       VorskDetectionTrainer copy <folder> --fallback <models>\n"
                         "       VorskDetectionTrainer embed <source.cpp> <folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 3 && (std::strcmp(argv[1], "train") == 0 || std::strcmp(argv[1], "copy") == 0)) {
            unsigned jobs = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
            bool report = false;
            std::string committed;
            for (int i = 3; i < argc; ++i) {
                if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
                    jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
                else if (std::strcmp(argv[i], "--fallback") == 0 && i + 1 < argc)
                    committed = argv[++i];
                else if (std::strcmp(argv[i], "--report") == 0)
                    report = true;
                else
                    return Usage();
            }
            if (std::strcmp(argv[1], "copy") == 0) {
                if (committed.empty())
                    return Usage();
                CopyCommitted(argv[2], committed);
                return 0;
            }
            return Train(argv[2], jobs, report, committed);
        }
        if (argc == 4 && std::strcmp(argv[1], "embed") == 0)
            return Embed(argv[2], argv[3]);
        return Usage();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "VorskDetectionTrainer: %s\n", error.what());
        return 1;
    }
}
