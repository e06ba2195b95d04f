// The thesaurus: prepared forms, additions and their checks, removals, the
// XML file byte for byte, every reader message, round trips of real
// thesauri (mythes-en-us, mythes-fr) and hostile keywords.

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskXML/VorskXMLExceptions.h>

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace ThesaurusTests {

using VorskLanguage::Language;
using VorskLanguage::Thesaurus;
using VorskLanguage::ThesaurusException;
using Node = Thesaurus::ThesaurusNode;

// Exercises the thesaurus through its calls: keywords are added, looked up and removed, written as
// XML and read back, and the outcome is compared as a node, a whole map or a message text. Raised
// turns a thrown thesaurus exception into its message, which lets tables of failing inputs be
// checked by comparing strings. ReadMyThes supplies word lists to the last test, which compares
// complete maps after a save and a load under four stemming types. Some tests depend on the
// machine: xmllint has to be installed, and so do the two MyThes data files.
std::string Text(const ThesaurusException& e)
{
    return e.WhatUtf8();
}

// The message text an action raises, or "" when it raises nothing.
template <class F>
std::string Raised(F&& action)
{
    // Exceptions of other types, such as those of the XML library, pass through and fail the
    // calling test, so an empty result means that the action finished.
    try {
        action();
    } catch (const ThesaurusException& e) {
        return Text(e);
    }
    return "";
}

TEST(Thesaurus, PreparedFormsFindOneKeyword)
{
    Thesaurus thesaurus(Language::NO_STEMMING);
    thesaurus.AddKeyword(u"Car", {u"automobile"}, Thesaurus::Or, true);
    // A bidirectional addition with one synonym makes two entries: the mapping itself and a
    // reverse entry that leads from the synonym to the keyword.
    EXPECT_EQ(thesaurus.GetThesaurusMap().size(), 2u);
    Node node;
    ASSERT_TRUE(thesaurus.FindSynonym(u"CAR!", node));
    // The first flag of a node repeats the bidirectional argument. The second marks a reverse
    // entry, so it is false here and true for the entry of the synonym below.
    EXPECT_EQ(node, (Node{{u"automobile"}, Thesaurus::Or, true, false}));
    ASSERT_TRUE(thesaurus.FindSynonym(u"Automobile", node));
    // The reverse entry gives back the keyword as it was added, "Car", and not the prepared form
    // that lookups are matched by.
    EXPECT_EQ(node, (Node{{u"Car"}, Thesaurus::Or, false, true}));

    thesaurus.AddKeyword(u"New-York", {u"NYC"}, Thesaurus::Or, false);
    thesaurus.AddKeyword(u"\u00c9l\u00e8ve", {u"pupil"}, Thesaurus::Or, false);
    thesaurus.AddKeyword(u"\u0152uvre", {u"work"}, Thesaurus::Or, false);
    // Three keywords answer to six spellings: case, hyphen, underscore, doubled and outer spaces
    // make no difference for the first, the accents are dropped for the second, and the ligature
    // counts as two letters for the third.
    for (const std::u16string same : {u"new  york", u"NEW YORK", u" new_york ", u"eleve", u"oeuvre", u"OEUVRE"})
        EXPECT_TRUE(thesaurus.FindSynonym(same, node)) << Vorsk::Testing::Utf8(same);

    // A text that prepares to nothing is never found; a missing word leaves
    // the node alone.
    const Node before = node;
    // The text holds nothing but punctuation, so its prepared form is empty and cannot match an
    // entry.
    EXPECT_FALSE(thesaurus.FindSynonym(u"?!", node));
    EXPECT_FALSE(thesaurus.FindSynonym(u"bicycle", node));
    EXPECT_EQ(node, before);

    // Stemmed keywords: word forms of one stem are one keyword.
    Thesaurus stemmed(Language::PORTER_STEMMING);
    stemmed.AddKeyword(u"running shoes", {u"trainers"}, Thesaurus::Or, false);
    // Both words differ from the added text, one in case and one in its plural ending, and they
    // still lead to the same key.
    EXPECT_TRUE(stemmed.FindSynonym(u"Running shoe", node));
    EXPECT_EQ(stemmed.GetStemmingType(), Language::PORTER_STEMMING);

    // Without a stemmer (the default thesaurus) words are kept whole.
    Thesaurus plain;
    plain.AddKeyword(u"Running", {u"jogging"}, Thesaurus::Or, false);
    EXPECT_TRUE(plain.FindSynonym(u"running", node));
    EXPECT_FALSE(plain.FindSynonym(u"run", node));
}

TEST(Thesaurus, AdditionChecksInOrder)
{
    Thesaurus thesaurus(Language::NO_STEMMING);
    // Leaves three entries, car and the reverse entries auto and automobile. The table below
    // collides with them, and the count of 3 in the loop refers to them.
    thesaurus.AddKeyword(u"car", {u"auto", u"automobile"}, Thesaurus::Or, true);
    struct Case {
        std::u16string keyword;
        std::vector<std::u16string> synonyms;
        Thesaurus::NodeType type;
        bool bidirectional;
        const char* message;
    };
    // Some inputs break more than one rule, which fixes the order of the checks: the second row is
    // bidirectional and has no synonym, and the complaint about the type wins. The Greek keyword
    // prepares to nothing and therefore counts as empty. A synonym that prepares to its own
    // keyword, Bus for bus, is refused as already existing even in a one-way mapping. Messages
    // quote the caller's spelling, as in CAR and Auto, although the collision is with car and
    // auto.
    const Case cases[] = {
        {u"tv", {u"television", u"telly"}, Thesaurus::Replace, false,
         "The tv keyword has the \"replace\" type and thus cannot have more than one synonym."},
        {u"tv", {}, Thesaurus::Replace, true, "The tv keyword has the \"replace\" type and thus cannot be bidirectional."},
        {u"", {u"x"}, Thesaurus::Or, false, "A thesaurus keyword cannot be empty."},
        {u"tv", {}, Thesaurus::Or, false, "The tv keyword has no synonym in the thesaurus."},
        {u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1", {u"Greece"}, Thesaurus::Or, false, "A thesaurus keyword cannot be empty."},
        {u"bus", {u"coach", u""}, Thesaurus::Or, false, "A synonym value for the bus keyword is empty."},
        {u"bus", {u"!!!"}, Thesaurus::Or, false, "A synonym value for the bus keyword is empty."},
        {u"bus", {u"Bus"}, Thesaurus::Or, false,
         "The bus keyword already exists. It could be due to bidirectional mapping."},
        {u"bus", {u"coach", u"AUTO"}, Thesaurus::Or, true,
         "The AUTO keyword already exists. It could be due to bidirectional mapping."},
        {u"bus", {u"coach", u"Coach"}, Thesaurus::Or, true, "Two synonyms are the same for keyword bus."},
        {u"CAR", {u"wagon"}, Thesaurus::Or, false,
         "The CAR keyword already exists. It could be due to bidirectional mapping."},
        {u"Auto", {u"wagon"}, Thesaurus::Or, false,
         "The Auto keyword already exists. It could be due to bidirectional mapping."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Raised([&] { thesaurus.AddKeyword(c.keyword, c.synonyms, c.type, c.bidirectional); }), c.message)
            << Vorsk::Testing::Utf8(c.keyword);
        // A refused addition must leave no part of itself behind. In the row with coach and AUTO
        // the first synonym is acceptable and the second is not. If coach stayed in the map, the
        // size would be wrong and the next row would report an existing keyword instead of two
        // equal synonyms.
        EXPECT_EQ(thesaurus.GetThesaurusMap().size(), 3u);
    }
    // Repeated synonyms are kept when the mapping is one-way.
    thesaurus.AddKeyword(u"van", {u"lorry", u"Lorry"}, Thesaurus::Or, false);
    Node node;
    ASSERT_TRUE(thesaurus.FindSynonym(u"van", node));
    // Both spellings prepare to the same form. In a bidirectional mapping each would need its own
    // reverse entry under that one form, which is why the same pair is refused there.
    EXPECT_EQ(node.synonyms, (std::vector<std::u16string>{u"lorry", u"Lorry"}));
    thesaurus.AddKeyword(u"tv", {u"television"}, Thesaurus::Replace, false);
    ASSERT_TRUE(thesaurus.FindSynonym(u"TV", node));
    EXPECT_EQ(node.type, Thesaurus::Replace);

    // A thrown exception keeps its text when copied.
    try {
        // With false as the second argument a missing keyword raises an exception. The FAIL after
        // it is reached when nothing was thrown.
        thesaurus.RemoveKeyword(u"nothing", false);
        FAIL();
    } catch (const ThesaurusException& e) {
        // The copy is what gets checked for the text, while the message information below is read
        // from the exception that was caught.
        const ThesaurusException copy(e);
        EXPECT_EQ(Text(copy), "Error removing nothing because this keyword cannot be found in the thesaurus.");
        EXPECT_FALSE(e.GetMessageInfo().IsNull());
        EXPECT_STREQ(e.GetMessageInfo()->GetContextFile(), "VorskThesaurus");
    }
}

TEST(Thesaurus, Removals)
{
    Thesaurus thesaurus(Language::NO_STEMMING);
    thesaurus.AddKeyword(u"car", {u"auto", u"automobile"}, Thesaurus::Or, true);
    // Removing the keyword of a bidirectional mapping takes its reverse entries along, so all
    // three entries go at once.
    thesaurus.RemoveKeyword(u"car", false);
    EXPECT_TRUE(thesaurus.IsEmpty());
    EXPECT_EQ(Raised([&] { thesaurus.RemoveKeyword(u"car", false); }),
              "Error removing car because this keyword cannot be found in the thesaurus.");
    // The keyword is already gone, and true as the second argument makes the removal accept that
    // without an exception.
    thesaurus.RemoveKeyword(u"car", true);

    // A reverse entry removed directly goes alone; removing the mapping
    // afterwards is silent about it.
    thesaurus.AddKeyword(u"car", {u"auto", u"automobile"}, Thesaurus::Or, true);
    // The argument is prepared like a lookup, so AUTO removes the entry auto. The entries car and
    // automobile remain, which gives the 2 below.
    thesaurus.RemoveKeyword(u"AUTO", false);
    EXPECT_EQ(thesaurus.GetThesaurusMap().size(), 2u);
    thesaurus.RemoveKeyword(u"car", false);
    EXPECT_TRUE(thesaurus.IsEmpty());

    // Shared through counted pointers.
    VorskLanguage::ThesaurusPtr shared(new Thesaurus(Language::STEMMY_301));
    VorskLanguage::ThesaurusPtr other = shared;
    // One reference for each of the two pointers to the same thesaurus.
    EXPECT_EQ(shared->NbRef(), 2);
}

// ---- The XML file --------------------------------------------------------------------------

TEST(ThesaurusXML, TheWrittenFile)
{
    Thesaurus thesaurus(Language::NO_STEMMING);
    std::string xml;
    thesaurus.SaveToXML(xml);
    // With no mapping there is also no line break between the opening and the closing tag.
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<mappings></mappings>");
    Thesaurus empty(Language::NO_STEMMING);
    empty.LoadFromXMLString(xml);
    EXPECT_TRUE(empty.IsEmpty());

    thesaurus.AddKeyword(u"car", {u"auto", u"automobile"}, Thesaurus::Or, true);
    thesaurus.SaveToXML(xml);
    // The map holds three entries but one mapping is written, because reverse entries are rebuilt
    // when the file is read. The bidirectional attribute is left out when it is true, which
    // matches the reader's default. The first mapping follows the root tag on the same line.
    EXPECT_EQ(xml, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                   "<mappings>  <mapping keyword=\"car\" type=\"or\">\n"
                   "    <synonyms>\n"
                   "      <synonym value=\"auto\"/>\n"
                   "      <synonym value=\"automobile\"/>\n"
                   "    </synonyms>\n"
                   "  </mapping>\n"
                   "</mappings>");

    thesaurus.AddKeyword(u"a<b&\"c\"", {u"\u20ac uro"}, Thesaurus::Replace, false);
    thesaurus.SaveToXML(xml);
    // The euro sign is written as the single byte 80, its place in Windows-1252, although the
    // declaration names iso-8859-1. Searching for the mapping instead of comparing the whole
    // document keeps this check independent of the order of the mappings.
    EXPECT_NE(xml.find("  <mapping keyword=\"a&lt;b&amp;&quot;c&quot;\" type=\"replace\" bidirectional=\"false\">\n"
                       "    <synonyms>\n"
                       "      <synonym value=\"\x80 uro\"/>\n"),
              std::string::npos)
        << xml;
}

TEST(ThesaurusXML, RoundTripsEntitiesAndTheEuroSign)
{
    Thesaurus thesaurus(Language::STEMMY_300);
    thesaurus.AddKeyword(u"a<b&\"c\"", {u"\u20ac 5", u"d\u00e9j\u00e0 vu"}, Thesaurus::Or, true);
    thesaurus.AddKeyword(u"tv", {u"television"}, Thesaurus::Replace, false);
    thesaurus.AddKeyword(u"Greek", {u"\u03b1lpha beta"}, Thesaurus::Or, false);
    std::string xml;
    thesaurus.SaveToXML(xml);
    // The reading side uses the same stemming type because the keys of the map depend on it. With
    // another type the maps could differ although the file is right.
    Thesaurus back(Language::STEMMY_300);
    back.LoadFromXMLString(xml);
    Node node;
    // The spelling differs in case and spacing, so this also shows that the markup characters came
    // back and prepare as before.
    ASSERT_TRUE(back.FindSynonym(u"A < B & \"C\"", node));
    EXPECT_EQ(node.synonyms, (std::vector<std::u16string>{u"\u20ac 5", u"d\u00e9j\u00e0 vu"}));
    ASSERT_TRUE(back.FindSynonym(u"greek", node));
    EXPECT_EQ(node.synonyms, (std::vector<std::u16string>{u" lpha beta"}));
    // The Greek letter became a space; everything else round-trips.
    Thesaurus::ThesaurusMap expected = thesaurus.GetThesaurusMap();
    // Adjusting the values is enough. The mapping is one-way, so the altered synonym is not a key
    // of the map; a bidirectional mapping would also have needed a changed reverse key.
    for (auto& [key, value] : expected)
        for (std::u16string& synonym : value.synonyms)
            if (synonym == u"\u03b1lpha beta")
                synonym = u" lpha beta";
    EXPECT_EQ(back.GetThesaurusMap(), expected);
}

TEST(ThesaurusXML, EveryReaderMessage)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n";
    struct Case {
        std::string document;
        const char* message;
        std::size_t entriesLeft;
    };
    // Element names match in any case but the attribute name does not, so Keyword in the second
    // row counts as missing. Type and bidirectional values are put in lower case first, which is
    // why the messages show "and" and "yes". A missing bidirectional attribute means true, and
    // that makes the plain replace mapping fail. An element in front of synonyms also spoils a
    // mapping. In the last row the first mapping has already created a and its reverse b, so the
    // second is refused and 2 entries remain.
    const Case cases[] = {
        {head + "<thesaurus/>", "The mappings root was not found in the XML thesaurus document. ", 0},
        {head + "<MAPPINGS><Mapping Keyword=\"a\"><synonyms><synonym value=\"b\"/></synonyms></Mapping></MAPPINGS>",
         "Thesaurus mappings must have a keyword.", 0},
        {head + "<mappings><mapping keyword=\"\"><synonyms/></mapping></mappings>",
         "A thesaurus keyword cannot be empty.", 0},
        {head + "<mappings><mapping keyword=\"a\"><other/><synonyms><synonym value=\"b\"/></synonyms></mapping></mappings>",
         "A synonym value for the a keyword is empty.", 0},
        {head + "<mappings><mapping keyword=\"a\"><synonyms><synonym value=\"\"/></synonyms></mapping></mappings>",
         "A synonym value for the a keyword is empty.", 0},
        {head + "<mappings><mapping keyword=\"a\"><synonyms><synonym/></synonyms></mapping></mappings>",
         "A synonym value for the a keyword is empty.", 0},
        {head + "<mappings><mapping keyword=\"a\" type=\"AND\"><synonyms><synonym value=\"b\"/></synonyms></mapping></mappings>",
         "Invalid mapping type for the a keyword: and.", 0},
        {head + "<mappings><mapping keyword=\"a\" bidirectional=\"Yes\"><synonyms><synonym value=\"b\"/></synonyms></mapping></mappings>",
         "Invalid bidirectional value: yes. Bidirectional values must be true or false.", 0},
        {head + "<mappings><mapping keyword=\"a\" type=\"replace\"><synonyms><synonym value=\"b\"/></synonyms></mapping></mappings>",
         "The a keyword has the \"replace\" type and thus cannot be bidirectional.", 0},
        {head + "<mappings><mapping keyword=\"a\"><synonyms><other value=\"b\"/></synonyms></mapping></mappings>",
         "The a keyword has no synonym in the thesaurus.", 0},
        {head + "<mappings><mapping keyword=\"a\"><synonyms><synonym value=\"b\"/></synonyms></mapping>"
                "<mapping keyword=\"b\" bidirectional=\"false\"><synonyms><synonym value=\"c\"/></synonyms></mapping></mappings>",
         "The b keyword already exists. It could be due to bidirectional mapping.", 2},
    };
    for (const Case& c : cases) {
        Thesaurus thesaurus(Language::NO_STEMMING);
        // This entry is there to be lost. Loading empties the thesaurus before it reads, so "old"
        // is gone even when the document is refused.
        thesaurus.AddKeyword(u"old", {u"previous"}, Thesaurus::Or, false);
        EXPECT_EQ(Raised([&] { thesaurus.LoadFromXMLString(c.document); }), c.message) << c.document;
        // A failure is not rolled back: mappings read before the faulty one stay, so a caller that
        // catches the exception may hold a partly filled thesaurus.
        EXPECT_EQ(thesaurus.GetThesaurusMap().size(), c.entriesLeft) << c.document;
    }

    // Names in other cases and values in other cases are accepted; other
    // elements among the mappings are skipped.
    Thesaurus thesaurus(Language::NO_STEMMING);
    thesaurus.LoadFromXMLString(head + "<MAPPINGS><comment/><Mapping keyword=\"tv\" type=\"REPLACE\" "
                                       "bidirectional=\"False\"><SYNONYMS><SYNONYM value=\"television\"/><x/>"
                                       "</SYNONYMS><more/></Mapping></MAPPINGS>");
    Node node;
    ASSERT_TRUE(thesaurus.FindSynonym(u"tv", node));
    EXPECT_EQ(node, (Node{{u"television"}, Thesaurus::Replace, false, false}));

    // Malformed XML raises the XML library's exception and leaves nothing.
    EXPECT_THROW(thesaurus.LoadFromXMLString(head + "<mappings><mapping"), VorskXML::XMLException);
    // The tv mapping loaded just before is gone too, since a failed parse does not bring back the
    // earlier content.
    EXPECT_TRUE(thesaurus.IsEmpty());
    EXPECT_THROW(thesaurus.LoadFromXMLString(""), VorskXML::XMLException);
}

TEST(ThesaurusXML, FilesAndOtherEncodings)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    Thesaurus source(Language::PORTER_STEMMING);
    source.AddKeyword(u"caf\u00e9", {u"coffee house", u"bistro"}, Thesaurus::Or, true);
    std::string xml;
    source.SaveToXML(xml);
    const std::string path = scratch.Create("thesaurus.xml", xml);
    // The constructor takes the path of a file, whereas LoadFromXMLString takes the document
    // itself.
    const Thesaurus fromFile(path, Language::PORTER_STEMMING);
    EXPECT_EQ(fromFile.GetThesaurusMap(), source.GetThesaurusMap());
    // An empty path means that there is no file to read and gives an empty thesaurus, while a path
    // that names no file raises the file library's exception. An empty document, by contrast, is
    // an XML error.
    EXPECT_TRUE(Thesaurus(std::string(), Language::PORTER_STEMMING).IsEmpty());
    EXPECT_THROW(Thesaurus(scratch.File("missing.xml"), Language::PORTER_STEMMING), VorskFile::FileException);

    // A document in UTF-8 is read as UTF-8.
    Thesaurus utf8(Language::NO_STEMMING);
    // The bytes C3 A9 are an accented e and E2 82 AC the euro sign. Read as a one-byte encoding
    // they would become two and three characters, and the checks below would fail.
    utf8.LoadFromXMLString("<?xml version=\"1.0\" encoding=\"UTF-8\"?><mappings><mapping keyword=\"caf\xc3\xa9\" "
                           "bidirectional=\"false\"><synonyms><synonym value=\"\xe2\x82\xac 5\"/></synonyms></mapping>"
                           "</mappings>");
    Node node;
    ASSERT_TRUE(utf8.FindSynonym(u"cafe", node));
    EXPECT_EQ(node.synonyms, (std::vector<std::u16string>{u"\u20ac 5"}));
    ASSERT_EQ(utf8.GetThesaurusMap().size(), 1u);
    // The key of the map is a pair whose second part keeps the keyword as it was given, accent
    // included, although the lookup above succeeded without the accent.
    EXPECT_EQ(utf8.GetThesaurusMap().begin()->first.second, u"caf\u00e9");
}

