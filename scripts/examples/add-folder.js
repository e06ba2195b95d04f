// Adds a folder to the index: a "files" source over the folder (and every
// folder below it) in a collection of a physical index, then its first
// refresh. The collection is made when it does not exist; --allow names
// the accounts that may search it (user or group names, separated by ";"),
// added to those it has. Given --allow and no folder, it only names them.
//
//   KytoScript add-folder.js <folder> [--name=<source name>] [--collection=Documents]
//                            [--index=Main] [--allow=<accounts>] [--instance=default] [--server=localhost]
//   KytoScript add-folder.js --allow=<accounts> [--collection=Documents] [--index=Main] [...]
//
// The source is named after the folder unless --name names it. A source of
// that name there already is left as it is (and not refreshed again). The
// refresh runs on in the instance: status.js shows how far it is. A
// collection whose list of accounts is empty may be searched by no account
// at all: the script says so, and how to name them. Exit status 0 when the
// source was added or was there (or the accounts named), 1 for a physical
// index or, without a folder, a collection that does not exist, 2 for a
// wrong command line.

var options = { name: "", collection: "Documents", index: "Main", allow: "", instance: "default",
                server: "localhost" };
var words = ReadArguments(options);
// Only accounts: --allow with a list, and no folder.
var accountsOnly = words.length == 0 && typeof options.allow == "string" && options.allow != "";
if (options.allow === true || (!accountsOnly && (words.length != 1 || words[0].charAt(0) != "/"))) {
    WScript.Echo("usage: KytoScript add-folder.js <folder, an absolute path> [--name=NAME] [--collection=NAME]" +
                 " [--index=NAME] [--allow=ACCOUNTS] [--instance=NAME] [--server=HOST]");
    WScript.Echo("       KytoScript add-folder.js --allow=ACCOUNTS [--collection=NAME] [--index=NAME]" +
                 " [--instance=NAME] [--server=HOST]");
    WScript.Quit(2);
}
var folder = accountsOnly ? "" : words[0].replace(/\/+$/, "");
var name = options.name || folder.substr(folder.lastIndexOf("/") + 1) || "root";

var admin = WScript.CreateObject("KytoAdmin.Admin.3.0");
admin.Connect(options.server, options.instance, false, "");

// The physical index (set-up makes one, "Main"), then the collection.
var index = Named(admin.PhysicalIndexes, options.index);
if (index == null)
    Fail("The instance " + options.instance + " has no physical index " + options.index + ".");
var collection = Named(index.Collections, options.collection);
if (collection == null && accountsOnly)
    Fail("The physical index " + options.index + " has no collection " + options.collection + ".");
if (collection == null) {
    collection = index.Collections.Add(options.collection, "Folders added by add-folder.js");
    WScript.Echo("Added the collection " + options.collection + " to the physical index " + options.index + ".");
}
// Accounts are added to those that may search the collection already.
var allowed = collection.AllowedUsers;
if (options.allow) {
    var accounts = options.allow.split(";");
    for (var i = 0; i < accounts.length; i++)
        if (accounts[i] && !Holds(allowed, accounts[i]))
            allowed += (allowed ? ";" : "") + accounts[i];
    if (allowed != collection.AllowedUsers)
        collection.AllowedUsers = allowed;
}
if (accountsOnly) {
    admin.ApplyChanges();
    // The list as the instance keeps it, each entry "domain\name|identifier".
    admin.DiscardChanges();
    var kept = Named(Named(admin.PhysicalIndexes, options.index).Collections, options.collection).AllowedUsers;
    if (!kept)
        SayNobodyMaySearch();
    else
        WScript.Echo("The accounts that may search the collection " + options.collection + ": " +
                     kept.replace(/\|[^;]*/g, "").split(";").join(", ") + ".");
    WScript.Quit(0);
}

var source = Named(collection.Sources, name);
if (source != null) {
    WScript.Echo("The collection " + options.collection + " has a source " + name + " already.");
} else {
    // One starting address a line; each gets the address pattern that keeps
    // the crawl below it.
    collection.Sources.Add(name, "file://" + folder + "/", "files");
}
// Nothing reaches the instance before ApplyChanges, which answers what the
// instance must do for the changes: "none", "recrawl"...
admin.ApplyChanges();
if (source == null) {
    // The source as the instance keeps it, then its first refresh.
    admin.DiscardChanges();
    source = Named(Named(Named(admin.PhysicalIndexes, options.index).Collections, options.collection).Sources, name);
    source.Refresh(false);
    WScript.Echo("Added the source " + name + " over " + folder + "/ to the collection " + options.collection +
                 "; its first refresh has begun.");
}
if (!allowed)
    SayNobodyMaySearch();
WScript.Quit(0);

// The item of a collection whose Name is `name` (letter case ignored), or null.
function Named(items, name) {
    for (var e = new Enumerator(items); !e.atEnd(); e.moveNext())
        if (e.item().Name.toLowerCase() == name.toLowerCase())
            return e.item();
    return null;
}

// Whether an account list names `account` ("name" or "domain\name"). The
// list shows each entry as "domain\name|identifier".
function Holds(list, account) {
    var entries = list.toLowerCase().split(";");
    account = account.toLowerCase();
    for (var i = 0; i < entries.length; i++) {
        var shown = entries[i].split("|")[0];
        if (shown == account || shown.substr(shown.indexOf("\\") + 1) == account)
            return true;
    }
    return false;
}

// An empty list of accounts lets no account search the collection (not
// even root): every search of it finds nothing. Says so, and the command
// that names them.
function SayNobodyMaySearch() {
    var command = "KytoScript add-folder.js --allow=ACCOUNTS --collection=" + Quoted(options.collection) +
                  " --index=" + Quoted(options.index);
    if (options.instance != "default")
        command += " --instance=" + Quoted(options.instance);
    if (options.server != "localhost")
        command += " --server=" + Quoted(options.server);
    WScript.Echo("No account may search the collection " + options.collection + ": its list of accounts is empty. " +
                 "Name them (users or groups, separated by \";\") with:\n  " + command);
}

// A word of a shell command: quoted unless it is plain.
function Quoted(word) {
    return /^[A-Za-z0-9_.,:@%+\/-]+$/.test(word) ? word : "'" + word.replace(/'/g, "'\\''") + "'";
}

function Fail(text) {
    WScript.Echo(text);
    WScript.Quit(1);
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
