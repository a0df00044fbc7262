// Writing and reading the frames of the resident protocol, every length checked before use.
#include "platform/posix/resident/ResidentProtocol.h"

namespace velmora::platform::posix::resident {

namespace {

// Lowest byte first whatever the machine's own order: 258 (0x102) becomes 02 01 00 00. Reader::U32
// is the inverse.
void PutU32(std::string& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(value >> shift));
}

// The length goes first, with no terminator, so a text may hold any byte; "ab" takes 4 + 2 bytes.
void PutString(std::string& out, std::string_view text) {
  PutU32(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

void PutStrings(std::string& out, const std::vector<std::string>& texts) {
  PutU32(out, static_cast<uint32_t>(texts.size()));
  for (const std::string& text : texts) PutString(out, text);
}

// The magic's 4 bytes and two 32-bit numbers make up the kFrameHeaderBytes (12) that ReceiveFrame
// reads before it knows the length.
std::string Frame(std::string_view magic, const std::string& payload) {
  std::string frame(magic);
  PutU32(frame, kProtocolVersion);
  PutU32(frame, static_cast<uint32_t>(payload.size()));
  return frame + payload;
}

// Reads a payload front to back; the first shortfall sets error and every later read fails.
class Reader {
 public:
  // Only a view is kept: the bytes must outlive the reader.
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  bool U32(uint32_t* value) {
    if (!Need(4)) return false;
    *value = 0;
    // Through unsigned char first: where char is signed, a byte like 0xF0 would otherwise spread
    // its sign over the higher bits.
    for (int i = 0; i < 4; ++i) {
      *value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
    }
    at_ += 4;
    return true;
  }
  bool String(std::string* text) {
    uint32_t size = 0;
    // The announced size is held against what is left before anything is copied, so a huge length
    // costs no memory.
    if (!U32(&size) || !Need(size)) return false;
    text->assign(bytes_.substr(at_, size));
    at_ += size;
    return true;
  }
  // The budget is shared by the lists of one message and shrinks with each: after 10 arguments the
  // environment may have 199990 entries. It is checked before resize, so that a count of four
  // billion in a tiny payload allocates nothing.
  bool Strings(std::vector<std::string>* texts, size_t* budget) {
    uint32_t count = 0;
    if (!U32(&count)) return false;
    if (count > *budget) return Fail("too many strings");
    *budget -= count;
    texts->resize(count);
    for (std::string& text : *texts) {
      if (!String(&text)) return false;
    }
    return true;
  }
  bool AtEnd() { return at_ == bytes_.size() || Fail("bytes after the end"); }
  // Returns false so that a check can end in "|| Fail(...)". The first reason is kept, as it is
  // the one nearest the cause.
  bool Fail(const char* why) {
    if (error_.empty()) error_ = why;
    return false;
  }
  const std::string& error() const { return error_; }

 private:
  // at_ moves only after a check here, so it never passes the end and the subtraction cannot wrap.
  // Adding size to at_ instead could overflow where size_t has 32 bits.
  bool Need(size_t size) { return bytes_.size() - at_ >= size || Fail("truncated"); }

  std::string_view bytes_;
  size_t at_ = 0;
  std::string error_;
};

}  // namespace

// The order of the fields is the format: DecodeRequest reads them in the same order, and a change
// to either side needs the other and a new kProtocolVersion.
std::string EncodeRequest(const Request& request) {
  std::string payload;
  PutString(payload, request.version);
  PutString(payload, request.executable);
  PutStrings(payload, request.args);
  PutStrings(payload, request.environment);
  return Frame(kRequestMagic, payload);
}

std::string EncodeReply(const Reply& reply) {
  std::string payload;
  PutU32(payload, static_cast<uint32_t>(reply.kind));
  PutU32(payload, static_cast<uint32_t>(reply.code));
  // Cut so that the client's bound always holds: 65520 bytes of text and 12 for kind, code and
  // length give 65532, under the 65536 that kMaxReplyBytes allows.
  PutString(payload, reply.message.substr(0, kMaxReplyBytes - 16));
  return Frame(kReplyMagic, payload);
}

std::optional<size_t> PayloadLength(std::string_view header, std::string_view magic,
                                    size_t maxPayload, std::string* error) {
  // A header too short for the magic gives an empty view here, since substr past the end would
  // throw; the first check below then rejects it.
  Reader reader(header.size() >= magic.size() ? header.substr(magic.size()) : std::string_view());
  uint32_t version = 0;
  uint32_t length = 0;
  // The order matters: the version is read only behind a matching magic, and the length only under
  // a known version, as another version could lay out the rest differently.
  if (header.size() != kFrameHeaderBytes || !header.starts_with(magic)) {
    *error = "not a velmora message";
  } else if (!reader.U32(&version) || version != kProtocolVersion) {
    *error =
        "protocol version " + std::to_string(version) + ", not " + std::to_string(kProtocolVersion);
  } else if (!reader.U32(&length) || length > maxPayload) {
    *error =
        "message of " + std::to_string(length) + " bytes, more than " + std::to_string(maxPayload);
  } else {
    return length;
  }
  return std::nullopt;
}

std::optional<Request> DecodeRequest(std::string_view payload, std::string* error) {
  Reader reader(payload);
  Request request;
  size_t budget = kMaxStrings;
  // The chain stops at the first read that fails, so nothing is taken from a position that no
  // longer fits. AtEnd comes last and rejects a payload with more in it than the fields.
  if (reader.String(&request.version) && reader.String(&request.executable) &&
      reader.Strings(&request.args, &budget) && reader.Strings(&request.environment, &budget) &&
      reader.AtEnd()) {
    for (const std::string& entry : request.environment) {
      // Arguments and environment entries are C strings to the system: one with a NUL inside would
      // be cut short there and mean something else than was sent.
      if (entry.find('=') == std::string::npos || entry.find('\0') != std::string::npos) {
        *error = "an environment entry without a name and value";
        return std::nullopt;
      }
    }
    for (const std::string& arg : request.args) {
      if (arg.find('\0') != std::string::npos) {
        *error = "an argument with a NUL";
        return std::nullopt;
      }
    }
    return request;
  }
  *error = reader.error();
  return std::nullopt;
}

std::optional<Reply> DecodeReply(std::string_view payload, std::string* error) {
  Reader reader(payload);
  Reply reply;
  uint32_t kind = 0;
  uint32_t code = 0;
  if (reader.U32(&kind) && reader.U32(&code) && reader.String(&reply.message) && reader.AtEnd()) {
    // Checked before the cast, so that a Reply never holds a kind outside the enumeration.
    if (kind < 1 || kind > 4) {
      *error = "unknown reply " + std::to_string(kind);
      return std::nullopt;
    }
    reply.kind = static_cast<ReplyKind>(kind);
    // The way back from EncodeReply's cast: a code of -1 travels as 0xFFFFFFFF and is -1 again
    // here.
    reply.code = static_cast<int32_t>(code);
    return reply;
  }
  *error = reader.error();
  return std::nullopt;
}

}  // namespace velmora::platform::posix::resident
