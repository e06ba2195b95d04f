// Stops an instance: it finishes the documents it holds, commits its index
// and ends (a stand-alone run's process exits; a service stops).
//
//   KytoScript stop.js [--instance=default] [--server=localhost]
//
// Only an administrator of the instance may stop it. Exit status 0 once
// the instance was asked to stop, 2 for a wrong command line.

var options = { instance: "default", server: "localhost" };
if (ReadArguments(options).length) {
    WScript.Echo("usage: KytoScript stop.js [--instance=NAME] [--server=HOST]");
    WScript.Quit(2);
}
var admin = WScript.CreateObject("KytoAdmin.Admin.3.0");
admin.Connect(options.server, options.instance, false, "");
admin.Shutdown();
WScript.Echo("Asked the instance " + options.instance + " to stop.");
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
