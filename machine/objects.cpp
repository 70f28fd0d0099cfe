// Dynamic arrays, lists and record tables: the object opcodes.
//
// A dynamic array keeps its elements 0..count-1 in the variable's own typed array, with size
// count + 1: the last element is a spare that the next add fills. Lists and record tables live
// in the machine's object table; the variable holds a handle.
#include "machine/objects.h"

#include <algorithm>
#include <optional>

#include "machine/conversions.h"
#include "machine/machine_state.h"

namespace qz::objects {
namespace {

// The element type and Pointer bits a dynamic array takes from its NEW instruction.
constexpr std::uint16_t kElementBits = kFlagPointer | kFlagInteger | kFlagFloat | kFlagString;

enum class Kind { None, Array, List, Record };

// A variable's kind by its bits, in the order Array, List, Record.
Kind kindOf(const Value& variable) {
    if (variable.has(kFlagArray)) return Kind::Array;
    if (variable.has(kValueList)) return Kind::List;
    if (variable.has(kValueRecord)) return Kind::Record;
    return Kind::None;
}

// Object opcodes name their variable by b, absolute when the flags have 0x80.
Value* objectVariable(Machine& machine, const Instruction& instruction) {
    const bool absolute = (instruction.flags & kFlagGlobalA) != 0;
    return machine.operandRecord(absolute ? instruction.b : machine.dp + instruction.b);
}

// The object of a variable, when the handle names one of kind Body; a handle whose object
// does not match the variable's kind bits counts as no object.
template <class Body>
Body* bodyOf(Machine& machine, const Value& variable) {
    return machine.objects.find<Body>(variable.object);
}

bool replaceObject(Machine& machine, Value& variable, ObjectBody body) {
    if (!machine.charge(ObjectTable::growthBytes())) return false;
    machine.objects.release(variable.object);
    variable.object = machine.objects.create(std::move(body));
    return true;
}

// ---- conversions ----

// An index argument, converted in place: a Float to its nearest integer, a String read as an
// integer; an Integer stays. The slot is an Integer from then on.
std::int64_t convertIndex(Value& value) {
    if (value.has(kFlagFloat))
        value.integer() = nearestInteger(value.real());
    else if (value.has(kFlagString))
        value.integer() = textToInteger(value.text());
    value.flags = kFlagInteger;
    return value.integer();
}

Text valueAsText(const Value& value) {
    if (value.has(kFlagString)) return value.text();
    if (value.has(kFlagFloat)) return floatToText(value.real());
    if (value.has(kFlagInteger)) return integerToText(value.integer());
    return value.text();
}

double valueAsFloat(const Value& value) {
    if (value.has(kFlagFloat)) return value.real();
    if (value.has(kFlagInteger)) return integerToFloat(value.integer());
    if (value.has(kFlagString)) return textToFloat(value.text());
    return value.real();
}

std::int64_t valueAsInteger(const Value& value) {
    if (value.has(kFlagInteger)) return value.integer();
    if (value.has(kFlagFloat)) return nearestInteger(value.real());
    if (value.has(kFlagString)) return textToInteger(value.text());
    return value.integer();
}

// An item keeps every representation its value's bits vouch for, so that reads which test
// the bits in different orders agree; a value without a number bit gives its text.
ObjectItem makeItem(const Value& value) {
    ObjectItem item;
    item.flags = value.flags;
    if (value.has(kFlagInteger)) item.integer = value.integer();
    if (value.has(kFlagFloat)) item.real = value.real();
    if (value.has(kFlagString) || !value.has(kFlagInteger | kFlagFloat)) item.text = value.text();
    return item;
}

// ---- the memory budget ----

// What one more entry costs a list: the entries' new block when they must grow, which holds
// the old one beside it until the move is done.
template <class Entry>
std::size_t entryGrowth(const PositionedList<Entry>& list) {
    const std::size_t capacity = list.entries.capacity();
    if (list.entries.size() < capacity) return 0;
    return heapBytes(std::max<std::size_t>(1, 2 * capacity) * sizeof(Entry));
}

// Charges a new item made from value (makeItem) for list.
bool chargeItem(Machine& machine, const ItemList& list, const Value& value) {
    return machine.charge(entryGrowth(list) + textHeapBytes(value.text().size()));
}

// An item's value as text, float or integer, by its bits String, Float, Integer.
Text itemAsText(const ObjectItem& item) {
    if (item.flags & kFlagString) return item.text;
    if (item.flags & kFlagFloat) return floatToText(item.real);
    if (item.flags & kFlagInteger) return integerToText(item.integer);
    return item.text;
}

double itemAsFloat(const ObjectItem& item) {
    if (item.flags & kFlagString) return textToFloat(item.text);
    if (item.flags & kFlagFloat) return item.real;
    if (item.flags & kFlagInteger) return integerToFloat(item.integer);
    return textToFloat(item.text);
}

std::int64_t itemAsInteger(const ObjectItem& item) {
    if (item.flags & kFlagString) return textToInteger(item.text);
    if (item.flags & kFlagFloat) return nearestInteger(item.real);
    if (item.flags & kFlagInteger) return item.integer;
    return textToInteger(item.text);
}

// A list item onto a stack slot: by its bits Integer, then Float, otherwise its text.
void loadItem(Value& slot, const ObjectItem& item) {
    if (item.flags & kFlagInteger)
        slot.integer() = item.integer;
    else if (item.flags & kFlagFloat)
        slot.real() = item.real;
    else
        slot.setText(item.text);
    slot.flags = item.flags;
}

// ---- the typed array of a dynamic array ----

enum class ElementType { Integer, Float, String };

// The array a dynamic array stores its elements in: String, Float, otherwise Integer.
ElementType elementTypeOf(const Value& array) {
    if (array.has(kFlagString)) return ElementType::String;
    if (array.has(kFlagFloat)) return ElementType::Float;
    return ElementType::Integer;
}

std::size_t storedCount(const Value& array, ElementType type) {
    switch (type) {
        case ElementType::Integer: return array.ints().size();
        case ElementType::Float: return array.floats().size();
        case ElementType::String: return array.texts().size();
    }
    return 0;
}

void resizeElements(Value& array, ElementType type, std::size_t count) {
    switch (type) {
        case ElementType::Integer: array.ints().resize(count); break;
        case ElementType::Float: array.floats().resize(count); break;
        case ElementType::String: array.texts().resize(count); break;
    }
}

// Element `element` (stored) receives value converted to the array's element type.
void writeConverted(Value& array, std::size_t element, const Value& value) {
    switch (elementTypeOf(array)) {
        case ElementType::Integer: array.ints()[element] = valueAsInteger(value); break;
        case ElementType::Float: array.floats()[element] = valueAsFloat(value); break;
        case ElementType::String:
            if (element == 0)
                array.takeText(valueAsText(value));
            else
                array.texts()[element] = valueAsText(value);
            break;
    }
}

template <class T>
void eraseElement(T elements, std::size_t element, std::size_t newCount) {
    for (std::size_t at = element; at + 1 < elements.size(); ++at)
        elements[at] = std::move(elements[at + 1]);
    elements.resize(newCount);
}

// The element an index names when it lies below limit and inside the stored array.
std::optional<std::size_t> storedElement(const Value& array, std::int64_t index,
                                         std::int64_t limit) {
    const auto stored = static_cast<std::int64_t>(storedCount(array, elementTypeOf(array)));
    if (index < 0 || index >= limit || index >= stored) return std::nullopt;
    return static_cast<std::size_t>(index);
}

// The element count of a dynamic array: its size less the spare element.
std::int64_t elementCount(const Value& array) {
    return std::int64_t{array.size} - 1;
}

// ---- positioned lists ----

// Removes entry `index` (-1: the current one). The result is the index removed, or for -1 the
// new current index; -1 when there was nothing to remove.
template <class Entry>
std::int64_t removeEntry(PositionedList<Entry>& list, std::int64_t index) {
    if (index == -1) {
        if (!list.hasCurrent()) return -1;
        list.deleteCurrent();
        return list.current;
    }
    if (index < 0 || index >= list.count()) return -1;
    list.select(index);
    list.deleteCurrent();
    return index;
}

// Replaces item `index` (-1: the current one) with value; nothing when it does not exist.
bool replaceItem(Machine& machine, ItemList& list, std::int64_t index, const Value& value) {
    if (index != -1) {
        if (index < 0 || index >= list.count()) return true;
        list.select(index);
    }
    if (!list.hasCurrent()) return true;
    if (!machine.charge(textHeapBytes(value.text().size()))) return false;
    list.currentEntry() = makeItem(value);
    return true;
}

// ---- opcode parts by kind ----

// The new value of the copy form of NEW: a copy of the source's object, an empty one of the
// same kind when it has none, nothing when the source has no kind.
std::optional<ObjectBody> copiedBody(Machine& machine, const Value& source) {
    switch (kindOf(source)) {
        case Kind::Array: {
            const ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, source);
            return ObjectBody{cursor != nullptr ? *cursor : ArrayCursor{}};
        }
        case Kind::List: {
            const ItemList* list = bodyOf<ItemList>(machine, source);
            return ObjectBody{list != nullptr ? *list : ItemList{}};
        }
        case Kind::Record: {
            const RecordTable* table = bodyOf<RecordTable>(machine, source);
            return ObjectBody{table != nullptr ? *table : RecordTable{}};
        }
        case Kind::None: return std::nullopt;
    }
    return std::nullopt;
}

// NEW with a source: var(b) becomes a copy of var(a) with an object of its own.
bool copyObject(Machine& machine, const Instruction& instruction) {
    Value* source = machine.varA(instruction);
    Value* destination = source != nullptr ? machine.varB(instruction) : nullptr;
    if (destination == nullptr) return false;
    std::optional<ObjectBody> body = copiedBody(machine, *source);
    if (body && !machine.charge(ObjectTable::growthBytes() + ObjectTable::bytesOf(*body)))
        return false;
    const ObjectRef previous = destination->object;
    const ObjectRef sourceObject = source->object;
    const bool sameVariable = destination == source;
    *destination = *source;
    // A destination that shared the source's object must not take it away from the source.
    if (previous != sourceObject || sameVariable) machine.objects.release(previous);
    destination->object = body ? machine.objects.create(std::move(*body)) : ObjectRef{};
    if (instruction.flags & kFlagGlobalB) destination->flags |= kValueGlobal;
    return true;
}

// Element `pos` of a dynamic array onto a stack slot, by the bits Integer, Float, String.
void loadElement(Value& slot, const Value& array, const ArrayCursor& cursor) {
    if (cursor.pos < 0) return;
    const auto element = static_cast<std::size_t>(cursor.pos);
    if (array.has(kFlagInteger)) {
        if (element >= array.ints().size()) return;
        slot.integer() = array.ints()[element];
        slot.flags = kFlagInteger;
    } else if (array.has(kFlagFloat)) {
        if (element >= array.floats().size()) return;
        slot.real() = array.floats()[element];
        slot.flags = kFlagFloat;
    } else if (array.has(kFlagString)) {
        if (element >= array.texts().size()) return;
        slot.setText(array.texts()[element]);
        slot.flags = kFlagString;
    }
}

// The current row as one text: the key, then the row's items, separated by commas.
bool loadRow(Machine& machine, Value& slot, RecordTable& table) {
    if (!table.rows.hasCurrent()) return true;
    ItemList& row = table.rows.currentEntry();
    if (row.entries.empty()) return true;
    Text line = table.key.flags & kFlagString ? table.key.text : integerToText(table.key.integer);
    for (const ObjectItem& item : row.entries) {
        const Text text = itemAsText(item);
        if (line.size() + 1 + text.size() > kMaxTextLength) return machine.stop(u"text too long");
        line += u',';
        line += text;
    }
    row.current = row.count() - 1;
    slot.takeText(std::move(line));
    slot.flags = kFlagString;
    return true;
}

// ADDOBJ on a dynamic array: the spare element takes the value and a new spare follows.
bool appendElement(Machine& machine, Value& array, const Value& value) {
    // A size below 1 (a redim to 0) counts as an empty array.
    const std::int64_t element = std::max<std::int64_t>(elementCount(array), 0);
    const std::int64_t newSize = element + 2;
    if (!machine.checkArraySize(newSize)) return false;
    if (!machine.charge(sizeof(std::int64_t) + textHeapBytes(value.text().size()))) return false;
    array.size = static_cast<std::int16_t>(newSize);
    resizeElements(array, elementTypeOf(array), static_cast<std::size_t>(newSize));
    writeConverted(array, static_cast<std::size_t>(element), value);
    return true;
}

// DELOBJ on a dynamic array: the later elements move down one place.
std::int64_t removeElement(Value& array, const ArrayCursor& cursor, std::int64_t index) {
    if (index == -1) index = cursor.pos;
    const std::optional<std::size_t> element = storedElement(array, index, elementCount(array));
    if (!element) return -1;
    const auto newSize = static_cast<std::size_t>(array.size - 1);
    switch (elementTypeOf(array)) {
        case ElementType::Integer: eraseElement(array.ints(), *element, newSize); break;
        case ElementType::Float: eraseElement(array.floats(), *element, newSize); break;
        case ElementType::String: eraseElement(array.texts(), *element, newSize); break;
    }
    array.size = static_cast<std::int16_t>(newSize);
    return index;
}

// OBJPOS on a dynamic array: reads pos (-1) or moves it to an existing element.
std::int64_t positionElement(const Value& array, ArrayCursor& cursor, std::int64_t index) {
    if (index == -1) return cursor.pos;
    if (index < 0 || index >= elementCount(array)) return -1;
    cursor.pos = index;
    return index;
}

// OBJPOS on a list: reads the current index (-1) or selects an item.
std::int64_t positionItem(ItemList& list, std::int64_t index) {
    if (index == -1) return list.current;
    if (index >= list.count()) return -1;
    list.select(index);
    return index;
}

// OBJPOS on a record table: selects a row (-1: keeps the current one), then a column in it.
std::int64_t positionRow(RecordTable& table, std::int64_t row, std::int64_t column) {
    if (row == -1)
        row = table.rows.current;
    else if (row >= table.rows.count())
        row = -1;
    else
        table.rows.select(row);
    if (row >= 0 && column >= 0 && table.rows.hasCurrent())
        table.rows.currentEntry().select(column);
    return row;
}

// REPLACE on a dynamic array: element pos (-1) or element index, which becomes pos.
bool replaceElement(Machine& machine, Value& array, ArrayCursor& cursor, std::int64_t index,
                    const Value& value) {
    if (index != -1) {
        if (!storedElement(array, index, array.size)) return true;
        cursor.pos = index;
    }
    const auto element = storedElement(array, cursor.pos, array.size);
    if (!element) return true;
    if (!machine.charge(textHeapBytes(value.text().size()))) return false;
    writeConverted(array, *element, value);
    return true;
}

// CONVERT from a list: the target's typed array, by its bits Integer, Float, String, takes
// every item converted to that type.
bool listToArray(Machine& machine, ItemList& list, Value& target) {
    ElementType type = ElementType::Integer;
    if (target.has(kFlagInteger))
        type = ElementType::Integer;
    else if (target.has(kFlagFloat))
        type = ElementType::Float;
    else if (target.has(kFlagString))
        type = ElementType::String;
    else
        return true;  // a target without a type has no array to fill
    const std::int64_t count = list.count();
    if (!machine.checkArraySize(count)) return false;
    if (!machine.charge(ObjectTable::bytesOf(list))) return false;
    const auto elements = static_cast<std::size_t>(count);
    resizeElements(target, type, elements);
    target.size = static_cast<std::int16_t>(count);
    for (std::size_t element = 0; element < elements; ++element) {
        const ObjectItem& item = list.entries[element];
        switch (type) {
            case ElementType::Integer: target.ints()[element] = itemAsInteger(item); break;
            case ElementType::Float: target.floats()[element] = itemAsFloat(item); break;
            case ElementType::String:
                if (element == 0)
                    target.takeText(itemAsText(item));
                else
                    target.texts()[element] = itemAsText(item);
                break;
        }
    }
    list.current = count - 1;
    return true;
}

// KILLOBJ: the variable keeps only its Object and Global bits and loses its object.
void destroyObject(Machine& machine, Value& variable) {
    if (kindOf(variable) == Kind::Array) {
        variable.size = 0;
        resizeElements(variable, elementTypeOf(variable), 1);
    }
    variable.flags = static_cast<std::uint16_t>(kFlagObject | (variable.flags & kValueGlobal));
    machine.objects.release(variable.object);
    variable.object = ObjectRef{};
}

// CONVERT from a record table: the target becomes a list of the key and the current row.
bool rowToList(Machine& machine, RecordTable& table, Value& target) {
    ItemList& row = table.rows.currentEntry();
    if (!machine.charge(ObjectTable::growthBytes() + ObjectTable::bytesOf(row))) return false;
    ItemList list;
    list.entries.reserve(row.entries.size() + 1);
    list.entries.push_back(table.key);
    list.entries.insert(list.entries.end(), row.entries.begin(), row.entries.end());
    row.current = row.count() - 1;
    // The list is complete before the target lets go of its object: it may be the table.
    destroyObject(machine, target);
    target.flags |= kValueList;
    target.object = machine.objects.create(std::move(list));
    return true;
}

}  // namespace

