/*
 * Supplies a script that replaces WScript.Arguments with a callable collection over the command's
 * words. The script copies the words once, through the host's own toArray, so that member must
 * exist before it runs, and it must be evaluated at global level because it reaches WScript
 * through this. Call, Item, Count and toArray then share that one array; toArray hands out a copy,
 * so a caller's edits leave the collection intact.
 */
#include "ArgumentsCollection.h"

namespace VorskCOM::Script {

namespace ArgumentsCollectionDetail {

// Duktape.act(-4), asked from Caller, is the activation that called
// Arguments or Item: an error of a bad index names the script's line, not
// this code's.
constexpr char16_t CODE[] = uR"JS((function (global) {
    var host = global.WScript;
    var words = host.Arguments.toArray();
    function OutOfRange(caller) {
        var error = new RangeError('Subscript out of range');
        error.number = -2146828279;
        error.description = error.message;
        if (caller && caller.lineNumber > 0)
            Object.defineProperty(error, 'lineNumber',
                                  { value: caller.lineNumber, writable: true, configurable: true });
        return error;
    }
    function Word(index, caller) {
        var position = Number(index);
        if (position % 1 !== 0 || position < 0 || position >= words.length)
            throw OutOfRange(caller);
        return words[position];
    }
    function Caller() { return typeof Duktape === 'object' ? Duktape.act(-4) : undefined; }
    function Arguments(index) { return Word(index, Caller()); }
    function Item(index) { return Word(index, Caller()); }
    function Count() { return words.length; }
    function toArray() { return words.slice(); }
    Object.defineProperty(Arguments, 'length', { value: words.length });
    Object.defineProperty(Arguments, 'Count', { value: Count });
    Object.defineProperty(Arguments, 'Item', { value: Item });
    Object.defineProperty(Arguments, 'toArray', { value: toArray });
    // Handed to an object, the collection is the array of its words, as
    // the engine passes a VBArray.
    Object.defineProperty(Arguments, '_items', { value: words });
    for (var i = 0; i < words.length; i++)
        Object.defineProperty(Arguments, String(i), { value: words[i], enumerable: true });
    // Defined on the object itself, the collection comes before its member
    // Arguments; everything else of WScript stays the object's own.
    Object.defineProperty(host, 'Arguments', { value: Arguments });
})(this);
)JS";

} // namespace ArgumentsCollectionDetail

// Indexes pass through Number first: with two words, 0 and "1" find a word, while 2, -1, 1.5 and
// text that is no number (NaN) throw the RangeError.
const std::u16string& ArgumentsCollectionCode()
{
    // Built on the first call only; the language makes concurrent first calls wait for that one
    // construction.
    static const std::u16string code(ArgumentsCollectionDetail::CODE);
    // The reference stays valid until static objects are destroyed at exit.
    return code;
}

} // namespace VorskCOM::Script
