// The resident room: the frames read back and every malformed one refused, the socket and its
// folder made private and refused when they are not the user's, the peer check against a
// process of another uid, and a client that finds no server.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/posix/resident/ResidentChannel.h"
#include "platform/posix/resident/ResidentClient.h"
#include "platform/posix/resident/ResidentProtocol.h"
#include "platform/posix/resident/ResidentServer.h"
#include "platform/posix/resident/ResidentSocket.h"
#include "posix/start/StarterProcessSupport.h"
#include "support/TempDir.h"

namespace velmora::platform::posix::resident {
namespace {

using starter_test::ScopedEnv;
using namespace std::chrono_literals;

// The encoders return a whole frame, header first, while the decoders take only what follows the
// header.
std::string Payload(const std::string& frame) {
  return frame.substr(kFrameHeaderBytes);
}

// Four bytes, lowest first: U32(258) gives 02 01 00 00. The cast keeps the low eight bits of each
// shifted value.
std::string U32(uint32_t value) {
  std::string bytes;
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>(value >> shift));
  return bytes;
}

TEST(ResidentProtocol, RequestsAndRepliesReadBackAndMalformedOnesAreRefused) {
  // The values are those that a careless coding would lose: bytes that are not UTF-8, an empty
  // argument at the end, a variable with an empty value and one with a second "=" in it.
  const Request request{"1.2.3",
                        "/usr/bin/velmora",
                        {"ed %1", std::string("\xff\xfe", 2), ""},
                        {"HOME=/home/a", "EMPTY=", "X=a=b"}};
  std::string error;
  std::optional<Request> back = DecodeRequest(Payload(EncodeRequest(request)), &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->version, request.version);
  EXPECT_EQ(back->executable, request.executable);
  EXPECT_EQ(back->args, request.args);
  EXPECT_EQ(back->environment, request.environment);
  // A negative code, so that its sign has to survive the way through the bytes.
  const Reply reply{ReplyKind::kDone, -3, "終わり"};
  std::optional<Reply> replyBack = DecodeReply(Payload(EncodeReply(reply)), &error);
  ASSERT_TRUE(replyBack) << error;
  EXPECT_EQ(replyBack->kind, ReplyKind::kDone);
  EXPECT_EQ(replyBack->code, -3);
  EXPECT_EQ(replyBack->message, reply.message);

  const std::string good = Payload(EncodeRequest(request));
  struct Case {
    const char* name;
    std::string payload;
  };
  // The length 0xFFFFFFFF would wrap round if it were added to a position in 32 bits. In the case
  // after it, two empty strings take the places of version and executable, so the count of
  // arguments is what goes over the bound.
  const Case cases[] = {
      {"empty", ""},
      {"cut in the middle", good.substr(0, good.size() / 2)},
      {"cut by one byte", good.substr(0, good.size() - 1)},
      {"a byte too many", good + "x"},
      {"a string longer than the rest", U32(0xFFFFFFFF) + "abc"},
      {"more strings than allowed", U32(0) + U32(0) + U32(kMaxStrings + 1)},
      {"an environment entry without =", Payload(EncodeRequest({"1", "/v", {}, {"NOEQUALS"}}))},
      {"an argument with a NUL", Payload(EncodeRequest({"1", "/v", {std::string("a\0b", 3)}, {}}))},
  };
  for (const Case& c : cases) {
    // Emptied for each case, so that a reason left by the one before cannot pass for this one's.
    error.clear();
    EXPECT_FALSE(DecodeRequest(c.payload, &error)) << c.name;
    EXPECT_FALSE(error.empty()) << c.name;
  }
  // Headers: another magic, another version, more than the bound.
  const std::string header = EncodeRequest(request).substr(0, kFrameHeaderBytes);
  EXPECT_TRUE(PayloadLength(header, kRequestMagic, kMaxRequestBytes, &error));
  EXPECT_FALSE(PayloadLength(header, kReplyMagic, kMaxRequestBytes, &error));
  // A header is built from three parts of four bytes: magic, version and payload length. Only the
  // version is wrong here, and the error must say so.
  EXPECT_FALSE(PayloadLength("VLMQ" + U32(2) + U32(0), kRequestMagic, kMaxRequestBytes, &error));
  EXPECT_NE(error.find("version"), std::string::npos) << error;
  // One byte over the bound. The length has to be refused from the header alone, before anything
  // of that size is read.
  EXPECT_FALSE(PayloadLength("VLMQ" + U32(1) + U32(kMaxRequestBytes + 1), kRequestMagic,
                             kMaxRequestBytes, &error));
  // Eight bytes only: the length is missing, so the header is cut short.
  EXPECT_FALSE(PayloadLength("VLMQ" + U32(1), kRequestMagic, kMaxRequestBytes, &error));
}

// Gives each test a runtime folder of its own under a temporary one. Nothing here sets
// XDG_RUNTIME_DIR: the tests do so themselves, since some need it to be absent.
class ResidentSocketTest : public ::testing::Test {
 protected:
  void SetUp() override { ::mkdir(runtime().c_str(), 0700); }
  std::string runtime() const { return (dir_ / "runtime").string(); }
  // This path and the socket's are spelled out here rather than asked of the code under test, so a
  // change of either name makes a test fail.
  std::string folder() const { return runtime() + "/velmora"; }
  std::string socket() const { return folder() + "/socket"; }

