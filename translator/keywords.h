/*
 * Declares the reserved words once, as an X-macro list of identifier and spelling pairs. Both the
 * Keyword enum here and the spelling array in the source are expanded from that list, so their
 * orders always agree. find_keyword turns a word into its Keyword, and keyword_text gives the
 * spelling back.
 */
#pragma once
// The reserved words of the language. Classic words of the language family, and this
// project's own words for what the runtime adds (types, the window caption, ...). A
// reserved word is never a variable name; a name that differs from one only by a type
// suffix ("name$") is a variable.

#include <cstdint>
#include <string_view>

// Each X(id, text) pairs an enumerator name with its capitalised spelling. A trailing underscore
// (and_, if_, abs_) keeps an id clear of C++ keywords and names, and a _str id stands for a
// spelling ending in $. The list's order fixes every enum value, so inserting a word renumbers the
// ones after it. The lookup sorts its own copy, so the list need not be alphabetical. A $ is part
// of the spelling: ENVIRON and ENVIRON$ are separate keywords.
#define VARNO_KEYWORDS(X)                                                                          \
    X(abs_, "ABS") X(access, "ACCESS") X(and_, "AND") X(append, "APPEND") X(as, "AS")               \
    X(asc, "ASC") X(atn, "ATN") X(base, "BASE") X(beep, "BEEP") X(binary, "BINARY")                 \
    X(byval, "BYVAL") X(call, "CALL") X(caption, "CAPTION") X(case_, "CASE") X(cdbl, "CDBL")        \
    X(chain, "CHAIN") X(chdir, "CHDIR") X(chr_str, "CHR$") X(cint, "CINT") X(circle, "CIRCLE")      \
    X(clear, "CLEAR") X(clng, "CLNG") X(close, "CLOSE") X(cls, "CLS") X(color, "COLOR")            \
    X(command_str, "COMMAND$") X(common, "COMMON") X(const_, "CONST") X(cos, "COS")                 \
    X(csng, "CSNG") X(csrlin, "CSRLIN") X(cvd, "CVD") X(cvdmbf, "CVDMBF") X(cvi, "CVI")            \
    X(cvl, "CVL") X(cvs, "CVS") X(cvsmbf, "CVSMBF") X(data, "DATA") X(date_str, "DATE$")           \
    X(declare, "DECLARE") X(def, "DEF") X(defdbl, "DEFDBL") X(defint, "DEFINT")                     \
    X(deflng, "DEFLNG") X(defsng, "DEFSNG") X(defstr, "DEFSTR") X(dim, "DIM") X(do_, "DO")          \
    X(double_, "DOUBLE") X(draw, "DRAW") X(else_, "ELSE") X(elseif, "ELSEIF") X(end, "END")        \
    X(environ, "ENVIRON") X(environ_str, "ENVIRON$") X(eof, "EOF") X(eqv, "EQV") X(erase, "ERASE")  \
    X(erl, "ERL") X(err, "ERR") X(error, "ERROR") X(exit, "EXIT") X(exp, "EXP") X(field, "FIELD")   \
    X(files, "FILES") X(fix, "FIX") X(for_, "FOR") X(fre, "FRE") X(freefile, "FREEFILE") X(function, "FUNCTION")  \
    X(get, "GET") X(gosub, "GOSUB") X(goto_, "GOTO") X(hex_str, "HEX$") X(huge, "HUGE")            \
    X(if_, "IF") X(imp, "IMP") X(inkey_str, "INKEY$") X(inp, "INP") X(input, "INPUT")              \
    X(input_str, "INPUT$") X(instr, "INSTR") X(int_, "INT") X(integer, "INTEGER") X(is, "IS")      \
    X(key, "KEY") X(kill, "KILL") X(lbound, "LBOUND") X(lcase_str, "LCASE$") X(left_str, "LEFT$")   \
    X(len, "LEN") X(let, "LET") X(line, "LINE") X(loc, "LOC") X(locate, "LOCATE") X(lock, "LOCK")   \
    X(lof, "LOF") X(log, "LOG") X(long_, "LONG") X(loop, "LOOP") X(lpos, "LPOS")                    \
    X(lprint, "LPRINT") X(lset, "LSET")                                                              \
    X(ltrim_str, "LTRIM$") X(mid_str, "MID$") X(mkd_str, "MKD$") X(mkdir, "MKDIR")                 \
    X(mkdmbf_str, "MKDMBF$") X(mki_str, "MKI$") X(mkl_str, "MKL$") X(mks_str, "MKS$")              \
    X(mksmbf_str, "MKSMBF$") X(mod, "MOD") X(name, "NAME") X(natural, "NATURAL") X(next, "NEXT")   \
    X(not_, "NOT") X(oct_str, "OCT$") X(off, "OFF") X(on, "ON") X(open, "OPEN")                    \
    X(option, "OPTION") X(or_, "OR") X(out, "OUT") X(output, "OUTPUT") X(paint, "PAINT")           \
    X(palette, "PALETTE") X(pcopy, "PCOPY") X(peek, "PEEK") X(pmap, "PMAP") X(point, "POINT")      \
    X(poke, "POKE") X(pos, "POS") X(precise, "PRECISE") X(preset, "PRESET") X(print, "PRINT")      \
    X(pset, "PSET") X(put, "PUT") X(random, "RANDOM") X(randomize, "RANDOMIZE") X(read, "READ")    \
    X(redim, "REDIM") X(rem, "REM") X(reset, "RESET") X(restore, "RESTORE") X(resume, "RESUME")    \
    X(return_, "RETURN") X(right_str, "RIGHT$") X(rmdir, "RMDIR") X(rnd, "RND") X(rset, "RSET")    \
    X(rtrim_str, "RTRIM$") X(run, "RUN") X(sadd, "SADD") X(screen, "SCREEN") X(seek, "SEEK") X(seg, "SEG")         \
    X(select, "SELECT") X(sgn, "SGN") X(shared, "SHARED") X(shell, "SHELL") X(sin, "SIN")          \
    X(single, "SINGLE") X(sleep, "SLEEP") X(sound, "SOUND") X(space_str, "SPACE$") X(spc, "SPC")   \
    X(sqr, "SQR") X(static_, "STATIC") X(step, "STEP") X(stop, "STOP") X(str_str, "STR$")          \
    X(string, "STRING") X(string_str, "STRING$") X(sub, "SUB") X(swap, "SWAP") X(system, "SYSTEM") \
    X(tab, "TAB") X(tan, "TAN") X(then, "THEN") X(time_str, "TIME$") X(timer, "TIMER")             \
    X(tiny, "TINY") X(to, "TO") X(type, "TYPE") X(ubound, "UBOUND") X(ucase_str, "UCASE$")         \
    X(unlock, "UNLOCK") X(until, "UNTIL") X(using_, "USING") X(val, "VAL") X(varptr, "VARPTR") X(varseg, "VARSEG") X(view, "VIEW")          \
    X(wait, "WAIT") X(wend, "WEND") X(while_, "WHILE") X(width, "WIDTH") X(window, "WINDOW")       \
    X(write, "WRITE") X(xor_, "XOR")

// Held in 16 bits: none, then one value per listed word in list order, then count.
enum class Keyword : uint16_t {
    // Value 0 means no keyword; find_keyword returns it for any word not in the list.
    none = 0,
#define VARNO_KEYWORD_ENUM(id, text) id,
    // Each pair yields its id followed by a comma. The count enumerator comes after the last word,
    // so it equals the number of words plus one, which is also the size of the spelling array with
    // its leading entry.
    VARNO_KEYWORDS(VARNO_KEYWORD_ENUM)
#undef VARNO_KEYWORD_ENUM
        count
};

// The keyword spelled by `word` (upper or lower case, suffix included), or none.
Keyword find_keyword(std::string_view word);
// The keyword's spelling in capitals.
const char* keyword_text(Keyword k);