bool create(Machine& machine, const Instruction& instruction) {
    if (instruction.flags & kFlagTwoOperand) return copyObject(machine, instruction);
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    const std::uint16_t flags = instruction.flags;
    if (flags & kFlagArray) {
        variable->size = 1;
        variable->flags |= kFlagArray | (flags & kElementBits);
        resizeElements(*variable, elementTypeOf(*variable), 1);  // the spare element only
    }
    if (flags & kFlagGlobalB) variable->flags |= kValueGlobal;
    variable->flags |= kFlagObject;
    if (variable->has(kFlagArray)) return replaceObject(machine, *variable, ArrayCursor{});
    if (flags & kFlagList) {
        variable->flags |= kValueList;
        return replaceObject(machine, *variable, ItemList{});
    }
    if (flags & kFlagRecord) {
        variable->flags |= kValueRecord;
        return replaceObject(machine, *variable, RecordTable{});
    }
    return true;
}

bool startIteration(Machine& machine, const Instruction& instruction) {
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    switch (kindOf(*variable)) {
        case Kind::Array:
            if (ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable))
                *cursor = ArrayCursor{0, elementCount(*variable), 0};
            break;
        case Kind::List:
            if (ItemList* list = bodyOf<ItemList>(machine, *variable)) list->reset();
            break;
        case Kind::Record:
            if (RecordTable* table = bodyOf<RecordTable>(machine, *variable)) table->rows.reset();
            break;
        case Kind::None: break;
    }
    return true;
}

