// The machine's one datum: every variable, constant and stack slot is a Value.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "bytecode/instruction.h"
#include "language/text.h"

namespace qz {

// Value flag bits beyond the operand bits they share with instructions (kFlagInteger ...).
inline constexpr std::uint16_t kValueGlobal = 0x0080;  // object variables made at an absolute slot
inline constexpr std::uint16_t kValueList = kFlagList;
inline constexpr std::uint16_t kValueRecord = kFlagRecord;
inline constexpr std::uint16_t kValueByRef = kFlagByRef;

// Texts stay within 64 Mi code units, so a doubling loop stops before it exhausts memory.
inline constexpr std::size_t kMaxTextLength = 64u * 1024u * 1024u;

// What the allocator takes for a request of bytes: its 8-byte header, rounded up to 16, at
// least 32. Counting requests alone would miss a third of a list of short items.
constexpr std::size_t heapBytes(std::size_t bytes) {
    if (bytes == 0) return 0;
    const std::size_t chunk = (bytes + 8 + 15) & ~std::size_t{15};
    return chunk < 32 ? 32 : chunk;
}
// The code units a text keeps inside itself, with no heap of its own.
inline constexpr std::size_t kTextInPlace = 15 / sizeof(char16_t);
// The heap a text of capacity code units holds beside itself.
constexpr std::size_t textHeapBytes(std::size_t capacity) {
    return capacity <= kTextInPlace ? 0 : heapBytes((capacity + 1) * sizeof(char16_t));
}
inline std::size_t textHeapBytes(const Text& text) {
    return textHeapBytes(text.capacity());
}

// A handle into the run's object table. {0, 0} is "no object"; a handle whose object has been
// released reads as no object too, so copies of a value never reach a freed object.
struct ObjectRef {
    std::uint32_t index = 0;
    std::uint32_t generation = 0;

    bool none() const { return index == 0; }
    friend bool operator==(const ObjectRef&, const ObjectRef&) = default;
};

// A text shared by every value that copied it: copying a value copies a pointer, and the text
// is duplicated only when one of its holders writes to it. The empty text has no block at all.
class SharedText {
  public:
    SharedText() = default;
    SharedText(const SharedText& other) : bits_(other.bits_) { retain(); }
    SharedText(SharedText&& other) noexcept : bits_(other.bits_) { other.bits_ = kEmpty; }
    SharedText& operator=(const SharedText& other) {
        // Neither side counted (empty or pinned), the common case: a word to copy.
        if (bits_ & other.bits_ & kPinned) {
            bits_ = other.bits_;
        } else if (bits_ != other.bits_) {
            drop();
            bits_ = other.bits_;
            retain();
        }
        return *this;
    }
    SharedText& operator=(SharedText&& other) noexcept {
        if (this != &other) {
            drop();
            bits_ = other.bits_;
            other.bits_ = kEmpty;
        }
        return *this;
    }
    SharedText& operator=(TextView text) {
        assign(text);
        return *this;
    }
    SharedText& operator=(Text&& text) {
        if (unique()) {
            block()->text = std::move(text);
        } else {
            drop();
            if (!text.empty()) bits_ = fresh(std::move(text));
        }
        return *this;
    }
    ~SharedText() { drop(); }

    const Text& get() const { return bits_ != kEmpty ? block()->text : emptyText(); }
    operator const Text&() const { return get(); }
    bool empty() const { return bits_ == kEmpty || block()->text.empty(); }

    void assign(TextView text) {
        if (unique()) {
            block()->text.assign(text);
        } else {
            drop();
            if (!text.empty()) bits_ = fresh(Text(text));
        }
    }
    // Whether this holder keeps the text's count: neither empty nor pinned.
    bool counted() const { return (bits_ & kPinned) == 0; }
    // Whether this holder keeps the text's only count.
    bool heldAlone() const { return unique(); }
    // Whether this holder and other hold the same counted text and nothing else holds it.
    bool heldByThisAnd(const SharedText& other) const {
        return bits_ == other.bits_ && counted() && block()->references == 2;
    }
    // This holder's share of the heap its text holds: the whole over the holders that count it,
    // so the shares of all holders add up to the text once. Pinned and empty holders have none.
    std::size_t heldShare() const {
        if (!counted()) return 0;
        const Block& shared = *block();
        return (heapBytes(sizeof(Block)) + textHeapBytes(shared.text)) / shared.references;
    }
    // The heap a new text of length code units will take, its holder's block included.
    static std::size_t bytesFor(std::size_t length) {
        return heapBytes(sizeof(Block)) + textHeapBytes(length);
    }
    // Takes an uncounted text (empty or pinned) in place of an uncounted one: a word to copy.
    void copyUncounted(const SharedText& other) { bits_ = other.bits_; }

