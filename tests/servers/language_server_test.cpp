// The language server over its message layer: a session as a client drives it, message by
// message, reading back what the server sends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/language_server.h"
#include "lsp/source_text.h"
#include "rpc/framing.h"
#include "rpc/json_rpc.h"

namespace qz::lsp {
namespace {

using rpc::Json;

// Runs a language server in process and compares its answers for small programs with exact places
// and texts. Messages go in through the fixture and come back through a callback into a list, all
// before the call returns, so no waiting or locking is needed. The list is cleared before a
// message is sent through request or notify, so it holds what that message caused. Most tests
// initialize the server, open a program and then ask about positions in it. Lines and characters
// count from 0 in requests and ranges, but from 1 for the lines in the server's own message texts.
const std::string kUri = "file:///work/test.qz";

// A program with a function of copied parameters, one of @@ parameters, a macro, an object
// and two locals of one name in two functions.
const char* const kProgram =
    "declare @@ swap(2);\r\n"                 // 0
    "declare twice(1);\r\n"                   // 1
    "#sq(v) (v)*(v)#\r\n"                     // 2
    "int total = 0;\r\n"                      // 3
    "names.o new list;\r\n"                   // 4
    "func swap(first, second) {\r\n"          // 5
    "  keep = first;\r\n"                     // 6
    "  first = second;\r\n"                   // 7
    "  second = keep;\r\n"                    // 8
    "}\r\n"                                   // 9
    "func twice(n) {\r\n"                     // 10
    "  keep = n + n;\r\n"                     // 11
    "  return keep;\r\n"                      // 12
    "}\r\n"                                   // 13
    "x = swap(total, total) + #sq(2);\r\n"    // 14
    "total = twice(mid(\"abc\", 1, 2));\r\n"  // 15
    "names.add(1);\r\n";                      // 16

// Holds the server, the messages it has sent and the helpers that build requests.
class Client : public ::testing::Test {
  protected:
    Client() : server_([this](const std::string& body) { sent_.push_back(Json::parse(body)); }) {}

    // Skips the header framing, and appends to sent_ without clearing it, which is left to request
    // and notify.
    void send(const Json& message) {
        server_.receive(rpc::Frame{rpc::FrameStatus::Message, rpc::serialize(message)});
    }
    // Expects exactly one message back, so a request that also published something would fail
    // here. If nothing came, the caller gets a null Json.
    Json request(const std::string& method, const Json& params) {
        sent_.clear();
        send({{"jsonrpc", "2.0"}, {"id", ++id_}, {"method", method}, {"params", params}});
        EXPECT_EQ(sent_.size(), 1u) << method;
        return sent_.empty() ? Json() : sent_.back();
    }
    // A null result is a valid answer and must be told from a missing one, which is why the key is
    // looked for before the value is read.
    Json result(const std::string& method, const Json& params) {
        const Json answer = request(method, params);
        EXPECT_TRUE(answer.contains("result")) << answer.dump();
        return answer.value("result", Json());
    }
    // The list then holds just what the notification set off, often published diagnostics. An
    // empty list means that the server stayed silent.
    void notify(const std::string& method, const Json& params) {
        sent_.clear();
        send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
    }
    // Requests such as hover are refused until this handshake is done, so tests call it first.
    void initialize() {
        result("initialize", {{"capabilities", Json::object()}});
        notify("initialized", Json::object());
    }
    // Opens the text and returns the diagnostics it was published with.
    Json open(const std::string& text) {
        notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", kUri}, {"languageId", "qz"}, {"version", 1}, {"text", text}}}});
        return lastDiagnostics();
    }
    // Searches from the newest message back, so the latest state counts if several were published.
    Json lastDiagnostics() const {
        for (auto it = sent_.rbegin(); it != sent_.rend(); ++it)
            if (it->value("method", "") == "textDocument/publishDiagnostics")
                return (*it)["params"];
        ADD_FAILURE() << "no diagnostics were published";
        return Json();
    }
    // The parameters shared by the position requests. Tests add further keys, such as context or
    // newName, to the returned object.
    static Json at(int line, int character) {
        return {{"textDocument", {{"uri", kUri}}},
                {"position", {{"line", line}, {"character", character}}}};
    }

