// Reading files in other encodings through the posix profile store: Shift-JIS trail bytes that
// look like syntax, byte-order marks, and files of arbitrary bytes, read safely and left alone.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "StoreTestSupport.h"
#include "fakes/FakeCodePage.h"
#include "platform/posix/codepage/IconvCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/Cp932Mapping.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using test::Hex;
using test_support::Bytes;

constexpr DWORD kBuffer = 32767;

TEST(StoreShiftJis, TrailBytesThatLookLikeSyntax) {
  IconvCodePage sjis(932);
  test::TempDir dir;
  std::string path = (dir / "sjis.ini").string();
  // 表 is 95 5C (a backslash as trail byte), ソ is 83 5C, ゼ is 83 5B ('['), 望 is 96 5D (']').
  const std::string hyo = "\x95\x5C";
  const std::string so = "\x83\x5C";
  const std::string ze = "\x83\x5B";
  const std::string bou = "\x96\x5D";
  test::WriteFileBytes(path, "[" + hyo + bou + "]\r\n" + ze + "=" + so + bou + "\r\n" + hyo + "=" +
                                 ze + "\r\n[" + bou + "]\r\nK=" + hyo + "\r\n");
  PosixProfileStore store(sjis);
  std::string buffer(64, '\0');
  struct Case {
    std::string section, key, expected;
  };
  const Case cases[] = {{hyo + bou, ze, so + bou},
                        {hyo + bou, hyo, ze},
                        {bou, "K", hyo},
                        {" " + bou + " ", "k", hyo}};
  for (const Case& c : cases) {
    DWORD n = store.GetPrivateProfileStringA(c.section.c_str(), c.key.c_str(), "d", buffer.data(),
                                             64, path.c_str());
    EXPECT_EQ(buffer.substr(0, n), c.expected) << "key of " << c.key.size() << " bytes";
  }
  DWORD n = store.GetPrivateProfileSectionNamesA(buffer.data(), 64, path.c_str());
  EXPECT_EQ(buffer.substr(0, n + 1), hyo + bou + '\0' + bou + '\0' + '\0');

  // A cut never splits a two-byte character: 3 bytes of room hold one of the two.
  n = store.GetPrivateProfileStringA(bou.c_str(), "K", "", buffer.data(), 64, path.c_str());
  ASSERT_EQ(n, 2u);
  test::WriteFileBytes(path, "[S]\r\nK=" + hyo + hyo + "\r\n");
  std::string small(5, '\x7F');
  n = store.GetPrivateProfileStringA("S", "K", "", small.data(), 4, path.c_str());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(small.substr(0, 3), hyo + '\0');
  EXPECT_EQ(small[4], '\x7F');

  // A write of such names finds them again and keeps the file in Shift-JIS.
  EXPECT_EQ(store.WritePrivateProfileStringA(hyo.c_str(), so.c_str(), bou.c_str(), path.c_str()),
            1);
  EXPECT_EQ(test::ReadFileBytes(path),
            "[S]\r\nK=" + hyo + hyo + "\r\n[" + hyo + "]\r\n" + so + "=" + bou + "\r\n");
  EXPECT_EQ(store.WritePrivateProfileStringA(hyo.c_str(), so.c_str(), ze.c_str(), path.c_str()), 1);
  EXPECT_EQ(test::ReadFileBytes(path),
            "[S]\r\nK=" + hyo + hyo + "\r\n[" + hyo + "]\r\n" + so + "=" + ze + "\r\n");
}

TEST(StoreByteOrderMarks, ReadAsUnicodeHandedOverInTheCodePage) {
  IconvCodePage sjis(932);
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  std::string path = (dir / "bom.ini").string();
  // 値 is E5 80 A4 in UTF-8, U+5024, 92 6C in Shift-JIS; 表 is U+8868.
  const std::string utf8File = "\xEF\xBB\xBF[\xE8\xA1\xA8]\r\nK=\xE5\x80\xA4\r\n";
  const std::string utf16File = Bytes("\xFF\xFE[\0\x68\x88]\0\r\0\n\0K\0=\0\x24\x50\r\0\n\0");
  struct Case {
    const char* name;
    const std::string& file;
    const CodePage& codePage;
    std::string section, expected;
  };
  const Case cases[] = {
      {"UTF-8 mark, Shift-JIS", utf8File, sjis, "\x95\x5C", "\x92\x6C"},
      {"UTF-8 mark, UTF-8", utf8File, utf8, "\xE8\xA1\xA8", "\xE5\x80\xA4"},
      {"UTF-16 mark, Shift-JIS", utf16File, sjis, "\x95\x5C", "\x92\x6C"},
      {"UTF-16 mark, UTF-8", utf16File, utf8, "\xE8\xA1\xA8", "\xE5\x80\xA4"},
  };
  for (const Case& c : cases) {
    test::WriteFileBytes(path, c.file);
    PosixProfileStore store(c.codePage);
    std::string buffer(32, '\0');
    DWORD n =
        store.GetPrivateProfileStringA(c.section.c_str(), "k", "", buffer.data(), 32, path.c_str());
    EXPECT_EQ(buffer.substr(0, n), c.expected) << c.name;
    n = store.GetPrivateProfileSectionNamesA(buffer.data(), 32, path.c_str());
    EXPECT_EQ(buffer.substr(0, n), c.section + '\0') << c.name;
  }
}