    // The text to change in place; a text shared with another holder, or pinned, is copied first.
    Text& edit() {
        if (bits_ == kEmpty) {
            bits_ = fresh(Text());
        } else if (!unique()) {
            Block* shared = block();
            // Copied before the count drops, so a refused allocation leaves the holder whole.
            const std::uintptr_t copy = fresh(Text(shared->text));
            // Still alive afterwards: another holder, or the pin, keeps it.
            if (counted()) --shared->references;
            bits_ = copy;
        }
        return block()->text;
    }

    // A holder of the same text that never touches its count: copies of it copy a word. The
    // caller keeps this text (a counted holder) alive for as long as any copy of the result.
    SharedText pinned() const {
        SharedText copy;
        copy.bits_ = bits_ | kPinned;
        return copy;
    }

    friend void swap(SharedText& left, SharedText& right) noexcept {
        std::swap(left.bits_, right.bits_);
    }

  private:
    struct Block {
        std::uint32_t references;
        Text text;
    };
    // Blocks are at least pointer-aligned, so the low bit is free for the pin. The empty text
    // is a pinned null block: one bit tells whether a holder counts.
    static constexpr std::uintptr_t kPinned = 1;
    static constexpr std::uintptr_t kEmpty = kPinned;

    static const Text& emptyText() {
        static const Text empty;
        return empty;
    }
    static std::uintptr_t fresh(Text&& text) {
        return reinterpret_cast<std::uintptr_t>(new Block{1, std::move(text)});
    }
    Block* block() const { return reinterpret_cast<Block*>(bits_ & ~kPinned); }
    bool unique() const { return counted() && block()->references == 1; }
    void retain() {
        if (counted()) ++block()->references;
    }
    void drop() {
        if (counted() && --block()->references == 0) destroy(block());
        bits_ = kEmpty;
    }
    [[gnu::noinline]] static void destroy(Block* block) { delete block; }

    std::uintptr_t bits_ = kEmpty;
};

// Elements 1.. of a value's arrays; only arrays have them.
struct ArrayRest {
    std::vector<std::int64_t> ints;
    std::vector<double> floats;
    std::vector<SharedText> texts;
    bool empty() const { return ints.empty() && floats.empty() && texts.empty(); }
};

// The words of a value that copy as plain data.
struct ValueWords {
    ObjectRef object;
    std::uint16_t flags = 0;
    std::int16_t size = 0;     // array size, 0 for a scalar
    std::uint16_t index = 0;   // element carried by a fetched element, or a pointer's element
    std::uint16_t source = 0;  // store address the value was last fetched from
    // A text never assigned reads as empty; only the trimming built-in tells it from "".
    bool textAssigned = false;
    // Set whenever the text may hold a count or further elements may exist: a copy between two
    // values without it moves words only. Set more often than needed is only slower.
    bool heavy = false;
    // Element counts of the integer, float and text arrays; a scalar has one of each. An array
    // has at most kMaxArraySize + 1 elements, so 16 bits hold them and a value copies in 48 bytes.
    std::uint16_t intCount = 1;
    std::uint16_t floatCount = 1;
    std::uint16_t textCount = 1;
    std::int64_t firstInt = 0;
    double firstFloat = 0.0;

