// Reading through the posix profile store: the Windows parsing rules, buffers and counts, lists,
// integers, byte-order marks, Shift-JIS and files of arbitrary bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "platform/posix/IconvCodePage.h"
#include "platform/posix/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using test::ReadFileBytes;
using test::WriteFileBytes;

// Default buffer size for value reads. The count a read returns leaves out the closing NUL, so a
// value read into it holds at most 32766 bytes.
constexpr DWORD kBuffer = 32767;

// The bytes of a literal that holds NULs, its closing NUL left out.
template <size_t N>
std::string Bytes(const char (&literal)[N]) {
  // N counts the literal's own closing NUL: "\0\0" has N = 3 and gives two bytes. Building the
  // string from the pointer alone would stop at the first NUL.
  return std::string(literal, N - 1);
}

// Members are built in the order they are declared: path_ needs dir_ and store_ needs utf8_, so
// keep both pairs in this order.
class StoreRead : public ::testing::Test {
 protected:
  // Puts new bytes at the one path the fixture reads. Table tests call it once per row with the
  // same store_, so a store that answered from an earlier row's text would fail them.
  std::string File(const std::string& bytes) {
    WriteFileBytes(path_, bytes);
    return path_;
  }
  // The value as GetString reads it: the first count bytes of a 32,767-byte buffer.
  std::string Get(const char* section, const char* key, const char* fallback = nullptr,
                  DWORD size = kBuffer, DWORD* count = nullptr) {
    // One byte more than the store is told about. The 0x7F left in that last byte shows that
    // nothing was written past the given size.
    std::string buffer(size + 1, '\x7F');
    DWORD n =
        store_.GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, path_.c_str());
    if (count != nullptr) *count = n;
    // The count excludes the closing NUL, so count + 1 must fit in the buffer; with size 0 the
    // count itself must be 0.
    EXPECT_LE(n + (size > 0 ? 1 : 0), size);
    // With size 0 there is no room even for the NUL, and buffer[0] is already the guard byte.
    if (size > 0) {
      EXPECT_EQ(buffer[n], '\0') << "no NUL behind the value";
    }
    EXPECT_EQ(buffer[size], '\x7F') << "wrote behind the buffer";
    // Cut by the returned count, not at the first NUL, so a wrong count shows up in the value.
    return buffer.substr(0, n);
  }

  test::TempDir dir_;
  std::string path_ = (dir_ / "t.ini").string();
  fakes::FakeCodePage utf8_;
  PosixProfileStore store_{utf8_};
};

// One read of one file text. The fields are C strings, so a row cannot hold NUL bytes; fallback
// may be null, which reads as an empty default.
struct ValueCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* fallback;
  const char* expected;
};

