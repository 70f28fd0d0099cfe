/*
 * Tests the containers a compile is built on and the state that frontEndReset prepares in them.
 * KeyedTable finds entries by text and class and iterates in a fixed bucket order; BlockArray and
 * LargeArray hold elements in blocks or slabs; TokenList gives out references that outlive moves
 * within the list. frontEndReset fills a CompileContext's tables with the built-in entries, and
 * findVariable then searches them. The last tests cover the option accessor and writeLine, which
 * takes its wait from the options.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compiler/compile_context.h"
#include "language/block_array.h"
#include "language/keyed_table.h"
#include "language/memory.h"
#include "language/output.h"
#include "support/test_support.h"

namespace qz {
namespace {

using test::S;

// Collects the keys in the order forEach visits them, which is the order under test; the values
// are ignored.
std::vector<std::string> keysInOrder(const KeyedTable<int>& table) {
    std::vector<std::string> keys;
    table.forEach([&](const Text& key, const int&) { keys.push_back(S(key)); });
    return keys;
}

// The hash is h = h * 65599 + c for each code unit, kept to 32 bits, and the bucket is the hash
// modulo 512. For "ab" that is 97 * 65599 + 98 = 6363201.
TEST(KeyedTable, HashAndBuckets) {
    EXPECT_EQ(keyHash(u""), 0u);
    EXPECT_EQ(keyHash(u"a"), 97u);
    EXPECT_EQ(keyHash(u"ab"), 97u * 65599u + 98u);
    // 32-bit wrap-around: "^global" overflows many times.
    std::uint32_t h = 0;
    // Recomputed here in unsigned arithmetic, where overflow is defined to wrap modulo 2^32, so
    // the expected value needs no hard-coded constant.
    for (char16_t c : std::u16string(u"^global"))
        h = h * 65599u + c;
    EXPECT_EQ(keyHash(u"^global"), h);
    EXPECT_EQ(keyBucket(u"a"), 97);
    // 65599 = 63 (mod 512): "A@" = 65*63 + 64 = 4159 = 63 (mod 512), the same bucket as "?".
    EXPECT_EQ(keyBucket(u"A@"), keyBucket(u"?"));
}

TEST(KeyedTable, IterationOrderIsBucketThenNewestFirst) {
    KeyedTable<int> table;
    // "?" and "A@" share bucket 63; "b" is 98, "a" is 97, "" is 0.
    table.add(u"b", 1);
    table.add(u"?", 2);
    table.add(u"a", 3);
    table.add(u"A@", 4);
    table.add(u"", 5);
    // Buckets come in rising order: 0, 63, 97, 98. Within bucket 63, "A@" was added after "?" and
    // so comes before it.
    EXPECT_EQ(keysInOrder(table), (std::vector<std::string>{"", "A@", "?", "a", "b"}));

    // A re-added key keeps its place and takes the fresh value.
    table.add(u"?", 20);
    EXPECT_EQ(keysInOrder(table), (std::vector<std::string>{"", "A@", "?", "a", "b"}));
    EXPECT_EQ(*table.find(u"?"), 20);
    // Six calls to add, but the second "?" replaced a value and made no entry.
    EXPECT_EQ(table.size(), 5u);
}

// One text under two classes is two entries; they take their places in the text's bucket as
// any two keys added one after the other would.
TEST(KeyedTable, KeyClassesShareTheTextsPlaceButNotItsEntry) {
    enum class Kind : std::uint8_t { Plain, Other };
    KeyedTable<int, Kind, 2> table;
    table.add(u"a", 1);
    table.add(u"?", Kind::Other, 2);
    table.add(u"a", Kind::Other, 3);
    table.add(u"A@", 4);
    std::vector<std::string> order;
    table.forEach([&](const Text& key, const int& value) {
        order.push_back(S(key) + "=" + std::to_string(value));
    });
    // Bucket 63 holds "A@" (added last) before "?", and bucket 97 holds the Other "a" before the
    // plain one. forEach passes no class, so the values have to tell the two "a" entries apart.
    EXPECT_EQ(order, (std::vector<std::string>{"A@=4", "?=2", "a=3", "a=1"}));

    EXPECT_EQ(*table.find(u"a"), 1);
    EXPECT_EQ(*table.find(u"a", Kind::Other), 3);
    // "?" was added only under Other, so a lookup without a class must miss although the text is
    // in the table.
    EXPECT_EQ(table.find(u"?"), nullptr);
    EXPECT_EQ(*table.current(), 3);  // the miss left the last hit current
    EXPECT_FALSE(table.contains(u"A@", Kind::Other));
    EXPECT_EQ(table.peek(u"A@", Kind::Other), nullptr);

    table.add(u"a", Kind::Other, 30);  // replaced in place, the other class untouched
    EXPECT_EQ(*table.peek(u"a", Kind::Other), 30);
    EXPECT_EQ(*table.peek(u"a"), 1);
    EXPECT_EQ(table.size(), 4u);
}

TEST(KeyedTable, CurrentEntryFollowsHitsAndAdds) {
    KeyedTable<int> table;
    table.add(u"x", 1);
    table.add(u"y", 2);
    // An add makes the new entry the current one, just as a successful find does.
    EXPECT_EQ(*table.current(), 2);
    EXPECT_NE(table.find(u"x"), nullptr);
    EXPECT_EQ(*table.current(), 1);
    EXPECT_EQ(table.find(u"missing"), nullptr);
    EXPECT_EQ(*table.current(), 1);  // a miss leaves the current entry
    // position and restore let a caller look up something else and return: the find of "y" moves
    // the current entry, and restore brings back "x".
    auto saved = table.position();
    table.find(u"y");
    table.restore(saved);
    EXPECT_EQ(*table.currentKey(), u"x");
    EXPECT_EQ(table.find(u"X"), nullptr);  // keys are case-sensitive
}

// Enough keys to make the index grow several times, in two classes, with keys that share
// their whole hash: every key finds its own entry, absent keys miss, and clear forgets them.
TEST(KeyedTable, LookupsHoldAsTheIndexGrows) {
    enum class Kind : std::uint8_t { Plain, Other };
    KeyedTable<int, Kind, 2> table;
    // 97 * 65599^2 + 200 * 65599 + 48 and 98 * 65599^2 + 74 * 65599 + 4017 agree mod 2^32.
    const Text twin1 = {u'a', char16_t{200}, u'0'};
    const Text twin2 = {u'b', char16_t{74}, char16_t{4017}};
    // The twins differ by 65599^2 - 126 * 65599 + 3969 = (65599 - 63)^2 = 65536^2 = 2^32, which is
    // zero in 32 bits. The check guards the test's premise: with another hash function the keys
    // would no longer collide, and the lookups below would prove less.
    ASSERT_EQ(keyHash(twin1), keyHash(twin2));
    table.add(twin1, 7);
    table.add(twin2, Kind::Other, 8);
    constexpr int kKeys = 1000;
    for (int i = 0; i < kKeys; ++i) {
        table.add(test::T("k" + std::to_string(i)), i);
        // Every third key gets a second entry under Other with the negated value, so a lookup that
        // mixes up the classes returns the wrong sign. For k0 both values are 0 and cannot show
        // it.
        if (i % 3 == 0) table.add(test::T("k" + std::to_string(i)), Kind::Other, -i);
    }
    for (int i = 0; i < kKeys; ++i) {
        const Text key = test::T("k" + std::to_string(i));
        // ASSERT rather than EXPECT, because the next line dereferences the result of the same
        // lookup.
        ASSERT_NE(table.find(key), nullptr) << i;
        EXPECT_EQ(*table.find(key), i);
        const int* other = table.peek(key, Kind::Other);
        if (i % 3 == 0) {
            ASSERT_NE(other, nullptr) << i;
            EXPECT_EQ(*other, -i);
        } else {
            EXPECT_EQ(other, nullptr) << i;
        }
    }
    EXPECT_EQ(*table.find(twin1), 7);
    // twin1 has the same hash but other text, and twin2 is only under Other. A lookup that trusted
    // the hash alone would return twin1's entry here.
    EXPECT_EQ(table.find(twin2), nullptr);
    EXPECT_EQ(*table.find(twin2, Kind::Other), 8);
    EXPECT_EQ(table.find(twin1, Kind::Other), nullptr);
    EXPECT_FALSE(table.contains(u"k1000"));
    // The two twins, 1000 plain keys, and the multiples of 3 from 0 to 999: (1000 + 2) / 3 = 334.
    // Together 1336.
    EXPECT_EQ(table.size(), 2u + kKeys + (kKeys + 2) / 3);

    table.clear();
    EXPECT_FALSE(table.contains(u"k1"));
    EXPECT_FALSE(table.contains(twin1));
    table.add(u"k1", 11);
    EXPECT_EQ(*table.find(u"k1"), 11);
    EXPECT_EQ(table.size(), 1u);
}

TEST(FrontEndReset, FillsVocabularyAndFirstToken) {
    CompileContext context;
    // Leaves an error behind first, so that the empty diagnostic checked below is the work of the
    // reset and not just the start values.
    report(context.diagnostic, 12, u"old", 4, 2);
    EXPECT_EQ(frontEndReset(context), 0);

    EXPECT_EQ(context.diagnostic.code, 0);
    EXPECT_TRUE(context.diagnostic.message.empty());
    EXPECT_TRUE(context.diagnostic.text.empty());
    EXPECT_EQ(context.diagnostic.line, 0);
    ASSERT_EQ(context.tokens.size(), 1u);
    const Token& first = context.tokens[context.tokens.first()];
    EXPECT_EQ(first.kind, NodeKind::CodeStart);
    EXPECT_EQ(first.line, 0u);
    EXPECT_EQ(first.column, 1u);
    EXPECT_EQ(first.type, kTypeString);

    // The global code is itself a function, "^global", with number 0 and a name in functionNames.
    // Functions added later are therefore numbered from 1.
    ASSERT_EQ(context.functions.size(), 1u);
    const FunctionEntry* global = context.functions.find(u"^global");
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(global->number, 0);
    EXPECT_EQ(global->returnType, kTypeString);
    EXPECT_EQ(context.functionNames[0], u"^global");
    EXPECT_EQ(context.nextFunctionNumber, 1);

    ASSERT_EQ(context.variables.size(), 3u);
    struct Constant {
        const char16_t* key;
        const char16_t* name;
        std::uint16_t type, number;
    };
    // Each constant is keyed by its literal text, which is also its linkText. The third key is the
    // two characters backslash and n, not a line feed.
    for (const Constant& c :
         {Constant{u"", u"$Null", kTypeString, 0}, Constant{u"0", u"$Zero", kTypeInteger, 1},
          Constant{u"\\n", u"$NL", kTypeString, 2}}) {
        // The class derived from the type is part of the key: the same text under another class
        // would be a different entry, so a lookup without it could miss.
        const VariableEntry* entry = context.variables.find(c.key, constantClass(c.type));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->declaredName, c.name);
        EXPECT_EQ(entry->type, c.type);
        EXPECT_EQ(entry->number, c.number);
        EXPECT_EQ(entry->isConstant, 1);
        EXPECT_EQ(entry->linkText, c.key);
        EXPECT_EQ(entry->declToken, context.tokens.first());
    }
    // The three constants take the numbers 0 to 2, so the next global gets 3.
    EXPECT_EQ(context.nextGlobal, 3);
    EXPECT_EQ(context.lexer.line, 1u);

    // This count and the macro count below are exact, so adding a built-in name or macro means
    // changing them here too.
    EXPECT_EQ(context.names.size(), 30u);
    const NameEntry* eval = context.names.find(u"eval");
    ASSERT_NE(eval, nullptr);
    EXPECT_EQ(eval->resultType, kTypeFloat);
    EXPECT_EQ(eval->tokenKind, code(NodeKind::EVAL));
    EXPECT_EQ(context.names.find(u"insertstring")->tokenKind, code(NodeKind::INSSTR));

    EXPECT_EQ(context.macros.size(), 9u);
    EXPECT_EQ(context.macros.find(u"#pi")->body, u"3.1415926535897931");
    EXPECT_TRUE(context.macros.find(u"#true")->params.empty());
}

TEST(FrontEndReset, ForgetsThePreviousCompile) {
    CompileContext context;
    frontEndReset(context);
    context.macros.add(u"#sq", MacroEntry{u"v*v", u"v"});
    // Overwrites a built-in macro, body and parameters both. The reset has to restore it, not
    // merely remove names it does not know.
    context.macros.add(u"#true", MacroEntry{u"5", u"x"});
    context.variables.add(u"x", VariableEntry{});
    context.functions.add(u"f", FunctionEntry{});
    // Set by hand, since adding to functions does not go through whatever numbers a function in a
    // compile; the reset must clear this name as well as the table entry.
    context.functionNames[1] = u"f";
    context.nextFunctionNumber = 2;
    context.codegen.code.emit(NodeKind::HALT);
    context.nodes.makeLeaf(NodeKind::Integer, u"1", 0, 0);

    frontEndReset(context);
    EXPECT_EQ(context.macros.find(u"#sq"), nullptr);
    EXPECT_EQ(context.macros.find(u"#true")->body, u"1");
    EXPECT_TRUE(context.macros.find(u"#true")->params.empty());
    EXPECT_EQ(context.variables.size(), 3u);
    EXPECT_EQ(context.functions.size(), 1u);
    EXPECT_TRUE(context.functionNames[1].empty());
    EXPECT_TRUE(context.codegen.code.empty());
    EXPECT_EQ(context.nodes.size(), 0u);
}

// A local is stored under its function's name, a hyphen and its own name: with functionNames[1]
// set to "sum", the variable i of function 1 has the key "sum-i".
TEST(Symbols, FindVariablePrefersTheGlobal) {
    CompileContext context;
    frontEndReset(context);
    context.functionNames[1] = u"sum";
    VariableEntry local;
    local.number = 0;
    local.scope = 1;
    context.variables.add(u"sum-i", local);
    // A decoy whose key differs only in case. Finding number 1 instead of 0 below would mean that
    // case was ignored.
    VariableEntry upper;
    upper.number = 1;
    context.variables.add(u"Sum-i", upper);
    EXPECT_EQ(findVariable(context.variables, context.functionNames, u"i", 1)->number, 0);
    // From function 0 the local of "sum" is out of reach, and no global "i" exists yet.
    EXPECT_EQ(findVariable(context.variables, context.functionNames, u"i", 0), nullptr);

    VariableEntry global;
    global.number = 7;
    context.variables.add(u"i", global);
    // The same call as before now returns the global: the plain name wins over "sum-i" even inside
    // function 1.
    EXPECT_EQ(findVariable(context.variables, context.functionNames, u"i", 1)->number, 7);
}

// The template argument 2 gives blocks of 2^2 = 4 elements, so 14 values fill blocks 0 to 2 and
// put two in block 3. The callback is asked about each block that could go and returns true to
// keep it.
TEST(BlockArray, ReleaseBeforeFreesOnlyWholeBlocksBehind) {
    BlockArray<std::uint32_t, 2> values;  // blocks of four
    for (std::uint32_t i = 0; i < 14; ++i)
        values.push_back(i);
    const std::uint32_t* kept = &values[5];
    // Index 9 stands in the third block: the first two go, the one holding it stays.
    std::vector<std::size_t> asked;
    values.releaseBefore(9, [&](std::size_t block) {
        asked.push_back(block);
        return block == 1;
    });
    EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1}));
    // Block 1, which holds index 5, was kept by the callback: its elements must stay at the same
    // address, because callers may hold pointers to them.
    EXPECT_EQ(kept, &values[5]);
    EXPECT_EQ(values[5], 5u);
    EXPECT_EQ(values[8], 8u);
    // Blocks already passed are not offered again; the last block is never released.
    asked.clear();
    // Index 100 is past the end. Only block 2 is offered: 0 and 1 were dealt with before, and 3 is
    // the last block.
    values.releaseBefore(100, [&](std::size_t block) {
        asked.push_back(block);
        return false;
    });
    EXPECT_EQ(asked, (std::vector<std::size_t>{2}));
    EXPECT_EQ(values[13], 13u);
    // 14 and 15 fill the last block, and 16 opens a new one. Indexes go on from the old size even
    // though earlier blocks have gone.
    values.push_back(14);
    values.push_back(15);
    values.push_back(16);
    EXPECT_EQ(values.size(), 17u);
    EXPECT_EQ(values[12], 12u);
    EXPECT_EQ(values[16], 16u);
    values.clear();
    values.push_back(7);
    EXPECT_EQ(values[0], 7u);
}

// indexOf turns an element's address back into its index. Forty values make ten blocks: 39 and 36
// are the ends of the last one, 35 ends the block before it, and 4 and 3 lie on either side of the
// first border.
TEST(BlockArray, IndexOfFindsElementsInEveryLiveBlock) {
    BlockArray<std::uint64_t, 2, true> values;  // blocks of four
    std::vector<const std::uint64_t*> made;
    for (std::uint64_t i = 0; i < 40; ++i)
        made.push_back(&values.push_back(i));
    // The last block, older blocks, the first and last element of a block.
    for (const std::size_t index : {39u, 36u, 35u, 17u, 4u, 3u, 0u})
        EXPECT_EQ(values.indexOf(made[index]), index);
    // Freed blocks' addresses may be handed out again: the new elements must still be found
    // under their own indexes, and the kept ones under theirs.
    values.releaseBefore(32);
    // Blocks 0 to 7 are gone, so the pointers in made below index 32 dangle. They stay in the
    // vector only to keep its positions equal to the indexes, and are not used again.
    for (std::uint64_t i = 40; i < 120; ++i)
        made.push_back(&values.push_back(i));
    for (const std::size_t index : {119u, 100u, 64u, 41u, 40u, 33u, 32u})
        EXPECT_EQ(values.indexOf(made[index]), index);
    values.clear();
    // After clear the numbering restarts, so this address must give 0 even if an element with
    // another index stood there before.
    const std::uint64_t* fresh = &values.push_back(7);
    EXPECT_EQ(values.indexOf(fresh), 0u);
}

// Blocks of 32 KiB: the first ones are allocations of their own, the rest are packed into
// slabs, and a slab goes only once every block in it has gone.
TEST(BlockArray, LongListsTakeSlabsAndFreeThemWhole) {
    using Values = BlockArray<std::uint64_t, 12, true>;
    // Blocks hold 2^12 = 4096 elements of 8 bytes, which is 32 KiB, so a slab of 64 blocks takes 2
    // MiB. If these constants change, the positions chosen below no longer meet the slab borders.
    static_assert(Values::kUsesSlabs && Values::kBlocksPerSlab == 64);
    constexpr std::size_t kBlock = Values::kBlockSize;
    const std::size_t heap = Values::kHeapBlocks * kBlock;
    const std::size_t perSlab = Values::kBlocksPerSlab * kBlock;
    // All the separately allocated blocks, two full slabs and half of a third, so that the list
    // ends in the middle of a slab.
    const std::size_t count = heap + 2 * perSlab + perSlab / 2;
    Values values;
    std::vector<const std::uint64_t*> made;
    // The values are three times the index, so that reading a neighbouring element or returning
    // the index itself would show.
    for (std::uint64_t i = 0; i < count; ++i)
        made.push_back(&values.push_back(i * 3));
    // The elements on both sides of each border: from the separate blocks to the first slab, and
    // from the first slab to the second.
    for (const std::size_t index :
         {0ul, heap - 1, heap, heap + perSlab - 1, heap + perSlab, count - 1})
        EXPECT_EQ(values.indexOf(made[index]), index) << index;
    // Release into the second slab, keeping one block of the first slab.
    const std::size_t keptBlock = Values::kHeapBlocks + 5;
    // The release point is the start of the second slab's fourth block. The first slab has to stay
    // for its one kept block, and the second for the blocks not yet passed.
    values.releaseBefore(heap + perSlab + 3 * kBlock,
                         [&](std::size_t block) { return block == keptBlock; });
    EXPECT_EQ(values[keptBlock * kBlock + 7], (keptBlock * kBlock + 7) * 3);
    EXPECT_EQ(values.indexOf(made[keptBlock * kBlock]), keptBlock * kBlock);
    // A step of 999 does not divide the block size of 4096, so the samples fall at varying places
    // within the blocks.
    for (std::size_t index = heap + perSlab + 3 * kBlock; index < count; index += 999)
        EXPECT_EQ(values[index], index * 3);
    // One more slab's worth of elements starts in the half-full third slab and ends in a fourth,
    // which checks that growth still works after a release.
    for (std::uint64_t i = count; i < count + perSlab; ++i)
        values.push_back(i * 3);
    EXPECT_EQ(values[count + perSlab - 1], (count + perSlab - 1) * 3);
    // Moved whole: the new owner reads every element, the old one is empty and usable.
    Values moved;
    // Move assignment must leave the source empty and ready for new elements, a stronger promise
    // than the valid but unspecified state of most moved-from standard library types.
    moved = std::move(values);
    EXPECT_EQ(moved[count], count * 3);
    EXPECT_TRUE(values.empty());
    values.push_back(5);
    EXPECT_EQ(values[0], 5u);
    moved.clear();
    moved.push_back(9);
    EXPECT_EQ(moved[0], 9u);
}

// Small arrays come from the heap, large ones from slabs; both start zeroed and move whole.
TEST(LargeArray, StartsZeroedAtEitherSizeAndMovesWhole) {
    // 700000 elements of 8 bytes are 5.6 million bytes, far past the small case of 3.
    for (const std::size_t count : {std::size_t{3}, std::size_t{700000}}) {
        SCOPED_TRACE(count);
        LargeArray<std::uint64_t> values(count);
        ASSERT_EQ(values.size(), count);
        EXPECT_EQ(values[0], 0u);
        EXPECT_EQ(values[count - 1], 0u);
        values[count - 1] = 42;
        LargeArray<std::uint64_t> moved(std::move(values));
        EXPECT_EQ(values.size(), 0u);
        EXPECT_EQ(moved[count - 1], 42u);
        // Moves back into the array that was just emptied, so move assignment onto a moved-from
        // object is covered as well as move construction.
        values = std::move(moved);
        EXPECT_EQ(values[count - 1], 42u);
    }
}

TEST(TokenList, InsertRemoveAndSwapKeepReferences) {
    TokenList tokens;
    // The text goes through keep of the same list the token is then added to, so tokens made here
    // belong in this list only.
    const auto make = [&tokens](const char16_t* text) {
        Token token;
        token.text = tokens.keep(text);
        return token;
    };
    const TokenRef a = tokens.append(make(u"a"));
    const TokenRef b = tokens.append(make(u"b"));
    const TokenRef c = tokens.append(make(u"c"));
    tokens.insertBefore(b, make(u"x"));
    tokens.swapWithNext(b);  // a x c b
    tokens.remove(a);        // x c b
    std::vector<std::string> texts;
    for (TokenRef ref : tokens.inOrder())
        texts.push_back(S(tokens[ref].text));
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "c", "b"}));
    // A reference names the token and not its place: b was made second, and after the swap it is
    // last.
    EXPECT_EQ(tokens.last(), b);
    EXPECT_EQ(tokens.previous(b), c);
    EXPECT_EQ(tokens[c].text, u"c");
    EXPECT_EQ(tokens.size(), 3u);
}

// Tokens stand in the order they were made but for those moved: every order the list's
// operations can make, from a fixed seed, checked against a plain vector of references.
TEST(TokenList, OrderMatchesAModelThroughAppendsInsertsRemovalsAndSwaps) {
    TokenList tokens;
    std::vector<TokenRef> model;
    // The standard fixes the sequence mt19937 yields for a seed, so a failing step number can be
    // reproduced on any platform.
    std::mt19937 random(20261216);
    for (int step = 0; step < 3000; ++step) {
        const auto pick = [&] { return model[random() % model.size()]; };
        // An empty model forces an append, because pick would otherwise take a remainder by zero.
        // Removal likewise needs more than one token, which keeps front and back valid in the
        // checks below.
        const unsigned operation = model.empty() ? 0 : random() % 4;
        if (operation == 0) {
            model.push_back(tokens.append(Token{}));
        } else if (operation == 1) {
            const TokenRef position = pick();
            const TokenRef made = tokens.insertBefore(position, Token{});
            model.insert(std::find(model.begin(), model.end(), position), made);
        } else if (operation == 2 && model.size() > 1) {
            const TokenRef gone = pick();
            tokens.remove(gone);
            model.erase(std::find(model.begin(), model.end(), gone));
        } else if (operation == 3) {
            const TokenRef first = pick();
            tokens.swapWithNext(first);
            const auto at = std::find(model.begin(), model.end(), first);
            // Swapping the last token with its next one does nothing in the model, so the list
            // must treat that call as harmless too.
            if (at + 1 != model.end()) std::iter_swap(at, at + 1);
        }
        ASSERT_EQ(tokens.inOrder(), model) << "step " << step;
        ASSERT_EQ(tokens.size(), model.size());
        ASSERT_EQ(tokens.first(), model.front());
        ASSERT_EQ(tokens.last(), model.back());
        // Walks every token backwards link by link, which finds a wrong previous even where the
        // forward order is right. The first token has kNoToken before it.
        for (std::size_t at = 0; at < model.size(); ++at)
            ASSERT_EQ(tokens.previous(model[at]), at == 0 ? kNoToken : model[at - 1])
                << "step " << step;
    }
}

TEST(TokenList, LinksFollowReferencesAndGoWithTheRecords) {
    TokenList tokens;
    const TokenRef a = tokens.append(Token{});
    const TokenRef b = tokens.append(Token{});
    const TokenRef c = tokens.append(Token{});
    EXPECT_EQ(tokens.linkOf(a), kNoToken);
    // A link goes one way: a to c and c to a are set separately, so changing or clearing one later
    // must leave the other alone.
    tokens.setLink(a, c);
    tokens.setLink(c, a);
    // Moving tokens in the list keeps the links of their references.
    tokens.swapWithNext(a);
    tokens.insertBefore(c, Token{});
    EXPECT_EQ(tokens.linkOf(a), c);
    EXPECT_EQ(tokens.linkOf(c), a);
    EXPECT_EQ(tokens.linkOf(b), kNoToken);
    tokens.setLink(a, b);
    EXPECT_EQ(tokens.linkOf(a), b);
    tokens.setLink(a, kNoToken);
    EXPECT_EQ(tokens.linkOf(a), kNoToken);
    EXPECT_EQ(tokens.linkOf(c), a);

    // A new compile's tokens reuse the references and start without links.
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "releaseRecords" : "clear");
        // Gives each way of emptying the list a link to forget. If it survived, it would show on
        // the second token made below, which reuses b's reference.
        tokens.setLink(b, c);
        if (release)
            tokens.releaseRecords();
        else
            tokens.clear();
        const TokenRef first = tokens.append(Token{});
        const TokenRef second = tokens.append(Token{});
        EXPECT_EQ(tokens.linkOf(first), kNoToken);
        EXPECT_EQ(tokens.linkOf(second), kNoToken);
    }
}

// access reads an option when the value is -1 and sets it otherwise. An index outside the range
// gives -1, and a successful set returns 0 rather than the old value, as option 0 shows by going
// from 4 to 10.
TEST(Options, AccessorAndStartUpValues) {
    Options options;
    EXPECT_EQ(options.access(6, 0), -1);
    EXPECT_EQ(options.access(-1, 0), -1);
    EXPECT_EQ(options.access(5, -1), 1);
    EXPECT_EQ(options.access(4, -1), 1);
    EXPECT_EQ(options.access(1, -1), 0);
    EXPECT_EQ(options.access(0, -1), 4);
    EXPECT_EQ(options.access(0, 10), 0);
    EXPECT_EQ(options.access(0, -1), 10);
}

TEST(LineOutput, AppendsSelectsNothingAndWaitsOnlyWhenAsked) {
    MemoryOutputList output, debug;
    Options options;
    OutputTarget target(output, debug, options);
    int waits = 0, lastWait = 0;
    target.eventWait = [&](int milliseconds) { ++waits, lastWait = milliseconds; };

    writeLine(&target, output, u"one");
    // The last argument is the position to insert at; without it the line goes to the end. That is
    // why "zero" stands before "one".
    writeLine(&target, output, u"zero", 0);
    EXPECT_EQ(output.lines(), (std::vector<Text>{u"zero", u"one"}));
    // Adding lines selects none of them, so current stays at -1.
    EXPECT_EQ(output.current(), -1);
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(lastWait, 4);

    // A wait of 0 means eventWait is not called at all, not that it is called with 0.
    options.set(Options::kWait, 0);
    writeLine(&target, output, u"two");
    EXPECT_EQ(waits, 2);

    // Without a target the line is dropped even though a list is given, so the count stays at
    // three.
    writeLine(nullptr, output, u"ignored");
    EXPECT_EQ(output.count(), 3);
}

}  // namespace
}  // namespace qz
