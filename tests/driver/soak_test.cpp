// Ten thousand compiles and runs in one session: every result stays right and memory stays
// flat, since a load resets the compiler and the end of a run releases the machine's state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "session/session.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#define QZ_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QZ_ADDRESS_SANITIZER 1
#endif
#endif

namespace qz::test {
namespace {

#ifdef QZ_ADDRESS_SANITIZER
// AddressSanitizer keeps freed memory in quarantine, so the resident size says nothing there.
constexpr bool kResidentSizeIsMeaningful = false;
#else
constexpr bool kResidentSizeIsMeaningful = true;
#endif

constexpr int kRounds = 10000;
constexpr int kWarmUpRounds = 1000;
// Growth allowed after the warm-up, for allocator noise (about 64 KiB is seen); a leak of 64
// bytes a round already exceeds it.
constexpr long kResidentSlackBytes = 512 * 1024;
// Ends the endless loop below; every other program finishes far below it.
constexpr std::uint64_t kStepBudget = 50000;

// One program of the mix, with {k} standing for a number that changes from round to round.
struct Program {
    const char* name;
    const char* source;
    int modulus;  // k = round % modulus
    // The line the run prints, or the reason it stops; empty with buildFails.
    std::function<std::string(int k)> expected;
    bool stops = false;
    bool buildFails = false;
};

int fibonacci(int n) {
    return n < 2 ? n : fibonacci(n - 1) + fibonacci(n - 2);
}

const std::vector<Program>& programs() {
    static const std::vector<Program> mix = {
        {"strings",
         "s$ = strrep(\"ab\", {k} + 1);\nprint(len(s$), revstring(\"xy\"), mid(\"hello\", 2, "
         "3));\n",
         7, [](int k) { return std::to_string(2 * (k + 1)) + "yxell"; }},
        {"objects left to the end of the run",
         "items.o new list;\ni = 0;\nwhile (i <= {k}) { items.add(i, \"t\"); i++; }\n"
         "rows.o new record;\nrows.newrec({k});\nrows.add(\"r\");\n"
         "words.o new array.s;\nwords.add(\"p\", \"q\");\n"
         "print(sizeof(words), \" \", rows.get, \" \", items.get);\n",
         50, [](int k) { return "3 " + std::to_string(k) + ",r t"; }},
        {"recursion",
         "declare fib(1);\n"
         "func fib(x) { if (x < 2) { return x; } return fib(x - 1) + fib(x - 2); }\n"
         "print(fib({k}));\n",
         12, [](int k) { return std::to_string(fibonacci(k)); }},
        {"eval with the calculator's own variables",
         "v.f = eval(\"{k}*2+1\");\nw.f = eval(\"V{k}=V{k}+1\");\nprint(v.f);\n", 40,
         [](int k) { return std::to_string(2 * k + 1); }},
        {"macros", "#twice(v) v+v#\nx = #twice({k});\nprint(x);\n", 100,
         [](int k) { return std::to_string(2 * k); }},
        {"a build that fails", "x = ({k} + ;\n", 10, {}, false, true},
        {"an index outside the array", "dim a(3);\ni = {k} + 3;\na(i) = 1;\nprint(\"no\");\n", 50,
         [](int k) { return "array index " + std::to_string(k + 3) + " outside 0..2"; }, true},
        {"division by zero", "x = {k};\ny = x / 0;\n", 10,
         [](int) { return std::string("division by zero"); }, true},
        {"recursion without end",
         "declare down(1);\nfunc down(x) { return down(x + 1); }\ny = down({k});\n", 10,
         [](int) { return std::string("too many nested calls"); }, true},
        {"fields and dates",
         "dim p$(3);\np$() = splitstring(\"a,b,{k}\", \",\");\n"
         "year = 2000 + {k};\nprint(p$(2), formatdate(\"%yyyy\", date(year, 3, 1, 0, 0, 0)));\n",
         30, [](int k) { return std::to_string(k) + std::to_string(2000 + k); }},
        {"an endless loop", "while (1) { s$ = s$ + \"x{k}\"; if (len(s$) > 90) { s$ = \"\"; } }\n",
         10, [](int) { return std::string("step limit reached"); }, true},
        {"a pointer", "int v = {k};\np.p = @v;\np\\i = v + 1;\nprint(v);\n", 100,
         [](int k) { return std::to_string(k + 1); }},
    };
    return mix;
}

// The program's text for k, with CR LF line ends as the editor hands them over.
Text sourceFor(const Program& program, int k) {
    std::string source;
    for (const char* at = program.source; *at != '\0'; ++at) {
        if (std::string_view(at).starts_with("{k}")) {
            source += std::to_string(k);
            at += 2;
        } else {
            source += *at == '\n' ? std::string("\r\n") : std::string(1, *at);
        }
    }
    return T(source);
}

long residentBytes() {
    long totalPages = 0, residentPages = 0;
    std::ifstream("/proc/self/statm") >> totalPages >> residentPages;
    return residentPages * ::sysconf(_SC_PAGESIZE);
}

// Compiles and runs one program and checks what it did; returns false on a wrong result.
bool compileAndRun(Session& session, MemoryOutputList& debug, const Program& program, int k) {
    SCOPED_TRACE(std::string(program.name) + ", k = " + std::to_string(k));
    session.loadText(sourceFor(program, k));
    const int built = session.build();
    if (program.buildFails) {
        EXPECT_NE(built, 0);
        return built != 0;
    }
    EXPECT_EQ(built, 0) << S(session.diagnostic().message);
    debug.clear();
    const RunResult result = session.run({}, kStepBudget);
    const std::string expected = program.expected(k);
    if (program.stops) {
        EXPECT_EQ(S(result.stopReason), expected);
        return S(result.stopReason) == expected;
    }
    EXPECT_EQ(result.status, kRunEnded) << S(result.stopReason);
    const auto& lines = debug.lines();
    const bool printed = std::find(lines.begin(), lines.end(), T(expected)) != lines.end();
    EXPECT_TRUE(printed) << expected << " not among " << ::testing::PrintToString(lines);
    return built == 0 && result.status == kRunEnded && printed;
}

TEST(Soak, TenThousandCompilesAndRunsKeepMemoryFlat) {
    MemoryOutputList output, debug;
    Session session(output, debug);
    session.options().set(Options::kWait, 0);
    session.options().set(Options::kCodeListing, 0);
    const std::vector<Program>& mix = programs();

    long afterWarmUp = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Program& program = mix[round % mix.size()];
        output.clear();
        if (!compileAndRun(session, debug, program,
                           round / static_cast<int>(mix.size()) % program.modulus))
            return;
        if (round + 1 == kWarmUpRounds) afterWarmUp = residentBytes();
    }
    const long atEnd = residentBytes();
    RecordProperty("residentGrowthBytes", std::to_string(atEnd - afterWarmUp));
    if (!kResidentSizeIsMeaningful) GTEST_SKIP() << "resident size not checked under ASan";
    EXPECT_LE(atEnd - afterWarmUp, kResidentSlackBytes)
        << "resident after " << kWarmUpRounds << " rounds: " << afterWarmUp << " bytes, after "
        << kRounds << ": " << atEnd;
}

}  // namespace
}  // namespace qz::test
