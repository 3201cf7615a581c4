/*
 * Tests the frame channel in three layers: message checks on plain structs, the listening socket
 * in a temporary folder, and traffic over a connected socket pair. In the last layer, buffers are
 * created on one side, passed as descriptors and mapped on the other, where size and seals are
 * checked before the memory is used. Refused calls leave their reason in `why`, which several
 * tests search for a telling word.
 */
#include "desktop/plasma/frame_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pg::plasma {
namespace {

// A valid baseline: the bad cases below start from it and spoil one thing, so a refusal can be put
// down to that field.
Message state(int width, int height) {
  Message m = makeMessage(Kind::kState);
  setScreenName(m, "Virtual-1");
  m.width = width;
  m.height = height;
  m.shown = 1;
  return m;
}

Message buffers(uint32_t w, uint32_t h, uint32_t stride) {
  Message m = makeMessage(Kind::kBuffers);
  m.pixelWidth = w;
  m.pixelHeight = h;
  m.stride = stride;
  return m;
}

TEST(FrameProtocol, ChecksEverySizeTheOtherSideSends) {
  struct Case {
    const char* name;
    Message m;
    int fds;
    bool ok;
  };
  Message badMagic = state(1280, 800);
  badMagic.magic = 0;
  Message unterminated = state(1280, 800);
  // Fills the whole field, leaving no terminating zero for a reader to stop at.
  std::memset(unterminated.screen, 'a', kScreenNameSize);
  Message badScale = state(1280, 800);
  badScale.scale120 = 0;
  Message farAway = state(1280, 800);
  farAway.x = kMaxSide + 1;
  Message badShown = state(1280, 800);
  badShown.shown = 7;
  Message frame = makeMessage(Kind::kFrame);
  Message noSuchBuffer = makeMessage(Kind::kRelease);
  // Buffers are numbered from 0, so the count itself is the first index out of range.
  noSuchBuffer.buffer = kBufferCount;
  Message unknown = makeMessage(Kind::kState);
  unknown.kind = 99;
  // At four bytes a pixel, a row of 1280 needs 5120 bytes. 5116 is one pixel short, and 5122 is
  // long enough but no multiple of four. The too wide case has a matching stride, so that only its
  // width is at fault.
  const Case cases[] = {
      {"state", state(1280, 800), 0, true},
      {"wrong magic", badMagic, 0, false},
      {"zero width", state(0, 800), 0, false},
      {"too tall", state(1280, kMaxSide + 1), 0, false},
      {"negative height", state(1280, -5), 0, false},
      {"name without end", unterminated, 0, false},
      {"scale zero", badScale, 0, false},
      {"position far away", farAway, 0, false},
      {"shown not a flag", badShown, 0, false},
      {"state with a descriptor", state(1280, 800), 1, false},
      {"buffers", buffers(1280, 800, 5120), 2, true},
      {"buffers with one descriptor", buffers(1280, 800, 5120), 1, false},
      {"stride below a row", buffers(1280, 800, 5116), 2, false},
      {"stride unaligned", buffers(1280, 800, 5122), 2, false},
      {"pixels too wide", buffers(kMaxSide + 1, 800, (kMaxSide + 1) * 4), 2, false},
      {"frame", frame, 0, true},
      {"no such buffer", noSuchBuffer, 0, false},
      {"unknown kind", unknown, 0, false},
  };
  // checkMessage returns null for a good message and a reason otherwise, hence the comparison with
  // nullptr.
  for (const Case& c : cases)
    EXPECT_EQ(checkMessage(c.m, sizeof(Message), c.fds) == nullptr, c.ok) << c.name;
  EXPECT_NE(checkMessage(state(10, 10), sizeof(Message) - 1, 0), nullptr) << "short packet";
  EXPECT_EQ(bufferBytes(buffers(1280, 800, 5120)), 5120u * 800u);
}

TEST(FrameProtocol, ScreenNamesStayInsideTheirField) {
  Message m;
  setScreenName(m, std::string(200, 'x'));
  // The name is cut to leave the last byte for the terminating zero.
  EXPECT_EQ(screenName(m).size(), kScreenNameSize - 1);
  // A shorter name over a longer one must leave none of the old characters readable.
  setScreenName(m, "DP-1");
  EXPECT_EQ(screenName(m), "DP-1");
}

TEST(FrameChannel, RuntimeFolderMustBePrivate) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("pg-runtime-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string why;
  // Set with chmod because the mode create_directories gives depends on the umask.
  chmod(dir.c_str(), 0755);
  EXPECT_EQ(socketPath(dir.c_str(), why), "") << "a folder others may enter";
  EXPECT_NE(why.find("not private"), std::string::npos);
  chmod(dir.c_str(), 0700);
  EXPECT_EQ(socketPath(dir.c_str(), why), (dir / kSocketName).string());
  EXPECT_EQ(socketPath(nullptr, why), "");
  EXPECT_EQ(socketPath("relative/dir", why), "");
  EXPECT_EQ(socketPath((dir / "missing").c_str(), why), "");

  // A file squatting on the name is not replaced; a stale socket is.
  const std::string path = socketPath(dir.c_str(), why);
  { std::ofstream(path) << "not a socket"; }
  EXPECT_FALSE(listenAt(path, why));
  std::filesystem::remove(path);
  // Kept open through the next check, which needs a live listener behind the name.
  Fd first = listenAt(path, why);
  ASSERT_TRUE(first) << why;
  EXPECT_FALSE(listenAt(path, why)) << "a live socket belongs to the other process";
  EXPECT_NE(why.find("another process"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Closing a Unix socket does not remove its file, so the name stays with nobody listening: the
  // stale case.
  first.reset();
  EXPECT_TRUE(listenAt(path, why)) << "stale socket replaced: " << why;
  std::filesystem::remove_all(dir);
}

class FrameChannelPair : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    // SEQPACKET keeps packet boundaries, so a short send arrives as one short packet. NONBLOCK
    // lets a receive with nothing waiting return at once instead of hanging the test.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, fds), 0);
    a.reset(fds[0]);
    b.reset(fds[1]);
  }
  Fd a, b;
};

TEST_F(FrameChannelPair, BuffersCrossWithTheirDescriptorsAndMapReadOnly) {
  std::string why;
  SharedBuffer made[kBufferCount];
  // 64 pixels of four bytes make the stride of 256, and 32 rows make buffers of 8192 bytes.
  const Message m = buffers(64, 32, 256);
  for (auto& buffer : made) {
    buffer = SharedBuffer::create(bufferBytes(m), why);
    ASSERT_TRUE(buffer) << why;
  }
  made[1].data()[100] = 42;
  const int fds[] = {made[0].fd(), made[1].fd()};
  ASSERT_TRUE(sendMessage(a.get(), m, fds, kBufferCount));

  Message got;
  Fd received[kBufferCount];
  ASSERT_EQ(receiveMessage(b.get(), got, received, why), Received::kMessage) << why;
  EXPECT_EQ(got.stride, 256u);
  // The second buffer is the one written to, so finding 42 in it also shows that the descriptors
  // arrived in order.
  SharedBuffer mapped = SharedBuffer::map(std::move(received[1]), bufferBytes(got), why);
  ASSERT_TRUE(mapped) << why;
  EXPECT_EQ(mapped.data()[100], 42);
  made[1].data()[101] = 7;  // shared, not copied
  EXPECT_EQ(mapped.data()[101], 7);
  // The sender cannot take the pages away under the reader.
  EXPECT_NE(ftruncate(made[1].fd(), 16), 0);
  // Both descriptors came with the one message, so nothing is left in the queue.
  EXPECT_EQ(receiveMessage(b.get(), got, received, why), Received::kNone);
  EXPECT_TRUE(peerIsSelf(b.get(), why)) << why;
}

TEST_F(FrameChannelPair, BufferSmallerThanClaimedOrUnsealedIsRefused) {
  std::string why;
  SharedBuffer small = SharedBuffer::create(1024, why);
  ASSERT_TRUE(small);
  // map() takes over the Fd it is given, so it gets a duplicate and `small` keeps its own. The
  // buffer holds 1024 bytes against 4096 claimed; touching pages past its end would raise SIGBUS.
  EXPECT_FALSE(SharedBuffer::map(Fd(dup(small.fd())), 4096, why));
  EXPECT_NE(why.find("smaller"), std::string::npos);
  // Given the full 4096 bytes, so that the missing seals are the only ground for refusal.
  Fd loose(memfd_create("loose", MFD_CLOEXEC));
  ASSERT_EQ(ftruncate(loose.get(), 4096), 0);
  EXPECT_FALSE(SharedBuffer::map(std::move(loose), 4096, why));
  EXPECT_NE(why.find("sealed"), std::string::npos);
}

TEST_F(FrameChannelPair, MessagesWithWrongDescriptorsOrSizesAreRejected) {
  std::string why;
  Message got;
  Fd received[kBufferCount];
  // A frame must not carry descriptors; the ones it carries are closed.
  Fd extra(memfd_create("extra", MFD_CLOEXEC));
  const int one[] = {extra.get()};
  ASSERT_TRUE(sendMessage(a.get(), makeMessage(Kind::kFrame), one, 1));
  EXPECT_EQ(receiveMessage(b.get(), got, received, why), Received::kInvalid);
  EXPECT_FALSE(received[0]);
  // A short packet.
  const char junk[10] = {};
  // Sent with plain send(), since sendMessage() takes a whole Message and could not produce ten
  // bytes.
  ASSERT_EQ(send(a.get(), junk, sizeof junk, 0), ssize_t(sizeof junk));
  EXPECT_EQ(receiveMessage(b.get(), got, received, why), Received::kInvalid);
  EXPECT_EQ(why, "wrong size");
  // Nothing waiting, then the peer gone.
  EXPECT_EQ(receiveMessage(b.get(), got, received, why), Received::kNone);
  a.reset();
  EXPECT_EQ(receiveMessage(b.get(), got, received, why), Received::kClosed);
  // Writing to a closed peer has to come back as false; an unsuppressed SIGPIPE would end the test
  // process.
  EXPECT_FALSE(sendMessage(b.get(), makeMessage(Kind::kRelease)));
}

}  // namespace
}  // namespace pg::plasma
