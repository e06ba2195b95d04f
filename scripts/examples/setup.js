// Sets up a new instance: tells it where to keep its index, its logs and
// its work files, all in folders below one data folder. Run it once, after
// the service was registered and started (an instance waits for this before
// it does anything else); an instance set up already is left as it is.
//
//   KytoScript setup.js <data folder> [--instance=default] [--server=localhost]
//
// The folders are made by the instance, which must be allowed to write
// there. Exit status 0 once the instance is set up, 2 for a wrong command
// line.

var options = { instance: "default", server: "localhost" };
var words = ReadArguments(options);
if (words.length != 1 || words[0].charAt(0) != "/") {
    WScript.Echo("usage: KytoScript setup.js <data folder, an absolute path> [--instance=NAME] [--server=HOST]");
    WScript.Quit(2);
}
var folder = words[0].replace(/\/+$/, "");

var admin = WScript.CreateObject("KytoAdmin.Admin.3.0");
// An instance that was never set up answers on its first-time-setup pipe
// only; Connect reaches whichever of the two it serves.
admin.Connect(options.server, options.instance, false, "");
if (admin.Configured) {
    WScript.Echo("The instance " + options.instance + " is set up already.");
    WScript.Quit(0);
}
// The index, logs, converters' files, crawlers' files, cached copies of
// the documents and the configuration. The log folder ends with a "/".
admin.FirstTimeSetup(folder + "/Index", folder + "/Logs/", folder + "/Converters", folder + "/Crawlers",
                     folder + "/Cache", folder + "/Config");
WScript.Echo("Set up the instance " + options.instance + ": its index, logs and work files are in " + folder + ".");
WScript.Quit(0);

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