    // Declared before server_, whose callback writes into it, so it is built first and destroyed
    // last.
    std::vector<Json> sent_;
    LanguageServer server_;
    int id_ = 0;
};

// A range within one line, with its end exclusive: (1, 4, 5) covers the single character at 4.
Json range(int line, int start, int end) {
    return {{"start", {{"line", line}, {"character", start}}},
            {"end", {{"line", line}, {"character", end}}}};
}

// The same hover request fails for two reasons: before initialize the server is not ready, and
// after shutdown it takes no more requests. Shutdown alone does not end it. The exit that follows
// does, with status 0.
TEST_F(Client, AnswersByTheLifeCycle) {
    EXPECT_EQ(request("textDocument/hover", at(0, 0))["error"]["code"], rpc::kServerNotInitialized);
    initialize();
    EXPECT_EQ(request("no/such", Json::object())["error"]["code"], rpc::kMethodNotFound);
    EXPECT_TRUE(result("shutdown", nullptr).is_null());
    EXPECT_EQ(request("textDocument/hover", at(0, 0))["error"]["code"], rpc::kInvalidRequest);
    EXPECT_FALSE(server_.exited());
    notify("exit", nullptr);
    EXPECT_TRUE(server_.exited());
    EXPECT_EQ(server_.exitStatus(), 0);
}

TEST_F(Client, ExitWithoutShutdownEndsWithStatusOne) {
    initialize();
    notify("exit", nullptr);
    EXPECT_TRUE(server_.exited());
    EXPECT_EQ(server_.exitStatus(), 1);
}

TEST_F(Client, AnswersMalformedMessagesAndGoesOn) {
    initialize();
    // Passed to the server directly, because the helpers can only send well-formed JSON.
    server_.receive(rpc::Frame{rpc::FrameStatus::Message, "{not json"});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_.back()["error"]["code"], rpc::kParseError);
    // No id can be read from a broken message, so the error carries a null one.
    EXPECT_TRUE(sent_.back()["id"].is_null());
    // A direct call to receive does not clear the list, so the count below would otherwise include
    // the earlier error.
    sent_.clear();
    server_.receive(rpc::Frame{rpc::FrameStatus::TooLarge, ""});
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_.back()["error"]["message"], "Message too large");
    // Parameters of the wrong types: an error for a request, nothing for a notification.
    EXPECT_EQ(request("textDocument/hover",
                      {{"textDocument", {{"uri", 5}}}, {"position", "x"}})["error"]["code"],
              rpc::kInvalidParams);
    // A notification has no id to answer to, so a text of the wrong type is dropped without a
    // message.
    notify("textDocument/didOpen", {{"textDocument", {{"uri", kUri}, {"text", 42}}}});
    EXPECT_TRUE(sent_.empty());
    open("print(1);\r\n");
    EXPECT_TRUE(lastDiagnostics()["diagnostics"].empty());
}

// The message is the compiler's own text, while line, start and end are the range the server
// derives for the editor.
struct ProblemCase {
    const char* source;
    const char* message;
    int line;
    int start;
    int end;
};

TEST_F(Client, PublishesTheCompileErrorOnItsTokensRange) {
    initialize();
    // The column in a message lies near the end of the token and not at its start: the text "de"
    // covers 10 to 14 and is reported at col = 14. The range must cover the whole token, also
    // where the message gives no place at all, as for 1.2.3. A tab counts as one character, so the
    // semicolon after the tabbed x is at 5.
    const std::vector<ProblemCase> cases = {
        {"x = 5;\r\ny = ;\r\n", "Expecting a primary, found SemiColon on line 2, col = 5", 1, 4, 5},
        {"int a = 1;\r\n  print(a +);\r\n",
         "Expecting a primary, found RightParent on line 2, col = 12", 1, 11, 12},
        {"   foo bar;\r\n", "Expecting Assign but found Variable for Assign on line 1, col = 11", 0,
         7, 10},
        {"x=1;\r\nx = \"abc\" \"de\";\r\n",
         "Expecting SemiColon but found String for Assign on line 2, col = 14", 1, 10, 14},
        {"x=1;\r\nif (x <= ) {}\r\n", "Expecting a primary, found RightParent on line 2, col = 10",
         1, 9, 10},
        {"x=1;\n\tx = ;\n", "Expecting a primary, found SemiColon on line 2, col = 6", 1, 5, 6},
        // The lexer's errors start at the token being read: the number, the comment's start.
        {"x = 1;\r\n  y = 1.2.3;\r\n", "Invalid float found '1.2.3'", 1, 6, 11},
        {"x = 1;\r\n/* open", "EOF in comment on line 2, col = 8 , memsize = 30", 1, 0, 7},
    };
    for (const ProblemCase& test : cases) {
        // The same document is opened again for each case, and the new text must replace the old
        // one with its problems.
        const Json published = open(test.source);
        ASSERT_EQ(published["diagnostics"].size(), 1u) << test.source;
        const Json& problem = published["diagnostics"][0];
        EXPECT_EQ(problem["message"], test.message);
        EXPECT_EQ(problem["severity"], 1);
        EXPECT_EQ(problem["range"], range(test.line, test.start, test.end)) << test.source;
    }
}