// In a UTF-8 locale a name that is not UTF-8 (the byte FF) is written and read back as the same
// bytes, in a file of each encoding, as a value, a key and a section; and a second write finds
// it again. A UTF-16 file holds such a byte as the lone surrogate that stands for it.
TEST(StoreByteOrderMarks, NamesThatAreNotUtf8ComeBackAsTheSameBytes) {
  IconvCodePage utf8(65001);
  test::TempDir dir;
  const std::string path = (dir / "bytes.ini").string();
  struct Case {
    const char* name;
    std::string file;
    std::string held;  // how the file holds the value d/<FF>
  };
  const Case cases[] = {
      {"no mark", "[S]\r\n", "d/\xFF"},
      {"UTF-8 mark", "\xEF\xBB\xBF[S]\r\n", "d/\xFF"},
      {"UTF-16 mark", Bytes("\xFF\xFE[\0S\0]\0\r\0\n\0"), Bytes("d\0/\0\xFF\xDC")},
  };
  const std::string name = "d/\xFF", other = "d/\xFE", replacement = "d/\xEF\xBF\xBD";
  for (const Case& c : cases) {
    test::WriteFileBytes(path, c.file);
    PosixProfileStore store(utf8);
    ASSERT_EQ(store.WritePrivateProfileStringA("S", "K", name.c_str(), path.c_str()), 1) << c.name;
    ASSERT_EQ(store.WritePrivateProfileStringA(name.c_str(), other.c_str(), "1", path.c_str()), 1)
        << c.name;
    ASSERT_EQ(store.WritePrivateProfileStringA(name.c_str(), name.c_str(), "2", path.c_str()), 1)
        << c.name;
    EXPECT_NE(test::ReadFileBytes(path).find(c.held), std::string::npos) << c.name;
    PosixProfileStore fresh(utf8);
    std::string buffer(64, '\0');
    DWORD n = fresh.GetPrivateProfileStringA("S", "K", "", buffer.data(), 64, path.c_str());
    EXPECT_EQ(Hex(buffer.substr(0, n)), Hex(name)) << c.name;
    n = fresh.GetPrivateProfileStringA(name.c_str(), other.c_str(), "", buffer.data(), 64,
                                       path.c_str());
    EXPECT_EQ(buffer.substr(0, n), "1") << c.name << ": FE and FF are two keys";
    n = fresh.GetPrivateProfileStringA(name.c_str(), name.c_str(), "", buffer.data(), 64,
                                       path.c_str());
    EXPECT_EQ(buffer.substr(0, n), "2") << c.name;
    n = fresh.GetPrivateProfileStringA(replacement.c_str(), name.c_str(), "none", buffer.data(), 64,
                                       path.c_str());
    EXPECT_EQ(buffer.substr(0, n), "none") << c.name << ": U+FFFD names another section";
  }
}

// Any bytes read without a crash or a hang, give defaults where nothing is valid, and are left
// as they are.
TEST(StoreBadInput, ArbitraryBytesReadSafely) {
  IconvCodePage sjis(932);
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  std::string path = (dir / "bad.ini").string();
  std::mt19937 random(12345);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  const std::pair<const char*, std::string> files[] = {
      {"NUL bytes", Bytes("[S\0]\r\nK\0=\0v\r\n\0\0[T\r\n[T]\r\nA=1\r\n\0\0")},
      {"10 MB line", "[S]\r\nK=" + std::string(10 * 1024 * 1024, 'x')},
      {"10 MB line of lead bytes", "[S]\r\nK=" + std::string(10 * 1024 * 1024, '\x95')},
      {"invalid Shift-JIS", "[\x80\xA0\xFD]\r\nK=\xFF\xFE\x81\r\n[T]\r\nA=1\r\n"},
      {"lone lead byte at the end", "[T]\r\nA=1\r\nB=\x95"},
      {"UTF-8 mark, invalid UTF-8", "\xEF\xBB\xBF[T]\r\nA=1\r\nB=\xC3\x28\xF0\r\n"},
      {"UTF-16 mark, odd length", Bytes("\xFF\xFE[\0T\0]\0\n\0A\0=\0"
                                        "1\0\x00\xD8\x41")},
      {"random bytes", noise},
      {"only breaks", std::string(1000, '\r') + std::string(1000, '\n')},
      {"brackets", "[[[]]]]\r\n[\r\n]\r\n[]\r\n=\r\n==\r\n"},
  };
  for (const CodePage* codePage :
       {static_cast<const CodePage*>(&sjis), static_cast<const CodePage*>(&utf8)}) {
    for (const auto& [name, bytes] : files) {
      test::WriteFileBytes(path, bytes);
      struct stat before;
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      PosixProfileStore store(*codePage);
      std::string buffer(kBuffer, '\0');
      store.GetPrivateProfileSectionNamesA(buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileSectionA("S", buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileStringA("S", "K", "d", buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileStringA("S", nullptr, "d", buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileIntA("S", "K", 3, path.c_str());
      DWORD n = store.GetPrivateProfileStringA("T", "A", "d", buffer.data(), kBuffer, path.c_str());
      if (bytes.find("[T]") != std::string::npos) {
        EXPECT_EQ(buffer.substr(0, n), "1") << name;
      }
      n = store.GetPrivateProfileStringA("none", "none", "dd", buffer.data(), kBuffer,
                                         path.c_str());
      EXPECT_EQ(buffer.substr(0, n), "dd") << name;
      struct stat after;
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino) << name << ": the file was rewritten";
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << name;
      EXPECT_EQ(test::ReadFileBytes(path), bytes) << name;
    }
  }
}

}  // namespace
}  // namespace velmora::platform::posix
