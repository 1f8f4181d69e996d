// Outside text shown whole in a message or a verdict, made safe for a terminal: what a record
// or a path holds is shown as the text it is, and nothing in it can move the cursor, hide or
// reorder what follows, or end the line. A line break, a tab and a carriage return are shown as
// \n, \t and \r; any other control byte, DEL, and a byte that is no part of valid UTF-8 as \xHH;
// a control character beyond ASCII (C1) and a mark that reorders text as \uHHHH. Printable ASCII
// and the rest of valid UTF-8 stay as they are, so that escaped text escapes to itself: a message
// may be escaped as a whole once more, whatever parts of it were escaped before.
#pragma once

#include <string>
#include <string_view>

namespace vek::host {

std::string escaped_text(std::string_view text);

} // namespace vek::host
