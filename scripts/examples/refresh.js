// Refreshes sources: the crawler walks their folders (or sites, or mail
// stores) again and indexes what is new or changed, and deletes from the
// index what is gone. Unchanged documents are not converted again unless
// --force asks for it.
//
//   KytoScript refresh.js [<source name>...] [--force] [--instance=default] [--server=localhost]
//
// Without a name, every source of the instance is refreshed. The refresh
// runs on in the instance: status.js shows how far it is. Exit status 0
// when every named source began its refresh, 1 when one is not found, 2
// for a wrong command line.

var options = { force: false, instance: "default", server: "localhost" };
var names = ReadArguments(options);

var admin = WScript.CreateObject("KytoAdmin.Admin.3.0");
admin.Connect(options.server, options.instance, false, "");

var sources = Sources(admin);
var missing = 0;
for (var n = 0; n < Math.max(names.length, 1); n++) {
    var found = 0;
    for (var i = 0; i < sources.length; i++) {
        if (names.length && sources[i].source.Name.toLowerCase() != names[n].toLowerCase())
            continue;
        // Crawl control reaches the instance at once (no ApplyChanges).
        sources[i].source.Refresh(options.force ? true : false);
        WScript.Echo("Refreshing " + sources[i].source.Name + " (" + sources[i].where + ")" +
                     (options.force ? ", every document converted again" : "") + ".");
        found++;
    }
    if (!found) {
        WScript.Echo(names.length ? "No source is named " + names[n] + "." : "The instance has no source.");
        missing++;
    }
}
WScript.Quit(missing ? 1 : 0);

// Every source of the instance, with where it is ("index Main, collection
// Default").
function Sources(admin) {
    var all = [];
    for (var i = new Enumerator(admin.PhysicalIndexes); !i.atEnd(); i.moveNext())
        for (var c = new Enumerator(i.item().Collections); !c.atEnd(); c.moveNext())
            for (var s = new Enumerator(c.item().Sources); !s.atEnd(); s.moveNext())
                all.push({ source: s.item(),
                           where: "index " + i.item().Name + ", collection " + c.item().Name });
    return all;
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
