// The registry's hive files beside GLib's key files on the same data: a
// hive of class registrations (a key per class with a description, a
// threading model, a number and 16 bytes), as the class registry writes
// them.
//
//   Parse    text -> store in memory (RegistryHive::Parse, g_key_file_load_from_data)
//   Format   store in memory -> text (RegistryHive::Format, g_key_file_to_data)
//   Query    one value through an open key (RegQueryValueExW, which also
//            looks at the hive's change counter, and at the file itself
//            when its last check is older than the recheck interval) /
//            g_key_file_get_string
//   Commit   one changed value made durable (RegSetValueExW: lock, re-read,
//            write, fsync, rename) / g_key_file_set_integer + save_to_file
//
// Run: build/bin/RegistryBench [--benchmark_filter=...]; the argument is
// the number of keys.

#include <Platform/ComGuid.h>
#include <Platform/Registry.h>
#include <Platform/Utf8.h>

#include <benchmark/benchmark.h>

#ifdef VORSK_BENCH_GLIB
#include <glib.h>
#endif

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Gives the registry benchmarks a directory of their own: the constructor makes it and publishes
// it through KYTO_REGISTRY_DIR, and the destructor deletes it with all that was written below it.
struct BenchFolder {
    BenchFolder()
    {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable array,
        // and path may be copied only after the call.
        char pattern[] = "/tmp/kyto-registrybench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        path = pattern;
        ::setenv("KYTO_REGISTRY_DIR", path.c_str(), 1);
    }
    ~BenchFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

BenchFolder& Folder()
{
    // Built on the first call and destroyed at program exit. The parse and format benchmarks never
    // call Folder(), so a run filtered to those creates no directory.
    static BenchFolder folder;
    return folder;
}

std::u16string KeyName(std::size_t index)
{
    // The product is cut to 32 bits. The multiplier is odd, so indexes below 2^32 give distinct
    // first fields, and neighbours lie far apart: 0 gives 0, 1 gives 2654435761, 2 gives
    // 1013904226. Keys are therefore not inserted in sorted order.
    Platform::GUID guid{static_cast<std::uint32_t>(index * 2654435761u), 0x1234, 0x4321, {1, 2, 3, 4, 5, 6, 7, 8}};
    return u"SOFTWARE\\Classes\\CLSID\\" + Platform::GuidToString(guid);
}

// Deterministic: the same count gives the same hive, with four values per key, so 100 keys hold
// 400 values. MakeKeyFile mirrors this data and must change along with it.
Platform::RegistryHive MakeHive(std::size_t keys)
{
    Platform::RegistryHive hive;
    Platform::RegistryValue bytes;
    bytes.type = Platform::REG_BINARY;
    bytes.data.assign(16, 0xA5);
    for (std::size_t i = 0; i < keys; ++i) {
        const std::u16string key = KeyName(i);
        // The text ends in the last decimal digit of the index, so key 37 gets "Kyto search object
        // 7" and the texts of all keys have equal length.
        hive.SetValue(key, u"", Platform::RegistryValue::Text(u"Kyto search object " + std::u16string(1, u'0' + i % 10)));
        hive.SetValue(key, u"ThreadingModel", Platform::RegistryValue::Text(u"Both"));
        hive.SetValue(key, u"Count", Platform::RegistryValue::Number(static_cast<std::uint32_t>(i)));
        hive.SetValue(key, u"Data", bytes);
    }
    return hive;
}

void RegistryParse(benchmark::State& state)
{
    // The input comes from Format, so a change in the text it writes also changes what this
    // benchmark parses.
    const std::string text = MakeHive(static_cast<std::size_t>(state.range(0))).Format();
    for (auto _ : state) {
        // A fresh hive for each pass keeps earlier content out of the parse; its construction and
        // destruction are part of the measured time.
        Platform::RegistryHive hive;
        benchmark::DoNotOptimize(hive.Parse(text));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void RegistryFormat(benchmark::State& state)
{
    const Platform::RegistryHive hive = MakeHive(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string text = hive.Format();
        // The size leaves the loop because the throughput below needs it; the hive is const, so
        // one pass stands for them all.
        size = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// Writes the hive as the machine hive and opens every key.
std::vector<Platform::HKEY> OpenMachineHive(std::size_t keys)
{
    // Called for its side effect: KYTO_REGISTRY_DIR has to be set before the hive path is asked
    // for and the keys are opened.
    Folder();
    const Platform::RegistryHive hive = MakeHive(keys);
    // The callback replaces the whole content instead of merging, so neither keys of an earlier
    // benchmark size nor numbers left by RegistryCommit remain.
    Platform::RegistryStore::Update(Platform::RegistryStore::MachineHivePath(), [&](Platform::RegistryHive& file) {
        file = hive;
        return true;
    });
    std::vector<Platform::HKEY> handles;
    for (std::size_t i = 0; i < keys; ++i) {
        Platform::HKEY handle{};
        if (Platform::RegOpenKeyExW(Platform::HKEY_LOCAL_MACHINE, KeyName(i).c_str(), 0, Platform::KEY_ALL_ACCESS,
                                    &handle) != 0)
            std::abort();
        // handles[i] belongs to KeyName(i). The caller owns the handles and closes each with
        // RegCloseKey after its loop.
        handles.push_back(handle);
    }
    return handles;
}

void RegistryQuery(benchmark::State& state)
{
    const std::vector<Platform::HKEY> handles = OpenMachineHive(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    std::uint8_t data[64];
    for (auto _ : state) {
        // The size is both input and output: the call overwrites the capacity with the length of
        // the value, so it must be reset to 64 on each pass.
        std::uint32_t size = sizeof data;
        if (Platform::RegQueryValueExW(handles[i], u"ThreadingModel", nullptr, data, &size) != 0)
            std::abort();
        benchmark::DoNotOptimize(data);
        // Walks through the keys in turn and wraps at the end. The modulo needs at least one
        // handle, so the benchmark argument must not be 0.
        i = (i + 1) % handles.size();
    }
    for (Platform::HKEY handle : handles)
        Platform::RegCloseKey(handle);
}

void RegistryCommit(benchmark::State& state)
{
    const std::vector<Platform::HKEY> handles = OpenMachineHive(static_cast<std::size_t>(state.range(0)));
    std::uint32_t number = 1000000;
    for (auto _ : state) {
        // Each pass writes a new value to the next key: the first writes 1000001 to handles[1],
        // for 100 keys as for 2000. The start lies far above the counts MakeHive stores, so no
        // write repeats the value already there.
        ++number;
        if (Platform::RegSetValueExW(handles[number % handles.size()], u"Count", Platform::REG_DWORD,
                                     reinterpret_cast<const std::uint8_t*>(&number), 4) != 0)
            std::abort();
    }
    for (Platform::HKEY handle : handles)
        Platform::RegCloseKey(handle);
}

BENCHMARK(RegistryParse)->Arg(100)->Arg(2000);
BENCHMARK(RegistryFormat)->Arg(100)->Arg(2000);
BENCHMARK(RegistryQuery)->Arg(100)->Arg(2000);
// The pass count is fixed because each pass is a durable write. 200 passes touch every one of 100
// keys twice, but only 200 of 2000 keys.
BENCHMARK(RegistryCommit)->Arg(100)->Arg(2000)->Iterations(200);

#ifdef VORSK_BENCH_GLIB

std::string GroupName(std::size_t index)
{
    return Platform::NarrowToUtf8(KeyName(index));
}

// The caller owns the returned key file and must release it with g_key_file_free.
GKeyFile* MakeKeyFile(std::size_t keys)
{
    GKeyFile* file = g_key_file_new();
    // The list is stored as decimal text, "165;" for each entry, so these 16 bytes take 64
    // characters in the file.
    const gint bytes[16] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5,
                            0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
    for (std::size_t i = 0; i < keys; ++i) {
        const std::string group = GroupName(i);
        g_key_file_set_string(file, group.c_str(), "Default",
                              ("Kyto search object " + std::string(1, char('0' + i % 10))).c_str());
        g_key_file_set_string(file, group.c_str(), "ThreadingModel", "Both");
        g_key_file_set_integer(file, group.c_str(), "Count", static_cast<gint>(i));
        g_key_file_set_integer_list(file, group.c_str(), "Data", const_cast<gint*>(bytes), 16);
    }
    return file;
}

std::string KeyFileText(GKeyFile* file)
{
    gsize length = 0;
    gchar* data = g_key_file_to_data(file, &length, nullptr);
    // Copied by length, after which GLib's buffer can be freed and the caller deals only with a
    // std::string.
    std::string text(data, length);
    g_free(data);
    return text;
}

void KeyFileParse(benchmark::State& state)
{
    GKeyFile* source = MakeKeyFile(static_cast<std::size_t>(state.range(0)));
    const std::string text = KeyFileText(source);
    g_key_file_free(source);
    for (auto _ : state) {
        // Created and freed inside the loop, as the hive is in RegistryParse, so both sides pay
        // for building and tearing down the store.
        GKeyFile* file = g_key_file_new();
        benchmark::DoNotOptimize(g_key_file_load_from_data(file, text.data(), text.size(), G_KEY_FILE_NONE, nullptr));
        g_key_file_free(file);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void KeyFileFormat(benchmark::State& state)
{
    GKeyFile* file = MakeKeyFile(static_cast<std::size_t>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        gsize length = 0;
        gchar* data = g_key_file_to_data(file, &length, nullptr);
        size = length;
        benchmark::DoNotOptimize(data);
        g_free(data);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    g_key_file_free(file);
}

void KeyFileQuery(benchmark::State& state)
{
    const std::size_t keys = static_cast<std::size_t>(state.range(0));
    GKeyFile* file = MakeKeyFile(keys);
    // Group names are converted before timing starts. The lookup by name is still measured on each
    // pass, while RegistryQuery goes through a key that is already open.
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < keys; ++i)
        groups.push_back(GroupName(i));
    std::size_t i = 0;
    for (auto _ : state) {
        // Returns a newly allocated string, so every pass includes an allocation and a free;
        // RegistryQuery fills a stack buffer instead.
        gchar* value = g_key_file_get_string(file, groups[i].c_str(), "ThreadingModel", nullptr);
        benchmark::DoNotOptimize(value);
        g_free(value);
        i = (i + 1) % keys;
    }
    g_key_file_free(file);
}

void KeyFileCommit(benchmark::State& state)
{
    const std::size_t keys = static_cast<std::size_t>(state.range(0));
    GKeyFile* file = MakeKeyFile(keys);
    std::vector<std::string> groups;
    for (std::size_t i = 0; i < keys; ++i)
        groups.push_back(GroupName(i));
    // Lies inside the benchmark directory, so it is deleted together with the hive files.
    const std::string path = Folder().path + "/peer.ini";
    // Saved once before timing, so the measured saves replace an existing file of full size.
    g_key_file_save_to_file(file, path.c_str(), nullptr);
    gint number = 1000000;
    for (auto _ : state) {
        ++number;
        // Starts from the same number as RegistryCommit and so visits the keys in the same order.
        // Only the copy in memory is changed; the save then writes all groups out again.
        g_key_file_set_integer(file, groups[static_cast<std::size_t>(number) % keys].c_str(), "Count", number);
        if (!g_key_file_save_to_file(file, path.c_str(), nullptr))
            std::abort();
    }
    g_key_file_free(file);
}

BENCHMARK(KeyFileParse)->Arg(100)->Arg(2000);
BENCHMARK(KeyFileFormat)->Arg(100)->Arg(2000);
BENCHMARK(KeyFileQuery)->Arg(100)->Arg(2000);
BENCHMARK(KeyFileCommit)->Arg(100)->Arg(2000)->Iterations(200);

#endif

} // namespace

BENCHMARK_MAIN();
