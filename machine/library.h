// The date, random, timer and EVAL built-ins, one opcode each.
//
// The arguments lie on the value stack, the first one deepest; a result replaces the first
// argument and the others are popped. Dates are counted in the calendar of calendar.h. Each
// returns false when the run must stop (the machine holds why).
#pragma once

#include "bytecode/instruction.h"

namespace qz {

struct Machine;

namespace library {

// DATE [year [, month [, day [, hour [, minute [, second]]]]]] -> date value. The argument
// count is the distance from the last NOOP; with none (or more than six) the date is now.
bool date(Machine& machine, const Instruction&);
bool formatDate(Machine& machine,
                const Instruction&);  // FORMDATE mask, date -> the mask with the date's fields
bool parseDate(Machine& machine, const Instruction&);  // PARSEDATE mask, text -> date value or -1
bool random(Machine& machine,
            const Instruction&);  // RND maximum, minimum -> uniform integer between them
bool shuffle(Machine& machine, const Instruction& instruction);  // RANDARRAY: var(a) in place
bool startTimer(Machine& machine, const Instruction&);           // INITTIMER: opens a nested timer
bool endTimer(Machine& machine,
              const Instruction&);  // ENDTIMER -> milliseconds since the latest open timer
// EVAL text -> its value through the calculator, after $name$ references are replaced by the
// variables' texts; the result has its integer, float and text forms.
bool evaluate(Machine& machine, const Instruction&);

}  // namespace library
}  // namespace qz