  test::TempDir dir_;
  // A listening socket that must outlive the step that opened it; -1 while there is none.
  int leftOpen_ = -1;
};

TEST_F(ResidentSocketTest, FolderAndSocketAreTheUsersAloneFromTheStart) {
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime());
  // LISTEN_PID is how systemd marks sockets it hands over. With it gone from the environment,
  // Listen has to make its own.
  ScopedEnv pid("LISTEN_PID", std::nullopt);
  EXPECT_EQ(SocketPath(), socket());
  Listening listening = Listen();
  ASSERT_NE(listening.fd, -1) << test::Show(listening.error);
  EXPECT_FALSE(listening.fromSystemd);
  struct stat info {};
  // lstat does not follow links, so a link in the folder's place would show its own type and mode.
  ASSERT_EQ(::lstat(folder().c_str(), &info), 0);
  // The mask also takes in the setuid, setgid and sticky bits, so the mode must be 0700 and
  // nothing more.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  ASSERT_EQ(::lstat(socket().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  EXPECT_EQ(FD_CLOEXEC, ::fcntl(listening.fd, F_GETFD) & FD_CLOEXEC);
  // A second server finds the first one live and leaves its socket alone.
  Listening second = Listen();
  EXPECT_EQ(second.fd, -1);
  EXPECT_NE(second.error.find(u"すでにあります"), std::u16string::npos) << test::Show(second.error);
  // Connecting by name shows more than the file being there: had the second server replaced the
  // socket and then given up, nobody would answer.
  const int client = Connect(socket());
  EXPECT_NE(client, -1) << "the first server's socket was taken away";
  if (client != -1) ::close(client);
  ::close(listening.fd);
  // Its socket file stays behind, dead: the next server takes its name.
  Listening next = Listen();
  EXPECT_NE(next.fd, -1) << test::Show(next.error);
  if (next.fd != -1) ::close(next.fd);
}

TEST_F(ResidentSocketTest, AFolderOrNameThatIsNotTheUsersAloneIsRefused) {
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime());
  ScopedEnv pid("LISTEN_PID", std::nullopt);
  const std::string elsewhere = (dir_ / "elsewhere").string();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // The link at the socket's name must stay the last case: the check after the loop reads that
  // link, and each round begins by removing the folder.
  const Case cases[] = {
      {"a link as the folder",
       [&] {
         ::mkdir(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, folder());
       }},
      {"a folder open to others", [&] { ::mkdir(folder().c_str(), 0755); }},
      {"a folder of another user",
       [&] {
         ::mkdir(folder().c_str(), 0700);
         ASSERT_EQ(::chown(folder().c_str(), 65534, 65534), 0);
       }},
      {"a plain file at the socket's name",
       [&] {
         ::mkdir(folder().c_str(), 0700);
         test::WriteFileBytes(socket(), "x");
       }},
      {"a link at the socket's name",
       [&] {
         ::mkdir(folder().c_str(), 0700);
         std::filesystem::create_symlink(elsewhere + "/target", socket());
       }},
  };
  // Giving the folder away in one of the cases takes root, and without it the whole test is
  // skipped, the other cases included.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For a link this removes the link and not what it points to, so the folder elsewhere is
    // cleared by a call of its own.
    std::filesystem::remove_all(folder());
    std::filesystem::remove_all(elsewhere);
    c.arrange();
    Listening listening = Listen();
    EXPECT_EQ(listening.fd, -1);
    EXPECT_FALSE(listening.error.empty());
    // Had the link been followed as the folder, the socket would have been made in here.
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/socket"));
    if (listening.fd != -1) ::close(listening.fd);
  }
  // The link at the socket's name is left as it was.
  EXPECT_EQ(std::filesystem::read_symlink(socket()), elsewhere + "/target");
}

