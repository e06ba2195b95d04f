// Free threading: many threads calling one object at once (run it under
// ThreadSanitizer with -DVORSK_SANITIZE=thread).

#include "ScriptObjectsTestSupport.h"

#include <VorskFile/VorskMemoryBuffer.h>

#include <string>
#include <thread>

namespace {

using namespace ScriptObjectsTesting;
using VorskCOM::IVorskBinaryData;

constexpr int THREADS = 8;
constexpr int ROUNDS = 200;

// Eight threads write and read the same document. What they share (title, concepts, flags) is
// checked only for being whole, while each thread's own field is checked for its exact value. The
// totals are compared after the join, when nothing is writing any more.
TEST(ScriptObjectsConcurrency, OneDocumentManyThreads)
{
    const auto info = SampleDocument();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        // t is copied because the loop goes on changing it while the thread runs; info may be a
        // reference because the threads are joined before it goes away.
        threads.emplace_back([&info, t] {
            // Gives FieldA for t = 0 up to FieldH for t = 7, so no two threads write the same
            // field.
            const std::u16string own = u"Field" + std::u16string(1, static_cast<char16_t>(u'A' + t));
            for (int round = 0; round < ROUNDS; ++round) {
                EXPECT_EQ(info->put_Title(Text(own)), S_OK);
                BSTR title = nullptr;
                EXPECT_EQ(info->get_Title(&title), S_OK);
                // Another thread may have written the title since the put above, so only the
                // common prefix can be relied on.
                EXPECT_TRUE(Take(title).starts_with(u"Field"));
                EXPECT_EQ(info->put_Field(Text(own), Var(Vorsk::Variant(round)).value), S_OK);
                Var value;
                EXPECT_EQ(info->get_Field(Text(own), &value.value), S_OK);
                // No other thread writes this field, so the read must give back this round's
                // number.
                EXPECT_EQ(value.value.lVal, round);
                Var concepts;
                MakeTextArray(concepts.value, {own, own});
                EXPECT_EQ(info->put_Concepts(concepts.value), S_OK);
                Var read;
                EXPECT_EQ(Call(info.Get(), u"Concepts", DISPATCH_PROPERTYGET, {}, &read.value), S_OK);
                const std::vector<std::u16string> texts = Texts(read.value.parray);
                // A failed ASSERT returns from the lambda only: this thread stops its rounds and
                // the others go on. It also guards the two index reads below.
                ASSERT_EQ(texts.size(), 2u);
                EXPECT_EQ(texts[0], texts[1]); // never half of one write and half of another
                Var flags;
                EXPECT_EQ(Call(info.Get(), u"ModifiedFlags", DISPATCH_PROPERTYGET, {}, &flags.value), S_OK);
                SAFEARRAY* names = nullptr;
                EXPECT_EQ(info->get_FieldNames(&names), S_OK);
                SafeArrayDestroy(names);
                EXPECT_EQ(info->put_Accepted(round % 2 == 0 ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    SAFEARRAY* names = nullptr;
    ASSERT_EQ(info->get_FieldNames(&names), S_OK);
    // The sample's two fields and one for each thread: 2 + 8 = 10, however often each was
    // rewritten.
    EXPECT_EQ(Texts(names).size(), 2u + THREADS);
    SafeArrayDestroy(names);
    std::int32_t flags = 0;
    EXPECT_EQ(info->get_ModifiedFlags(&flags), S_OK);
    // Title, field and concepts bits, 0x29 together. The Accepted writes leave no bit behind.
    EXPECT_EQ(flags, 0x1 | 0x8 | 0x20);
}

TEST(ScriptObjectsConcurrency, DataObjectsHandedOutFromManyThreads)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> input(new VorskFile::MemoryBuffer);
    const auto pre = COMZorvoConvertersWrappersNS::CreatePreConversionSP(input.Get(), nullptr, "/tmp");
    const auto post = COMZorvoConvertersWrappersNS::CreatePostConversionSP(nullptr, "/tmp");
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < ROUNDS; ++round) {
                IVorskBinaryData* data = nullptr;
                EXPECT_EQ(pre->get_InputData(&data), S_OK);
                // Each successful get adds a reference for the caller; a missed release would show
                // in the counts after the join.
                data->Release();
                Var output;
                EXPECT_EQ(Call(pre.Get(), u"OutputData", DISPATCH_PROPERTYGET, {}, &output.value), S_OK);
                EXPECT_EQ(post->get_ConvertedData(&data), S_OK);
                EXPECT_EQ(data->PutUnicodeText(Text(u"x")), S_OK);
                data->Release();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Every reference handed out came back: the objects hold one each.
    IVorskBinaryData* data = nullptr;
    ASSERT_EQ(pre->get_InputData(&data), S_OK);
    // Release returns the count that is left, and 1 is the reference the conversion object keeps
    // for itself.
    EXPECT_EQ(data->Release(), 1u);
    ASSERT_EQ(post->get_ConvertedData(&data), S_OK);
    std::int32_t size = 0;
    EXPECT_EQ(data->GetSize(&size), S_OK);
    // Each write appends one UTF-16 unit of two bytes: 2 * 8 * 200 = 3200. A lost or overlapping
    // append would make it smaller.
    EXPECT_EQ(size, 2 * THREADS * ROUNDS);
    EXPECT_EQ(data->Release(), 1u);
}

} // namespace