// Every document the writer makes is well formed, whatever the keywords
// hold: xmllint (libxml2-utils) checks each.
TEST(ThesaurusXML, HostileKeywordsGiveWellFormedFiles)
{
    const Vorsk::Testing::ScratchDirectory scratch;
    Thesaurus thesaurus(Language::NO_STEMMING);
    // The first text is built with an explicit length of 8 because a plain literal would end at
    // its null character, after "nul". The lone surrogate is made from a number since a literal
    // cannot contain one.
    const std::vector<std::u16string> hostile = {
        std::u16string(u"nul\u0000byte", 8),         u"bell\u0007and\u001f",  u"tab\tline\nreturn\r", u"]]> <!-- --> <?pi?>",
        u"quote\"apos'amp&lt<gt>", u"c1 \u0080\u0085\u009f", std::u16string(1, char16_t(0xD800)) + u"lone surrogate", u"\uffff\ufffe nonchar",
        u"emoji \U0001f600",       u"&amp; &#0; &#x1;",
    };
    int number = 0;
    // The endings " ka" to " kj" keep the ten keywords distinct and make sure that none prepares
    // to nothing, even where the hostile part is dropped altogether. The " s" does the same for
    // the synonym.
    for (const std::u16string& text : hostile)
        thesaurus.AddKeyword(text + u" k" + std::u16string(1, static_cast<char16_t>(u'a' + number++)),
                             {text + u" s"}, Thesaurus::Or, false);
    std::string xml;
    thesaurus.SaveToXML(xml);
    const std::string path = scratch.Create("hostile.xml", xml);
    // The command's result is 0 when xmllint accepts the document. Its complaints go to a file so
    // that a failure can print them; a missing xmllint fails the check as well.
    EXPECT_EQ(std::system(("xmllint --noout " + path + " 2>" + scratch.File("errors")).c_str()), 0)
        << Vorsk::Testing::ReadFile(scratch.File("errors"));
    Thesaurus back(Language::NO_STEMMING);
    back.LoadFromXMLString(xml);
    // Sizes are compared and not the maps, because characters that the file's encoding cannot hold
    // are replaced when saving. Equal sizes still show that no two keywords fell together.
    EXPECT_EQ(back.GetThesaurusMap().size(), thesaurus.GetThesaurusMap().size());
}

