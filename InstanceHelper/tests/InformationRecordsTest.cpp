// The byte forms of the instance information, document, highlighting,
// thesaurus and query statistics records, and the figures the information
// result computes from the statistics it carries.

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/InstanceInformationRecords.h>
#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/QueryStatisticsRecords.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <VorskMem/VorskMemoryPool.h>

#include <VorskTestSupport.h>

#include <RecordBytes.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Tolvan {
namespace InformationRecordsTest {
namespace {

using Vorsk::Testing::Hex;
using Testing::Decode;
using Testing::Encode;
using Testing::ERROR_ENVELOPE;
using Testing::SetErrorOn;
using Testing::Text;
using Testing::U32;

// Seven zero bytes. The envelope that SetErrorOn produces takes eleven, which is why the tests
// below skip an error with substr(11).
const std::string& NO_ERROR = Testing::NO_ERROR_ENVELOPE;

// The deleted figures are a tenth, by integer division: Figures(100, 1000) has 10 deleted
// documents and 100 deleted bytes, Figures(7, 70) has 0 and 7. The pending figures are fixed, so a
// sum over n collections is 2n to add and n to delete.
KeywordIndexEngineCollectionStatistics Figures(std::uint32_t documents, std::uint64_t size)
{
    KeywordIndexEngineCollectionStatistics figures;
    figures.NumberOfDocuments = documents;
    figures.DeletedDocuments = documents / 10;
    figures.PendingDocumentsToAdd = 2;
    figures.PendingDocumentsToDelete = 1;
    figures.OriginalSize = size;
    figures.DeletedOriginalSize = size / 10;
    return figures;
}

TEST(ResultRetrieveInformations, EmptyAndErrorFormsCarryEverything)
{
    RequestRetrieveInformations request;
    EXPECT_EQ(Hex(Encode(request)), "00");
    request.SetForceRefresh(true);
    EXPECT_EQ(Hex(Encode(request)), "01");
    RequestRetrieveInformations readRequest;
    Decode(Encode(request), readRequest);
    EXPECT_TRUE(readRequest.GetForceRefresh());

    ResultRetrieveInformations result;
    const std::string statistics = Encode(result.KIEStatistics());
    EXPECT_EQ(Encode(result), NO_ERROR + statistics + std::string(8, '\0') + U32(0));
    ResultRetrieveInformations refused;
    // An error does not shorten this record: the statistics, the eight bytes and the pending count
    // still follow the longer envelope. The mail and account results further down send the
    // envelope alone.
    EXPECT_EQ(Encode(SetErrorOn(refused)).substr(11), statistics + std::string(8, '\0') + U32(0));
    ResultRetrieveInformations read;
    Decode(Encode(result), read);
    EXPECT_EQ(read.NumberOfPendingDocumentsToConvert(), 0u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToIndex(), 0u);
    // -1 is the value when no percentage was set, which keeps it apart from an operation that
    // stands at 0 percent.
    EXPECT_EQ(read.ShrinkCompletionPct(), -1);
    EXPECT_EQ(read.CommitCompletionPct(), -1);
    // A physical index without slices: 0 everywhere.
    EXPECT_EQ(read.NumberOfDocuments(3), 0u);
    EXPECT_EQ(read.OriginalDocumentsSize(3), 0u);
    EXPECT_EQ(read.NumberOfDocuments(3, 1), 0u);
    EXPECT_EQ(read.DeletedOriginalDocumentsSize(3, 1), 0u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToConvert(3), 0u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToIndex(3, 1), 0u);
}

TEST(ResultRetrieveInformations, PerIndexSumsAndFirstSliceFigures)
{
    ResultRetrieveInformations result;
    KeywordIndexEngineSliceStatistics first, second, other;
    first.SetCollectionStats(1, Figures(100, 1000));
    first.SetCollectionStats(2, Figures(50, 500));
    first.SetDiskSpaceUsed(4096);
    first.SetPendingTransactions(3);
    second.SetCollectionStats(1, Figures(7, 70));
    other.SetCollectionStats(1, Figures(1000, 1));
    // Slice 1 is stored before slice 0 on purpose. The per-collection figures below still come
    // from slice 0, so "first" means the lowest slice, not the one stored first.
    result.KIEStatistics().SetSliceStats(2, 0, 1, second);
    result.KIEStatistics().SetSliceStats(2, 0, 0, first);
    result.KIEStatistics().SetSliceStats(5, 0, 0, other);
    result.KIEStatistics().SetShrinkCompletionPct(40);
    result.SetAdditionalDiskSpaceUsed(100);
    // Each key is an index and a collection, each value the documents to convert and then those to
    // index. To convert: 4 + 1 + 10 = 15, of which index 2 has 5. To index: 5 + 1 + 20 = 26.
    result.SetPendingDocumentsStatistics({{{2, 1}, {4, 5}}, {{2, 2}, {1, 1}}, {{5, 1}, {10, 20}}});

    ResultRetrieveInformations read;
    Decode(Encode(result), read);
    // Two slices of index 2: the index's count is their sum, the
    // collection's that of the first slice.
    EXPECT_EQ(read.NumberOfDocuments(2), 157u);
    // Collection 1 is also in the second slice with 7 documents. They are part of the index's 157
    // (100 + 50 + 7) but not of this figure.
    EXPECT_EQ(read.NumberOfDocuments(2, 1), 100u);
    EXPECT_EQ(read.NumberOfDeletedDocuments(2), 10u + 5u + 0u);
    // Three collection entries in index 2, two in the first slice and one in the second, with 2
    // pending each.
    EXPECT_EQ(read.NumberOfPendingDocumentsToAdd(2), 6u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToDelete(2, 2), 1u);
    EXPECT_EQ(read.OriginalDocumentsSize(2), 1570u);
    EXPECT_EQ(read.OriginalDocumentsSize(2, 2), 500u);
    EXPECT_EQ(read.DeletedOriginalDocumentsSize(2, 1), 100u);
    // A collection that no slice knows gives 0 rather than an error.
    EXPECT_EQ(read.NumberOfDocuments(2, 9), 0u);
    // The 157 of index 2 plus the 1000 of index 5.
    EXPECT_EQ(read.NumberOfDocuments(), 1157u);
    EXPECT_EQ(read.NumberOfPendingTransactions(), 3u);
    // The extra 100 set on the result is added to the engine's own total. The total is taken from
    // the sender's object, so this also shows that both parts survive the round trip.
    EXPECT_EQ(read.DiskSpaceUsed(), result.KIEStatistics().GetTotalDiskSpaceUsed() + 100u);
    EXPECT_EQ(read.ShrinkCompletionPct(), 40);
    // The pending map: totals, per index, per pair.
    EXPECT_EQ(read.NumberOfPendingDocumentsToConvert(), 15u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToIndex(), 26u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToConvert(2), 5u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToIndex(5), 20u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToIndex(2, 1), 5u);
    EXPECT_EQ(read.NumberOfPendingDocumentsToConvert(4, 1), 0u);

    // The pending entries end the record, in key order.
    const std::string bytes = Encode(result);
    // 40 bytes are the 32-bit count and three entries of 12 bytes: two 16-bit key parts and two
    // 32-bit figures, low byte first.
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 40)), "03 00 00 00 02 00 01 00 04 00 00 00 05 00 00 00 "
                                                     "02 00 02 00 01 00 00 00 01 00 00 00 "
                                                     "05 00 01 00 0A 00 00 00 14 00 00 00");
    // The reader replaces the map.
    Decode(Encode(ResultRetrieveInformations()), read);
    EXPECT_TRUE(read.GetPendingDocumentsStatistics().empty());
}