bool enterLoop(Machine& machine, const Instruction& instruction) {
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    bool enter = false;
    switch (kindOf(*variable)) {
        case Kind::Array: {
            const ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable);
            enter = cursor != nullptr && cursor->pos < cursor->last;
            break;
        }
        case Kind::List: {
            ItemList* list = bodyOf<ItemList>(machine, *variable);
            enter = list != nullptr && list->next();
            break;
        }
        case Kind::Record: {
            RecordTable* table = bodyOf<RecordTable>(machine, *variable);
            enter = table != nullptr && table->rows.next();
            break;
        }
        case Kind::None: enter = machine.objects.get(variable->object) != nullptr; break;
    }
    return machine.jumpTo(enter ? std::int64_t{machine.pc} + 1
                                : std::int64_t{machine.pc} + instruction.a);
}

bool repeatLoop(Machine& machine, const Instruction& instruction) {
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    if (kindOf(*variable) == Kind::Array) {
        if (ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable)) ++cursor->pos;
    }
    return machine.jumpTo(std::int64_t{machine.pc} + instruction.a);
}

bool get(Machine& machine, const Instruction& instruction) {
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr || !machine.push()) return false;
    Value& slot = machine.top();
    switch (kindOf(*variable)) {
        case Kind::Array:
            if (const ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable))
                loadElement(slot, *variable, *cursor);
            break;
        case Kind::List: {
            ItemList* list = bodyOf<ItemList>(machine, *variable);
            if (list != nullptr && list->hasCurrent()) loadItem(slot, list->currentEntry());
            break;
        }
        case Kind::Record:
            if (RecordTable* table = bodyOf<RecordTable>(machine, *variable))
                return loadRow(machine, slot, *table);
            break;
        case Kind::None: break;
    }
    return true;
}

