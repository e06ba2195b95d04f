// The toolbar definition reader: the file's lookups and defaults, the item
// classes, the failures, and the bounds a file from a web server meets.

#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>

namespace ConfigXmlTest {

using namespace Toolbar;

// Parses from memory, without a file. The declaration is put in front here, so a body must not
// bring its own.
std::unique_ptr<TXmlConfig> Load(const std::string& body)
{
    return TXmlConfig::FromBytes("<?xml version=\"1.0\"?>" + body, "explorertoolbar");
}

// The message the load fails with ("" when it loads).
std::string LoadError(const std::string& body)
{
    // Only the reader's own exception becomes text; another type passes through and fails the
    // test.
    try {
        Load(body);
    } catch (const EToolBarXMLConfigException& e) {
        return e.Message();
    }
    return "";
}

// Wraps the items in a main element without attributes, so the toolbar gets its default caption.
std::string Toolbar(const std::string& items)
{
    return "<explorertoolbar>" + items + "</explorertoolbar>";
}

// The index counts visible items only. A wrong class is recorded as a failure but does not stop
// the test, and null is returned; tests that go on to use the item can guard it with ASSERT_NE.
template <class T>
T* Visible(const TXmlConfig& config, std::int32_t index)
{
    T* item = dynamic_cast<T*>(config.VisualItemConfigList().VisibleItems(index));
    EXPECT_NE(item, nullptr) << "visible item " << index;
    return item;
}

TEST(ToolbarConfigXml, MainElementMustBeUnique)
{
    // Two matches and no match give the same message: exactly one element must carry the main
    // name.
    EXPECT_EQ(LoadError("<a><explorertoolbar/><explorertoolbar/></a>"), "Main toolbar tag not found in XML");
    EXPECT_EQ(LoadError("<a><b/></a>"), "Main toolbar tag not found in XML");
    // Names match with case.
    EXPECT_EQ(LoadError("<ExplorerToolbar/>"), "Main toolbar tag not found in XML");
    // One, at any depth.
    EXPECT_EQ(LoadError("<a><b><explorertoolbar/></b></a>"), "");
}

TEST(ToolbarConfigXml, UnreadableFiles)
{
    // The visualitem is never closed, so the text is not well-formed XML. The empty body below
    // leaves a declaration without a root element.
    EXPECT_EQ(LoadError("<explorertoolbar><visualitem type=\"button\"></explorertoolbar>"),
              "Can't read configuration file");
    EXPECT_EQ(LoadError(""), "Can't read configuration file");
    std::string error;
    try {
        // The constructor that takes a path reports a missing file with the same message as
        // unparsable content.
        TXmlConfig("/nonexistent/config.xml", "explorertoolbar");
    } catch (const EToolBarXMLConfigException& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, "Can't read configuration file");
}

TEST(ToolbarConfigXml, ItemTypes)
{
    // Types match with case, so Button is as unknown as menu, and the message repeats the type as
    // written. A missing type and an empty one share another message.
    EXPECT_EQ(LoadError(Toolbar("<visualitem type=\"Button\"/>")), "Object type not supported Button");
    EXPECT_EQ(LoadError(Toolbar("<visualitem type=\"menu\"/>")), "Object type not supported menu");
    EXPECT_EQ(LoadError(Toolbar("<visualitem name=\"x\"/>")), "VisualItem Type not found");
    EXPECT_EQ(LoadError(Toolbar("<visualitem type=\"\"/>")), "VisualItem Type not found");

    auto config = Load(Toolbar("<visualitem type=\"button\" name=\"b\"/><visualitem type=\"combobox\" name=\"c\"/>"
                               "<visualitem type=\"separator\"/><visualitem type=\"KeywordBtns\" name=\"k\"/>"));
    ASSERT_EQ(config->VisualItemConfigList().VisibleCount(), 4);
    // The results are not used: the class check inside Visible is the test. KeywordBtns has to be
    // written in just this case.
    Visible<TToolbarButton>(*config, 0);
    Visible<TToolbarComboBox>(*config, 1);
    Visible<TToolbarSeparator>(*config, 2);
    Visible<TToolbarKeywordBtns>(*config, 3);
    // No caption attribute was given, so this is the default.
    EXPECT_EQ(config->VisualItemConfigList().Caption(), "Zorvo Explorer Toolbar");
}

// An item is shown when the hidden element is missing or its text is exactly 0. Other text hides
// it, including an empty element, the words no and false, and a 0 with a space before it.
TEST(ToolbarConfigXml, Hidden)
{
    struct Case {
        const char* element;
        bool visible;
    } cases[] = {
        {"<hidden>0</hidden>", true}, {"<hidden></hidden>", false}, {"<hidden/>", false},
        {"<hidden>no</hidden>", false}, {"<hidden>false</hidden>", false}, {"<hidden>1</hidden>", false},
        {"<hidden> 0</hidden>", false}, {"", true},
    };
    for (const Case& c : cases) {
        auto config = Load(Toolbar(std::string("<visualitem type=\"button\" name=\"b\">") + c.element +
                                   "</visualitem>"));
        EXPECT_EQ(config->VisualItemConfigList().VisibleCount(), c.visible ? 1 : 0) << c.element;
        // Hidden or not, the item is found by name.
        ASSERT_NE(config->VisualItemConfigList().FindItem("b"), nullptr) << c.element;
        // Hidden must be the opposite of visible, so the flag and the visible list are checked
        // against each other.
        EXPECT_EQ(config->VisualItemConfigList().FindItem("b")->Hidden(), !c.visible) << c.element;
    }
}

TEST(ToolbarConfigXml, HiddenItemsFillPlaceholders)
{
    // The hidden button is missing from the visible count, 1 against 2 items in all, yet its value
    // s3 still replaces %secret%.
    auto config = Load(Toolbar("<visualitem type=\"button\" name=\"secret\" value=\"s3\"><hidden>1</hidden>"
                               "</visualitem><visualitem type=\"separator\"/>"));
    TToolbarConfig& toolbar = config->VisualItemConfigList();
    EXPECT_EQ(toolbar.VisibleCount(), 1);
    EXPECT_EQ(toolbar.AllVisualItems().Count(), 2);
    EXPECT_EQ(config->ExpandValue("[%secret%]", false), "[s3]");
}

// The columns after the XML are the expected add flag, list limit and text length. The defaults
// are true, 10 and 1024. Only the text 0 turns the flag off, so no leaves it on, unlike the hidden
// element, where no hides the item.
TEST(ToolbarConfigXml, ComboBoxValues)
{
    struct Case {
        const char* elements;
        bool addValueToList;
        std::int32_t maxListValue;
        std::int32_t maxLength;
    } cases[] = {
        {"", true, 10, 1024},
        {"<addvaluetolist>0</addvaluetolist>", false, 10, 1024},
        {"<addvaluetolist>1</addvaluetolist>", true, 10, 1024},
        {"<addvaluetolist>no</addvaluetolist>", true, 10, 1024},
        {"<maxlistvalue>abc</maxlistvalue>", true, 10, 1024},
        {"<maxlistvalue>3</maxlistvalue><maxlength>80</maxlength>", true, 3, 80},
        {"<maxlistvalue>0</maxlistvalue>", true, 0, 1024},
        {"<maxlistvalue>3x</maxlistvalue><maxlength>80px</maxlength>", true, 10, 1024},
        {"<maxlistvalue>$10</maxlistvalue>", true, 16, 1024},
        // Clamped: a web server's file may ask for anything.
        {"<maxlistvalue>5000</maxlistvalue><maxlength>100000000</maxlength>", true, 1000, 65536},
    };
    // These numbers are read strictly: 3x and 80px fall back to 10 and 1024 instead of giving 3
    // and 80. A dollar sign marks hexadecimal, so $10 is 16. Too large values are cut to the
    // limit, 5000 to 1000 and 100000000 to 65536, while 0 is kept as it is.
    for (const Case& c : cases) {
        auto config = Load(Toolbar(std::string("<visualitem type=\"combobox\" name=\"q\">") + c.elements +
                                   "</visualitem>"));
        auto* combo = Visible<TToolbarComboBox>(*config, 0);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->AddValueToList(), c.addValueToList) << c.elements;
        EXPECT_EQ(combo->MaxListValue(), c.maxListValue) << c.elements;
        EXPECT_EQ(combo->MaxLength(), c.maxLength) << c.elements;
    }
    // A negative limit is neither clamped nor replaced by the default: the load fails with the
    // text of the broken invariant.
    EXPECT_EQ(LoadError(Toolbar("<visualitem type=\"combobox\"><maxlistvalue>-1</maxlistvalue></visualitem>")),
              "INV: FMaxListValue >= 0");
}