TEST(InstanceInformationRecords, StateMailAndAccount)
{
    ResultGetState state;
    EXPECT_EQ(state.State(), ResultGetState::OtherState);
    state.State(ResultGetState::ReadOnly);
    EXPECT_EQ(Hex(Encode(state)), "00 00 00 00 00 00 00 02 00 00 00");
    ResultGetState refused;
    // The state is sent after an error too. A result nobody set carries OtherState, which is 4 on
    // the wire.
    EXPECT_EQ(Hex(Encode(SetErrorOn(refused))), std::string(ERROR_ENVELOPE) + " 04 00 00 00");
    ResultGetState read;
    // Set to something else first, so that OtherState after the decode can only have come from the
    // bytes and not from the default.
    read.State(ResultGetState::Started);
    Decode(Encode(refused), read);
    EXPECT_EQ(read.State(), ResultGetState::OtherState);

    RequestMAPIInfo mapi;
    EXPECT_EQ(Hex(Encode(mapi)), "00 00 00 00");
    mapi.SetRequestedInformation(RequestMAPIInfo::PROFILES | RequestMAPIInfo::DEFAULT_PROFILE);
    RequestMAPIInfo readMapi;
    Decode(Encode(mapi), readMapi);
    // The two flags combine to 12, and the mask comes back unchanged.
    EXPECT_EQ(readMapi.GetRequestedInformation(), 12u);

    ResultMAPIInfo nothing;
    // The body is a counted list, a text, another counted list and a last text. The message stores
    // fill the first list and the default profile the last text; the middle two stay empty in this
    // test.
    EXPECT_EQ(Encode(nothing), NO_ERROR + U32(0) + Text(u"") + U32(0) + Text(u""));
    ResultMAPIInfo stores;
    stores.SetMessageStores({u"Mailbox", u"Archive"});
    stores.SetDefaultProfile(u"Kyto");
    EXPECT_EQ(Encode(stores), NO_ERROR + U32(2) + Text(u"Mailbox") + Text(u"Archive") + Text(u"") + U32(0) +
                                  Text(u"Kyto"));
    ResultMAPIInfo readStores;
    Decode(Encode(stores), readStores);
    EXPECT_EQ(readStores.GetMessageStores(), stores.GetMessageStores());
    EXPECT_EQ(readStores.GetDefaultProfile(), u"Kyto");
    // Here an error drops the body. The stores are still set on the object but are not written, so
    // the reader below ends with an empty list.
    EXPECT_EQ(Hex(Encode(SetErrorOn(stores))), ERROR_ENVELOPE);
    ResultMAPIInfo readRefused;
    Decode(Encode(stores), readRefused);
    EXPECT_TRUE(readRefused.GetMessageStores().empty());

    ResultRetrieveDomainUser account;
    account.SetDomain(u"D");
    account.SetUser(u"kyto");
    account.SetRunningUnderLSA(true);
    // The flag is one byte at the end, after domain and user.
    EXPECT_EQ(Encode(account), NO_ERROR + Text(u"D") + Text(u"kyto") + '\1');
    ResultRetrieveDomainUser readAccount;
    Decode(Encode(account), readAccount);
    EXPECT_EQ(readAccount.GetUser(), u"kyto");
    EXPECT_TRUE(readAccount.GetRunningUnderLSA());
    EXPECT_EQ(Hex(Encode(SetErrorOn(account))), ERROR_ENVELOPE);

    ResultShrinkIndexes shrink;
    ResultCancelShrinkIndexes cancel;
    // These two results have no body, so the envelope is the whole record with or without an
    // error.
    EXPECT_EQ(Encode(shrink), NO_ERROR);
    EXPECT_EQ(Hex(Encode(SetErrorOn(cancel))), ERROR_ENVELOPE);
}

