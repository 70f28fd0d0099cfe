// Any bytes as what a client writes to the language server over one session: the bytes are fed
// to the frame reader in pieces whose sizes the first byte chooses, every frame goes to the
// server, and its answers are read back as JSON. The session starts initialized, so that the
// bytes reach the requests at once; the server must survive whatever follows, exit included.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/frame_stream.h"
#include "fuzz/fuzz_support.h"
#include "lsp/language_server.h"
#include "rpc/framing.h"
#include "rpc/json_rpc.h"

namespace {

constexpr std::string_view kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"capabilities":{}}})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t piece = 1;
    if (!bytes.empty()) {
        piece = 1 + static_cast<std::uint8_t>(bytes.front()) * 7;
        bytes.remove_prefix(1);
    }
    qz::lsp::LanguageServer server([](const std::string& body) {
        const qz::rpc::Json answer = qz::rpc::Json::parse(body, nullptr, false);
        qz::fuzz::require(answer.is_object(), "every answer is a JSON object");
        qz::fuzz::require(answer.value("jsonrpc", "") == "2.0", "every answer is JSON-RPC 2.0");
    });
    qz::rpc::FrameReader reader;
    reader.feed(qz::rpc::frame(kInitialize));
    qz::fuzz::feedInPieces(
        reader, bytes, piece, [&] { return server.exited(); },
        [&](const qz::rpc::Frame& frame) { server.receive(frame); });
    return 0;
}