TEST_F(StoreRead, ValuesAsWindowsReadsThem) {
  // Most rows pass "d" as the default, so a key that was not found differs from one found empty.
  // Quotes go only as one matching pair around the whole trimmed value: "a"b" gives a"b, while a
  // lone quote or a mixed pair stays. Blanks inside the removed pair are kept.
  const ValueCase cases[] = {
      {"letter case ignored", "[Sec]\r\nKey=v\r\n", "SEC", "key", "d", "v"},
      {"blanks around names and value", "[ Sec ]\r\n  Key  =  v a l  \r\n", "Sec", "Key", "d",
       "v a l"},
      {"caller's blanks removed", "[ Sec ]\r\n  Key  =  v a l  \r\n", " Sec ", " Key ", "d",
       "v a l"},
      {"tabs as blanks", "[\tSec\t]\r\n\tKey\t=\tv\t\r\n", "Sec", "Key", "d", "v"},
      {"double quotes", "[S]\r\nK1=\"abc\"\r\n", "S", "K1", "d", "abc"},
      {"single quotes", "[S]\r\nK2='abc'\r\n", "S", "K2", "d", "abc"},
      {"open quote kept", "[S]\r\nK3=\"abc\r\n", "S", "K3", "d", "\"abc"},
      {"inner quote kept", "[S]\r\nK5=\"a\"b\"\r\n", "S", "K5", "d", "a\"b"},
      {"pair not enclosing", "[S]\r\nK8=\"a b\" c\r\n", "S", "K8", "d", "\"a b\" c"},
      {"blanks inside quotes", "[S]\r\nQ=\"  a  \"\r\n", "S", "Q", "d", "  a  "},
      {"mixed quotes kept", "[S]\r\nM='x\"\r\n", "S", "M", "d", "'x\""},
      {"lone quote kept", "[S]\r\nM=\"\r\n", "S", "M", "d", "\""},
      {"empty quotes", "[S]\r\nK6=\"\"\r\n", "S", "K6", "d", ""},
      {"first key wins", "[S]\r\nK=first\r\nk=second\r\n", "S", "K", "d", "first"},
      {"first section wins", "[S]\r\nA=1\r\n[s]\r\nB=2\r\nA=3\r\n", "S", "A", "d", "1"},
      {"second section unread", "[S]\r\nA=1\r\n[s]\r\nB=2\r\nA=3\r\n", "S", "B", "d", "d"},
      {"line without equals", "[S]\r\nnoequals\r\n", "S", "noequals", "d", "d"},
      {"no comment after value", "[S]\r\nK=v ;x\r\n", "S", "K", "d", "v ;x"},
      {"empty value, default unused", "[S]\r\nE=\r\n", "S", "E", "dflt", ""},
      {"blank value", "[S]\r\nB=   \r\n", "S", "B", "dflt", ""},
      {"default's trailing blanks", "[S]\r\n", "S", "K", "dd  \t", "dd"},
      {"default's leading blanks", "[S]\r\n", "S", "K", "  dd", "  dd"},
      {"null default", "[S]\r\n", "S", "K", nullptr, ""},
      {"missing section", "[S]\r\nK=v\r\n", "T", "K", "d", "d"},
      {"comment line is no key", "[S]\r\n;K=v\r\n", "S", ";K", "d", "d"},
      {"keys before any section", "K=v\r\n[S]\r\n", "S", "K", "d", "d"},
      {"LF and CR line ends", "[S]\nA=1\rB=2\n", "S", "B", "d", "2"},
      {"no line end at the end", "[S]\r\nK=v", "S", "K", "d", "v"},
      {"text after the header", "[S] ; note\r\nK=v\r\n", "S", "K", "d", "v"},
      {"bracket inside a name", "[a]b]\r\nK=v\r\n", "a]b", "K", "d", "v"},
      {"equals in the value", "[S]\r\nK=a=b\r\n", "S", "K", "d", "a=b"},
      {"key with blanks inside", "[S]\r\nmy key = v\r\n", "S", "MY KEY", "d", "v"},
  };
  for (const ValueCase& c : cases) {
    File(c.file);
    DWORD count = 0;
    std::string value = Get(c.section, c.key, c.fallback, kBuffer, &count);
    EXPECT_EQ(value, c.expected) << c.name;
    // The count is the value's length without its NUL, also when the default was used: "dd"
    // followed by blanks and a tab counts 2.
    EXPECT_EQ(count, std::string(c.expected).size()) << c.name;
  }
}

// size is the whole buffer with room for the NUL, so expected has at most size - 1 bytes.
struct SizeCase {
  DWORD size;
  const char* expected;
};

TEST_F(StoreRead, ValueIsCutToTheBuffer) {
  File("[S]\r\nL=abcdefghij\r\n");
  // The value has ten bytes: size 11 just holds it with its NUL, size 10 loses the "j", and size 1
  // has room for the NUL alone.
  const SizeCase cases[] = {{5, "abcd"}, {11, "abcdefghij"}, {10, "abcdefghi"}, {1, ""}};
  for (const SizeCase& c : cases) {
    DWORD count = 99;
    EXPECT_EQ(Get("S", "L", "d", c.size, &count), c.expected) << "size " << c.size;
    EXPECT_EQ(count, std::string(c.expected).size()) << "size " << c.size;
  }
  // Size 0: nothing written at all.
  char sentinel = '#';
  // A single char is enough here: even a lone closing NUL would replace the '#'.
  EXPECT_EQ(store_.GetPrivateProfileStringA("S", "L", "d", &sentinel, 0, path_.c_str()), 0u);
  EXPECT_EQ(sentinel, '#');
  // The default is cut the same way.
  DWORD count = 0;
  // Size 4 leaves three bytes for text, so "defaultvalue" comes back as "def" with a count of 3.
  EXPECT_EQ(Get("S", "missing", "defaultvalue", 4, &count), "def");
  EXPECT_EQ(count, 3u);
}