TEST(DocumentRecords, RequestsInWireOrder)
{
    RequestLoadDocument load;
    EXPECT_EQ(Hex(Encode(load)), "00 00 00 00 00 00 00 00 00 00");
    // Each field gets its own value so that the bytes show both order and width: three 16-bit IDs,
    // then the 32-bit document ID, low byte first, so 0x04050607 becomes 07 06 05 04.
    load.SetPhysicalIndexID(1);
    load.SetMirrorID(2);
    load.SetSliceID(3);
    load.SetDocumentID(0x04050607);
    EXPECT_EQ(Hex(Encode(load)), "01 00 02 00 03 00 07 06 05 04");
    RequestLoadDocument readLoad;
    Decode(Encode(load), readLoad);
    EXPECT_EQ(readLoad.GetDocumentID(), 0x04050607u);

    RequestLoadDocumentAndHighlights highlights;
    highlights.SetSliceID(3);
    highlights.SetExpression(u"q");
    highlights.SetUseWildcards(true);
    // The first ten bytes have the layout of the plain load request. Then comes the expression as
    // a 16-bit length and its UTF-16 units (01 00 71 00), and last the wildcard flag.
    EXPECT_EQ(Hex(Encode(highlights)), "00 00 00 00 03 00 00 00 00 00 01 00 71 00 01");
    RequestLoadDocumentAndHighlights readHighlights;
    Decode(Encode(highlights), readHighlights);
    EXPECT_EQ(readHighlights.GetExpression(), u"q");
    EXPECT_TRUE(readHighlights.GetUseWildcards());

    RequestHighlightQueryInDocument inDocument;
    inDocument.SetURI(u"u");
    inDocument.SetDocumentID(9);
    inDocument.SetCollectionID(4);
    inDocument.SetSourceID(5);
    inDocument.SetQuery(u"k");
    // The URI comes first and the query last. Between them stand the three 16-bit IDs, the
    // document ID 9, the collection 4 and the source 5.
    EXPECT_EQ(Hex(Encode(inDocument)), "01 00 75 00 00 00 00 00 00 00 09 00 00 00 04 00 05 00 01 00 6B 00");
    RequestHighlightQueryInDocument readInDocument;
    Decode(Encode(inDocument), readInDocument);
    EXPECT_EQ(readInDocument.GetSourceID(), 5);
    EXPECT_EQ(readInDocument.GetQuery(), u"k");
}

