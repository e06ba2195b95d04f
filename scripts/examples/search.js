// Searches an instance and shows a page of results: each document's title,
// address and summary, with the words of the query marked *like this*, and
// what the instance proposes when a word looks misspelt ("Did you mean").
//
//   KytoScript search.js <words>... [--count=5] [--first=1] [--collection=<names>] [--index=<ID>]
//                        [--duplicates] [--instance=default] [--server=localhost]
//
// The words are one query: words all in a document (asyncio loop), "exact
// phrases", AND, OR, NOT and parentheses, a NEAR b, wildcards (thread*).
// Without --collection every collection the caller may search is searched
// (--collection names some, separated by ";"; --index chooses a physical
// index by ID); a caller who may search none is told so, and how an
// administrator lets it search. Only documents the caller may read are
// found. Documents that are near-duplicates of one listed before them are
// folded into it, and the script says how many; the pages (--first,
// --count) are pages of the list shown; --duplicates lists every document.
// What documents say (titles, names, summaries) is shown with each control
// character an escape ("\x1b"), never one a terminal obeys. Exit status 0,
// 1 for a query the instance refuses, 2 for a wrong command line.

var options = { count: "5", first: "1", collection: "", index: "", duplicates: false, instance: "default",
                server: "localhost" };
var words = ReadArguments(options);
var count = parseInt(options.count, 10), first = parseInt(options.first, 10);
if (!words.length || !(count >= 1 && count <= 1000) || !(first >= 1) || typeof options.duplicates != "boolean") {
    WScript.Echo("usage: KytoScript search.js <words>... [--count=1..1000] [--first=N] [--collection=NAMES]" +
                 " [--index=ID] [--duplicates] [--instance=NAME] [--server=HOST]");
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
query.FilterDuplicates = !options.duplicates;
// The collections the caller may search; without names, every one of them.
var searchable = [];
for (var e = new Enumerator(search.Collections); !e.atEnd(); e.moveNext())
    searchable.push(e.item().Name);
var collections = options.collection ? options.collection.split(";") : searchable;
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
    WScript.Echo("The query " + Shown(query.Expression) + " was refused: " + (REFUSALS[status] || "error " + status) +
                 (query.ExceptionContext ? " (" + Shown(query.ExceptionContext) + ")" : "") + ".");
    DidYouMean(query);
    WScript.Quit(1);
}
if (NARROWED[status])
    WScript.Echo("Note: " + NARROWED[status] + (query.ExceptionContext ? " (" + Shown(query.ExceptionContext) + ")" : "") +
                 ".");
var ignored = new VBArray(query.IgnoredTerms).toArray();
WScript.Echo(query.TotalCount + (query.TotalCount == 1 ? " document matches " : " documents match ") +
             Shown(query.Expression) + (ignored.length ? " (left out: " + Shown(ignored.join(" ")) + ")" : "") + ".");
NoCollection(searchable, options.collection ? collections : null);
DidYouMean(query);
var results = [];
for (var e = new Enumerator(query.Results); !e.atEnd(); e.moveNext())
    results.push(e.item());
Folded(query, first, count, results.length);

for (var i = 0; i < results.length; i++) {
    var result = results[i];
    // A document without a title (a text file) shows its file name.
    var title = result.Title ? Marked(result.Title, result.TitleHighlights) : Shown(NameOf(result.URI));
    WScript.Echo(first + i + ". " + title + "  [" + Math.round(result.Score) + "%]");
    WScript.Echo("   " + Shown(result.URI));
    // The summary's highlights are those of the summary last read.
    var summary = result.Summary(SUMMARY_WORDS);
    if (summary)
        WScript.Echo("   " + OneLine(Marked(summary, result.SummaryHighlights)));
}
WScript.Quit(0);

// Why nothing can be found when the caller may search no collection (of
// the instance, or of those named), and how an administrator lets it.
function NoCollection(searchable, named) {
    var none = !searchable.length;
    if (!none && named) {
        none = true;
        for (var i = 0; i < named.length; i++)
            none = none && !Listed(searchable, named[i]);
    }
    if (!none)
        return;
    var elsewhere = (options.instance != "default" ? " --instance=" + Quoted(options.instance) : "") +
                    (options.server != "localhost" ? " --server=" + Quoted(options.server) : "");
    WScript.Echo("Note: " + (searchable.length ? "you may search none of the collections named (you may search " +
                                                 Shown(searchable.join("; ")) + ")"
                                               : "you may search no collection of this instance") +
                 "; an administrator adds you to a collection's allowed accounts with:\n" +
                 "    KytoScript add-folder.js --allow=ACCOUNT --collection=NAME --index=NAME" + elsewhere);
}

// How many documents were folded into others as near-duplicates, and how
// to see them; where the list ends when the page asked for lies past it.
// The list's length is known once a page falls short of its count: before
// that, the engine has compared the documents up to the page only.
function Folded(query, first, count, listed) {
    var whole = listed < count, kept = query.TotalCountFiltered, folded = query.TotalCount - kept;
    if (folded > 0)
        WScript.Echo("Note: " + (whole ? "" : "at least ") + folded +
                     (folded == 1 ? " document was" : " documents were") +
                     " folded into the results they nearly duplicate" +
                     (whole ? "; the list holds " + kept + (kept == 1 ? " document" : " documents") : "") +
                     " (--duplicates lists every document).");
    if (!listed && kept)
        WScript.Echo("   (no results from " + first + " on: the list holds " + kept +
                     (kept == 1 ? " document)" : " documents)"));
}

// A word of a shell command: quoted unless it is plain.
function Quoted(word) {
    return /^[A-Za-z0-9_.,:@%+\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

// Whether `names` holds `name`, letter case ignored.
function Listed(names, name) {
    for (var i = 0; i < names.length; i++)
        if (names[i].toLowerCase() == name.toLowerCase())
            return true;
    return false;
}

// `text` on a line of a terminal: TAB and LF a blank, each other control
// character (C0, DEL, C1) an escape of its code, "\x1b" or "\u009b".
function Shown(text) {
    return String(text).replace(/[\t\n]/g, " ").replace(/[\x00-\x1f\x7f-\x9f]/g, function (c) {
        var code = c.charCodeAt(0).toString(16);
        return c.charCodeAt(0) < 0x80 ? "\\x" + (code.length < 2 ? "0" : "") + code : "\\u00" + code;
    });
}

// The corrected query the instance proposes, when it has one.
function DidYouMean(query) {
    var corrections = query.QueryCorrections;
    if (corrections.Count)
        WScript.Echo("Did you mean: " + Shown(corrections.Item(1).CorrectedQuery) + "?");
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

// `text` with each highlighted span between stars, shown as a terminal may
// show it (the highlights count in the text as the document has it).
function Marked(text, highlights) {
    var out = "", done = 0;
    for (var e = new Enumerator(highlights); !e.atEnd(); e.moveNext()) {
        var start = e.item().Offset, end = start + e.item().Length;
        if (start < done || end > text.length)
            continue;
        out += Shown(text.substring(done, start)) + "*" + Shown(text.substring(start, end)) + "*";
        done = end;
    }
    return out + Shown(text.substring(done));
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
