// The string and conversion built-ins, one opcode each.
//
// The arguments lie on the value stack, the first one deepest. Each opcode leaves its result in
// the first argument's slot and pops the others; STRFIELD pops both of its arguments and fills
// the string array its operand a names. Positions and lengths count UTF-16 code units, and
// positions are 1-based. Each returns false when the run must stop (the machine holds why).
#pragma once

#include "bytecode/instruction.h"

namespace qz {

struct Machine;

namespace strings {

bool nearestInteger(Machine& machine,
                    const Instruction&);            // INTF number -> nearest integer of its float
bool length(Machine& machine, const Instruction&);  // LEN text -> its number of code units
bool mid(Machine& machine, const Instruction&);     // MID text, start, length -> part of the text
bool format(Machine& machine,
            const Instruction&);  // FORMAT number, decimals, point, separator -> text
bool trim(Machine& machine,
          const Instruction&);  // TRIM text, character -> text without it at both ends
bool leftAlign(Machine& machine,
               const Instruction&);  // LSET value, width -> text padded on the right
bool rightAlign(Machine& machine,
                const Instruction&);  // RSET value, width -> text padded on the left
bool changeCase(Machine& machine,
                const Instruction&);  // STRCASE value, mode -> upper, lower or title case
bool find(Machine& machine,
          const Instruction&);  // FINDSTR text, pattern, start, mode -> position or 0
bool repeat(Machine& machine, const Instruction&);  // STRREP value, count -> the text count times
bool split(Machine& machine, const Instruction& instruction);  // STRFIELD text, separator
bool reverse(Machine& machine, const Instruction&);  // REVSTR value -> code units in reverse order
bool count(Machine& machine, const Instruction&);    // CNTSTR value, pattern -> occurrences
bool replace(Machine& machine,
             const Instruction&);  // REPSTR text, pattern, replacement, mode, start
bool hexadecimal(Machine& machine,
                 const Instruction&);               // HEX number -> upper-case hexadecimal digits
bool remove(Machine& machine, const Instruction&);  // REMOVESTR text, pattern, mode, start, count
bool insert(Machine& machine, const Instruction&);  // INSSTR text, insertion, position

}  // namespace strings
}  // namespace qz