TEST(DocumentRecords, LoadedDocumentsAndTheirAbsence)
{
    IndexedDocumentPtr document(new IndexedDocument(42));
    document->SetTitle(u"Title");
    document->SetPhysicalID(1);

    ResultLoadDocumentWriter writer;
    writer.Document(document);
    EXPECT_EQ(Encode(writer), NO_ERROR + Encode(*document));
    ResultLoadDocumentReader reader;
    // Held across the decode so that the old result stays alive. The new one then cannot reuse its
    // address, and the comparison below really shows a fresh object, which leaves results handed
    // out earlier untouched.
    const QueryResultPtr before = reader.Result();
    Decode(Encode(writer), reader);
    EXPECT_NE(reader.Result().Get(), before.Get());
    EXPECT_EQ(reader.Result()->Document.GetTitle(), u"Title");
    EXPECT_EQ(reader.Result()->Weight, 0u);
    EXPECT_EQ(Hex(Encode(SetErrorOn(writer))), ERROR_ENVELOPE);
    Decode(Encode(writer), reader);
    // The error form has no document, and the title from the previous decode must not remain.
    EXPECT_TRUE(reader.Result()->Document.GetTitle().empty());

    // Without a document the answer to 1010 is the envelope and 00.
    ResultLoadDocumentAndHighlights none;
    EXPECT_EQ(Hex(Encode(none)), "00 00 00 00 00 00 00 00");
    ResultLoadDocumentAndHighlights withDocument;
    SentenceList sentences(1);
    sentences[0].text = u"s";
    sentences[0].highlights.push_back({0, 1});
    HighlightList title;
    title.push_back({1, 2});
    // Weight 99 and the fixed flag are set here only to show that they are not sent: the reader
    // below gets 0 and false.
    withDocument.Document() = IndexedDocumentWeight(document, SORT_BY_RELEVANCE, 99, 5.0f, 0, {}, {}, sentences,
                                                    true, title, {});
    const std::string bytes = Encode(withDocument);
    // After the presence byte come the document, the sentences and the title highlights. The
    // closing zero is the count of the last highlight list, left empty above.
    EXPECT_EQ(bytes, NO_ERROR + '\1' + Encode(*document) + Encode(sentences) + Encode(title) + U32(0));
    ResultLoadDocumentAndHighlights read;
    Decode(bytes, read);
    ASSERT_TRUE(read.Document().GetDocument());
    EXPECT_EQ(read.Document().GetDocument()->GetDocumentID(), 42u);
    EXPECT_EQ(read.Document().GetWeight(), 0u);
    EXPECT_FALSE(read.Document().GetFixed());
    ASSERT_EQ(read.Document().GetSentence().size(), 1u);
    EXPECT_EQ(read.Document().GetTitleHighlights().size(), 1u);
    // Decoding into an object that is already filled: an absent document must clear the old one
    // and its sentences as well.
    Decode(Encode(none), read);
    EXPECT_FALSE(read.Document().GetDocument());
    EXPECT_TRUE(read.Document().GetSentence().empty());
    // The presence byte follows an error too.
    EXPECT_EQ(Encode(SetErrorOn(withDocument)).substr(11, 1), "\1");

    // Documents the form cannot carry are refused before the first byte.
    IndexedDocumentPtr tooMany(new IndexedDocument(1));
    // 0x10000 is one more than a 16-bit count can hold.
    tooMany->GetConcepts().assign(0x10000, u"c");
    ResultLoadDocumentWriter refusedWriter;
    refusedWriter.Document(tooMany);
    ResultLoadDocumentAndHighlights refusedEntry;
    refusedEntry.Document().SetDocument(tooMany);
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    EXPECT_THROW(stream << refusedWriter, Vorsk::BinaryStreamPutEOFException);
    EXPECT_THROW(stream << refusedEntry, Vorsk::BinaryStreamPutEOFException);
    // A writer that was never given a document is refused in the same way.
    EXPECT_THROW(stream << ResultLoadDocumentWriter(), Vorsk::BinaryStreamPutEOFException);
    // Three refusals went to the same stream, so an empty buffer shows that none of them had
    // written even its envelope before throwing.
    EXPECT_EQ(out.Bytes().size(), 0u);
}