// Leading spaces and a sign are accepted, $ or 0x starts a hexadecimal number, and reading stops
// at the first character that does not fit, so 120px is 120 and "12 34" is 12. Without a digit the
// result is 0. Values beyond 32 bits stop at the nearest limit; the lowest is written as a
// subtraction because 2147483648 does not fit an int.
TEST(ToolbarConfigXml, LenientIntegers)
{
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"", 0}, {"120", 120}, {"120px", 120}, {"$40", 64}, {"0x1F", 31}, {"0X1f", 31}, {"  7", 7},
        {"-5", -5}, {"+5", 5}, {"abc", 0}, {"$", 0}, {"0x", 0}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}, {"12 34", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XmlLookup::LenientInteger(c.text), c.value) << c.text;

    // Widths and image numbers follow the lenient rules: $40 is 4 times 16, that is 64, and 0x10
    // is 16. The separator without a width gets 0.
    auto config = Load(Toolbar("<visualitem type=\"combobox\"><width>120px</width></visualitem>"
                               "<visualitem type=\"button\"><width>$40</width><image>0x10</image></visualitem>"
                               "<visualitem type=\"separator\"/>"));
    EXPECT_EQ(Visible<TToolbarComboBox>(*config, 0)->Width(), 120);
    EXPECT_EQ(Visible<TToolbarButton>(*config, 1)->Width(), 64);
    EXPECT_EQ(Visible<TToolbarButton>(*config, 1)->ImageIndex(), 16);
    EXPECT_EQ(Visible<TToolbarSeparator>(*config, 2)->Width(), 0);
}

