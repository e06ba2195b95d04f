#pragma once
// WScript.Arguments in the forms administrators' scripts use: the script
// runner first runs this code in the script's engine, which makes the
// words after the script's path a collection:
//
//   WScript.Arguments.length, WScript.Arguments.Count()   how many
//   WScript.Arguments.Item(i), WScript.Arguments(i)       word i, from 0; an
//                                                         index that is no
//                                                         word's raises
//                                                         "Subscript out of
//                                                         range" (0x800A0009)
//                                                         at the caller's line
//   new Enumerator(WScript.Arguments)                     the words in order
//   for (var i in WScript.Arguments), WScript.Arguments[i]  the indexes, as
//                                                         over an array
//   WScript.Arguments.toArray()                           a copy as an array
//                                                         (as before)
//
// The collection is defined on the script's WScript proxy itself, so it
// comes before the object's member Arguments (which stays the array of the
// words for other letter cases); every other member is the object's own,
// and WScript handed to an object is still the object. Handed to an
// object, the collection is the array of its words.

#include <string>

namespace VorskCOM::Script {

// The code to run before the script, in the same engine, with the object
// WScript (WScriptObject.h) among its named items.
const std::u16string& ArgumentsCollectionCode();

} // namespace VorskCOM::Script