TEST(HighlightQueryUserPrefs, FormAndSharedTags)
{
    HighlightQueryUserPrefs prefs;
    // After the seven envelope bytes come four flags, on by default, and the 32-bit tag count.
    EXPECT_EQ(Hex(Encode(prefs)), "00 00 00 00 00 00 00 01 01 01 01 00 00 00 00");
    HighlightQueryUserPrefs refused;
    refused.UseStemming(false);
    EXPECT_EQ(Hex(Encode(SetErrorOn(refused))), std::string(ERROR_ENVELOPE) + " 00 01 01 01 00 00 00 00");

    prefs.HighlightTags()->push_back({u"<b>", u"</b>"});
    prefs.IgnoreAccents(false);
    const std::string bytes = Encode(prefs);
    // IgnoreAccents is the third flag. The explicit length 4 is needed because the literal
    // contains a zero byte, at which the string would otherwise end.
    EXPECT_EQ(bytes, NO_ERROR + std::string("\1\1\0\1", 4) + U32(1) + Text(u"<b>") + Text(u"</b>"));

    // Copies share the list: reading into one shows through the other.
    HighlightQueryUserPrefs first;
    HighlightQueryUserPrefs second(first);
    HighlightQueryUserPrefs third;
    third = first;
    EXPECT_EQ(first.HighlightTags().Get(), second.HighlightTags().Get());
    Decode(bytes, first);
    ASSERT_EQ(second.HighlightTags()->size(), 1u);
    EXPECT_EQ((*third.HighlightTags())[0].second, u"</b>");
    // Only the tag list is shared. The flags belong to each object, so decoding into the first
    // leaves the second's default in place.
    EXPECT_FALSE(first.IgnoreAccents());
    EXPECT_TRUE(second.IgnoreAccents());
    // Errors do not stop the tags.
    HighlightQueryUserPrefs afterError;
    Decode(Encode(SetErrorOn(prefs)), afterError);
    EXPECT_TRUE(afterError.GetResultError().Error());
    EXPECT_EQ(afterError.HighlightTags()->size(), 1u);

    // Setting tags shares them; an empty holder becomes a new list.
    HighlightQueryUserPrefs set;
    set.HighlightTags(prefs.HighlightTags());
    EXPECT_EQ(set.HighlightTags().Get(), prefs.HighlightTags().Get());
    // The list is therefore never null after this call, and callers may dereference it without a
    // check.
    set.HighlightTags(HighlightQueryUserPrefs::SharedTagList());
    ASSERT_TRUE(set.HighlightTags());
    EXPECT_TRUE(set.HighlightTags()->empty());
}