// ---- Real thesauri -----------------------------------------------------------------------------

struct Mapping {
    std::u16string keyword;
    // Synonyms of all meanings of the word, joined in file order, so one text can occur more than
    // once.
    std::vector<std::u16string> synonyms;
};

// Entries of a MyThes data file (UTF-8): "word|meanings", then per meaning
// "(part of speech)|synonym|synonym...". Only texts Windows-1252 can hold.
std::vector<Mapping> ReadMyThes(const std::string& path, std::size_t wanted)
{
    std::ifstream file(path);
    std::vector<Mapping> mappings;
    std::string line;
    // The first line is the header of the file and holds no entry. A file that cannot be opened
    // also ends here, with an empty list that the caller reports.
    if (!std::getline(file, line))
        return mappings;
    // Converting to the code page and back changes a text that has a character the code page
    // lacks, so equality means that it fits.
    const auto fits1252 = [](const std::u16string& text) {
        std::string narrow;
        VorskCharset::Conv::ConvertFromWide(1252, text, narrow);
        std::u16string back;
        VorskCharset::Conv::ConvertToWide(1252, narrow, back);
        return back == text;
    };
    while (mappings.size() < wanted && std::getline(file, line)) {
        const std::size_t bar = line.find('|');
        if (bar == std::string::npos)
            continue;
        Mapping mapping{Platform::WidenUtf8(line.substr(0, bar)), {}};
        // The number of meanings follows the bar and says how many lines belong to this entry.
        // Text that is no number gives 0, which leaves the entry without synonyms, and it is
        // dropped.
        const int meanings = std::atoi(line.c_str() + bar + 1);
        // The meaning lines are consumed even when the keyword will be dropped below. Otherwise
        // the outer loop would take them for entries.
        for (int m = 0; m < meanings && std::getline(file, line); ++m) {
            // Starting at the first bar skips the part of speech. For "(noun)|car|auto" start is 6
            // and end is 10, which gives "car"; then start is 10 and no further bar is found,
            // which gives "auto" and ends the loop.
            std::size_t start = line.find('|');
            while (start != std::string::npos) {
                const std::size_t end = line.find('|', start + 1);
                const std::u16string synonym =
                    Platform::WidenUtf8(line.substr(start + 1, end == std::string::npos ? end : end - start - 1));
                if (!synonym.empty() && fits1252(synonym))
                    mapping.synonyms.push_back(synonym);
                start = end;
            }
        }
        if (fits1252(mapping.keyword) && !mapping.synonyms.empty())
            mappings.push_back(std::move(mapping));
    }
    return mappings;
}