TEST_F(ResidentSocketTest, APeerOfAnotherUidIsRefusedWithAReasonAndTheServerGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another uid";
  ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime());
  ScopedEnv pid("LISTEN_PID", std::nullopt);
  Listening listening = Listen();
  ASSERT_NE(listening.fd, -1) << test::Show(listening.error);
  // Opened up by hand, as only root can: the uid check must hold on its own.
  ::chmod(dir_.path().c_str(), 0711);
  ::chmod(runtime().c_str(), 0711);
  ::chmod(folder().c_str(), 0711);
  ::chmod(socket().c_str(), 0666);
  // Encoded before the fork, so the child has its own copy and the client thread further down can
  // send the same bytes.
  const std::string frame = EncodeRequest({"1", "/v", {"x %1"}, {"HOME=/"}});
  const pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, because a process that has given up root may no longer change it. The
    // child leaves by _exit, which runs no destructors, so it does not take down the test's
    // folder. Codes 10, 11 and 12 tell which step failed.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    const int fd = Connect(socket());
    if (fd == -1) ::_exit(11);
    // The last argument is a descriptor sent along with the frame. The socket fills that place
    // here, since this peer is to be refused for its uid.
    SendFrame(fd, frame, fd);
    Received received = ReceiveFrame(fd, kReplyMagic, kMaxReplyBytes, 10s);
    std::string error;
    std::optional<Reply> reply = DecodeReply(received.payload, &error);
    ::_exit(reply && reply->kind == ReplyKind::kRefused &&
                    reply->message.find("own user") != std::string::npos
                ? 0
                : 12);
  }
  std::string reason;
  pollfd waiting{listening.fd, POLLIN, 0};
  // Waits at most ten seconds for the child to connect. If it failed before that, going straight
  // to Accept could leave the test waiting without end.
  ASSERT_EQ(::poll(&waiting, 1, 10000), 1) << "the other uid's process did not connect";
  Connection refused = Accept(listening.fd, &reason);
  EXPECT_EQ(refused.fd(), -1);
  EXPECT_NE(reason.find("uid 65534"), std::string::npos) << reason;
  int status = 0;
  // The child has read the refusal by the time it ends, so its exit status tells whether the
  // reason reached the client as well as the server.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  // The next client of the user's own is served.
  std::thread client([&] {
    // The client runs in a thread because each side waits for the other: Accept needs the request,
    // and the client then waits for the reply.
    const int fd = Connect(socket());
    const int here = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SendFrame(fd, frame, here);
    ::close(here);
    // Waiting for the reply keeps the socket open until the server has sent it.
    ReceiveFrame(fd, kReplyMagic, kMaxReplyBytes, 10s);
    ::close(fd);
  });
  Connection served = Accept(listening.fd, &reason);
  // An EXPECT and not an ASSERT: leaving the test here would destroy a thread not yet joined,
  // which ends the whole program.
  EXPECT_NE(served.fd(), -1) << reason;
  EXPECT_NE(served.folder(), -1);
  EXPECT_EQ(served.request().args, std::vector<std::string>{"x %1"});
  // Must come before the join, as the client's thread is waiting for this reply and would
  // otherwise hold the join until its ten seconds ran out.
  served.Send({ReplyKind::kDone, 0, {}});
  client.join();
  ::close(listening.fd);
}

TEST_F(ResidentSocketTest, WithoutAServerTheClientDoesTheJobItself) {
  ScopedEnv pid("LISTEN_PID", std::nullopt);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::optional<std::string> runtimeDir;
  };
  const Case cases[] = {
      {"no runtime folder", [] {}, std::nullopt},
      {"no socket", [] {}, runtime()},
      {"a dead socket file",
       [&] {
         // The loop sets the variable only after this step has run, so Listen needs it set here
         // for as long as the step lasts.
         ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime());
         Listening listening = Listen();
         ::close(listening.fd);
       },
       runtime()},
      {"a server that never answers",
       [&] {
         // Listening, but never accepting: the queue takes the client, the reply never comes.
         ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime());
         // Clears away the dead socket of the case before, so this one starts from an empty place.
         std::filesystem::remove_all(folder());
         // Kept open beyond this step: once closed, it would be one more dead socket and not a
         // silent server.
         leftOpen_ = Listen().fd;
       },
       runtime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", c.runtimeDir);
    const auto begin = std::chrono::steady_clock::now();
    const ClientOutcome outcome = RunThroughServer("1", {"x %1"});
    // No code means that no server did the job, which leaves it to the caller; the empty notice
    // means that the user is told nothing of it.
    EXPECT_FALSE(outcome.code);
    EXPECT_TRUE(outcome.notice.empty()) << outcome.notice;
    // The silent server is the case this bound is for: the client has to stop waiting by itself.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 7s);
  }
  if (leftOpen_ != -1) ::close(leftOpen_);
}

}  // namespace
}  // namespace velmora::platform::posix::resident
