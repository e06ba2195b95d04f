// The date text grammar.
//
// It recognises a fixed set of common date layouts and, from the pieces it
// recognises, writes the format of that very text for DateTime's reader:
// directives ("%Y", "%o", "%H", ...) where the text holds a field, and the
// text's own characters (separators, ':', the weekday word) where the
// reader only has to step over them. The result tree is a flat list of
// nodes; the format is their texts joined in order.
//
// Accepted layouts, each optionally preceded by a weekday word:
//   2004-12-10            2004/12/10 14:42:24         12/10/2004
//   1-Jan-05              Thu, 10 Jan 2004 14:42:24 +0100
//   Thu Jan 1 14:42:24 GMT 2004                       Jan 1 2004 2:42PM
//
// Nothing here reports or recovers from an error: the first mismatch ends
// the parse with the runtime's exception, which DateTime turns into its
// invalid-date failure.

header {
// Generated from VorskDateTimeFormat.g: do not edit.
}

options {
    language = "Cpp";
    namespace = "Vorsk";
}

class DateTimeFormatParser extends Parser;

options {
    k = 10;
    buildAST = true;
    defaultErrorHandler = false;
    exportVocab = DateTimeFormatParser;
}

// Token types in their fixed order: the lexer and the parser share them,
// and the directive types 27..34 are the node types of the result.
tokens {
    DIGIT_; SPACE_; ALPHA_; PLUS_; HYPHEN_;
    JAN_; FEB_; MAR_; APR_; MAY_; JUN_; JUL_; AUG_; SEP_; OCT_; NOV_; DEC_;
    AM_; PM_; COLON_; SLASH_; COMMA_; PERIOD_;
    YEAR_; MONTH_; DAY_; HOUR_; MIN_; SEC_; OFF_; POD_;
}

dateText
    :   ( weekdayWord ( separator )+ )?
        (   yearFirstDate
        |   dayMonthNameDate
        |   monthNameDate
        |   monthFirstNumericDate
        )
    ;

// The weekday word is copied into the format as typed.
weekdayWord
    :   ( options { greedy = true; } : ALPHA_ )+
    ;

separator
    :   SPACE_ | HYPHEN_ | SLASH_ | COMMA_ | PERIOD_
    ;

yearFirstDate
    :   year4 separator month2 separator dayOfMonth optionalTime
    ;

dayMonthNameDate
    :   dayOfMonth separator monthName separator yearDigits optionalTime
    ;

monthFirstNumericDate
    :   month2 separator dayOfMonth separator yearDigits optionalTime
    ;

monthNameDate
    :   monthName ( options { greedy = true; } : separator )+ dayOfMonth separator
        ( timeThenYear | yearThenClockTime )
    ;

timeThenYear
    :   timeOfDay separator year4
    ;

// The am/pm marker follows the minutes directly.
yearThenClockTime
    :   year4 ( options { greedy = true; } : separator )+ hour12 colon minute2 amPm
    ;

year4!
    :   DIGIT_ DIGIT_ DIGIT_ DIGIT_ { #year4 = #[YEAR_, "%Y"]; }
    ;

year2!
    :   DIGIT_ DIGIT_ { #year2 = #[YEAR_, "%y"]; }
    ;

yearDigits
    :   year4
    |   year2
    ;

month2!
    :   DIGIT_ DIGIT_ { #month2 = #[MONTH_, "%m"]; }
    ;

monthName!
    :   ( JAN_ | FEB_ | MAR_ | APR_ | MAY_ | JUN_ | JUL_ | AUG_ | SEP_ | OCT_ | NOV_ | DEC_ )
        { #monthName = #[MONTH_, "%o"]; }
    ;

dayOfMonth!
    :   DIGIT_ { #dayOfMonth = #[DAY_, "%D"]; }
    |   DIGIT_ DIGIT_ { #dayOfMonth = #[DAY_, "%d"]; }
    ;

optionalTime
    :   ( separator timeOfDay )?
    ;

timeOfDay
    :   hour24 colon minute2
        ( colon second2 )?
        ( separator timeZone )?
    ;

hour24!
    :   DIGIT_ DIGIT_ { #hour24 = #[HOUR_, "%H"]; }
    ;

hour12!
    :   DIGIT_ { #hour12 = #[HOUR_, "%h"]; }
    |   DIGIT_ DIGIT_ { #hour12 = #[HOUR_, "%H"]; }
    ;

colon
    :   COLON_
    ;

minute2!
    :   DIGIT_ DIGIT_ { #minute2 = #[MIN_, "%M"]; }
    ;

second2!
    :   DIGIT_ DIGIT_ { #second2 = #[SEC_, "%S"]; }
    ;

// Both markers become the reader's "%p", which applies the 12-hour clock
// (12am is midnight, 12pm noon).
amPm!
    :   AM_ { #amPm = #[POD_, "%p"]; }
    |   PM_ { #amPm = #[POD_, "%p"]; }
    ;

timeZone!
    :   ALPHA_ ALPHA_ ALPHA_ { #timeZone = #[OFF_, "%G"]; }
    |   ( PLUS_ | HYPHEN_ ) DIGIT_ DIGIT_ DIGIT_ DIGIT_ { #timeZone = #[OFF_, "%G"]; }
    ;

class DateTimeFormatLexer extends Lexer;

options {
    k = 3;
    caseSensitive = false;
    testLiterals = false;
    charVocabulary = '\u0003'..'\u00FF';
    exportVocab = DateTimeFormatParser;
}

DIGIT_  : '0'..'9' ;
// Only the blank: a tab is not a separator.
SPACE_  : ' ' ;
ALPHA_  : 'a'..'z' ;
PLUS_   : '+' ;
HYPHEN_ : '-' ;
JAN_    : "jan" ;
FEB_    : "feb" ;
MAR_    : "mar" ;
APR_    : "apr" ;
MAY_    : "may" ;
JUN_    : "jun" ;
JUL_    : "jul" ;
AUG_    : "aug" ;
SEP_    : "sep" ;
OCT_    : "oct" ;
NOV_    : "nov" ;
DEC_    : "dec" ;
AM_     : "am" ;
PM_     : "pm" ;
COLON_  : ':' ;
SLASH_  : '/' ;
COMMA_  : ',' ;
PERIOD_ : '.' ;
// The directive node types. The lexer knows their placeholder texts only
// so that the types exist in the shared vocabulary; no rule accepts them.
YEAR_   : "$8+" ;
MONTH_  : "$7+" ;
DAY_    : "$6+" ;
HOUR_   : "$5+" ;
MIN_    : "$4+" ;
SEC_    : "$3+" ;
OFF_    : "$2+" ;
POD_    : "$1+" ;