TEST(ThesaurusXML, RealThesauriRoundTrip)
{
    for (const char* path : {"/usr/share/mythes/th_en_US_v2.dat", "/usr/share/mythes/thes_fr.dat"}) {
        const std::vector<Mapping> mappings = ReadMyThes(path, 3000);
        // Missing data counts as a failure and not as a skipped test, and the other file is still
        // tried.
        if (mappings.size() < 3000) {
            ADD_FAILURE() << path << " is missing or short (mythes-en-us, mythes-fr)";
            continue;
        }
        for (const auto type : {Language::NO_STEMMING, Language::PORTER_STEMMING, Language::STEMMY_300,
                                Language::STEMMY_301}) {
            Thesaurus thesaurus(type);
            // Synonyms that prepare to the keyword, or to nothing, are left
            // out: a trial thesaurus holding the keyword tells.
            Thesaurus trial(type);
            std::size_t added = 0;
            for (const Mapping& mapping : mappings) {
                std::vector<std::u16string> synonyms;
                try {
                    // Fails when the keyword prepares to nothing. The trial is then still empty,
                    // so going on to the next mapping needs no removal.
                    trial.AddKeyword(mapping.keyword, {u"placeholder"}, Thesaurus::Or, false);
                } catch (const ThesaurusException&) {
                    continue;
                }
                for (const std::u16string& synonym : mapping.synonyms) {
                    Node node;
                    // The trial holds the keyword alone at this point, so a hit means that the
                    // synonym has the same prepared form as the keyword.
                    if (trial.FindSynonym(synonym, node))
                        continue;
                    try {
                        trial.AddKeyword(synonym, {u"placeholder"}, Thesaurus::Or, false);
                        // The synonym has to leave the trial again. If it stayed, a later synonym
                        // with the same prepared form would be found and taken for a form of the
                        // keyword.
                        trial.RemoveKeyword(synonym, false);
                        synonyms.push_back(synonym);
                    } catch (const ThesaurusException&) {
                    }
                }
                trial.RemoveKeyword(mapping.keyword, false);
                if (synonyms.empty())
                    continue;
                try {
                    // The mapping is one-way because many synonyms are also words of the list, and
                    // reverse entries would occupy their keys.
                    thesaurus.AddKeyword(mapping.keyword, synonyms, Thesaurus::Or, false);
                    ++added;
                } catch (const ThesaurusException&) {
                    // A prepared form already taken.
                }
            }
            // A lower bound well under the 3000 mappings read. It keeps the comparison below from
            // passing on a nearly empty thesaurus if most additions were refused.
            EXPECT_GT(added, 1800u) << path;
            std::string xml;
            thesaurus.SaveToXML(xml);
            Thesaurus back(type);
            back.LoadFromXMLString(xml);
            // The complete maps can be compared here because ReadMyThes let through just those
            // texts that the written file can hold.
            EXPECT_EQ(back.GetThesaurusMap(), thesaurus.GetThesaurusMap()) << path << " type " << type;
        }
    }
}

} // namespace ThesaurusTests
