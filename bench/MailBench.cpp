// Speed of reading real mail: the sample messages of Python's test suite
// (libpython3.11-testsuite). Ours: each message read as the Maildir stores
// read it (ReadMaildirMessage: the envelope with its encoded words decoded,
// the address lists, the date, the MIME tree, the first plain-text part
// converted to UTF-16, every attachment's bytes decoded, embedded messages
// read in turn). GMime: each message parsed, its subject, sender,
// recipients and date read, and every part walked the same way: file names,
// decoded bytes of the attachments, the first plain-text part converted to
// UTF-8 (g_mime_text_part_get_text), embedded messages walked in turn. The
// counters give messages per second and megabytes of mail per second.
//
// Run: build/bin/MailBench

#include <PlatformMAPI/MailModel.h>
#include <PlatformMAPI/MaildirProvider.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_GMIME
#include <gmime/gmime.h>
#endif

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::vector<std::string>& Mails()
{
    static const std::vector<std::string> mails = [] {
        std::vector<std::string> texts;
        const std::filesystem::path folder = "/usr/lib/python3.11/test/test_email/data";
        if (!std::filesystem::is_directory(folder))
            return texts;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (!entry.path().filename().string().starts_with("msg_"))
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return texts;
    }();
    return mails;
}

void Count(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (const std::string& mail : Mails())
        bytes += static_cast<std::int64_t>(mail.size());
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["mails/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * Mails().size()), benchmark::Counter::kIsRate);
}

void Ours(benchmark::State& state)
{
    if (Mails().empty()) {
        state.SkipWithError("libpython3.11-testsuite is not installed");
        return;
    }
    const std::shared_ptr<Platform::MailModel::World> world = Platform::MailModel::World::Create();
    Platform::MailModel::Store& store = world->AddStore(u"Bench");
    std::size_t attachments = 0;
    for (auto _ : state) {
        for (const std::string& mail : Mails()) {
            Platform::MailModel::Message message(*world, store, nullptr);
            Platform::ReadMaildirMessage(message, mail);
            attachments += message.Attachments().size();
        }
    }
    benchmark::DoNotOptimize(attachments);
    Count(state);
}
BENCHMARK(Ours)->Unit(benchmark::kMillisecond);

#ifdef VORSK_BENCH_GMIME

struct Walk {
    std::size_t total = 0;
    bool bodyFound = false;
};

void WalkMessage(GMimeMessage* message, int depth);

void VisitPart(GMimeObject* /*parent*/, GMimeObject* part, gpointer data)
{
    auto* walk = static_cast<Walk*>(data);
    if (GMIME_IS_MESSAGE_PART(part)) {
        if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(part)))
            WalkMessage(inner, 1);
        return;
    }
    if (!GMIME_IS_PART(part))
        return;
    const char* name = g_mime_part_get_filename(GMIME_PART(part));
    GMimeContentType* type = g_mime_object_get_content_type(part);
    if (name == nullptr && GMIME_IS_TEXT_PART(part)) {
        if (!walk->bodyFound && g_mime_content_type_is_type(type, "text", "plain")) {
            char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
            walk->total += text != nullptr ? std::strlen(text) : 0;
            g_free(text);
            walk->bodyFound = true;
        }
        return;
    }
    if (GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(part))) {
        GMimeStream* bytes = g_mime_stream_mem_new();
        walk->total += static_cast<std::size_t>(g_mime_data_wrapper_write_to_stream(content, bytes));
        g_object_unref(bytes);
    }
    walk->total += name != nullptr ? std::strlen(name) : 0;
}

void WalkMessage(GMimeMessage* message, int depth)
{
    Walk walk;
    const char* subject = g_mime_message_get_subject(message);
    walk.total += subject != nullptr ? std::strlen(subject) : 0;
    for (InternetAddressList* list : {g_mime_message_get_from(message), g_mime_message_get_to(message),
                                      g_mime_message_get_cc(message)}) {
        char* shown = internet_address_list_to_string(list, nullptr, FALSE);
        walk.total += shown != nullptr ? std::strlen(shown) : 0;
        g_free(shown);
    }
    if (GDateTime* date = g_mime_message_get_date(message))
        walk.total += static_cast<std::size_t>(g_date_time_to_unix(date) & 1);
    if (depth < 8)
        g_mime_message_foreach(message, VisitPart, &walk);
    benchmark::DoNotOptimize(walk.total);
}

void GMime(benchmark::State& state)
{
    if (Mails().empty()) {
        state.SkipWithError("libpython3.11-testsuite is not installed");
        return;
    }
    g_mime_init();
    for (auto _ : state) {
        for (const std::string& mail : Mails()) {
            GMimeStream* stream = g_mime_stream_mem_new_with_buffer(mail.data(), mail.size());
            GMimeParser* parser = g_mime_parser_new_with_stream(stream);
            if (GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr)) {
                WalkMessage(message, 0);
                g_object_unref(message);
            }
            g_object_unref(parser);
            g_object_unref(stream);
        }
    }
    Count(state);
}
BENCHMARK(GMime)->Unit(benchmark::kMillisecond);

#endif

} // namespace

BENCHMARK_MAIN();
