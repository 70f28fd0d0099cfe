// The object opcodes: dynamic arrays, lists and record tables.
//
// The object variable is var(b), absolute when the instruction's flags have 0x80; NEW and
// CONVERT also read var(a). A variable's Array, List or Record bit tells its kind, tested in
// that order unless an opcode says otherwise. Index arguments on the stack are converted to
// integers in place; -1 names the current element where an index may, and a result of -1
// means nothing was found. Each returns false when the run must stop (the machine holds why).
#pragma once

#include "bytecode/instruction.h"

namespace qz {

struct Machine;

namespace objects {

bool create(Machine& machine, const Instruction& instruction);          // NEW: new or copied object
bool startIteration(Machine& machine, const Instruction& instruction);  // INITOBJ
// FOREACH and LOOPOBJ set pc themselves.
bool enterLoop(Machine& machine, const Instruction& instruction);   // FOREACH: body or pc += a
bool repeatLoop(Machine& machine, const Instruction& instruction);  // LOOPOBJ: advance, pc += a
bool get(Machine& machine, const Instruction& instruction);         // GET: pushes the current one
bool add(Machine& machine, const Instruction& instruction);         // ADDOBJ: pops the value
bool remove(Machine& machine, const Instruction& instruction);      // DELOBJ index -> removed or -1
bool position(Machine& machine, const Instruction& instruction);    // OBJPOS: pops one -> pos/-1
bool newRecord(Machine& machine, const Instruction& instruction);   // NEWREC: pops the key
bool deleteRecord(Machine& machine, const Instruction& instruction);  // DELREC row -> row or -1
bool replace(Machine& machine, const Instruction& instruction);       // REPLACE: pops index, value
bool convert(Machine& machine, const Instruction& instruction);       // CONVERT var(b) into var(a)
bool destroy(Machine& machine, const Instruction& instruction);       // KILLOBJ

}  // namespace objects
}  // namespace qz
