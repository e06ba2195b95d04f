// Registration of a band with the browser, in the registry store.

#include "RegistryTestSupport.h"

#include <Pavex/PavexIEApp.h>
#include <Pavex/PavexRegistry.h>
#include <Pavex/PavexSystemInformation.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Pavex;

const char* const BAR_ID = "{0A1B2C3D-1111-2222-3333-444455556666}";

class IEApp : public PavexTesting::RegistryFixture {
protected:
    static std::string Text(HKEY root, const std::string& key, const std::string& name)
    {
        TPavexRegistry registry(root, KEY_READ);
        std::string value = "<missing>";
        if (registry.TryOpenKey(key) && !registry.ReadString(name, value))
            value = "<no value>";
        return value;
    }
    static std::string Binary(HKEY root, const std::string& key, const std::string& name)
    {
        TPavexRegistry registry(root, KEY_READ);
        if (!registry.TryOpenKey(key))
            return "<missing>";
        std::uint8_t data[64];
        std::uint32_t size = sizeof data;
        TRegistryValueType type = TRegistryValueType::rtUnknown;
        if (!registry.ReadValue(name, data, type, size))
            return "<no value>";
        std::string hex;
        for (std::uint32_t i = 0; i < size; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02x", data[i]);
            hex += byte;
        }
        return RegistryValueTypeName(type) + std::string(":") + hex;
    }
    static bool Exists(HKEY root, const std::string& key)
    {
        TPavexRegistry registry(root, KEY_READ);
        return registry.KeyExists(key);
    }
};

TEST_F(IEApp, ToolbarWithAServerFile)
{
    const std::string module = m_Folder.Create("libZorvoExplorerToolbar.so", "module");
    RegisterBrowserBar(TBrowserBarKind::bbkToolbar, BAR_ID, "Zorvo Explorer Toolbar", module, 600, 0);
    const std::string key = std::string("\\CLSID\\") + BAR_ID;
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key, ""), "Zorvo Explorer Toolbar");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\InProcServer32", ""), module);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\InProcServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\LocalServer32", ""), module);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, key + "\\Implemented Categories"));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, key + "\\Instance"));
    EXPECT_EQ(Binary(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", BAR_ID), "rtBinary:00");
    EXPECT_EQ(Binary(HKEY_LOCAL_MACHINE, std::string("\\SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars\\") + BAR_ID,
                     "BarSize"),
              "rtBinary:5802000000000000");
    // The class key is the machine hive's SOFTWARE\Classes.
    EXPECT_NE(MachineHiveText().find(std::string("[SOFTWARE\\Classes\\CLSID\\") + BAR_ID + "]"), std::string::npos);

    UnregisterBrowserBar(BAR_ID);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, key));
    EXPECT_EQ(Binary(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", BAR_ID), "<no value>");
    EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, std::string("\\SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars\\") + BAR_ID));
}

TEST_F(IEApp, WebPageBars)
{
    {
        // The category's cached member list goes.
        TPavexRegistry registry(HKEY_CLASSES_ROOT, KEY_ALL_ACCESS);
        registry.OpenKey(std::string("\\Component Categories\\") + CATID_CommBand + "\\Enum", true);
        registry.WriteString("x", "y");
    }
    RegisterBrowserBar(TBrowserBarKind::bbkCommBand, BAR_ID, "Intranet bar", "http://intranet/bar.html", 200, 150);
    const std::string key = std::string("\\CLSID\\") + BAR_ID;
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key, ""), "Intranet bar");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\Instance", "CLSID"), CLSID_BrowserBandHost);
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\Instance\\InitPropertyBag", "Url"), "http://intranet/bar.html");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\InProcServer32", ""), GetSystemDirectory() + "SHDOCVW.DLL");
    EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\InProcServer32", "ThreadingModel"), "Apartment");
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, key + "\\LocalServer32"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, key + "\\Implemented Categories\\" + CATID_CommBand));
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, std::string("\\Component Categories\\") + CATID_CommBand + "\\Enum"));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, std::string("\\Component Categories\\") + CATID_CommBand));
    EXPECT_EQ(Binary(HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Microsoft\\Internet Explorer\\Toolbar", BAR_ID), "<missing>");
    EXPECT_EQ(Binary(HKEY_LOCAL_MACHINE, std::string("\\SOFTWARE\\Microsoft\\Internet Explorer\\Explorer Bars\\") + BAR_ID,
                     "BarSize"),
              "rtBinary:c800000096000000");

    for (TBrowserBarKind kind : {TBrowserBarKind::bbkInfoBand, TBrowserBarKind::bbkDeskBand})
        RegisterBrowserBar(kind, BAR_ID, "Intranet bar", "http://intranet/bar.html", 1, 1);
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, key + "\\Implemented Categories\\" + CATID_InfoBand));
    EXPECT_TRUE(Exists(HKEY_CLASSES_ROOT, key + "\\Implemented Categories\\" + CATID_DeskBand));
    UnregisterBrowserBar(BAR_ID);
    EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, key));
}

