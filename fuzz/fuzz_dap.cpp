// Any bytes as what a client writes to the debug adapter over one session, after an initialize
// and a launch of a small program with a function that the target sends itself (stopping on
// entry when the first byte is odd): the bytes are fed to the frame reader in pieces whose size
// the first byte chooses, and every answer must be a protocol message. The program runs on the
// adapter's run thread while the bytes arrive; the session ends as the input does.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "dap/debug_adapter.h"
#include "fuzz/frame_stream.h"
#include "fuzz/fuzz_support.h"
#include "rpc/framing.h"
#include "rpc/json_rpc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::uint8_t choice = 0;
    if (!bytes.empty()) {
        choice = static_cast<std::uint8_t>(bytes.front());
        bytes.remove_prefix(1);
    }
    const std::size_t piece = 1 + choice * 7;
    // A launch may change the working folder; the next input starts where this one did.
    const std::filesystem::path folder = std::filesystem::current_path();
    {
        qz::dap::DebugAdapter adapter([](const std::string& body) {
            const qz::rpc::Json message = qz::rpc::Json::parse(body, nullptr, false);
            qz::fuzz::require(message.is_object(), "every message is a JSON object");
            qz::fuzz::require(message.contains("seq") && message.contains("type"),
                              "every message has a seq and a type");
        });
        qz::rpc::FrameReader reader;
        reader.feed(qz::rpc::frame(
            R"({"seq":1,"type":"request","command":"initialize","arguments":{"adapterID":"qz"}})"));
        reader.feed(qz::rpc::frame(
            std::string(R"({"seq":2,"type":"request","command":"launch","arguments":)") +
            R"({"program":"tests/editors/debuggee.qz","maxSteps":100000,"stopOnEntry":)" +
            ((choice & 1) != 0 ? "true" : "false") + "}}"));
        qz::fuzz::feedInPieces(
            reader, bytes, piece, [&] { return adapter.finished(); },
            [&](const qz::rpc::Frame& frame) { adapter.receive(frame); });
    }
    std::filesystem::current_path(folder);
    return 0;
}