bool add(Machine& machine, const Instruction& instruction) {
    if (!machine.needs(1)) return false;
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    const Value& value = machine.top();
    switch (kindOf(*variable)) {
        case Kind::Array:
            if (bodyOf<ArrayCursor>(machine, *variable) != nullptr &&
                !appendElement(machine, *variable, value))
                return false;
            break;
        case Kind::List:
            if (ItemList* list = bodyOf<ItemList>(machine, *variable)) {
                if (!chargeItem(machine, *list, value)) return false;
                list->add(makeItem(value));
            }
            break;
        case Kind::Record: {
            RecordTable* table = bodyOf<RecordTable>(machine, *variable);
            if (table != nullptr && table->rows.hasCurrent()) {
                ItemList& row = table->rows.currentEntry();
                if (!chargeItem(machine, row, value)) return false;
                row.add(makeItem(value));
            }
            break;
        }
        case Kind::None: break;
    }
    machine.drop();
    return true;
}

bool remove(Machine& machine, const Instruction& instruction) {
    if (!machine.needs(1)) return false;
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    Value& result = machine.top();
    const std::int64_t index = convertIndex(result);
    std::int64_t removed = -1;
    switch (kindOf(*variable)) {
        case Kind::Array:
            if (const ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable))
                removed = removeElement(*variable, *cursor, index);
            break;
        case Kind::List:
            if (ItemList* list = bodyOf<ItemList>(machine, *variable))
                removed = removeEntry(*list, index);
            break;
        case Kind::Record: {
            RecordTable* table = bodyOf<RecordTable>(machine, *variable);
            if (table != nullptr && table->rows.hasCurrent())
                removed = removeEntry(table->rows.currentEntry(), index);
            break;
        }
        case Kind::None: break;
    }
    result.integer() = removed;
    return true;
}

