// Searches an instance and shows a page of results: each document's title,
// address and summary, with the words of the query marked *like this*, and
// what the instance proposes when a word looks misspelt ("Did you mean").
//
//   KytoScript search.js <words>... [--count=5] [--first=1] [--collection=<names>] [--index=<ID>]
//                        [--instance=default] [--server=localhost]
//
// The words are one query: words all in a document (asyncio loop), "exact
// phrases", AND, OR, NOT and parentheses, a NEAR b, wildcards (thread*).
// Without --collection every collection the caller may search is searched
// (--collection names some, separated by ";"; --index chooses a physical
// index by ID). Only documents the caller may read are found. Exit status
// 0, 1 for a query the instance refuses, 2 for a wrong command line.

var options = { count: "5", first: "1", collection: "", index: "", instance: "default", server: "localhost" };
var words = ReadArguments(options);
var count = parseInt(options.count, 10), first = parseInt(options.first, 10);
if (!words.length || !(count >= 1 && count <= 1000) || !(first >= 1)) {
    WScript.Echo("usage: KytoScript search.js <words>... [--count=1..1000] [--first=N] [--collection=NAMES]" +
                 " [--index=ID] [--instance=NAME] [--server=HOST]");
    WScript.Quit(2);
}
var SUMMARY_WORDS = 40;

var search = WScript.CreateObject("KytoSearch.Search2.3.0");
// Without impersonation: the instance answers as the account of this
// process, and finds only what it may read.
search.Connect(options.server, options.instance, false, "");
var query = search.CreateQuery();
query.Expression = words.join(" ");
query.FirstResult = first;
query.NumberOfResults = count;
// Without names, every collection the caller may search.
var collections = options.collection ? options.collection.split(";") : [];
for (var e = new Enumerator(options.collection ? [] : search.Collections); !e.atEnd(); e.moveNext())
    collections.push(e.item().Name);
query.Collections = collections;
if (options.index)
    query.PhysicalIndexID = parseInt(options.index, 10);
query.Execute();

// A query the instance cannot run answers no results and says why; a
// query of too many words, or a wildcard that stands for too many, is run
// narrowed.
var REFUSALS = { 2: "a syntax error", 3: "an unknown field", 4: "a date it cannot read",
                 5: "an exact phrase it cannot search", 6: "a date comparison it cannot read",
                 7: "a NEAR it cannot read", 8: "a weighted NEAR it cannot read", 9: "a word it cannot search" };
var NARROWED = { 10: "the query has too many words: the first ones were searched",
                 11: "a wildcard stands for too many words: the most common ones were searched" };
var status = query.ExceptionType;
if (REFUSALS[status] || (status != 1 && !NARROWED[status])) {
    WScript.Echo("The query " + query.Expression + " was refused: " + (REFUSALS[status] || "error " + status) +
                 (query.ExceptionContext ? " (" + query.ExceptionContext + ")" : "") + ".");
    DidYouMean(query);
    WScript.Quit(1);
}
if (NARROWED[status])
    WScript.Echo("Note: " + NARROWED[status] + (query.ExceptionContext ? " (" + query.ExceptionContext + ")" : "") +
                 ".");
var ignored = new VBArray(query.IgnoredTerms).toArray();
WScript.Echo(query.TotalCount + (query.TotalCount == 1 ? " document matches " : " documents match ") +
             query.Expression + (ignored.length ? " (left out: " + ignored.join(" ") + ")" : "") + ".");
DidYouMean(query);

var rank = first;
for (var e = new Enumerator(query.Results); !e.atEnd(); e.moveNext(), rank++) {
    var result = e.item();
    // A document without a title (a text file) shows its file name.
    var title = result.Title ? Marked(result.Title, result.TitleHighlights) : NameOf(result.URI);
    WScript.Echo(rank + ". " + title + "  [" + Math.round(result.Score) + "%]");
    WScript.Echo("   " + result.URI);
    // The summary's highlights are those of the summary last read.
    var summary = result.Summary(SUMMARY_WORDS);
    if (summary)
        WScript.Echo("   " + OneLine(Marked(summary, result.SummaryHighlights)));
}
WScript.Quit(0);

// The corrected query the instance proposes, when it has one.
function DidYouMean(query) {
    var corrections = query.QueryCorrections;
    if (corrections.Count)
        WScript.Echo("Did you mean: " + corrections.Item(1).CorrectedQuery + "?");
}

// The last part of an address ("notes.txt" of "file:///home/ann/notes.txt").
function NameOf(address) {
    var path = address.replace(/[?#].*$/, "").replace(/\/+$/, "");
    var name = path.substr(path.lastIndexOf("/") + 1);
    try {
        name = decodeURIComponent(name);
    } catch (e) {
        // Shown as written when it is no valid escaped text.
    }
    return name || address;
}

// `text` on one line, blanks and line ends made single spaces.
function OneLine(text) {
    return text.replace(/\s+/g, " ").replace(/^ | $/g, "");
}

// `text` with each highlighted span between stars.
function Marked(text, highlights) {
    var out = "", done = 0;
    for (var e = new Enumerator(highlights); !e.atEnd(); e.moveNext()) {
        var start = e.item().Offset, end = start + e.item().Length;
        if (start < done || end > text.length)
            continue;
        out += text.substring(done, start) + "*" + text.substring(start, end) + "*";
        done = end;
    }
    return out + text.substring(done);
}

// The words of the command line; "--name=value" sets options.name, and
// "--name" alone sets it to true.
function ReadArguments(options) {
    var words = [];
    var all = WScript.Arguments.toArray();
    for (var i = 0; i < all.length; i++) {
        var option = /^--([a-z]+)(=([\s\S]*))?$/.exec(all[i]);
        if (!option) {
            words.push(all[i]);
            continue;
        }
        if (!options.hasOwnProperty(option[1])) {
            WScript.Echo("unknown option " + all[i]);
            WScript.Quit(2);
        }
        options[option[1]] = option[2] ? option[3] : true;
    }
    return words;
}