TEST_F(Client, PublishesWarningsWithTheSecondSeverityBesideTheError) {
    initialize();
    const Json published = open("half.f = 0.5;\r\nif (half) print(1);\r\ny = ;\r\n");
    ASSERT_EQ(published["diagnostics"].size(), 2u);
    const Json& error = published["diagnostics"][0];
    EXPECT_EQ(error["severity"], 1);
    EXPECT_EQ(error["range"], range(2, 4, 5));
    const Json& warning = published["diagnostics"][1];
    EXPECT_EQ(warning["severity"], 2);
    EXPECT_EQ(warning["message"],
              "Float half as a condition tests its integer representation: 0.5 is false on line 2, "
              "col = 8");
    EXPECT_EQ(warning["range"], range(1, 4, 8));
}

TEST_F(Client, RecompilesOnEveryChangeAndClearsOnClose) {
    initialize();
    EXPECT_TRUE(open("// a comment that ends at a line feed\nx = 1;\n")["diagnostics"].empty());
    // Replaces the 1 in "x = 1;" by nothing, which leaves "x = ;". The semicolon moves to 4, and
    // that is where the error must be.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", kUri}, {"version", 2}}},
            {"contentChanges", {{{"range", range(1, 4, 5)}, {"text", ""}}}}});
    const Json changed = lastDiagnostics();
    EXPECT_EQ(changed["version"], 2);
    ASSERT_EQ(changed["diagnostics"].size(), 1u);
    EXPECT_EQ(changed["diagnostics"][0]["range"], range(1, 4, 5));
    // A change without a range replaces the whole text, so the error is gone.
    notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 3}}},
                                      {"contentChanges", {{{"text", "y = 2;\n"}}}}});
    EXPECT_TRUE(lastDiagnostics()["diagnostics"].empty());
    // The text sent along with a save is compiled as well, and here it brings an error back.
    notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}, {"text", "y = ;\n"}});
    EXPECT_EQ(lastDiagnostics()["diagnostics"].size(), 1u);
    // An empty list is published on closing, so that the editor does not keep showing old
    // problems.
    notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
    EXPECT_TRUE(lastDiagnostics()["diagnostics"].empty());
    // A closed document is no longer known, and a hover in it gives null and not an error.
    EXPECT_TRUE(result("textDocument/hover", at(0, 0)).is_null());
}

std::vector<std::string> labels(const Json& completion) {
    std::vector<std::string> found;
    for (const Json& item : completion["items"])
        found.push_back(item["label"]);
    return found;
}

bool has(const std::vector<std::string>& list, const std::string& label) {
    return std::find(list.begin(), list.end(), label) != list.end();
}

TEST_F(Client, CompletesNamesMethodsAndMacros) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    // The position right after the dot in names.add asks for methods, so plain functions such as
    // print stay out.
    const std::vector<std::string> methods = labels(result("textDocument/completion", at(16, 6)));
    EXPECT_TRUE(has(methods, "add") && has(methods, "sort") && has(methods, "newrec"));
    EXPECT_FALSE(has(methods, "print"));
    // At the start of a statement in the global code, keywords, built-ins, functions, globals and
    // macros are all offered. The macro #pi is there although the program does not define it.
    const std::vector<std::string> global = labels(result("textDocument/completion", at(14, 0)));
    for (const char* expected : {"while", "mid", "swap", "total", "names", "#sq", "#pi"})
        EXPECT_TRUE(has(global, expected)) << expected;
    EXPECT_FALSE(has(global, "keep")) << "a local is not offered outside its function";
    // Inside twice its own local and its parameter are offered, but not first, which belongs to
    // swap.
    const std::vector<std::string> local = labels(result("textDocument/completion", at(11, 9)));
    EXPECT_TRUE(has(local, "keep") && has(local, "n"));
    EXPECT_FALSE(has(local, "first"));
    // A prefix narrows the list, without regard to case.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", kUri}, {"version", 2}}},
            {"contentChanges", {{{"range", range(17, 0, 0)}, {"text", "TOT"}}}}});
    // The list must be exactly this one name: the half-typed TOT is not offered as a name of its
    // own.
    EXPECT_EQ(labels(result("textDocument/completion", at(17, 3))),
              std::vector<std::string>{"total"});
    // Kept in a variable, because begin and end must come from the same object.
    const Json items = result("textDocument/completion", at(14, 0))["items"];
    const auto mid = std::find_if(items.begin(), items.end(),
                                  [](const Json& item) { return item["label"] == "mid"; });
    ASSERT_NE(mid, items.end());
    EXPECT_EQ((*mid)["detail"], "mid(s, start [, count]): String");
}

