// The query language: its lexer and its parser.
//
// The lexer cuts the preprocessed query (UTF-8) into tokens; the parser
// builds the syntax tree that every later query stage walks. Token types
// are the tree's node types, so their numbers are fixed by the imported
// vocabulary (KIEQueryVocabularyTokenTypes.txt).
//
// Letter case does not matter to the lexer ("AND ", 'Near:'), but token
// texts keep the characters as typed. Keywords carry their trailing space
// or colon: "and" at the very end of a query is a word.
//
// The parser stops at its first error and does not recover. Its rules turn
// their own recognition errors into Tolvan::QueryException (type and
// label); errors of the lexer pass through as the runtime's token-stream
// exceptions. Tokens that cannot continue the query where the parser
// stands end it silently: the parse does not require the end of input.

header "pre_include_hpp" {
// Generated from KIEQuery.g: do not edit.
#include <Tolvan/QueryException.h>
}

options {
    language = "Cpp";
    namespace = "Tolvan";
}

class KIEQueryParser extends Parser;

options {
    k = 6;
    buildAST = true;
    defaultErrorHandler = false;
    importVocab = KIEQueryVocabulary;
    exportVocab = KIEQueryParser;
}

{
private:
    // A syntax error labelled with the text of a token (empty without one).
    static Tolvan::QueryException SyntaxError(Tolvan::QueryException::ExceptionTypes type,
                                              const antlr::RefToken& token)
    {
        return Tolvan::QueryException(type, token ? token->getText() : std::string());
    }
}

// A query is one or more expressions; trees after the first are its
// siblings.
query
    :   queryExpression ( queryExpression )*
    ;
    exception
    catch [antlr::NoViableAltException& ex] { throw SyntaxError(Tolvan::QueryException::INVALID_SYNTAX, ex.token); }

// AND and OR have equal precedence and nest to the left.
queryExpression
    :   queryElement ( ( AND_^ | OR_^ ) queryElement )*
    ;
    exception
    catch [antlr::NoViableAltException& ex] { throw SyntaxError(Tolvan::QueryException::INVALID_SYNTAX, ex.token); }