TEST_F(IEApp, UnregisteringAnUnknownIdChangesNothing)
{
    RegisterBrowserBar(TBrowserBarKind::bbkToolbar, BAR_ID, "kept", m_Folder.Create("m.so", "m"), 600, 0);
    const std::string before = MachineHiveText();
    UnregisterBrowserBar("{99999999-9999-9999-9999-999999999999}");
    EXPECT_EQ(MachineHiveText(), before);
}

TEST_F(IEApp, KeysTheStoreRefusesNameRootAndKey)
{
    const std::string bad = "{bad\x01id}";
    try {
        RegisterBrowserBar(TBrowserBarKind::bbkToolbar, bad, "x", m_Folder.Create("m.so", "m"), 600, 0);
        ADD_FAILURE() << "no error";
    } catch (const EIERegKeyOpenFailed& e) {
        EXPECT_EQ(e.Message(), "Error related to key CLSID\\" + bad + " in root key HKEY_CLASSES_ROOT.");
        EXPECT_EQ(e.RootKey(), HKEY_CLASSES_ROOT);
        EXPECT_EQ(e.KeyName(), "CLSID\\" + bad);
    }
    try {
        RegisterBrowserBar(TBrowserBarKind::bbkToolbar, bad, "x", "http://page", 600, 0);
        ADD_FAILURE() << "no error";
    } catch (const EIERegKeyOpenFailed& e) {
        EXPECT_EQ(e.Message(), "Error related to key \\CLSID\\" + bad + " in root key HKEY_CLASSES_ROOT.");
    }
    try {
        UnregisterBrowserBar(bad);
        ADD_FAILURE() << "no error";
    } catch (const EIERegKeyDeleteFailed& e) {
        EXPECT_EQ(e.Message(), "Error related to key \\CLSID\\" + bad + "\\Instance\\InitPropertyBag in root key "
                               "HKEY_CLASSES_ROOT.");
    }
}

TEST_F(IEApp, BrowserVersion)
{
    // No version block: not version 5 or later.
    SetBrowserLibraryPath(m_Folder.Create("plain-library", "no block"));
    EXPECT_FALSE(IsBrowser5OrLater());
    // Version 6.0.2800.1106.
    SetBrowserLibraryPath(PAVEX_VERSIONED_PROGRAM);
    EXPECT_TRUE(IsBrowser5OrLater());
    SetBrowserLibraryPath(m_Folder.File("missing"));
    EXPECT_FALSE(IsBrowser5OrLater());
    SetBrowserLibraryPath("");
}

TEST_F(IEApp, BrowserLibraryPath)
{
    EXPECT_EQ(BrowserLibraryPath(), GetSystemDirectory() + "SHDOCVW.DLL");
    ::setenv("KYTO_BROWSER_LIBRARY", "/opt/kyto/bin/KytoBrowserHost", 1);
    EXPECT_EQ(BrowserLibraryPath(), "/opt/kyto/bin/KytoBrowserHost");
    SetBrowserLibraryPath("/tmp/host");
    EXPECT_EQ(BrowserLibraryPath(), "/tmp/host");
    SetBrowserLibraryPath("");
    ::unsetenv("KYTO_BROWSER_LIBRARY");
    EXPECT_EQ(BrowserLibraryPath(), GetSystemDirectory() + "SHDOCVW.DLL");
}

} // namespace