TEST_F(StoreRead, LongValueFillsAllButTheNul) {
  // 40000 bytes are more than the largest buffer used here, so the value must be cut to 32766
  // bytes and its NUL.
  File("[S]\r\nL=" + std::string(40000, 'x') + "\r\n");
  DWORD count = 0;
  EXPECT_EQ(Get("S", "L", "", kBuffer, &count), std::string(32766, 'x'));
  EXPECT_EQ(count, 32766u);
}

// One list call and its full result. expected is a std::string because the entries are parted by
// NULs; section is null for calls 0 and 3, which take none.
struct ListCase {
  const char* name;
  const char* file;
  int call;  // 0 section names, 1 section lines, 2 key list, 3 section names via null section
  const char* section;
  std::string expected;  // the whole list with its closing NUL
};

// Calls a list function into a buffer of the given size and returns the bytes written.
std::string List(PosixProfileStore& store, const std::string& path, int call, const char* section,
                 DWORD size, DWORD* count) {
  std::string buffer(size + 1, '\x7F');
  // The numbers are those of ListCase::call, and 3 lands in the default branch. Calls 2 and 3 pass
  // "dflt", which must not turn up in a list: a missing section gives two NULs instead.
  switch (call) {
    case 0:
      *count = store.GetPrivateProfileSectionNamesA(buffer.data(), size, path.c_str());
      break;
    case 1:
      *count = store.GetPrivateProfileSectionA(section, buffer.data(), size, path.c_str());
      break;
    case 2:
      *count = store.GetPrivateProfileStringA(section, nullptr, "dflt", buffer.data(), size,
                                              path.c_str());
      break;
    default:
      *count = store.GetPrivateProfileStringA(nullptr, nullptr, "dflt", buffer.data(), size,
                                              path.c_str());
      break;
  }
  EXPECT_EQ(buffer[size], '\x7F') << "wrote behind the buffer";
  // The whole buffer is returned, not just the counted part, so the caller can check the closing
  // NULs that lie behind the count.
  return buffer.substr(0, size);
}

