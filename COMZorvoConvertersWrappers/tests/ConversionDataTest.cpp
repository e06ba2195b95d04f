// The pre- and post-conversion objects.

#include "ScriptObjectsTestSupport.h"

#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

namespace {

using namespace ScriptObjectsTesting;
using COMZorvoConvertersWrappersNS::IPostConversion;
using COMZorvoConvertersWrappersNS::IPreConversion;
using VorskCOM::IVorskBinaryData;

// The streams a conversion object works on. Declare it before that object in a test, so that it is
// destroyed after it; within the struct the folder comes first and so outlives both buffers.
struct ConversionBuffers {
    Vorsk::Testing::ScratchDirectory folder;
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> input{new VorskFile::MemoryBuffer};
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> output{new VorskFile::MemoryBuffer};

    // Three known bytes, which the size checks below count on.
    ConversionBuffers() { input->Put("abc", 3); }
    std::string Output() const
    {
        std::string bytes;
        // Goes back to the start, so each call gives the whole content wherever the last read
        // ended. This moves the buffer's read position although the method is const.
        output->SeekG(0);
        output->Copy(bytes, output->Size());
        return bytes;
    }
};

// The object's count after one more reference and its release.
std::uint32_t References(IUnknown* object)
{
    // Adding first means that the Release cannot be the last one, so asking for the count cannot
    // destroy the object.
    object->AddRef();
    return object->Release();
}

// Checks that repeated gets return one data object with a reference added for each call, and that
// writes to the output object end up in the buffer the factory was given.
TEST(PreConversion, HandsOutTheSameDataObjects)
{
    ConversionBuffers buffers;
    const auto pre = COMZorvoConvertersWrappersNS::CreatePreConversionSP(buffers.input.Get(), buffers.output.Get(),
                                                                         buffers.folder.Path());
    ASSERT_TRUE(pre);
    IVorskBinaryData* first = nullptr;
    IVorskBinaryData* second = nullptr;
    ASSERT_EQ(pre->get_InputData(&first), S_OK);
    ASSERT_EQ(pre->get_InputData(&second), S_OK);
    EXPECT_EQ(first, second);
    // The object's own reference and one for each call.
    EXPECT_EQ(References(first), 3u);
    second->Release();
    std::int32_t size = 0;
    EXPECT_EQ(first->GetSize(&size), S_OK);
    // The size of the "abc" in the input buffer, seen through the data object.
    EXPECT_EQ(size, 3);
    first->Release();

    IVorskBinaryData* output = nullptr;
    ASSERT_EQ(pre->get_OutputData(&output), S_OK);
    EXPECT_NE(output, nullptr);
    Var bytes;
    // 120 and 121 are the character codes of x and y; each number in the array becomes one byte.
    MakeArray(bytes.value, {Vorsk::Variant(120), Vorsk::Variant(121)});
    EXPECT_EQ(output->PutBytes(bytes.value), S_OK);
    output->Release();
    // The bytes are already in the caller's buffer while pre is alive, so no closing step is
    // needed to see them.
    EXPECT_EQ(buffers.Output(), "xy");

    // Null out pointers: E_POINTER here, E_INVALIDARG for the converted data.
    EXPECT_EQ(pre->get_InputData(nullptr), E_POINTER);
    EXPECT_EQ(pre->get_OutputData(nullptr), E_POINTER);
}

TEST(PreConversion, DispatchGivesTheDataObject)
{
    ConversionBuffers buffers;
    const auto pre = COMZorvoConvertersWrappersNS::CreatePreConversionSP(buffers.input.Get(), buffers.output.Get(),
                                                                         buffers.folder.Path());
    Var input;
    ASSERT_EQ(Call(pre.Get(), u"InputData", DISPATCH_PROPERTYGET, {}, &input.value), S_OK);
    // Through IDispatch the data object arrives as a VT_DISPATCH value, so it has to be queried
    // for IVorskBinaryData before it can be compared with the direct one.
    ASSERT_EQ(input.value.vt, VT_DISPATCH);
    IVorskBinaryData* direct = nullptr;
    ASSERT_EQ(pre->get_InputData(&direct), S_OK);
    IVorskBinaryData* queried = nullptr;
    ASSERT_EQ(input.value.pdispVal->QueryInterface(IVorskBinaryData::uuid, reinterpret_cast<void**>(&queried)), S_OK);
    EXPECT_EQ(queried, direct);
    // QueryInterface added a reference of its own, apart from the one input holds, so queried and
    // direct are each released once.
    queried->Release();
    direct->Release();
    Var output;
    EXPECT_EQ(Call(pre.Get(), u"OutputData", DISPATCH_PROPERTYGET, {}, &output.value), S_OK);
    EXPECT_EQ(output.value.vt, VT_DISPATCH);
    // InputData can be read but not set: a put by name finds no such member, whatever the value.
    EXPECT_EQ(Call(pre.Get(), u"InputData", DISPATCH_PROPERTYPUT, {&output.value}), DISP_E_MEMBERNOTFOUND);
}

TEST(PostConversion, OffersTheConvertedText)
{
    ConversionBuffers buffers;
    const auto post = COMZorvoConvertersWrappersNS::CreatePostConversionSP(buffers.input.Get(), buffers.folder.Path());
    ASSERT_TRUE(post);
    IVorskBinaryData* data = nullptr;
    ASSERT_EQ(post->get_ConvertedData(&data), S_OK);
    std::int32_t size = 0;
    EXPECT_EQ(data->GetSize(&size), S_OK);
    EXPECT_EQ(size, 3);
    data->Release();
    // data was released above, but the pointer variable is reused further down for the second
    // object.
    EXPECT_EQ(post->get_ConvertedData(nullptr), E_INVALIDARG);

    // No text: an empty data object of its own, which takes writes.
    const auto none = COMZorvoConvertersWrappersNS::CreatePostConversionSP(nullptr, buffers.folder.Path());
    ASSERT_TRUE(none);
    Var converted;
    ASSERT_EQ(Call(none.Get(), u"ConvertedData", DISPATCH_PROPERTYGET, {}, &converted.value), S_OK);
    ASSERT_EQ(converted.value.vt, VT_DISPATCH);
    ASSERT_EQ(none->get_ConvertedData(&data), S_OK);
    EXPECT_EQ(data->GetSize(&size), S_OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data->PutUnicodeText(Text(u"ok")), S_OK);
    EXPECT_EQ(data->GetSize(&size), S_OK);
    // Two UTF-16 units make four bytes, so neither a byte order mark nor a terminator is written.
    EXPECT_EQ(size, 4);
    data->Release();
}

// An object made by the class object has no streams behind it. Its getters then fail with
// E_UNEXPECTED and clear the out pointer, unlike the factory's objects, which have a data object
// even for a null stream.
TEST(ConversionData, MadeByTheClassObjectTheyHoldNothing)
{
    const auto pre = CreateByClassObject<IPreConversion>(COMZorvoConvertersWrappersNS::PreConversion::uuid);
    const auto post = CreateByClassObject<IPostConversion>(COMZorvoConvertersWrappersNS::PostConversion::uuid);
    ASSERT_TRUE(pre);
    ASSERT_TRUE(post);
    // A pointer that is not null to begin with, so the null found afterwards must have been
    // written by the getter. It is set again before each call and must not be dereferenced.
    IVorskBinaryData* data = reinterpret_cast<IVorskBinaryData*>(1);
    EXPECT_EQ(pre->get_InputData(&data), E_UNEXPECTED);
    EXPECT_EQ(data, nullptr);
    data = reinterpret_cast<IVorskBinaryData*>(1);
    EXPECT_EQ(pre->get_OutputData(&data), E_UNEXPECTED);
    EXPECT_EQ(data, nullptr);
    data = reinterpret_cast<IVorskBinaryData*>(1);
    EXPECT_EQ(post->get_ConvertedData(&data), E_UNEXPECTED);
    EXPECT_EQ(data, nullptr);
    // The argument checks come first.
    EXPECT_EQ(pre->get_InputData(nullptr), E_POINTER);
    EXPECT_EQ(post->get_ConvertedData(nullptr), E_INVALIDARG);
    Var nothing;
    // By name, the getter's E_UNEXPECTED reaches the caller as DISP_E_EXCEPTION, and the result
    // stays VT_EMPTY instead of holding a null object.
    EXPECT_EQ(Call(post.Get(), u"ConvertedData", DISPATCH_PROPERTYGET, {}, &nothing.value), DISP_E_EXCEPTION);
    EXPECT_EQ(nothing.value.vt, VT_EMPTY);
}

} // namespace