TEST(ToolbarConfigXml, NestedItemsKeepDocumentOrder)
{
    // Items are found at any depth, through elements the reader has no item class for, and even
    // inside another item: e sits within button d and still becomes an item of its own, listed
    // after d.
    auto config = Load(Toolbar("<visualitem type=\"button\" name=\"a\"/>"
                               "<group><visualitem type=\"button\" name=\"b\"/>"
                               "<deeper><visualitem type=\"separator\" name=\"c\"/></deeper></group>"
                               "<visualitem type=\"button\" name=\"d\"><visualitem type=\"button\" name=\"e\"/>"
                               "</visualitem>"));
    const Pavex::TPavexStringList& all = config->VisualItemConfigList().AllVisualItems();
    ASSERT_EQ(all.Count(), 5);
    std::string names;
    // The list is keyed by item name, so joining its strings shows the order in one comparison.
    for (std::int32_t i = 0; i < all.Count(); ++i)
        names += all.Get(i);
    EXPECT_EQ(names, "abcde");
    EXPECT_EQ(config->VisualItemConfigList().VisibleCount(), 5);
}

TEST(ToolbarConfigXml, ButtonsAndMenus)
{
    // The first button has a menu but no caption or action directly below it, which shows how far
    // the lookups reach: they search the whole subtree in document order and take the first match.
    auto config = Load(Toolbar(
        "<visualitem type=\"button\" name=\"more\" value=\"v\"><tooltip>More <b>choices</b></tooltip>"
        "<image>2</image>"
        "<menu name=\"m\"><item name=\"i1\"><caption>First</caption><action type=\"up\"/></item>"
        "<item name=\"i2\"><caption>Second</caption>"
        "<action type=\"navigate\"><parameter name=\"p\" value=\"http://x/\"/></action></item></menu>"
        "</visualitem>"
        "<visualitem type=\"button\" name=\"plain\"><caption>Plain</caption>"
        "<action type=\"navigate\"><parameter value=\"a\"/><parameter value=\"b\"/></action></visualitem>"));
    auto* more = Visible<TToolbarButton>(*config, 0);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->Name(), "more");
    EXPECT_EQ(more->Value(), "v");
    // The text of the whole subtree.
    EXPECT_EQ(more->Tooltip(), "More choices");
    EXPECT_EQ(more->ImageIndex(), 2);
    // No caption of its own: the first menu item's is found first.
    EXPECT_EQ(more->Caption(), "First");
    // Its own action neither: the first item's.
    EXPECT_EQ(more->ActionType(), "up");
    ASSERT_NE(more->Menu(), nullptr);
    TToolbarDropDownList& items = more->Menu()->Items();
    // Asserted before indexing, so a wrong count ends the test here instead of reading past the
    // list.
    ASSERT_EQ(items.Count(), 2);
    EXPECT_EQ(items.Items(0)->Caption(), "First");
    EXPECT_EQ(items.Items(1)->Caption(), "Second");
    EXPECT_EQ(items.Items(1)->ActionType(), "navigate");
    ASSERT_EQ(items.Items(1)->ParameterCount(), 1);
    EXPECT_EQ(items.Items(1)->Parameters(0)->Name(), "p");
    EXPECT_EQ(items.Items(1)->Parameters(0)->Value(), "http://x/");

    auto* plain = Visible<TToolbarButton>(*config, 1);
    // Without a menu element the pointer is null, and without an image the index is 0.
    EXPECT_EQ(plain->Menu(), nullptr);
    EXPECT_EQ(plain->ImageIndex(), 0);
    ASSERT_EQ(plain->ParameterCount(), 2);
    // Parameters need no name; they keep their order, so index 1 holds b.
    EXPECT_EQ(plain->Parameters(1)->Value(), "b");
}