TEST_F(StoreRead, ListsEndInTwoNulsAndAreCutWithin) {
  using namespace std::string_literals;
  // The s suffix keeps the NULs inside the literals. Lists show what lookups skip: a second
  // section of the same name, a repeated key and a line without "=" are all listed. Section lines
  // lose the blanks around "=" but keep their quotes; comments and blank lines are dropped.
  const ListCase cases[] = {
      {"section names", "[Alpha]\r\nA=1\r\n[ Beta ]\r\n[alpha]\r\n", 0, nullptr,
       "Alpha\0Beta\0alpha\0\0"s},
      {"names through a null section", "[Alpha]\r\n[Beta]\r\n", 3, nullptr, "Alpha\0Beta\0\0"s},
      {"section lines", "[S]\r\n K = \"v\" \r\nnoequals\r\n; comment\r\n\r\nx=1\r\nk=2\r\n", 1, "s",
       "K=\"v\"\0noequals\0x=1\0k=2\0\0"s},
      {"key list through a null key", "[S]\r\n K = v\r\nnoequals\r\n;c\r\nx=1\r\n", 2, "S",
       "K\0noequals\0x\0\0"s},
      {"missing section lines", "[S]\r\nK=v\r\n", 1, "T", "\0\0"s},
      {"missing section keys", "[S]\r\nK=v\r\n", 2, "T", "\0\0"s},
      {"no sections", "K=v\r\n", 0, nullptr, "\0\0"s},
      {"empty section", "[S]\r\n\r\n", 1, "S", "\0\0"s},
  };
  for (const ListCase& c : cases) {
    File(c.file);
    // The whole list, then every smaller buffer down to 0.
    for (DWORD size = static_cast<DWORD>(c.expected.size()) + 3;; --size) {
      DWORD count = 0;
      std::string got = List(store_, path_, c.call, c.section, size, &count);
      std::string label = std::string(c.name) + ", size " + std::to_string(size);
      if (size >= c.expected.size()) {
        EXPECT_EQ(got.substr(0, c.expected.size()), c.expected) << label;
        // A complete list counts everything but the last NUL: "Alpha\0Beta\0\0" is 12 bytes and
        // counts 11. An empty list is two NULs and counts 0, not the 1 this rule would give.
        DWORD whole = c.expected.size() == 2 ? 0 : static_cast<DWORD>(c.expected.size() - 1);
        EXPECT_EQ(count, whole) << label;
      } else if (size >= 2) {
        // A cut list keeps size - 2 bytes and closes with two NULs, even in the middle of a name:
        // size 9 for Alpha and Beta gives "Alpha\0B", two NULs and a count of 7.
        EXPECT_EQ(count, size - 2) << label;
        EXPECT_EQ(got.substr(0, size - 2), c.expected.substr(0, size - 2)) << label;
        EXPECT_EQ(got.substr(size - 2), std::string(2, '\0')) << label;
      } else if (size == 1) {
        // One byte cannot hold both closing NULs, so it gets one and the count is 0.
        EXPECT_EQ(count, 0u) << label;
        EXPECT_EQ(got, std::string(1, '\0')) << label;
      } else {
        EXPECT_EQ(count, 0u) << label;
        break;
      }
    }
  }
}

// value is written as it stands behind "N=", quotes and blanks included; expected is the result
// seen as a signed number.
struct IntCase {
  const char* value;
  int32_t expected;
};

TEST_F(StoreRead, IntegersAsWindowsReadsThem) {
  // Reading stops at the first character that does not fit the number. A value without digits
  // gives 0, but an empty one, also in quotes, gives the default 77. A leading zero does not mean
  // octal. Large numbers wrap at 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
  const IntCase cases[] = {
      {" 12abc", 12},
      {"-5", -5},
      {"+7", 7},
      {"012", 12},
      {"0x10", 16},
      {"-0x10", -16},
      {"0XfF", 255},
      {"1.5", 1},
      {"abc", 0},
      {"-", 0},
      {"", 77},
      {"\"42\"", 42},
      {"2147483648", INT32_MIN},
      {"99999999999", 1215752191},
      {"4294967295", -1},
      {"0x", 0},
      {"'-3'", -3},
      {"\"\"", 77},
  };
  for (const IntCase& c : cases) {
    File(std::string("[S]\r\nN=") + c.value + "\r\n");
    // The cast makes the result signed, so the bits of 4294967295 compare as -1. The lower-case
    // names also match "[S]" and "N".
    auto got = static_cast<int32_t>(store_.GetPrivateProfileIntA("s", "n", 77, path_.c_str()));
    EXPECT_EQ(got, c.expected) << "value '" << c.value << "'";
  }
  File("[S]\r\n");
  // A negative default must come back with its bits unchanged.
  EXPECT_EQ(static_cast<int32_t>(store_.GetPrivateProfileIntA("S", "N", -9, path_.c_str())), -9);
}

