// The message layer both servers share: Content-Length framing and JSON-RPC messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/framing.h"
#include "rpc/json_rpc.h"

namespace qz::rpc {
namespace {

// Checks how a byte stream is cut into messages and how a message body is then sorted by kind.
// Bytes are fed to a reader in pieces, and frames are taken out until it reports that it needs
// more. Faulty or oversized headers come out as frames with a status of their own, and the reader
// must find the next good message after them. The second half passes bodies straight to the
// parser, without framing, and compares the kind and error code it returns.
struct Read {
    FrameStatus status;
    std::string body;
};

// Feeds the bytes in pieces of piece bytes and collects every frame that comes out.
std::vector<Read> readAll(const std::string& bytes, std::size_t piece) {
    FrameReader reader;
    std::vector<Read> frames;
    // The last piece may be shorter, as substr stops at the end of the text. A piece of 0 would
    // never advance, so callers pass at least 1.
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        reader.feed(std::string_view(bytes).substr(at, piece));
        // One piece can complete several frames, so the reader is drained before it is fed again.
        // Faults come out as frames too and do not end this loop.
        for (Frame frame = reader.next(); frame.status != FrameStatus::Incomplete;
             frame = reader.next())
            frames.push_back({frame.status, frame.body});
    }
    return frames;
}

// A case gives the raw bytes and the frames they must yield, in order.
struct FramingCase {
    const char* name;
    std::string bytes;
    std::vector<Read> expected;
};

TEST(Framing, CutsMessagesAndRecoversFromFaultsHoweverTheBytesArrive) {
    // One byte above the limit, and a header without a body: the refusal must come from the length
    // alone.
    const std::string tooLong =
        "Content-Length: " + std::to_string(kMaxMessageBytes + 1) + "\r\n\r\n";
    const std::vector<FramingCase> cases = {
        {"one message", frame("{}"), {{FrameStatus::Message, "{}"}}},
        {"two in a row",
         frame("[1]") + frame("[22]"),
         {{FrameStatus::Message, "[1]"}, {FrameStatus::Message, "[22]"}}},
        {"an empty body", frame(""), {{FrameStatus::Message, ""}}},
        {"other headers, any case, blanks",
         "content-type: x\r\nCONTENT-LENGTH:  3 \r\n\r\nabc",
         {{FrameStatus::Message, "abc"}}},
        {"no length, then a message",
         "Content-Type: x\r\n\r\n" + frame("ok"),
         {{FrameStatus::BadHeader, ""}, {FrameStatus::Message, "ok"}}},
        {"a length that is no number",
         "Content-Length: 1x\r\n\r\n" + frame("ok"),
         {{FrameStatus::BadHeader, ""}, {FrameStatus::Message, "ok"}}},
        {"a negative length",
         "Content-Length: -1\r\n\r\n" + frame("ok"),
         {{FrameStatus::BadHeader, ""}, {FrameStatus::Message, "ok"}}},
        {"a line without a colon",
         "Content-Length 2\r\n\r\n" + frame("ok"),
         {{FrameStatus::BadHeader, ""}, {FrameStatus::Message, "ok"}}},
        {"a body too large is refused", tooLong, {{FrameStatus::TooLarge, ""}}},
    };
    for (const FramingCase& test : cases) {
        // Pieces of 1 byte split the stream at each possible place, pieces of 3 cut across the
        // four bytes that end a header, and the full size delivers all frames in one feed.
        for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, test.bytes.size()}) {
            const std::vector<Read> frames = readAll(test.bytes, piece);
            // A wrong count ends the test here, before the loop below indexes both lists.
            ASSERT_EQ(frames.size(), test.expected.size()) << test.name << ", pieces of " << piece;
            for (std::size_t index = 0; index < frames.size(); ++index) {
                EXPECT_EQ(frames[index].status, test.expected[index].status) << test.name;
                EXPECT_EQ(frames[index].body, test.expected[index].body) << test.name;
            }
        }
    }
}

