// Reading a record back: the 16 record bytes out of one line of a saved dump file (the format
// sel_text writes) or of a line that holds only the 16 bytes in hex. Pure, for `decode`.
#pragma once

#include <cstdint>
#include <string_view>

#include "sel/sel_text.h"

namespace tovrin {

enum class SelLineParse { RECORD, BLANK, NO_RECORD };

// A dump line is taken only when it is, character for character, the line the dump writes for
// its record number and the 16 bytes at its end, so a damaged line is never half read. A hex line
// is 32 hex digits, in pairs, with spaces or tabs between the pairs or none. The line end (LF or
// CR LF) may be present or not; a line of nothing but spaces is BLANK.
SelLineParse parse_sel_line(std::string_view line, std::uint8_t (&record)[SEL_RECORD_SIZE]);

}  // namespace tovrin
