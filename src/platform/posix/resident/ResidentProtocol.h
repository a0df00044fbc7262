// The messages between the velmora command and a resident velmora: a request that carries a
// command line and the world it was typed in, and the replies to it. Each message is a frame:
// a magic word, the protocol's version and the payload's length (32-bit, little-endian), then
// the payload; every count and length is bounded, so a reader never takes more than it allows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::platform::posix::resident {

inline constexpr uint32_t kProtocolVersion = 1;
inline constexpr std::string_view kRequestMagic = "VLMQ";
inline constexpr std::string_view kReplyMagic = "VLMA";
inline constexpr size_t kFrameHeaderBytes = 12;
// A command line and an environment as the kernel takes them fit (6 MiB at most), with room.
inline constexpr size_t kMaxRequestBytes = size_t{8} * 1024 * 1024;
inline constexpr size_t kMaxStrings = 200000;
inline constexpr size_t kMaxReplyBytes = 64 * 1024;

// What a client hands over; its working folder travels beside it as a descriptor.
struct Request {
  std::string version;                   // the client's program version
  std::string executable;                // the client's program file
  std::vector<std::string> args;         // the arguments after the program's name
  std::vector<std::string> environment;  // "NAME=value" entries
};

enum class ReplyKind : uint32_t {
  kAccepted = 1,  // the dialog is being shown; kDone follows
  kDone = 2,      // the dialog has ended with code
  kDeclined = 3,  // not served here (another display, busy, ...): the client does it itself
  kRefused = 4,   // a request that is not taken (malformed, another user): message says why
};

struct Reply {
  ReplyKind kind = ReplyKind::kDone;
  int32_t code = 0;
  std::string message;  // UTF-8, for the user
};

// A whole frame: header and payload.
std::string EncodeRequest(const Request& request);
std::string EncodeReply(const Reply& reply);

// The payload's length from a frame's header, or nothing (with the reason) when the magic, the
// version or the length is not what magic and maxPayload allow.
std::optional<size_t> PayloadLength(std::string_view header, std::string_view magic,
                                    size_t maxPayload, std::string* error);

// The payload read back, or nothing with the reason.
std::optional<Request> DecodeRequest(std::string_view payload, std::string* error);
std::optional<Reply> DecodeReply(std::string_view payload, std::string* error);

}  // namespace velmora::platform::posix::resident