    // Neither a pointer nor an array: the flags and the size, side by side, read as one word.
    bool plainScalar() const {
        if constexpr (std::endian::native == std::endian::little) {
            static_assert(offsetof(ValueWords, size) == offsetof(ValueWords, flags) + 2);
            std::uint32_t word = 0;
            std::memcpy(&word, reinterpret_cast<const char*>(this) + offsetof(ValueWords, flags),
                        sizeof word);
            return (word & (0xFFFF0000u | kFlagPointer)) == 0;
        } else {
            return (flags & kFlagPointer) == 0 && size == 0;
        }
    }
};

template <class T>
struct ElementTraits;

// One typed array of a value, seen through the value: element 0 is the scalar representation
// and lives in the value itself, the others in its ArrayRest.
template <class T, class Owner>
class ElementsOf {
  public:
    explicit ElementsOf(Owner& value) : value_(value) {}

    std::size_t size() const { return Traits::count(value_); }
    auto& operator[](std::size_t index) const {
        if (index == 0) return first();
        Rest& arrays = *value_.rest;
        return Traits::rest(arrays)[index - 1];
    }
    auto& first() const {
        // Element 0's text may be written through the reference.
        if constexpr (!std::is_const_v<Owner> && std::is_same_v<T, SharedText>) value_.heavy = true;
        return Traits::first(value_);
    }

    // Keeps elements below count, starts new ones at T{}, drops the rest.
    void resize(std::size_t count) const requires(!std::is_const_v<Owner>) {
        if (Traits::count(value_) == 0 && count > 0) Traits::first(value_) = T{};
        if (count > 1) {
            if (!value_.rest) value_.rest = std::make_unique<ArrayRest>();
            Traits::rest(*value_.rest).resize(count - 1);
        } else if (value_.rest) {
            Traits::rest(*value_.rest).clear();
            // A value without further elements copies as a scalar again.
            if (value_.rest->empty()) value_.rest.reset();
        }
        Traits::count(value_) = static_cast<std::uint16_t>(count);
        value_.settle();
    }

  private:
    using Traits = ElementTraits<T>;
    using Rest = std::conditional_t<std::is_const_v<Owner>, const ArrayRest, ArrayRest>;
    Owner& value_;
};

// One value per 64 bytes: the stack and the store index their slots by a shift.
class Value : public ValueWords {
  public:
    Value() = default;
    Value(const Value& other) : ValueWords(other), firstText(other.firstText) {
        if (other.rest) rest = std::make_unique<ArrayRest>(*other.rest);
    }
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    // The copy every fetch makes: words only while neither value holds a count or an array.
    [[gnu::always_inline]] Value& operator=(const Value& other) {
        if ((heavy | other.heavy) == 0) [[likely]] {
            // The words and the uncounted text word sit side by side: one copy of 48 bytes.
            std::memcpy(static_cast<void*>(this), static_cast<const void*>(&other), lightBytes());
        } else {
            assignHeavy(other);
        }
        return *this;
    }

    bool has(std::uint16_t bits) const { return (flags & bits) != 0; }

    // The typed arrays, element 0 first.
    ElementsOf<std::int64_t, Value> ints() { return ElementsOf<std::int64_t, Value>(*this); }
    ElementsOf<std::int64_t, const Value> ints() const {
        return ElementsOf<std::int64_t, const Value>(*this);
    }
    ElementsOf<double, Value> floats() { return ElementsOf<double, Value>(*this); }
    ElementsOf<double, const Value> floats() const {
        return ElementsOf<double, const Value>(*this);
    }
    ElementsOf<SharedText, Value> texts() { return ElementsOf<SharedText, Value>(*this); }
    ElementsOf<SharedText, const Value> texts() const {
        return ElementsOf<SharedText, const Value>(*this);
    }

    // Element 0 of each representation: the scalar's integer, float and text.
    std::int64_t& integer() { return firstInt; }
    std::int64_t integer() const { return firstInt; }
    double& real() { return firstFloat; }
    double real() const { return firstFloat; }
    const Text& text() const { return firstText.get(); }
    const SharedText& sharedText() const { return firstText; }
    // Element 0's text to write to; it stops sharing its characters with other values first.
    Text& editText() {
        heavy = true;
        return firstText.edit();
    }
    // Start-up's texts are pinned: their holder keeps them alive, copies count nothing.
    void pinText() {
        firstText = firstText.pinned();
        settle();
    }