TEST(ToolbarConfigXml, ActionsWithoutNameHaveNoParameters)
{
    // The first action has no type attribute. Its parameter is then left out of the count, so the
    // button looks the same as the second one, which has no action at all.
    auto config = Load(Toolbar("<visualitem type=\"button\"><action><parameter value=\"x\"/></action></visualitem>"
                               "<visualitem type=\"button\"/>"));
    EXPECT_EQ(Visible<TToolbarButton>(*config, 0)->ActionType(), "");
    EXPECT_EQ(Visible<TToolbarButton>(*config, 0)->ParameterCount(), 0);
    EXPECT_EQ(Visible<TToolbarButton>(*config, 1)->ParameterCount(), 0);
}

TEST(ToolbarConfigXml, ComboBoxChoices)
{
    // For a combo box the item elements stand directly below it, without a menu around them, and
    // become its choices in document order.
    auto config = Load(Toolbar("<visualitem type=\"combobox\" name=\"q\"><width>100</width>"
                               "<item name=\"a\" value=\"1\"><caption>A</caption></item>"
                               "<item name=\"b\"><caption>B</caption></item></visualitem>"));
    auto* combo = Visible<TToolbarComboBox>(*config, 0);
    ASSERT_EQ(combo->List().Count(), 2);
    EXPECT_EQ(combo->List().Items(0)->Name(), "a");
    EXPECT_EQ(combo->List().Items(0)->Value(), "1");
    EXPECT_EQ(combo->List().Items(1)->Caption(), "B");
}

TEST(ToolbarConfigXml, Constants)
{
    auto config = Load("<explorertoolbar caption=\"Intranet\"><constant name=\"c\" value=\"first\"/>"
                       "<constant name=\"c\" value=\"second\"/><constant name=\"C\" value=\"upper\"/>"
                       "<constant value=\"nameless\"/></explorertoolbar>");
    // The caption attribute takes the place of the default caption.
    EXPECT_EQ(config->VisualItemConfigList().Caption(), "Intranet");
    TToolbarConstantList& constants = config->ToolbarConstantList();
    ASSERT_NE(constants.Find("c"), nullptr);
    // The first in document order wins.
    EXPECT_EQ(constants.Find("c")->Value(), "first");
    // Names match with case, so C is a constant apart from c, and an unknown name gives null.
    EXPECT_EQ(constants.Find("C")->Value(), "upper");
    EXPECT_EQ(constants.Find("x"), nullptr);
    // Four constant elements leave three entries.
    EXPECT_EQ(constants.Count(), 3);
}

TEST(ToolbarConfigXml, ItemValuesFromCallback)
{
    auto config = Load(Toolbar("<visualitem type=\"combobox\" name=\"q\" value=\"stored\"/>"));
    TBaseToolbarVisualItem* item = config->VisualItemConfigList().FindItem("q");
    EXPECT_EQ(item->Value(), "stored");
    // Once set, the callback is asked instead of the stored value from the file; a live input can
    // supply its current text this way.
    item->OnGetValue = [] { return std::string("typed"); };
    EXPECT_EQ(item->Value(), "typed");
}

