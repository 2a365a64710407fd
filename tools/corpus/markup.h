// Text placed in XML (JUnit) and HTML documents, escaped so that no text of
// a report, a file name or a summary can be taken for markup.
#ifndef KTWI_TOOLS_CORPUS_MARKUP_H
#define KTWI_TOOLS_CORPUS_MARKUP_H

#include <string>
#include <string_view>

namespace pmi_tool {

// `text` as character data or, with `attribute`, as an attribute value in
// double quotes: & < > " ' as character references; bytes that are not UTF-8
// and characters XML 1.0 does not allow (control characters other than tab,
// line feed and carriage return, U+FFFE, U+FFFF) as U+FFFD; in an attribute,
// tab, line feed and carriage return as references too (kept, not
// normalised to spaces).
std::string MarkupText(std::string_view text, bool attribute = false);

}  // namespace pmi_tool

#endif  // KTWI_TOOLS_CORPUS_MARKUP_H