TEST(Framing, SkipsARefusedBodyWithoutHoldingItAndReadsTheNextMessage) {
    FrameReader reader;
    // The length is 10 over the limit, and those last 10 bytes are sent later, together with the
    // next message.
    reader.feed("Content-Length: " + std::to_string(kMaxMessageBytes + 10) + "\r\n\r\n");
    EXPECT_EQ(reader.next().status, FrameStatus::TooLarge);
    // The refused body arrives in chunks of 1 MiB; none of it is kept or read as a header.
    const std::string chunk(std::size_t{1} << 20, 'x');
    // The sum works out because kMaxMessageBytes is taken as a whole number of MiB. With another
    // limit the last chunk would run past it, and the 10 bytes below would no longer end the body
    // exactly.
    for (std::size_t sent = 0; sent < kMaxMessageBytes; sent += chunk.size()) {
        reader.feed(chunk);
        // The refusal was reported once, so the skipped bytes must not produce a further frame.
        ASSERT_EQ(reader.next().status, FrameStatus::Incomplete);
    }
    // The reader has to change from skipping to reading in the middle of one feed: the first 10
    // bytes end the old body, and the rest is a full frame.
    reader.feed(std::string(10, 'x') + frame("after"));
    const Frame after = reader.next();
    EXPECT_EQ(after.status, FrameStatus::Message);
    EXPECT_EQ(after.body, "after");
}

TEST(Framing, DropsAHeaderThatNeverEnds) {
    FrameReader reader;
    // No line end arrives within the limit, so the reader gives up on the header without waiting
    // for one.
    reader.feed(std::string(kMaxHeaderBytes + 100, 'h'));
    EXPECT_EQ(reader.next().status, FrameStatus::BadHeader);
    reader.feed("\r\n\r\n" + frame("next"));
    // What was left of the endless header ends at the first empty line, as a header of its own.
    EXPECT_EQ(reader.next().status, FrameStatus::BadHeader);
    EXPECT_EQ(reader.next().body, "next");
}

// The error code is 0 for the kinds that are valid.
struct MessageCase {
    const char* body;
    Incoming::Kind kind;
    int errorCode;
};

TEST(JsonRpc, TellsRequestsNotificationsResponsesAndInvalidMessagesApart) {
    // The method decides first: with a usable id it makes a request, and without an id or with a
    // null one a notification. Without a method, a result (even null) or an error makes a
    // response. Broken JSON and bytes that are not UTF-8 are parse errors, while well-formed JSON
    // of the wrong shape is an invalid request, such as an array, an id of 1.5 or params that are
    // a text.
    const std::vector<MessageCase> cases = {
        {R"({"jsonrpc":"2.0","id":1,"method":"a","params":{}})", Incoming::Kind::Request, 0},
        {R"({"jsonrpc":"2.0","id":"x","method":"a"})", Incoming::Kind::Request, 0},
        {R"({"jsonrpc":"2.0","method":"a","params":[1]})", Incoming::Kind::Notification, 0},
        {R"({"jsonrpc":"2.0","id":null,"method":"a"})", Incoming::Kind::Notification, 0},
        {R"({"jsonrpc":"2.0","id":2,"result":null})", Incoming::Kind::Response, 0},
        {R"({"jsonrpc":"2.0","id":2,"error":{"code":1}})", Incoming::Kind::Response, 0},
        {R"({"jsonrpc":"2.0","id":1,"method":"a")", Incoming::Kind::Invalid, kParseError},
        {"\xff\xfe", Incoming::Kind::Invalid, kParseError},
        {R"(["a"])", Incoming::Kind::Invalid, kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"a"})", Incoming::Kind::Invalid,
         kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"a"})", Incoming::Kind::Invalid, kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1,"method":7})", Incoming::Kind::Invalid, kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1,"method":"a","params":"text"})", Incoming::Kind::Invalid,
         kInvalidRequest},
        {R"({"jsonrpc":"2.0","id":1})", Incoming::Kind::Invalid, kInvalidRequest},
    };
    for (const MessageCase& test : cases) {
        const Incoming message = parseMessage(test.body);
        EXPECT_EQ(message.kind, test.kind) << test.body;
        EXPECT_EQ(message.errorCode, test.errorCode) << test.body;
    }
    // An invalid request keeps its id, so that its error answer names it.
    EXPECT_EQ(parseMessage(R"({"jsonrpc":"2.0","id":9,"method":7})").id, 9);
}

TEST(JsonRpc, SendsTextsThatAreNotUtf8Replaced) {
    // Parsing the sent body back is part of the check, as the parser rejects text that is not
    // UTF-8. The byte FF must therefore have been replaced by U+FFFD, which is EF BF BD in UTF-8.
    const Json sent = Json::parse(errorMessage(1, kInvalidParams, "bad \xff byte"));
    EXPECT_EQ(sent["error"]["message"], "bad \xEF\xBF\xBD byte");
    EXPECT_EQ(sent["error"]["code"], kInvalidParams);
}

}  // namespace
}  // namespace qz::rpc
