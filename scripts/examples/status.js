// Shows what an instance is doing: how many documents its index holds and
// how many wait to be converted and indexed, and, for each source, whether
// it is being refreshed, for how long and where its crawler is, and how
// many documents of its collection still wait to be converted or indexed
// (a refresh ends once its crawler has handed its documents over).
//
//   KytoScript status.js [<source name>...] [--instance=default] [--server=localhost]
//
// Without a name, every source is shown. A collection whose list of
// accounts is empty, which no account may search, is named with the
// command that names its accounts. Exit status 0 when nothing is
// being refreshed and no document waits, 3 while something is, 4 for an
// instance that waits for its first-time setup (setup.js), 2 for a wrong
// command line, 5 when the instance cannot be reached (it does not run, or
// not yet), 1 for another failure.

var options = { instance: "default", server: "localhost" };
var names = ReadArguments(options);

var admin = WScript.CreateObject("KytoAdmin.Admin.3.0");
try {
    admin.Connect(options.server, options.instance, false, "");
} catch (e) {
    WScript.Echo("Cannot reach the instance " + options.instance + " on " + options.server + ": " + e.description);
    WScript.Quit(5);
}
if (!admin.Configured) {
    WScript.Echo("The instance " + options.instance + " waits for its first-time setup (setup.js).");
    WScript.Quit(4);
}
var busy = false;

// The index statistics: one snapshot, taken now (true) rather than the
// instance's cached one.
var statistics = admin.Statistics(true);
var counted = statistics.NumberOfDocuments !== undefined;
var line = "Instance " + options.instance + ": ";
if (counted) {
    var indexed = statistics.NumberOfDocuments;
    var toIndex = statistics.NumberOfPendingDocumentsToIndex + statistics.NumberOfPendingDocumentsToAdd;
    var toConvert = statistics.NumberOfPendingDocumentsToConvert;
    busy = toIndex + toConvert > 0;
    // Found by the crawlers: converted, or waiting to be; converted:
    // indexed, or waiting to be.
    line += (indexed + toIndex + toConvert) + " documents found, " + (indexed + toIndex) + " converted, " + indexed +
            " indexed";
} else {
    line += "running";
}
WScript.Echo(line + (admin.CrawlingPaused ? "; crawling is paused" : "") +
             (admin.QueriesDisabled ? "; queries are disabled" : "") + ".");

var STATUS = ["idle", "idle", "paused", "waiting to refresh", "refreshing"];
var STATE = ["pending", "running", "paused", "interrupted", "stopped", "ended"];
var shown = 0;
for (var i = new Enumerator(admin.PhysicalIndexes); !i.atEnd(); i.moveNext()) {
    for (var c = new Enumerator(i.item().Collections); !c.atEnd(); c.moveNext()) {
        var listed = 0;
        for (var s = new Enumerator(c.item().Sources); !s.atEnd(); s.moveNext()) {
            var source = s.item();
            if (names.length && !Listed(names, source.Name))
                continue;
            shown++;
            listed++;
            // A snapshot of the source's crawl, read now.
            var info = source.SourceInfo;
            var status = info.Status;
            busy = busy || status >= 2;
            line = "  " + source.Name + " (index " + i.item().Name + ", collection " + c.item().Name + "): " +
                       (STATUS[status] || "status " + status);
            // The refresh in progress, else the last one.
            var current = info.CurrentRefreshes;
            var refresh = current.Count ? current.Item(1) : info.LastRefresh;
            if (refresh == null) {
                line += ", never refreshed";
            } else if (refresh.State <= 2) {
                busy = true;
                line += " for " + refresh.Duration + " s" + (refresh.Text ? ", at " + refresh.Text : "");
            } else {
                line += "; its last refresh " + (STATE[refresh.State] || "state " + refresh.State) + " after " +
                        refresh.Duration + " s";
            }
            if (counted)
                line += Waiting(statistics, i.item().ID, c.item().ID);
            WScript.Echo(line);
        }
        // An empty list of accounts lets nobody search the collection: its
        // searches find nothing.
        if (listed && !c.item().AllowedUsers) {
            var elsewhere = (options.instance != "default" ? " --instance=" + Quoted(options.instance) : "") +
                            (options.server != "localhost" ? " --server=" + Quoted(options.server) : "");
            WScript.Echo("  No account may search the collection " + c.item().Name + " (index " + i.item().Name +
                         "), whose list of accounts is empty; name them with:\n    KytoScript add-folder.js" +
                         " --allow=ACCOUNTS --collection=" + Quoted(c.item().Name) + " --index=" +
                         Quoted(i.item().Name) + elsewhere);
        }
    }
}
if (names.length && shown < names.length)
    WScript.Echo("  (no source is named " + names.join(" or ") + ")");
WScript.Quit(busy ? 3 : 0);

// The documents of a collection that still wait, as the end of a source's
// line ("; documents of its collection still waiting: 114 to be converted,
// 3 to be indexed"), or nothing when none does.
function Waiting(statistics, index, collection) {
    var toConvert = statistics.CollectionNumberOfPendingDocumentsToConvert(index, collection);
    var toIndex = statistics.CollectionNumberOfPendingDocumentsToIndex(index, collection) +
                  statistics.CollectionNumberOfPendingDocumentsToAdd(index, collection);
    var parts = [];
    if (toConvert > 0)
        parts.push(toConvert + " to be converted");
    if (toIndex > 0)
        parts.push(toIndex + " to be indexed");
    return parts.length ? "; documents of its collection still waiting: " + parts.join(", ") : "";
}

// A word of a shell command: quoted unless it is plain.
function Quoted(word) {
    return /^[A-Za-z0-9_.,:@%+\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

function Listed(names, name) {
    for (var i = 0; i < names.length; i++)
        if (names[i].toLowerCase() == name.toLowerCase())
            return true;
    return false;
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
