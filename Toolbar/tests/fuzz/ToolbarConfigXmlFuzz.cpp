// The toolbar definition reader over arbitrary bytes: the definition comes
// from a web server. Reading raises the toolbar's definition error or
// builds the toolbar, whose visible items and placeholders are then
// walked; it must never crash or hang.

#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Pavex::SetContractHandler(&Pavex::ThrowingContractHandler);
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        auto config = Toolbar::TXmlConfig::FromBytes(bytes, "explorertoolbar");
        Toolbar::TToolbarConfig& toolbar = config->VisualItemConfigList();
        for (std::int32_t i = 0; i < toolbar.VisibleCount(); ++i) {
            auto* item = dynamic_cast<Toolbar::TActionableToolbarVisualItem*>(toolbar.VisibleItems(i));
            if (item != nullptr)
                (void)config->ExpandParameters(item->Action().ParameterList(), true);
        }
    } catch (const Toolbar::EToolBarXMLConfigException&) {
    }
    return 0;
}
