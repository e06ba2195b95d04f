// The factory functions of the conversion framework.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include "CConversionData.h"
#include "CDocumentInfo.h"

#include <VorskCOM/VorskCOMBinaryData.h>

namespace COMZorvoConvertersWrappersNS {

namespace FactoriesDetail {

// A new object of T built from `args`, holding the caller's reference;
// null when it cannot be made.
template <class Interface, class T, class... Args>
Vorsk::SmartPtr<Interface> Create(Args&&... args) noexcept
{
    T* object = nullptr;
    // A failing HRESULT turns into a null pointer here, so callers have to test the result and
    // don't learn the code. Since Create is noexcept, an exception out of CreateInstance would end
    // the process instead of reaching them.
    if (Platform::FAILED(T::CreateInstance(&object, std::forward<Args>(args)...)))
        return {};
    // The false keeps the smart pointer from adding a reference: CreateInstance has already left
    // one in object, and a second would have no matching release.
    return Vorsk::SmartPtr<Interface>(object, false);
}

} // namespace FactoriesDetail

Vorsk::SmartPtr<IDocumentInfo> CreateDocumentInfoSP(const std::u16string& uri, const std::u16string& title,
                                                    const std::u16string& author, const Vorsk::DateTime& date,
                                                    const std::u16string& collection, const std::u16string& source,
                                                    const std::vector<std::u16string>& summarySentences,
                                                    const std::vector<std::u16string>& concepts,
                                                    const DocumentFields& fields)
{
    return FactoriesDetail::Create<IDocumentInfo, CDocumentInfo>(uri, title, author, date, collection, source,
                                                                 summarySentences, concepts, fields);
}

// Wraps each stream in a data object, then builds the conversion object from the pair. A null
// stream is not turned away here: the concurrency test passes a null output and still gets a
// working object.
Vorsk::SmartPtr<IPreConversion> CreatePreConversionSP(Vorsk::BinaryStreamBuf* input, Vorsk::BinaryStreamBuf* output,
                                                      const std::string& temporaryDirectory)
{
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> inputData = VorskCOM::CreateBinaryData(input, temporaryDirectory);
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> outputData = VorskCOM::CreateBinaryData(output, temporaryDirectory);
    // Both wrappers must exist before CPreConversion is built. If just one was made, its smart
    // pointer releases it on this return.
    if (inputData.IsNull() || outputData.IsNull())
        return {};
    return FactoriesDetail::Create<IPreConversion, CPreConversion>(std::move(inputData), std::move(outputData));
}

Vorsk::SmartPtr<IPostConversion> CreatePostConversionSP(Vorsk::BinaryStreamBuf* convertedText,
                                                        const std::string& temporaryDirectory)
{
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryData> data = VorskCOM::CreateBinaryData(convertedText, temporaryDirectory);
    if (data.IsNull())
        return {};
    // The move gives up the local reference, so data is not to be used after this line.
    return FactoriesDetail::Create<IPostConversion, CPostConversion>(std::move(data));
}

} // namespace COMZorvoConvertersWrappersNS