bool position(Machine& machine, const Instruction& instruction) {
    if (!machine.needs(2)) return false;
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    const std::int64_t column = convertIndex(machine.top());
    machine.drop();
    Value& result = machine.top();
    const std::int64_t index = convertIndex(result);
    std::int64_t found = -1;
    switch (kindOf(*variable)) {
        case Kind::Array:
            if (ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable))
                found = positionElement(*variable, *cursor, index);
            break;
        case Kind::List:
            if (ItemList* list = bodyOf<ItemList>(machine, *variable))
                found = positionItem(*list, index);
            break;
        case Kind::Record:
            if (RecordTable* table = bodyOf<RecordTable>(machine, *variable))
                found = positionRow(*table, index, column);
            break;
        case Kind::None: break;
    }
    result.integer() = found;
    return true;
}

bool newRecord(Machine& machine, const Instruction& instruction) {
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    RecordTable* table =
        kindOf(*variable) == Kind::Record ? bodyOf<RecordTable>(machine, *variable) : nullptr;
    if (table == nullptr) return true;  // not a record table: the key stays on the stack
    if (!machine.needs(1)) return false;
    const Value& key = machine.top();
    if (!machine.charge(entryGrowth(table->rows) + textHeapBytes(key.text().size()))) return false;
    table->rows.add(ItemList{});
    table->key = ObjectItem{};
    if (key.has(kFlagString)) {
        table->key.text = key.text();
        table->key.flags = kFlagString;
    } else {
        table->key.integer = key.has(kFlagInteger) ? key.integer() : nearestInteger(key.real());
        table->key.flags = kFlagInteger;
    }
    machine.drop();
    return true;
}