    void setText(TextView text) {
        firstText.assign(text);
        textAssigned = true;
        settle();
    }
    // Shares another text's characters, as copying a value does.
    void setText(const SharedText& text) {
        firstText = text;
        textAssigned = true;
        settle();
    }
    void takeText(Text&& text) {
        firstText = std::move(text);
        textAssigned = true;
        settle();
    }
    void appendText(TextView text) {
        if (!text.empty()) firstText.edit().append(text);
        textAssigned = true;
        settle();
    }
    // Whether element 0's text is held by this value and other alone.
    bool sharesTextOnlyWith(const Value& other) const {
        return firstText.heldByThisAnd(other.firstText);
    }
    // Lets go of element 0's text, so that another holder may change it in place.
    void dropText() {
        firstText = SharedText();
        settle();
    }
    // Takes element 0's text from another value, with its assigned state.
    void copyTextFrom(const Value& other) {
        firstText = other.firstText;
        textAssigned = other.textAssigned;
        settle();
    }

    // The heap this value holds: its share of its texts and its further elements.
    std::size_t heldBytes() const;

    // Elements 1.. of the arrays; only a value with further elements has them.
    ArrayRest& restArrays() { return *rest; }
    const ArrayRest& restArrays() const { return *rest; }

  private:
    template <class, class>
    friend class ElementsOf;
    friend struct ElementTraits<std::int64_t>;
    friend struct ElementTraits<double>;
    friend struct ElementTraits<SharedText>;

    // Clears `heavy` when the value holds neither a counted text nor further elements.
    void settle() { heavy = firstText.counted() || rest != nullptr; }

    [[gnu::noinline]] void assignHeavy(const Value& other) {
        static_cast<ValueWords&>(*this) = other;
        firstText = other.firstText;
        if (!other.rest)
            rest.reset();
        else if (rest)
            *rest = *other.rest;
        else
            rest = std::make_unique<ArrayRest>(*other.rest);
        settle();
    }

    // The bytes a copy between two light values moves: the words and the text word after them.
    static constexpr std::size_t lightBytes();

    SharedText firstText;
    std::unique_ptr<ArrayRest> rest;
    // Pads a value to 64 bytes without asking the allocator for more than its usual alignment:
    // over-aligned allocations, one set per run, fragmented the heap run after run.
    [[maybe_unused]] std::uint64_t padding_ = 0;
};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::size_t Value::lightBytes() {
    static_assert(offsetof(Value, firstText) == sizeof(ValueWords) && sizeof(ValueWords) == 40);
    static_assert(sizeof(Value) == 64);
    return sizeof(ValueWords) + sizeof(SharedText);
}
#pragma GCC diagnostic pop

inline std::size_t Value::heldBytes() const {
    std::size_t bytes = firstText.heldShare();
    if (!rest) return bytes;
    bytes += heapBytes(sizeof(ArrayRest)) +
             heapBytes(rest->ints.capacity() * sizeof(std::int64_t)) +
             heapBytes(rest->floats.capacity() * sizeof(double)) +
             heapBytes(rest->texts.capacity() * sizeof(SharedText));
    for (const SharedText& text : rest->texts)
        bytes += text.heldShare();
    return bytes;
}

template <>
struct ElementTraits<std::int64_t> {
    template <class V>
    static auto& first(V& value) {
        return value.firstInt;
    }
    template <class V>
    static auto& count(V& value) {
        return value.intCount;
    }
    template <class R>
    static auto& rest(R& arrays) {
        return arrays.ints;
    }
};
template <>
struct ElementTraits<double> {
    template <class V>
    static auto& first(V& value) {
        return value.firstFloat;
    }
    template <class V>
    static auto& count(V& value) {
        return value.floatCount;
    }
    template <class R>
    static auto& rest(R& arrays) {
        return arrays.floats;
    }
};
template <>
struct ElementTraits<SharedText> {
    template <class V>
    static auto& first(V& value) {
        return value.firstText;
    }
    template <class V>
    static auto& count(V& value) {
        return value.textCount;
    }
    template <class R>
    static auto& rest(R& arrays) {
        return arrays.texts;
    }
};

}  // namespace qz