TEST(ToolbarConfigXml, BoundsOfFilesFromServers)
{
    // Nesting deeper than any definition needs.
    std::string deep;
    // The text is well-formed, with as many closing tags as opening ones, so the failure comes
    // from the depth of 5000 and not from broken syntax.
    for (int i = 0; i < 5000; ++i)
        deep += "<g>";
    for (int i = 0; i < 5000; ++i)
        deep += "</g>";
    EXPECT_EQ(LoadError(Toolbar(deep)), "Can't read configuration file");
    // More elements than any definition needs.
    std::string many;
    // Flat on purpose: 70000 empty siblings are no deeper than one level, so here the number of
    // elements is what fails.
    for (int i = 0; i < 70000; ++i)
        many += "<g/>";
    EXPECT_EQ(LoadError(Toolbar(many)), "Can't read configuration file");
    // Within the bounds.
    std::string items;
    // Shows that the limits leave room for a large but ordinary toolbar.
    for (int i = 0; i < 200; ++i)
        items += "<visualitem type=\"separator\"/>";
    EXPECT_EQ(Load(Toolbar(items))->VisualItemConfigList().VisibleCount(), 200);
    // Entities that expand without end are the parser's refusal.
    const std::string laughs = "<!DOCTYPE explorertoolbar [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
                               "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">"
                               "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;\">"
                               "<!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;\"><!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;\">]>"
                               "<explorertoolbar caption=\"&h;\"/>";
    // Entity a has 10 characters and the seven after it repeat the one before 8 times, so h would
    // be 10 times 8 to the power of 7, or 20971520 characters. Both outcomes pass: a refusal with
    // the usual message, or a load whose caption stays under the bound.
    const std::string error = LoadError(laughs);
    if (error.empty())
        EXPECT_LE(Load(laughs)->VisualItemConfigList().Caption().size(), 200000000u);
    else
        EXPECT_EQ(error, "Can't read configuration file");
}

TEST(ToolbarConfigXml, ExternalEntitiesAreNotRead)
{
    Vorsk::Testing::ScratchDirectory folder;
    // The entity s names this file, which lies beside the configuration, so a reader that followed
    // it would find the text.
    folder.Create("secret.txt", "top secret");
    const std::string path =
        folder.Create("config.xml", "<?xml version=\"1.0\"?><!DOCTYPE explorertoolbar [<!ENTITY s SYSTEM "
                                    "\"secret.txt\">]><explorertoolbar caption=\"[&s;]\"/>");
    // Holds either the caption or the error message, whichever the load gives. XML does not allow
    // an external entity in an attribute value, so a refusal is a valid result; what counts is
    // that the file's text does not turn up.
    std::string caption = "<failed>";
    try {
        TXmlConfig config(path, "explorertoolbar");
        caption = config.VisualItemConfigList().Caption();
    } catch (const EToolBarXMLConfigException& e) {
        caption = e.Message();
    }
    EXPECT_EQ(caption.find("top secret"), std::string::npos) << caption;
}

TEST(ToolbarConfigXml, FromFile)
{
    Vorsk::Testing::ScratchDirectory folder;
    // The bytes are ISO-8859-1 as the declaration says: E9 is an e with an acute accent and C0 an
    // A with a grave accent.
    const std::string path = folder.Create(
        "config.xml", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><explorertoolbar caption=\"Caf\xE9\">"
                      "<visualitem type=\"button\"><caption>\xC0 propos</caption></visualitem></explorertoolbar>");
    TXmlConfig config(path, "explorertoolbar");
    EXPECT_EQ(config.FileName(), path);
    // Strings come out as UTF-8 whatever the file's encoding, so the single byte E9 turns into C3
    // A9, and C0 below into C3 80.
    EXPECT_EQ(config.VisualItemConfigList().Caption(), "Caf\xC3\xA9");
    EXPECT_EQ(Visible<TToolbarButton>(config, 0)->Caption(), "\xC3\x80 propos");
}

TEST(ToolbarConfigXml, FactoryRegistrations)
{
    TToolbarVisualItemClassFactory& factory = GToolbarVisualItemClassFactory();
    // The four types that ItemTypes loads; lookup is by exact case, so keywordbtns is not known.
    for (const char* type : {"button", "combobox", "separator", "KeywordBtns"})
        EXPECT_TRUE(factory.Knows(type)) << type;
    EXPECT_FALSE(factory.Knows("keywordbtns"));
    // Both calls must give the same object, or a type registered through one reference would be
    // missing from the other.
    EXPECT_EQ(&factory, &GToolbarVisualItemClassFactory());
}

} // namespace ConfigXmlTest