// A null hover becomes an empty text, so a missing answer fails the search with a readable message
// instead of throwing.
std::string hoverText(const Json& hover) {
    return hover.is_null() ? std::string() : hover["contents"]["value"].get<std::string>();
}

struct HoverCase {
    int line;
    int character;
    const char* contains;
};

TEST_F(Client, HoversNameWhatTheyAre) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    const std::vector<HoverCase> cases = {
        {14, 5, "func swap(first, second)"},
        {14, 5, "Parameters by reference (`@@`)"},
        {15, 9, "Parameters are copies"},
        {15, 15, "mid(s, start [, count])"},
        {14, 11, "Integer, global; declared on line 4"},
        {6, 3, "local of `swap`; first written on line 7"},
        {16, 2, "Object"},
        {14, 27, "#sq(v) (v)*(v)#"},
    };
    for (const HoverCase& test : cases) {
        const std::string text =
            hoverText(result("textDocument/hover", at(test.line, test.character)));
        EXPECT_NE(text.find(test.contains), std::string::npos) << test.contains << " in " << text;
    }
    EXPECT_TRUE(result("textDocument/hover", at(14, 23)).is_null()) << "an operator names nothing";
}

struct PlaceCase {
    int line;
    int character;
    Json expected;
};

TEST_F(Client, FindsDefinitions) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    // The positions lie inside a name, and the answer must cover the whole name. For swap and
    // twice it is the func line and not the earlier declare line. For keep, which has no
    // declaration, the first assignment in the same function takes its place.
    const std::vector<PlaceCase> cases = {
        {14, 6, range(5, 5, 9)},     // swap: its func line
        {15, 10, range(10, 5, 10)},  // twice
        {14, 11, range(3, 4, 9)},    // total: its declaration
        {12, 10, range(11, 2, 6)},   // keep in twice: its first assignment there
        {14, 27, range(2, 0, 3)},    // #sq: its definition
        {16, 2, range(4, 0, 5)},     // names, from a method call
    };
    for (const PlaceCase& test : cases) {
        const Json found = result("textDocument/definition", at(test.line, test.character));
        EXPECT_EQ(found["uri"], kUri);
        EXPECT_EQ(found["range"], test.expected) << test.line << ":" << test.character;
    }
    EXPECT_TRUE(result("textDocument/definition", at(15, 15)).is_null()) << "a built-in has none";
}

std::vector<Json> ranges(const Json& locations) {
    std::vector<Json> found;
    for (const Json& location : locations)
        found.push_back(location["range"]);
    return found;
}

TEST_F(Client, FindsReferencesAndRenamesOneLocalOnly) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    Json params = at(11, 3);
    params["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ(ranges(result("textDocument/references", params)),
              (std::vector<Json>{range(11, 2, 6), range(12, 9, 13)}));
    params["context"]["includeDeclaration"] = false;
    EXPECT_EQ(ranges(result("textDocument/references", params)),
              std::vector<Json>{range(12, 9, 13)});
    Json swapCalls = at(14, 5);
    swapCalls["context"] = {{"includeDeclaration", true}};
    // With declarations included, a function gives its declare line, its func line and its call.
    EXPECT_EQ(ranges(result("textDocument/references", swapCalls)),
              (std::vector<Json>{range(0, 11, 15), range(5, 5, 9), range(14, 4, 8)}));

    Json renaming = at(6, 3);
    renaming["newName"] = "saved";
    const Json edits = result("textDocument/rename", renaming)["changes"][kUri];
    std::vector<Json> renamed;
    for (const Json& edit : edits) {
        EXPECT_EQ(edit["newText"], "saved");
        renamed.push_back(edit["range"]);
    }
    EXPECT_EQ(renamed, (std::vector<Json>{range(6, 2, 6), range(8, 11, 15)}));
    // A new name with blanks is refused with a null result, and no edits are made.
    renaming["newName"] = "not a name";
    EXPECT_TRUE(result("textDocument/rename", renaming).is_null());
}

