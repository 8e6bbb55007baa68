// Column names in a formula: where a bare column name stands as a value in Python
// source. Plain C++: no Python objects.
//
// The formula is scanned like Python's tokenizer does (string literals with their
// prefixes and triple quotes, number literals, identifiers, comments, brackets),
// with every column name as one more kind of token: at each place where a token
// may begin, a name that matches there is taken when it is longer than the token
// Python would read, or as long as an identifier. So a name is only ever found
// whole: never inside an identifier (a column "r" leaves `round(x)` alone), never
// inside a string literal or a comment, never as a number (a column "1" leaves
// `x + 1` alone), while names with blanks or other characters still match (a name
// that begins with "#" is read where a value may stand: `# of items * 2`).
//
// Any name may also be written between backticks, which Python has no use for:
// `0` + `1.5` reads the columns "0" and "1.5" where the bare 0 + 1.5 are numbers, and
// `and` the column "and". The backticks are part of the reference (they are replaced
// with the name). A name holding a backtick is written bare ("a`b"); where it reads
// as another name between backticks (a column "`x`" beside "x"), it is itself.
//
// A name is not a column reference where Python gives the word another role:
// after a dot (an attribute), before "(" (a call: a column is not callable),
// before a single "=" (a keyword argument), as a lambda parameter or a
// comprehension variable and wherever these shadow it, and never for the words
// that are part of expressions (and, or, not, in, is, if, else, lambda, for,
// True, False, None). A name must hold at least one letter, digit or underscore, or
// a backtick, and may not touch another name or an identifier character on either side.
//
// The text is UTF-8; every byte at or above 0x80 counts as an identifier
// character, as Python reads non-ASCII letters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pellory {

// Bytes [begin, end) of the formula are a reference to names[name].
struct Occurrence {
    size_t begin;
    size_t end;
    size_t name;
};

// Where the names stand as column references, left to right and without
// overlaps. Where several names match at one place, the first in `names` wins
// (callers list them longest first). Empty names never match.
std::vector<Occurrence> find_names(std::string_view formula, const std::vector<std::string>& names);

// The text a formula reads as the column `name`: the name itself where it stands whole
// as a reference on its own, else the name between backticks (a name that reads as a
// number or as a word of Python). A name holding a backtick is given as it is.
std::string reference_text(const std::string& name);

// `formula` with each occurrence replaced by replacements[occurrence.name].
std::string replace_occurrences(std::string_view formula, const std::vector<Occurrence>& found,
                                const std::vector<std::string>& replacements);

}  // namespace pellory