TEST(HighlightQueryRecords, QueryTextAndItsOptionalPreferences)
{
    RequestHighlightQuery request;
    request.SetQuery(u"a");
    request.SetPhysicalIndexID(7);
    // The index ID takes four bytes here, unlike the 16-bit one in the document requests. The last
    // byte says that no preferences follow.
    EXPECT_EQ(Hex(Encode(request)), "01 00 61 00 07 00 00 00 00");
    HighlightQueryUserPrefs prefs;
    prefs.HighlightTags()->push_back({u"[", u"]"});
    request.SetUserPrefs(prefs);
    // The preferences are nested as a complete record, including their own result envelope.
    EXPECT_EQ(Encode(request), Text(u"a") + U32(7) + '\1' + Encode(prefs));
    RequestHighlightQuery read;
    Decode(Encode(request), read);
    EXPECT_TRUE(read.HasUserPrefs());
    EXPECT_EQ(read.GetPhysicalIndexID(), 7);
    EXPECT_EQ((*read.GetUserPrefs().HighlightTags())[0].first, u"[");

    // The text follows the envelope, also after an error.
    ResultHighlightQuery result;
    result.SetHighlightedQuery(u"<b>a</b>");
    EXPECT_EQ(Encode(result), NO_ERROR + Text(u"<b>a</b>"));
    EXPECT_EQ(Encode(SetErrorOn(result)).substr(11), Text(u"<b>a</b>"));
    ResultHighlightQuery readResult;
    // SetErrorOn marked the object itself, so these bytes carry the error and the text together,
    // and the reader must give back both.
    Decode(Encode(result), readResult);
    EXPECT_TRUE(readResult.GetResultError().Error());
    EXPECT_EQ(readResult.GetHighlightedQuery(), u"<b>a</b>");
}

TEST(ThesaurusRecords, Forms)
{
    // The default index ID is 0xFFFF, not 0. The save request adds the empty XML's 16-bit length.
    EXPECT_EQ(Hex(Encode(RequestLoadThesaurus())), "FF FF");
    EXPECT_EQ(Hex(Encode(RequestSaveThesaurus())), "FF FF 00 00");
    ResultLoadThesaurus empty;
    EXPECT_EQ(empty.StemmingType(), 4);
    // Seven envelope bytes, a 16-bit length of 0, then the stemming type 4 in four bytes.
    EXPECT_EQ(Hex(Encode(empty)), "00 00 00 00 00 00 00 00 00 04 00 00 00");
    EXPECT_EQ(Hex(Encode(SetErrorOn(empty))), ERROR_ENVELOPE);

    // The lengths lie around the switch between two forms. 0xFFFE is the longest that fits the
    // 16-bit length; from 0xFFFF on, FF FF is a marker and a 32-bit length follows. A length of
    // exactly 0xFFFF must take the long form, or a reader would mistake it for the marker.
    for (const std::size_t length : {std::size_t(0xFFFE), std::size_t(0xFFFF), std::size_t(100000)}) {
        RequestSaveThesaurus save;
        save.PhysicalIndexID(2);
        save.ThesaurusAsXML(std::string(length, 'x'));
        const std::string bytes = Encode(save);
        if (length < 0xFFFF)
            EXPECT_EQ(Hex(bytes.substr(0, 4)), "02 00 FE FF");
        else
            EXPECT_EQ(bytes.substr(0, 8), std::string("\x02\0\xFF\xFF", 4) + U32(static_cast<std::uint32_t>(length)));
        RequestSaveThesaurus read;
        Decode(bytes, read);
        EXPECT_EQ(read.ThesaurusAsXML().size(), length);
        EXPECT_EQ(read.PhysicalIndexID(), 2);

        ResultLoadThesaurus loaded;
        loaded.ThesaurusAsXML(save.ThesaurusAsXML());
        loaded.StemmingType(VorskLanguage::Language::PORTER_STEMMING);
        ResultLoadThesaurus readLoaded;
        Decode(Encode(loaded), readLoaded);
        EXPECT_EQ(readLoaded.ThesaurusAsXML(), loaded.ThesaurusAsXML());
        EXPECT_EQ(readLoaded.StemmingType(), VorskLanguage::Language::PORTER_STEMMING);
    }
}