TEST_F(Client, HelpsWithSignatures) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    // The position is at the 1 in mid("abc", 1, 2), inside two open calls. The inner one counts,
    // and the one comma before the position makes the active parameter 1, counted from 0.
    const Json builtin = result("textDocument/signatureHelp", at(15, 25));
    EXPECT_EQ(builtin["signatures"][0]["label"], "mid(s, start [, count])");
    EXPECT_EQ(builtin["activeParameter"], 1);
    // The second argument of swap: for a function of the program, the label is built from the
    // parameter names on its func line.
    const Json function = result("textDocument/signatureHelp", at(14, 16));
    EXPECT_EQ(function["signatures"][0]["label"], "swap(first, second)");
    EXPECT_EQ(function["activeParameter"], 1);
    // Inside the name names no call is open, so there is no signature to show.
    EXPECT_TRUE(result("textDocument/signatureHelp", at(16, 1)).is_null());
}

TEST_F(Client, OutlinesFunctionsGlobalsAndMacros) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    std::vector<std::string> names;
    for (const Json& symbol : result("textDocument/documentSymbol", at(0, 0)))
        names.push_back(symbol["name"].get<std::string>() + "/" +
                        std::to_string(symbol["kind"].get<int>()));
    // Sorted so that the comparison does not depend on the order of the outline.
    std::sort(names.begin(), names.end());
    // In the protocol 12 is a function, 13 a variable and 14 a constant. The global x is listed
    // although it is only assigned, while locals and parameters are left out.
    EXPECT_EQ(names, (std::vector<std::string>{"#sq/14", "names/13", "swap/12", "total/13",
                                               "twice/12", "x/13"}));
}

// The place where a token starts, its length and the name of its type.
struct SemanticCase {
    int line;
    int character;
    int length;
    const char* type;
};

TEST_F(Client, ColoursTokensByWhatTheyAre) {
    initialize();
    ASSERT_TRUE(open(kProgram)["diagnostics"].empty());
    // Initialize is sent once more just to read the legend, which gives the type names their
    // numbers.
    const Json legend =
        result("initialize", Json::object())["capabilities"]["semanticTokensProvider"]["legend"];
    const Json data = result("textDocument/semanticTokens/full", at(0, 0))["data"];
    // A token takes five numbers: the step in lines, the step in characters, the length, the type
    // and the modifiers.
    ASSERT_EQ(data.size() % 5, 0u);
    // The data's relative places, made absolute.
    std::vector<std::tuple<int, int, int, std::string>> tokens;
    int line = 0;
    int character = 0;
    for (std::size_t at = 0; at < data.size(); at += 5) {
        line += data[at].get<int>();
        // The character step counts from the previous token only on the same line. After a token
        // at 4, a step of 5 leads to 9, but with a step to a new line it leads to 5.
        character = data[at].get<int>() == 0 ? character + data[at + 1].get<int>()
                                             : data[at + 1].get<int>();
        // The type is an index into the legend, so the cases can compare names and do not depend
        // on the numbering.
        tokens.emplace_back(line, character, data[at + 2].get<int>(),
                            legend["tokenTypes"][data[at + 3].get<int>()]);
    }
    // The name after declare counts as a function like the one after func. The macro's length of 3
    // includes the #, and the string's length of 5 its quotes.
    const std::vector<SemanticCase> cases = {
        {0, 0, 7, "keyword"},   {0, 11, 4, "function"},  {3, 0, 3, "keyword"},
        {3, 4, 5, "variable"},  {3, 12, 1, "number"},    {5, 5, 4, "function"},
        {14, 25, 3, "macro"},   {15, 14, 3, "function"}, {15, 18, 5, "string"},
        {16, 0, 5, "variable"}, {16, 6, 3, "method"},
    };
    for (const SemanticCase& test : cases) {
        // Looks for a token that starts exactly there, so one that is split or shifted is reported
        // as missing.
        const auto found = std::find_if(tokens.begin(), tokens.end(), [&](const auto& token) {
            return std::get<0>(token) == test.line && std::get<1>(token) == test.character;
        });
        ASSERT_NE(found, tokens.end()) << test.line << ":" << test.character;
        EXPECT_EQ(std::get<2>(*found), test.length) << test.line << ":" << test.character;
        EXPECT_EQ(std::get<3>(*found), test.type) << test.line << ":" << test.character;
    }
}

}  // namespace
}  // namespace qz::lsp