TEST_F(StoreRead, MissingFileOrFolderGivesDefaults) {
  std::string buffer(16, '\x7F');
  const std::string paths[] = {path_, (dir_ / "missing" / "t.ini").string()};
  for (const std::string& path : paths) {
    EXPECT_EQ(store_.GetPrivateProfileStringA("S", "K", "dd", buffer.data(), 16, path.c_str()), 2u)
        << path;
    // The explicit length 3 keeps the NUL in the expected string, so the end of the default is
    // checked too.
    EXPECT_EQ(buffer.substr(0, 3), std::string("dd\0", 3)) << path;
    EXPECT_EQ(store_.GetPrivateProfileIntA("S", "K", 5, path.c_str()), 5u) << path;
    EXPECT_EQ(store_.GetPrivateProfileSectionNamesA(buffer.data(), 16, path.c_str()), 0u);
    // The buffer still starts with "dd" from the string read above, so two NULs here prove that
    // the empty list was really written.
    EXPECT_EQ(buffer.substr(0, 2), std::string(2, '\0')) << path;
  }
  // Reading must create neither the file nor its folder.
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// Trail bytes may equal '[', ']' or a backslash, so the store has to step over whole characters.
// Names and values here end in such bytes, and a byte-wise search for brackets could take them for
// syntax.
TEST(StoreShiftJis, TrailBytesThatLookLikeSyntax) {
  IconvCodePage sjis(932);
  test::TempDir dir;
  std::string path = (dir / "sjis.ini").string();
  // 表 is 95 5C (a backslash as trail byte), ソ is 83 5C, ゼ is 83 5B ('['), 望 is 96 5D (']').
  const std::string hyo = "\x95\x5C";
  const std::string so = "\x83\x5C";
  const std::string ze = "\x83\x5B";
  const std::string bou = "\x96\x5D";
  // The first header is 95 5C 96 5D followed by the real 5D, so two closing bracket bytes stand
  // side by side and only the second one ends the name.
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
  // n + 1 takes in the list's final NUL: 4 + 1 + 2 + 1 bytes are counted, and the ninth closes the
  // list.
  EXPECT_EQ(buffer.substr(0, n + 1), hyo + bou + '\0' + bou + '\0' + '\0');

  // A cut never splits a two-byte character: 3 bytes of room hold one of the two.
  n = store.GetPrivateProfileStringA(bou.c_str(), "K", "", buffer.data(), 64, path.c_str());
  ASSERT_EQ(n, 2u);
  test::WriteFileBytes(path, "[S]\r\nK=" + hyo + hyo + "\r\n");
  // Five bytes for a buffer of four; the last one is the guard.
  std::string small(5, '\x7F');
  n = store.GetPrivateProfileStringA("S", "K", "", small.data(), 4, path.c_str());
  // Three bytes are left beside the NUL, but the second character needs bytes three and four. Only
  // the first is kept, the NUL follows it at index 2 and the count is 2.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(small.substr(0, 3), hyo + '\0');
  EXPECT_EQ(small[4], '\x7F');

  // A write of such names finds them again and keeps the file in Shift-JIS.
  EXPECT_EQ(store.WritePrivateProfileStringA(hyo.c_str(), so.c_str(), bou.c_str(), path.c_str()),
            1);
  // The section did not exist, so it is added at the end; the text before it keeps its bytes.
  EXPECT_EQ(test::ReadFileBytes(path),
            "[S]\r\nK=" + hyo + hyo + "\r\n[" + hyo + "]\r\n" + so + "=" + bou + "\r\n");
  EXPECT_EQ(store.WritePrivateProfileStringA(hyo.c_str(), so.c_str(), ze.c_str(), path.c_str()), 1);
  // The second write must find the section and key of the first and replace the value; a failed
  // match would leave a second section or key in the text.
  EXPECT_EQ(test::ReadFileBytes(path),
            "[S]\r\nK=" + hyo + hyo + "\r\n[" + hyo + "]\r\n" + so + "=" + ze + "\r\n");
}

// With a byte-order mark the file's encoding comes from the mark, while names passed in and values
// handed out use the store's code page. Both files hold the same text, so each code page must give
// the same answer for both.
TEST(StoreByteOrderMarks, ReadAsUnicodeHandedOverInTheCodePage) {
  IconvCodePage sjis(932);
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  std::string path = (dir / "bom.ini").string();
  // 値 is E5 80 A4 in UTF-8, U+5024, 92 6C in Shift-JIS; 表 is U+8868.
  const std::string utf8File = "\xEF\xBB\xBF[\xE8\xA1\xA8]\r\nK=\xE5\x80\xA4\r\n";
  // UTF-16 with the low byte first: 68 88 is U+8868 and 24 50 is U+5024.
  const std::string utf16File = Bytes("\xFF\xFE[\0\x68\x88]\0\r\0\n\0K\0=\0\x24\x50\r\0\n\0");
  // file and codePage are references to locals of this test, which therefore have to be declared
  // before the table.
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
    // The code page is given at construction, so each case needs a store of its own.
    PosixProfileStore store(c.codePage);
    std::string buffer(32, '\0');
    DWORD n =
        store.GetPrivateProfileStringA(c.section.c_str(), "k", "", buffer.data(), 32, path.c_str());
    EXPECT_EQ(buffer.substr(0, n), c.expected) << c.name;
    n = store.GetPrivateProfileSectionNamesA(buffer.data(), 32, path.c_str());
    // For a single name the count covers the name and its NUL but not the list's final NUL, hence
    // the one '\0' added here.
    EXPECT_EQ(buffer.substr(0, n), c.section + '\0') << c.name;
  }
}

