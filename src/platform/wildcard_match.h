#pragma once

#include <string>
#include <string_view>

namespace quarl {

// The wildcards of one path component (a name, no '/' in it), matched byte by byte as the shell
// matches them in the C locale:
// - `*` matches any run of bytes, none included; `?` any one byte;
// - `[...]` one byte of a set, `[!...]` or `[^...]` one byte outside it. The set runs to the
//   first `]` that is not its first member. A member is a byte, a byte quoted by a backslash,
//   `[:class:]` (alnum, alpha, blank, cntrl, digit, graph, lower, print, punct, space, upper,
//   xdigit, as the C locale has them: no byte from 0x80 on; a class of another name holds no
//   byte), `[=c=]` or `[.c.]` (the byte c; with more than one byte between the marks, none), or
//   a range `x-y` of byte values (x and y a byte, a quoted byte or `[.c.]`; a range from high
//   to low holds no byte). A `-` first, last or after a class is a member. A `[` whose set is
//   not closed in the component is an ordinary byte;
// - a backslash quotes the byte after it (a backslash that ends the component is a backslash);
// - a name's leading `.` is matched only by a `.` typed first (`.`, or `\.`), never by `*`, `?`
//   or a set.

// True when component holds a wildcard: `*`, `?` or a closed `[...]`, not quoted.
bool holds_wildcard(std::string_view component);

// True when name (bytes without '/') matches component as the shell matches a path component.
bool matches_wildcard(std::string_view component, std::string_view name);

// The name a component without wildcards stands for: its text with each quoting backslash
// taken out.
std::string literal_name(std::string_view component);

}  // namespace quarl