TEST(QueryStatisticsRecords, DefaultsAndForms)
{
    RequestQueryStatistics request;
    EXPECT_EQ(request.NbRef(), 0);
    // The begin date is 0. The end date, 7F AE FE 7F, is 0x7FFEAE7F or 2147397247, which is 86400
    // seconds, one day, below the largest signed 32-bit time. The collection count follows it.
    EXPECT_EQ(Hex(Encode(request)), "00 00 00 00 7F AE FE 7F 00 00 00 00 FF FF");
    request.SetCollections({u"Web"});
    request.SetBeginDate(Vorsk::DateTime(86400));
    RequestQueryStatistics read;
    Decode(Encode(request), read);
    EXPECT_EQ(read.GetBeginDate().UTCTime(), 86400);
    EXPECT_EQ(read.GetEndDate().UTCTime(), 2147397247);
    EXPECT_EQ(read.GetCollections(), request.GetCollections());

    ResultQueryStatistics result;
    const std::string empty = Encode(result);
    // 48 bytes of fixed figures, then the counts of the two top lists, both 0.
    EXPECT_EQ(empty, NO_ERROR + std::string(16 + 32, '\0') + U32(0) + U32(0));
    result.SetNumberOfQueries(10);
    result.SetNumberOfUnsuccessfulQueries(2);
    // 0.25 and the list values have exact binary forms, so they can be compared for equality after
    // the round trip.
    result.SetAverageResponseTime(0.25);
    result.SetTopKeywords({{u"kyto", 3.0}, {u"search", 2.0}});
    result.SetTopCollections({{u"Web", 1.5}});
    ResultQueryStatistics readResult;
    Decode(Encode(result), readResult);
    EXPECT_EQ(readResult.GetNumberOfQueries(), 10u);
    EXPECT_EQ(readResult.GetNumberOfUnsuccessfulQueries(), 2u);
    EXPECT_EQ(readResult.GetAverageResponseTime(), 0.25);
    EXPECT_EQ(readResult.GetTopKeywords(), result.GetTopKeywords());
    EXPECT_EQ(readResult.GetTopCollections(), result.GetTopCollections());
    EXPECT_EQ(Hex(Encode(SetErrorOn(result))), ERROR_ENVELOPE);
}

// Counts of 2^32 - 1 with a few bytes behind them end in EOF without
// reserving for the claim.
TEST(InformationRecords, HugeCountsEndInEOFWithBoundedMemory)
{
    // The peak figures mean something only when the pool counts allocations. Without that, only
    // the exceptions are checked.
    const bool counted = Vorsk::Testing::PoolCountsAllocations();
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);
    const std::string huge = U32(0xFFFFFFFF) + std::string(40, '\1');
    const std::string statistics = Encode(KeywordIndexEngineStatistics());
    // Each prefix is valid up to the exact place where a list count is read, so the huge number is
    // taken as that count. The last two cases use one record: the second puts an empty first list
    // in front, so that the huge count reaches the second list.
    const std::vector<std::pair<std::string, std::function<void(Vorsk::BinaryStream&)>>> cases = {
        {NO_ERROR + statistics + std::string(8, '\0') + huge,
         [](Vorsk::BinaryStream& in) { ResultRetrieveInformations r; in >> r; }},
        {NO_ERROR + huge, [](Vorsk::BinaryStream& in) { ResultMAPIInfo r; in >> r; }},
        {NO_ERROR + std::string(4, '\0') + huge, [](Vorsk::BinaryStream& in) { HighlightQueryUserPrefs r; in >> r; }},
        {std::string(8, '\0') + huge, [](Vorsk::BinaryStream& in) { RequestQueryStatistics r; in >> r; }},
        {NO_ERROR + std::string(48, '\0') + huge, [](Vorsk::BinaryStream& in) { ResultQueryStatistics r; in >> r; }},
        {NO_ERROR + std::string(48, '\0') + U32(0) + huge,
         [](Vorsk::BinaryStream& in) { ResultQueryStatistics r; in >> r; }},
    };
    for (const auto& [bytes, read] : cases) {
        Vorsk::ByteStreamBuf source(bytes);
        MessageReadingWindow window(source);
        Vorsk::BinaryStream in(window);
        EXPECT_THROW(read(in), Vorsk::BinaryStreamGetEOFException) << Hex(bytes.substr(0, 16));
    }
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    if (counted) {
        // The limit is 4 MiB across the six cases. Reserving for 2^32 - 1 elements would take
        // almost 4 GiB even at one byte each.
        EXPECT_LT(peakAfter - peakBefore, 4u << 20);
    }
}

} // namespace
} // namespace InformationRecordsTest
} // namespace Tolvan