// Any bytes read without a crash or a hang, give defaults where nothing is valid, and are left
// as they are.
TEST(StoreBadInput, ArbitraryBytesReadSafely) {
  IconvCodePage sjis(932);
  fakes::FakeCodePage utf8;
  test::TempDir dir;
  std::string path = (dir / "bad.ini").string();
  // The fixed seed makes the same noise in every run, so a failure can be repeated.
  std::mt19937 random(12345);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  // The UTF-16 row's literal is split before "1" because "\0" followed by "1" would be read as the
  // one octal escape \01. That text ends in half a surrogate pair (00 D8) and a single odd byte.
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
  // The casts give both pointers one type; without them the braced list has no common element type
  // and does not compile.
  for (const CodePage* codePage :
       {static_cast<const CodePage*>(&sjis), static_cast<const CodePage*>(&utf8)}) {
    for (const auto& [name, bytes] : files) {
      test::WriteFileBytes(path, bytes);
      // Taken after the test's own write and before the store exists, so a later difference can
      // only come from the reads.
      struct stat before;
      ASSERT_EQ(::stat(path.c_str(), &before), 0);
      PosixProfileStore store(*codePage);
      std::string buffer(kBuffer, '\0');
      // The results of these calls are not checked, since damaged text has no fixed answer; they
      // only have to return.
      store.GetPrivateProfileSectionNamesA(buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileSectionA("S", buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileStringA("S", "K", "d", buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileStringA("S", nullptr, "d", buffer.data(), kBuffer, path.c_str());
      store.GetPrivateProfileIntA("S", "K", 3, path.c_str());
      DWORD n = store.GetPrivateProfileStringA("T", "A", "d", buffer.data(), kBuffer, path.c_str());
      // Searches the raw bytes, so the UTF-16 row, whose letters are parted by NULs, is left out.
      // Rows that hold a plain "[T]" also hold A=1 under it, which must be found despite the
      // damage around it.
      if (bytes.find("[T]") != std::string::npos) {
        EXPECT_EQ(buffer.substr(0, n), "1") << name;
      }
      n = store.GetPrivateProfileStringA("none", "none", "dd", buffer.data(), kBuffer,
                                         path.c_str());
      EXPECT_EQ(buffer.substr(0, n), "dd") << name;
      struct stat after;
      ASSERT_EQ(::stat(path.c_str(), &after), 0);
      // A new inode would show a file renamed over the old one; the time check below is for a
      // write in place, which keeps the inode.
      EXPECT_EQ(after.st_ino, before.st_ino) << name << ": the file was rewritten";
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec) << name;
      EXPECT_EQ(test::ReadFileBytes(path), bytes) << name;
    }
  }
}

}  // namespace
}  // namespace velmora::platform::posix
