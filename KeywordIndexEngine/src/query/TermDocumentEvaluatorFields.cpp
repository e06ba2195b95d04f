// Field expressions of the term-document evaluator: a FIELDNAME_ node
// ("@name", then the comparison and the value) against the lexicon's
// custom-field stores. String fields hold words with positions like the
// text (their values end with the marker word "!"); double, long and date
// fields ordered values the lexicon compares; "@docid" document
// identifiers. Syntax the field cannot take (a wrong value kind, a list
// under an ordering comparison, a number or date that does not read, an
// unknown field) gives the empty result without a query error.
#include "TermDocumentEvaluator.h"
#include "TermDocumentEvaluatorSets.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/TermEvaluationSlice.h>

#include <Platform/Utf8.h>

#include <Tolvan/CustomField.h>

#include <VorskCore/VorskDateTime.h>
#include <VorskLanguage/VorskLanguage.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>

namespace Tolvan {

namespace EvaluatorFieldsDetail {

// A number as a stream extraction reads it; nullopt when it does not read
// or does not fit the type.
template <class Number>
std::optional<Number> ReadFieldNumber(const std::string& text, bool negative)
{
    // Extraction stops at the first character that cannot belong to the number and leaves the rest
    // unread. Empty text or text with no leading number gives nullopt.
    std::istringstream in(text);
    if constexpr (std::is_floating_point_v<Number>) {
        Number value = 0;
        if (!(in >> value))
            return std::nullopt;
        return negative ? -value : value;
    } else {
        // Integers are read in 64 bits whatever the target type, and the sign is applied before
        // the range check. For std::int32_t, "2147483648" with `negative` set becomes -2147483648
        // and is accepted, while without the sign it is out of range and gives nullopt.
        std::int64_t value = 0;
        if (!(in >> value))
            return std::nullopt;
        if (negative)
            value = -value;
        if (value < std::numeric_limits<Number>::min() || value > std::numeric_limits<Number>::max())
            return std::nullopt;
        return static_cast<Number>(value);
    }
}

// Moves `start` by a relative offset ("7d", "2h", "3mo", "1y", "30"): in
// 64 bits, clamped to the dates that exist. An offset that does not read
// changes nothing.
std::int64_t ApplyDateOffset(std::int64_t start, const std::u16string& offset, bool subtract)
{
    std::size_t digits = 0;
    std::uint64_t amount = 0;
    while (digits < offset.size() && offset[digits] >= u'0' && offset[digits] <= u'9') {
        // The amount stops growing at 2^40, so however many digits are typed, neither this step
        // nor the scaling below overflows: 2^40 days of 86400 seconds are about 9.5e16.
        amount = std::min<std::uint64_t>(amount * 10 + (offset[digits] - u'0'), 1ULL << 40);
        ++digits;
    }
    if (digits == 0)
        return start;
    // Whatever follows the digits is the unit and must match exactly. "7d" splits into 7 and "d",
    // a delta of 604800 seconds; a bare "30" has an empty unit and counts as days.
    const std::u16string unit = offset.substr(digits);
    const std::int64_t maximum = std::numeric_limits<std::int32_t>::max();
    // Dates are non-negative 32-bit second counts here, so a result before 0 or beyond the largest
    // std::int32_t lands on the nearer end.
    const auto clamp = [&](std::int64_t value) { return std::max<std::int64_t>(0, std::min(value, maximum)); };
    const auto signedAmount = [&](std::uint64_t scale) {
        const std::int64_t delta = static_cast<std::int64_t>(std::min<std::uint64_t>(amount * scale, 1ULL << 62));
        return subtract ? -delta : delta;
    };
    if (unit.empty() || unit == u"d")
        return clamp(start + signedAmount(86400));
    if (unit == u"h")
        return clamp(start + signedAmount(3600));
    if (unit == u"m")
        return clamp(start + signedAmount(60));
    if (unit == u"s")
        return clamp(start + signedAmount(1));
    // Minutes ("m") have returned above, so "mo" is the only month spelling. An unknown unit hands
    // `start` back as it came, without the clamp.
    if (unit != u"mo" && unit != u"y")
        return start;
    // Months and years follow the calendar; a result outside the dates
    // that exist is the nearest end.
    const std::uint64_t months = unit == u"y" ? amount * 12 : amount;
    // Two hundred years exceed the whole span of dates, so the answer is known without the
    // calendar. The check also keeps `months` small enough for the cast to int below.
    if (months > 12 * 200)
        return subtract ? 0 : maximum;
    try {
        // The constructor takes 32 bits, so `start` is clamped before the narrowing cast.
        Vorsk::DateTime date(static_cast<std::int32_t>(clamp(start)));
        date.AddDelta(static_cast<int>(subtract ? -static_cast<std::int64_t>(months) : months),
                      Vorsk::DateTime::MONTHS);
        return date.UTCTime();
    } catch (const Vorsk::DateTimeException&) {
        return subtract ? 0 : maximum;
    }
}

// Maps the comparison token to the lexicon's operator. No comparison means equality, which is how
// the elements of a date list are looked up. Otherwise the token types from EQUAL_ onwards must
// keep the same order as CustomFieldOperator, and the node must be a comparison: callers test that
// first.
Lexicon::CustomFieldOperator FieldOperator(const antlr::RefAST& comparison)
{
    if (!comparison)
        return Lexicon::OPERATOR_EQUAL;
    return static_cast<Lexicon::CustomFieldOperator>(comparison->getType() - KIEQueryTokenTypes::EQUAL_);
}

} // namespace EvaluatorFieldsDetail

// Reads the name from m_Tree, so it is valid only while m_Tree is the field node itself. The
// leading "@" stays part of the name.
std::string TermDocumentEvaluator::NormalisedFieldName() const
{
    // Field names are lower-cased as the index keeps them, never stemmed.
    const std::u16string typed = Platform::WidenUtf8(m_Tree->getText());
    std::u16string lower;
    for (char16_t c : typed)
        VorskLanguage::Language::ToLowerBase(c, lower, false);
    return Platform::NarrowToUtf8(lower);
}

// The field name is itself looked up as a term, and the documents of that term stand for those
// that have the field. `out` can stay null, which callers check.
void TermDocumentEvaluator::PresenceList(const std::string& fieldName, Vorsk::RefCount<Vorsk::BitVector>& out) const
{
    m_Lexicon->GetDocumentsListForSmallTerm(fieldName, out);
}

// The result of a field expression that has no usable comparison: the allowed documents that have
// the field at all. Without a presence list the result is empty.
void TermDocumentEvaluator::RestrictToPresence(const std::string& fieldName)
{
    Vorsk::RefCount<Vorsk::BitVector> presence;
    PresenceList(fieldName, presence);
    if (!presence) {
        m_Documents.resize(0);
        return;
    }
    // Works on a copy, so clearing the tail and intersecting leave the lexicon's list as it is.
    m_Documents = *presence;
    EvaluatorDetail::ClearTail(m_Documents);
    EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
}

// Turns the equality matches in m_Documents into the answer for "!=". It has to run last, once all
// the matches of a list have been united, and passes the presence list along as the bound of the
// inversion.
void TermDocumentEvaluator::NegateWithinField(const std::string& fieldName)
{
    Vorsk::RefCount<Vorsk::BitVector> presence;
    PresenceList(fieldName, presence);
    if (presence)
        EvaluatorDetail::ClearTail(*presence.Get());
    InvertWithinSlice(presence ? presence.Get() : nullptr);
}

// Picks the evaluation by the field's registered type. String fields count their own terms, since
// a phrase or a list can hold several; the other kinds count as one term however long their list
// is.
void TermDocumentEvaluator::CustomField(WordSet& phraseStopWords)
{
    const std::string name = NormalisedFieldName();
    std::uint8_t type = m_Lexicon->GetCustomFieldType(name);
    // The lexicon registers the document-id field under its system name
    // only; "@docid" is the name queries use.
    if (type == 255 && name == DOCUMENT_ID_FIELD)
        type = Lexicon::DOCUMENT_ID_TYPE;
    switch (type) {
    case 0:
        ExecuteStringCustomField(name, !m_Slice.IsCustomFieldStemmable(name), phraseStopWords);
        break;
    case 1:
        ++m_TermCount;
        ExecuteDoubleCustomField();
        break;
    case 2:
        ++m_TermCount;
        ExecuteDateCustomField();
        break;
    case 3:
        ++m_TermCount;
        ExecuteLongCustomField();
        break;
    case 4:
        ++m_TermCount;
        ExecuteInternalCustomField();
        break;
    default:
        m_Documents.resize(0);
        break;
    }
}

void TermDocumentEvaluator::ExecuteStringCustomField(const std::string& fieldName, bool noStemming,
                                                     WordSet& phraseStopWords)
{
    const antlr::RefAST comparison = m_Tree->getFirstChild();
    // Strings have no ordering here: with no comparison, or one other than equality and
    // inequality, the expression asks only whether the field is present.
    if (!comparison ||
        (comparison->getType() != Types::EQUAL_ && comparison->getType() != Types::NOTEQUAL_)) {
        ++m_TermCount;
        RestrictToPresence(fieldName);
        return;
    }
    const bool negate = comparison->getType() == Types::NOTEQUAL_;
    // "==" is recognised by its text, not by its token type. It asks for the word or phrase to be
    // the entire value, where "=" accepts it anywhere in the value.
    const bool wholeValue = comparison->getText() == "==";
    const antlr::RefAST value = comparison->getNextSibling();
    const std::int32_t kind = value ? value->getType() : 0;
    if (kind == Types::WORD_) {
        ++m_TermCount;
        ExecuteWordForStringCustomField(fieldName, value->getText(), wholeValue, noStemming, phraseStopWords);
    } else if (kind == Types::DQUOTE_) {
        m_TermCount += ExactPhrase(value, phraseStopWords, true, wholeValue, fieldName, noStemming);
    } else if (kind == Types::LPAREN_) {
        // The words and phrases of a list, any of them; the list is a stop
        // word only when all of its elements are.
        Vorsk::BitVector any;
        bool allStopWords = true;
        bool empty = true;
        for (antlr::RefAST element = value->getFirstChild(); element && element->getType() != Types::RPAREN_;
             element = element->getNextSibling()) {
            if (element->getType() == Types::WORD_) {
                // Reset for each element, because evaluating a word sets this flag for a stop word
                // but does not clear it otherwise. Without the reset one stop word would mark the
                // elements after it.
                m_IsStopWord = false;
                ExecuteWordForStringCustomField(fieldName, element->getText(), wholeValue, noStemming,
                                                phraseStopWords);
                ++m_TermCount;
            } else if (element->getType() == Types::DQUOTE_) {
                // The positions of this phrase must be settled now: its documents are about to be
                // merged into the union, where a later check could not tell them from those of
                // other elements.
                m_DeferPositionalChecks = false;
                m_IsStopWord = false;
                m_TermCount += ExactPhrase(element, phraseStopWords, true, wholeValue, fieldName, noStemming);
                // Terms gathered for this phrase must not carry over into the next element.
                m_Terms.clear();
            } else {
                // An element that is neither word nor phrase ends the list; the matches gathered
                // before it are kept.
                break;
            }
            empty = false;
            allStopWords = allStopWords && m_IsStopWord;
            EvaluatorDetail::OrWith(any, m_Documents);
        }
        m_Documents = std::move(any);
        // An empty list is not a stop word, although `allStopWords` is still true for it.
        m_IsStopWord = !empty && allStopWords;
        EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
    } else {
        m_Documents.resize(0);
        return;
    }
    // Negation applies to the finished union, so != (a b) excludes documents holding either word.
    // A stop word leaves an empty set, which is then inverted like any other, so the expression no
    // longer counts as a stop word.
    if (negate) {
        m_IsStopWord = false;
        NegateWithinField(fieldName);
    }
}

// Evaluates one word of a string field into m_Documents, replacing what was there; a caller with
// several words unites the results itself. Stop words and words the lexicon does not give return
// early, so they add no ranking or highlighting entry.
void TermDocumentEvaluator::ExecuteWordForStringCustomField(const std::string& fieldName, const std::string& word,
                                                            bool wholeValue, bool noStemming,
                                                            WordSet& phraseStopWords)
{
    std::string normal;
    std::u16string wide, typed;
    // PrepareTerm returns true for a stop word. The word then matches nothing, and its typed form
    // is handed to the caller through `phraseStopWords`.
    if (PrepareTerm(word, normal, wide, typed, !noStemming)) {
        m_IsStopWord = true;
        m_Documents.resize(0);
        phraseStopWords.insert(typed);
        return;
    }
    // Positions are loaded only when the evaluator wants them or when the whole-value test below
    // has to compare them.
    const Vorsk::SmartPtrToConst<Term> term =
        Visible(m_Lexicon->LoadCustomField(fieldName, normal, m_LoadPositions || wholeValue));
    if (!term) {
        m_Documents.resize(0);
        return;
    }
    // Starting from the allowed documents and narrowing by the term keeps the result inside the
    // allowed set at every step.
    m_Documents = m_AllowedDocuments;
    EvaluatorDetail::AndWithTerm(m_Documents, *term);
    if (wholeValue) {
        // Without any end marker in this field no value can be shown to end after the word, so
        // nothing matches.
        const Vorsk::SmartPtrToConst<Term> marker = m_Lexicon->LoadCustomField(fieldName, END_OF_VALUE, true);
        if (!marker) {
            m_Documents.resize(0);
            return;
        }
        EvaluatorDetail::AndWithTerm(m_Documents, *marker);
        // The value is that one word: the word first, the marker right
        // after it.
        const auto firstPosition = [&](const Vorsk::SmartPtrToConst<Term>& which, std::uint32_t document) {
            Vorsk::SmartPtr<Occurence> positions;
            const DocIDWeightStruct* cursor = nullptr;
            if (!m_Lexicon->GetOccurencesForDocument(which, document, positions, cursor) || !positions ||
                positions->GetWordPosition().empty())
                return std::numeric_limits<std::uint32_t>::max();
            return positions->GetWordPosition().front();
        };
        EvaluatorDetail::ForEachDocument(m_Documents, [&](std::uint32_t document) {
            // For the value "red" the word is at 0 and "!" at 1, so the document stays. For "red
            // car" the marker is first at 2, and for "dark red" the word is at 1, so both drop
            // out.
            if (firstPosition(term, document) != 0 || firstPosition(marker, document) != 1)
                m_Documents.set(document, false);
        });
    }
    // Only rankable fields take part in scoring and highlighting; in others the word merely
    // filters.
    if (m_Slice.IsCustomFieldRankable(fieldName)) {
        TermImportance importance;
        importance.TheTerm = term;
        importance.TermType = 2;
        if (m_CountAllowedOnly)
            importance.Documents = term->CountDocumentsIn(m_AllowedDocuments);
        m_Importances.push_back(importance);
        m_TermsForHighlighting.push_back(wide);
    }
}

// Shared evaluation of double and long fields: a single number under any comparison, or a list
// under equality and inequality. m_Documents is emptied before the value is examined, so each
// early return after that point gives the empty result.
template <class Number>
void TermDocumentEvaluator::ExecuteNumberCustomField()
{
    using EvaluatorFieldsDetail::ReadFieldNumber;
    const std::string name = NormalisedFieldName();
    const antlr::RefAST comparison = m_Tree->getFirstChild();
    if (!comparison || !EvaluatorDetail::IsComparison(comparison->getType())) {
        RestrictToPresence(name);
        return;
    }
    const Lexicon::CustomFieldOperator op = EvaluatorFieldsDetail::FieldOperator(comparison);
    // Adds the documents of one lookup to `into`. The lexicon's list is const, so its tail is
    // cleared on a copy.
    const auto lookup = [&](Number number, Lexicon::CustomFieldOperator code, Vorsk::BitVector& into) {
        Vorsk::RefCountToConst<Vorsk::BitVector> list;
        m_Lexicon->GetDocumentsListForCustomField(Tolvan::CustomField(name, name, number), code, list);
        if (list) {
            Vorsk::BitVector copy(*list);
            EvaluatorDetail::ClearTail(copy);
            EvaluatorDetail::OrWith(into, copy);
        }
    };
    antlr::RefAST value = comparison->getNextSibling();
    bool negative = false;
    // The minus sign is a node of its own before the number, so "-5" arrives as MINUS_ followed by
    // the word "5".
    if (value && value->getType() == Types::MINUS_) {
        negative = true;
        value = value->getNextSibling();
    }
    m_Documents.resize(0);
    if (!value)
        return;
    try {
        if (value->getType() == Types::WORD_) {
            const std::optional<Number> number = ReadFieldNumber<Number>(value->getText(), negative);
            if (!number)
                return;
            lookup(*number, op, m_Documents);
            EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
            return;
        }
        // A list takes no sign in front of it, only before its elements, and an ordering
        // comparison against several numbers is refused.
        if (value->getType() != Types::LPAREN_ || negative ||
            (op != Lexicon::OPERATOR_EQUAL && op != Lexicon::OPERATOR_NOTEQUAL))
            return;
        for (antlr::RefAST element = value->getFirstChild(); element && element->getType() != Types::RPAREN_;
             element = element->getNextSibling()) {
            bool minus = false;
            if (element->getType() == Types::MINUS_) {
                minus = true;
                element = element->getNextSibling();
            }
            if (!element || element->getType() != Types::WORD_) {
                m_Documents.resize(0);
                return;
            }
            // Elements are looked up with equality even under "!=". For != (3 5) the documents
            // with 3 or 5 are united and the union is inverted at the end; uniting "not 3" with
            // "not 5" would let nearly everything through. An element that does not read is
            // skipped, unlike a single value, which empties the result.
            if (const std::optional<Number> number = ReadFieldNumber<Number>(element->getText(), minus))
                lookup(*number, Lexicon::OPERATOR_EQUAL, m_Documents);
        }
    } catch (const KIEInvalidCustomField&) {
        // Drops the matches of earlier elements too, so a rejected field never leaves a partial
        // list.
        m_Documents.resize(0);
        return;
    }
    EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
    if (op == Lexicon::OPERATOR_NOTEQUAL)
        NegateWithinField(name);
}

void TermDocumentEvaluator::ExecuteDoubleCustomField()
{
    ExecuteNumberCustomField<double>();
}

void TermDocumentEvaluator::ExecuteLongCustomField()
{
    ExecuteNumberCustomField<std::int32_t>();
}

// Evaluates a date field. Ordering comparisons take a single date; a list works under equality and
// inequality only, by uniting its elements and inverting the union for "!=".
void TermDocumentEvaluator::ExecuteDateCustomField()
{
    std::string normal;
    std::u16string today, yesterday, now, typed;
    // The keywords pass through the same preparation as the query's words, so both sides are
    // compared in the same normalised form whatever it does to them.
    PrepareTerm("today", normal, today, typed, true);
    PrepareTerm("yesterday", normal, yesterday, typed, true);
    PrepareTerm("now", normal, now, typed, true);
    const std::string name = NormalisedFieldName();
    const antlr::RefAST comparison = m_Tree->getFirstChild();
    if (!comparison || !EvaluatorDetail::IsComparison(comparison->getType())) {
        RestrictToPresence(name);
        return;
    }
    const antlr::RefAST value = comparison->getNextSibling();
    if (!value || value->getType() != Types::LPAREN_) {
        ExecuteSingleDateForDateCustomField(name, value, comparison, today, yesterday, now);
        return;
    }
    const Lexicon::CustomFieldOperator op = EvaluatorFieldsDetail::FieldOperator(comparison);
    m_Documents.resize(0);
    if (op != Lexicon::OPERATOR_EQUAL && op != Lexicon::OPERATOR_NOTEQUAL)
        return;
    Vorsk::BitVector any;
    // The loop has no step of its own: one element can span several nodes, as in "today - 7d", and
    // the call below returns the node after it.
    for (antlr::RefAST element = value->getFirstChild(); element && element->getType() != Types::RPAREN_;) {
        if (element->getType() != Types::WORD_ && element->getType() != Types::DATE_)
            return;
        // The empty comparison makes each element an equality lookup; the "!=" of the list is
        // applied once, after the loop.
        element = ExecuteSingleDateForDateCustomField(name, element, antlr::RefAST(), today, yesterday, now);
        EvaluatorDetail::OrWith(any, m_Documents);
    }
    m_Documents = std::move(any);
    if (op == Lexicon::OPERATOR_NOTEQUAL)
        NegateWithinField(name);
}

// Evaluates one date, with its offset if there is one, into m_Documents and returns the node that
// follows, which drives the list loop. The date becomes an interval from `start` to `start +
// range` in the client's local time, moved to UTC just before the lookup. A value that does not
// read leaves the result empty.
antlr::RefAST TermDocumentEvaluator::ExecuteSingleDateForDateCustomField(
    const std::string& fieldName, const antlr::RefAST& value, const antlr::RefAST& comparison,
    const std::u16string& today, const std::u16string& yesterday, const std::u16string& now)
{
    m_Documents.resize(0);
    if (!value)
        return antlr::RefAST();
    antlr::RefAST next = value->getNextSibling();
    // The bias is held in minutes and converted to seconds. Adding it to a UTC instant gives the
    // client's local time; subtracting it goes back.
    const std::int64_t bias = std::int64_t{m_TimeZoneBias} * 60;
    std::int64_t start = 0;
    std::int64_t range = 0;
    if (value->getType() == Types::WORD_) {
        std::string normal;
        std::u16string wide, typed;
        PrepareTerm(value->getText(), normal, wide, typed, true);
        const std::int64_t current = m_Now != 0 ? m_Now : Vorsk::DateTime::GetCurrentDateTime().UTCTime();
        // The client's day: its local time read as UTC, cut to midnight.
        const auto midnight = [&](std::int64_t instant) {
            const std::int64_t local = instant + bias;
            // The double remainder keeps the time of day between 0 and 86399 even for negative
            // values, so the cut always goes down to the earlier midnight. For example, 100000 has
            // 13600 seconds into its day and gives 86400.
            return local - ((local % 86400) + 86400) % 86400;
        };
        if (wide == today) {
            start = midnight(current);
            // A day runs from midnight to its last second, 86399 seconds later, while "now" keeps
            // a range of 0 and stands for one second.
            range = 86399;
        } else if (wide == yesterday) {
            start = midnight(current - 86400);
            range = 86399;
        } else if (wide == now) {
            start = current + bias;
        } else {
            return next;
        }
        if (next && next->getNextSibling()) {
            const antlr::RefAST offset = next->getNextSibling();
            if (next->getType() == Types::MINUS_ || next->getType() == Types::PLUS_) {
                // The offset is prepared without stemming, so that its unit letters reach
                // ApplyDateOffset unaltered.
                PrepareTerm(offset->getText(), normal, wide, typed, false);
                // Only `start` moves; the range stays. "today - 7d" is therefore the whole local
                // day a week ago, and "now - 2h" a single second.
                start = EvaluatorFieldsDetail::ApplyDateOffset(start, wide, next->getType() == Types::MINUS_);
            }
            next = offset->getNextSibling();
        }
    } else if (value->getType() == Types::DATE_) {
        std::string text = value->getText();
        // The length of the text tells its precision: with seconds (19 characters) it means that
        // second, with minutes (16) the whole minute, and otherwise the whole day.
        range = text.size() >= 19 ? 0 : text.size() >= 16 ? 59 : 86399;
        const std::size_t at = text.find('@');
        // An "@" may join date and time; the pattern below expects a space. "2024/03/05@14:30"
        // becomes "2024/03/05 14:30", is completed to "2024/03/05 14:30:00" and keeps a range of
        // 59.
        if (at != std::string::npos && at != 0)
            text[at] = ' ';
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        if (text.size() <= 10)
            text += " 00:00:00";
        else if (text.size() <= 16)
            text += ":00";
        try {
            // Read as UTC: the client's local time, moved to UTC by its
            // offset below, whatever the server's own zone.
            start = Vorsk::DateTime(text + " +0000", "%Y/%m/%d %H:%M:%S %G").UTCTime();
        } catch (const Vorsk::DateTimeException&) {
            return next;
        }
    } else {
        return next;
    }
    // From the client's local time to UTC.
    start -= bias;
    const std::int64_t maximum = std::numeric_limits<std::int32_t>::max();
    // The end is computed before `start` is clamped. A day starting at -3600 ends at 82799;
    // clamping `start` to 0 first would stretch it to 86399.
    const std::int64_t end = std::max<std::int64_t>(0, std::min(start + range, maximum));
    start = std::max<std::int64_t>(0, std::min(start, maximum));
    try {
        Vorsk::RefCountToConst<Vorsk::BitVector> list;
        // Both ends go to the lexicon, the start inside the field value and the end beside it, so
        // that a date without a time can be compared as an interval instead of one second.
        m_Lexicon->GetDocumentsListForCustomField(
            Tolvan::CustomField(fieldName, fieldName, Vorsk::DateTime(static_cast<std::int32_t>(start)), std::string()),
            Vorsk::DateTime(static_cast<std::int32_t>(end)), EvaluatorFieldsDetail::FieldOperator(comparison), list);
        if (list) {
            m_Documents = *list;
            EvaluatorDetail::ClearTail(m_Documents);
            EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
        }
    } catch (const KIEInvalidCustomField&) {
        m_Documents.resize(0);
    }
    return next;
}

// Evaluates the document identifier field, which knows equality only; any other comparison, or
// none, gives the empty result.
void TermDocumentEvaluator::ExecuteInternalCustomField()
{
    m_Documents.resize(0);
    const antlr::RefAST comparison = m_Tree->getFirstChild();
    if (!comparison || comparison->getType() != Types::EQUAL_)
        return;
    const std::string name = NormalisedFieldName();
    if (name != DOCUMENT_ID_FIELD)
        return;
    // The identifiers are stored under the name without its first character, the "@" of the query
    // syntax.
    const std::string lookupName = name.substr(1);
    const antlr::RefAST value = comparison->getNextSibling();
    if (!value)
        return;
    // Unites the documents of one identifier into the result and tells whether the lexicon knows
    // it. The identifier is used exactly as typed, with no lower-casing or stemming.
    const auto add = [&](const std::string& identifier) {
        const Vorsk::SmartPtrToConst<Term> term = m_Lexicon->LoadCustomField(lookupName, identifier, true);
        if (!term)
            return false;
        if (const Vorsk::RefCountToConst<Vorsk::BitVector> list = term->GetDocumentList())
            EvaluatorDetail::OrWith(m_Documents, *list);
        return true;
    };
    if (value->getType() == Types::WORD_) {
        add(value->getText());
    } else if (value->getType() == Types::LPAREN_) {
        for (antlr::RefAST element = value->getFirstChild(); element && element->getType() != Types::RPAREN_;
             element = element->getNextSibling())
            if (element->getType() != Types::WORD_ || !add(element->getText())) {
                // One unknown identifier, or an element that is not a word, voids the whole list,
                // including the documents already found.
                m_Documents.resize(0);
                return;
            }
    }
    // The term's documents come straight from the lexicon, so the restriction to the allowed ones
    // happens here for single values and lists alike.
    EvaluatorDetail::AndWith(m_Documents, m_AllowedDocuments);
}

} // namespace Tolvan