// Adjacent terms are joined by an implicit AND (a node of its own, "and").
queryElement
    :   first:notTerminalNode!
        { #queryElement = #first; }
        (   options { greedy = true; }
        :   next:notTerminalNode!
            { #queryElement = #([AND_, "and"], #queryElement, #next); }
        )*
    ;
    exception
    catch [antlr::NoViableAltException& ex] { throw SyntaxError(Tolvan::QueryException::INVALID_SYNTAX, ex.token); }

notTerminalNode
    :   ( NOT_^ )? terminalNode
    ;
    exception
    catch [antlr::NoViableAltException& ex] { throw SyntaxError(Tolvan::QueryException::INVALID_SYNTAX, ex.token); }

// A word or phrase (optionally the first operand of a proximity operator),
// a group in parentheses (no node of its own), or a field condition.
terminalNode
    :   ( WORD_ | exactPhrase )
        ( ( NEAR_^ | WEIGHTEDNEAR_^ ) ( WORD_ | exactPhrase ) )?
    |   LPAREN_! ( queryExpression )+ RPAREN_!
    |   customField
    ;
    exception
    catch [antlr::RecognitionException& ex] {
        throw SyntaxError(Tolvan::QueryException::INVALID_SYNTAX, LT(2));
    }

// The opening quote is the root; the words and operator words inside are
// its children, the closing quote the last one. Other operators are
// dropped.
exactPhrase
    :   DQUOTE_^
        (   WORD_ | NOT_ | OR_ | AND_ | NEAR_
        |   LPAREN_! | RPAREN_! | MINUS_! | PLUS_! | SEMI_!
        |   EQUAL_! | NOTEQUAL_! | LESS_! | LESSEQUAL_! | GREATER_! | GREATEREQUAL_!
        |   DATEHOURSEP_!
        )+
        DQUOTE_
    ;
    exception
    catch [antlr::NoViableAltException& ex] {
        throw Tolvan::QueryException(Tolvan::QueryException::INVALID_EXACT_PHRASE, std::string());
    }

// A field name alone, or compared with a value.
customField
    :   name:FIELDNAME_^
        (   ( EQUAL_ | NOTEQUAL_ | LESS_ | LESSEQUAL_ | GREATER_ | GREATEREQUAL_ )
            customFieldValue
        )?
    ;
    exception
    catch [antlr::NoViableAltException& ex] { throw SyntaxError(Tolvan::QueryException::INVALID_CUSTOM_FIELD, name); }

// A date; a signed word with an optional offset ("today -3d"); a phrase; or
// a list of those in parentheses, whose opening parenthesis is the root.
customFieldValue
    :   DATE_
    |   ( MINUS_ )? WORD_ ( dateFromToday )?
    |   exactPhrase
    |   LPAREN_^
        (   DATE_
            // A sign after a word is an offset when a word follows it, and
            // starts the next item otherwise: decided on six tokens.
        |   ( MINUS_ )? WORD_ ( options { generateAmbigWarnings = false; } : dateFromToday )?
        |   exactPhrase
        )+
        RPAREN_
    ;
    exception
    catch [antlr::NoViableAltException& ex] {
        throw Tolvan::QueryException(Tolvan::QueryException::INVALID_CUSTOM_FIELD, std::string());
    }

dateFromToday
    :   ( PLUS_ | MINUS_ ) WORD_
    ;
    exception
    catch [antlr::NoViableAltException& ex] { throw SyntaxError(Tolvan::QueryException::INVALID_DATE_OP, ex.token); }

class KIEQueryLexer extends Lexer;

options {
    k = 5;
    caseSensitive = false;
    testLiterals = false;
    charVocabulary = '\u0000'..'\u00FF';
    exportVocab = KIEQueryParser;
}

{
public:
    // Only the ASCII letters are lowered, whatever the process locale: the
    // bytes of UTF-8 sequences are word bytes and stay as they are.
    int toLower(int c) const override { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

    // Reads the `size` bytes at `data` (the text the input buffer holds)
    // directly: lookahead is an index, consumption an increment. The rules
    // reach every character through LA and consume, so they see the same
    // text, lowered the same way; marks are positions.
    void ReadDirectly(const char* data, std::size_t size)
    {
        m_Data = reinterpret_cast<const unsigned char*>(data);
        m_Size = size;
        m_Next = 0;
    }

    int LA(unsigned int i) override
    {
        if (m_Data == nullptr)
            return CharScanner::LA(i);
        const std::size_t at = m_Next + i - 1;
        return at < m_Size ? toLower(m_Data[at]) : EOF;
    }

    void consume() override
    {
        if (m_Data == nullptr) {
            CharScanner::consume();
            return;
        }
        if (inputState->guessing == 0) {
            // The text keeps the letter case as read.
            const int c = m_Next < m_Size ? m_Data[m_Next] : EOF;
            if (saveConsumedInput)
                text.push_back(static_cast<char>(c));
            if (c == '\t')
                tab();
            else
                inputState->column++;
        }
        ++m_Next;
    }

    unsigned int mark() override
    {
        return m_Data == nullptr ? CharScanner::mark() : static_cast<unsigned int>(m_Next);
    }

    void rewind(unsigned int position) override
    {
        if (m_Data == nullptr)
            CharScanner::rewind(position);
        else
            m_Next = position;
    }

private:
    const unsigned char* m_Data = nullptr;
    std::size_t m_Size = 0;
    std::size_t m_Next = 0;
}

NOT_            :   "not " ;
AND_            :   "and " ;
OR_             :   "or " ;

// Tab, line feed, carriage return, space, apostrophe and comma separate
// tokens.
WS_
    :   ( '\t' | '\n' | '\r' | ' ' | '\'' | ',' )
        { $setType(antlr::Token::SKIP); }
    ;

// A word starts with "*", "?", "_", a digit, a letter or a byte of a UTF-8
// sequence, and may go on with "#$%&+-.;^" as well: "x++", "e-mail" and
// "c#" are words.
// The characters are matched directly rather than through the rules of the
// same names: a word is the bulk of every query.
WORD_
    :   ( '*' | '?' | '_' | '0'..'9' | 'a'..'z' | '\u0080'..'\u00FF' )
        (   options { greedy = true; }
        :   '*' | '?' | '_' | '0'..'9' | 'a'..'z' | '\u0080'..'\u00FF'
        |   '#' | '$' | '%' | '&' | '+' | '-' | '.' | ';' | '^'
        )*
    ;

NEAR_           :   "near " ;
WEIGHTEDNEAR_   :   "near:" WORD_ ;
LPAREN_         :   '(' ;
RPAREN_         :   ')' ;
DQUOTE_         :   '"' ;
MINUS_          :   '-' ;
PLUS_           :   '+' ;
SEMI_           :   ':' ;
EQUAL_          :   ( options { greedy = true; } : "==" | '=' ) ;
NOTEQUAL_       :   "<>" ;
LESS_           :   '<' ;
LESSEQUAL_      :   "<=" ;
GREATER_        :   '>' ;
GREATEREQUAL_   :   ">=" ;
DATEHOURSEP_    :   '@' ;

// yyyy/mm/dd, then optionally "@", then optionally hh:mm and :ss.
DATE_
    :   NUMBER_ NUMBER_ NUMBER_ NUMBER_ '/' NUMBER_ NUMBER_ '/' NUMBER_ NUMBER_
        ( options { greedy = true; } : '@' )?
        (   options { greedy = true; }
        :   NUMBER_ NUMBER_ ':' NUMBER_ NUMBER_
            ( options { greedy = true; } : ':' NUMBER_ NUMBER_ )?
        )?
    ;

FIELDNAME_      :   '@' WORD_ ;

protected
NUMBER_         :   '0'..'9' ;

protected
LETTER_         :   'a'..'z' ;

DATEDELIM_      :   '/' ;