bool deleteRecord(Machine& machine, const Instruction& instruction) {
    if (!machine.needs(1)) return false;
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    Value& result = machine.top();
    const std::int64_t index = convertIndex(result);
    RecordTable* table =
        kindOf(*variable) == Kind::Record ? bodyOf<RecordTable>(machine, *variable) : nullptr;
    result.integer() = table != nullptr ? removeEntry(table->rows, index) : -1;
    return true;
}

bool replace(Machine& machine, const Instruction& instruction) {
    if (!machine.needs(2)) return false;
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    const Value& value = machine.top();
    const std::int64_t index = convertIndex(machine.below());
    // This opcode tests the kinds in the order Record, List, Array.
    if (variable->has(kValueRecord)) {
        RecordTable* table = bodyOf<RecordTable>(machine, *variable);
        if (table != nullptr && table->rows.hasCurrent() &&
            !replaceItem(machine, table->rows.currentEntry(), index, value))
            return false;
    } else if (variable->has(kValueList)) {
        ItemList* list = bodyOf<ItemList>(machine, *variable);
        if (list != nullptr && !replaceItem(machine, *list, index, value)) return false;
    } else if (variable->has(kFlagArray)) {
        ArrayCursor* cursor = bodyOf<ArrayCursor>(machine, *variable);
        if (cursor != nullptr && !replaceElement(machine, *variable, *cursor, index, value))
            return false;
    }
    machine.drop(2);
    return true;
}

// CONVERT names two variables that may live in different scopes: a by 0x80 as usual, and the
// object it converts by b, absolute with 0x100.
bool convert(Machine& machine, const Instruction& instruction) {
    Value* target = machine.varA(instruction);
    Value* source = target != nullptr ? machine.varB(instruction) : nullptr;
    if (source == nullptr) return false;
    switch (kindOf(*source)) {
        case Kind::List:
            if (ItemList* list = bodyOf<ItemList>(machine, *source))
                return listToArray(machine, *list, *target);
            break;
        case Kind::Record: {
            RecordTable* table = bodyOf<RecordTable>(machine, *source);
            if (table != nullptr && table->rows.hasCurrent())
                return rowToList(machine, *table, *target);
            break;
        }
        case Kind::Array:
        case Kind::None: break;
    }
    return true;
}

bool destroy(Machine& machine, const Instruction& instruction) {
    Value* variable = objectVariable(machine, instruction);
    if (variable == nullptr) return false;
    destroyObject(machine, *variable);
    return true;
}

}  // namespace qz::objects
