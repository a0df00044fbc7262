// Reading through the posix profile store: the Windows parsing rules, buffers and counts as each
// function's documentation gives them, lists, integers, missing files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "fakes/FakeCodePage.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"

namespace velmora::platform::posix {
namespace {

using test::WriteFileBytes;

// The buffer size Get uses unless a test passes its own. One byte of it goes to the closing NUL,
// so the longest value that comes back whole has 32766 characters.
constexpr DWORD kBuffer = 32767;

// Gives each test a folder of its own and one store that lives for the whole test. The table tests
// rewrite the same file between cases and keep the store, so they also rely on it noticing that
// the content behind the path changed.
class StoreRead : public ::testing::Test {
 protected:
  std::string File(const std::string& bytes) {
    WriteFileBytes(path_, bytes);
    return path_;
  }
  // The value as GetString reads it: the first count bytes of a 32,767-byte buffer.
  std::string Get(const char* section, const char* key, const char* fallback = nullptr,
                  DWORD size = kBuffer, DWORD* count = nullptr) {
    // One byte more than the store is told of, filled with \x7F. That last byte must still be \x7F
    // after the call, which shows a write past the end; it also keeps the buffer non-empty when
    // size is 0.
    std::string buffer(size + 1, '\x7F');
    DWORD n =
        store_.GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, path_.c_str());
    if (count != nullptr) *count = n;
    // The count leaves out the NUL, so it must stay below the size: with size 5 it is at most 4.
    // With size 0 there is no room even for the NUL and the count must be 0.
    EXPECT_LE(n + (size > 0 ? 1 : 0), size);
    if (size > 0) {
      EXPECT_EQ(buffer[n], '\0') << "no NUL behind the value";
    }
    EXPECT_EQ(buffer[size], '\x7F') << "wrote behind the buffer";
    // Cut by the returned count and not at the first NUL, so a count that is too long or too short
    // shows up as a different string.
    return buffer.substr(0, n);
  }

  // The order of these members matters: path_ is built from dir_, and store_ is constructed with
  // utf8_, so each must be declared after what it uses.
  test::TempDir dir_;
  std::string path_ = (dir_ / "t.ini").string();
  fakes::FakeCodePage utf8_;
  PosixProfileStore store_{utf8_};
};

// One file and one read from it. A null fallback is passed on as a null default; expected is a
// plain C string, so its length is also the count the call must return.
struct ValueCase {
  const char* name;
  const char* file;
  const char* section;
  const char* key;
  const char* fallback;
  const char* expected;
};

TEST_F(StoreRead, ValuesAsWindowsReadsThem) {
  // A row that expects its own default, such as "d", means the key must not be found, while the
  // rows with an empty or blank value expect "" although a default is given. Only one enclosing
  // pair of like quotes goes: K5="a"b" gives a"b, but 'x" stays whole.
  const ValueCase cases[] = {
      {"letter case ignored", "[Sec]\r\nKey=v\r\n", "SEC", "key", "d", "v"},
      {"blanks around names and value", "[ Sec ]\r\n  Key  =  v a l  \r\n", "Sec", "Key", "d",
       "v a l"},
      {"caller's blanks removed", "[ Sec ]\r\n  Key  =  v a l  \r\n", " Sec ", " Key ", "d",
       "v a l"},
      {"tabs as blanks", "[\tSec\t]\r\n\tKey\t=\tv\t\r\n", "Sec", "Key", "d", "v"},
      {"vertical tabs as blanks", "[\vSec\v]\r\n\vKey\v=\vv\v\r\n", "Sec", "Key", "d", "v"},
      {"vertical tab before a header", "\v[S]\r\nK=v\r\n", "S", "K", "d", "v"},
      {"form feed around a key", "[S]\r\n\fK\f=v\r\n", "S", "K", "d", "v"},
      {"form feed and Ctrl-Z around a value", "[S]\r\nK= \f\x1Av\f \r\n", "S", "K", "d", "v"},
      {"form feed around a section name", "[\fS]\r\nK=v\r\n", "S", "K", "d", "v"},
      {"escape is part of a key", "[S]\r\n\x1BK=v\r\n", "S", "K", "d", "d"},
      {"no-break and ideographic spaces are part of a value", "[S]\r\nK=\xC2\xA0v\xE3\x80\x80\r\n",
       "S", "K", "d", "\xC2\xA0v\xE3\x80\x80"},
      {"control character kept in a value", "[S]\r\nK=\x01v\r\n", "S", "K", "d", "\x01v"},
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
      {"default's trailing blanks", "[S]\r\n", "S", "K", "dd  ", "dd"},
      {"default's trailing tab kept", "[S]\r\n", "S", "K", "dd  \t", "dd  \t"},
      {"caller's tab is part of the section name", "[Sec]\r\nKey=v\r\n", "\tSec", "Key", "d", "d"},
      {"caller's vertical tab is part of the key", "[Sec]\r\nKey=v\r\n", "Sec", "Key\v", "d", "d"},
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
    EXPECT_EQ(count, std::string(c.expected).size()) << c.name;
  }
}

struct SizeCase {
  DWORD size;
  const char* expected;
};

TEST_F(StoreRead, ValueIsCutToTheBuffer) {
  File("[S]\r\nL=abcdefghij\r\n");
  // The value has 10 characters, so 11 is the exact fit with its NUL. Size 10 already loses the
  // last letter, and size 1 has room for the NUL alone.
  const SizeCase cases[] = {{5, "abcd"}, {11, "abcdefghij"}, {10, "abcdefghi"}, {1, ""}};
  for (const SizeCase& c : cases) {
    DWORD count = 99;
    EXPECT_EQ(Get("S", "L", "d", c.size, &count), c.expected) << "size " << c.size;
    EXPECT_EQ(count, std::string(c.expected).size()) << "size " << c.size;
  }
  // Size 0: nothing written at all.
  char sentinel = '#';
  // Called directly with a single char as the buffer: even a lone NUL written for size 0 would
  // replace the '#'.
  EXPECT_EQ(store_.GetPrivateProfileStringA("S", "L", "d", &sentinel, 0, path_.c_str()), 0u);
  EXPECT_EQ(sentinel, '#');
  // The default is cut the same way.
  DWORD count = 0;
  EXPECT_EQ(Get("S", "missing", "defaultvalue", 4, &count), "def");
  EXPECT_EQ(count, 3u);
}

TEST_F(StoreRead, LongValueFillsAllButTheNul) {
  File("[S]\r\nL=" + std::string(40000, 'x') + "\r\n");
  DWORD count = 0;
  // 40000 characters meet a buffer of 32767: the first 32766 are kept and the last byte becomes
  // the NUL.
  EXPECT_EQ(Get("S", "L", "", kBuffer, &count), std::string(32766, 'x'));
  EXPECT_EQ(count, 32766u);
}

struct ListCase {
  const char* name;
  const char* file;
  int call;  // 0 section names, 1 section lines, 2 key list, 3 section names via null section
  const char* section;
  // A std::string, because the list has NULs inside it and a plain C string would end at the
  // first. Every entry has its own NUL and one more closes the list, so an empty list is written
  // as two.
  std::string expected;  // the whole list with its closing NUL
};

// Calls a list function into a buffer of the given size and returns the bytes written.
std::string List(PosixProfileStore& store, const std::string& path, int call, const char* section,
                 DWORD size, DWORD* count) {
  std::string buffer(size + 1, '\x7F');
  switch (call) {
    case 0:
      *count = store.GetPrivateProfileSectionNamesA(buffer.data(), size, path.c_str());
      break;
    case 1:
      *count = store.GetPrivateProfileSectionA(section, buffer.data(), size, path.c_str());
      break;
    // A null key asks for the key names. The default "dflt" would replace an empty list, so a row
    // using this call needs a section with at least one key.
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
  // Returns the whole buffer and not just the counted part, so that the caller can check the
  // closing NULs, which the count does not cover.
  return buffer.substr(0, size);
}

TEST_F(StoreRead, ListsEndInTwoNulsAndAreCutWithin) {
  using namespace std::string_literals;
  // The names list keeps both Alpha and alpha, although a value is read only from the first of two
  // sections that differ in letter case. Section lines come back without blanks around the equals
  // sign but with their quotes, and without comments or empty lines.
  const ListCase cases[] = {
      {"section names", "[Alpha]\r\nA=1\r\n[ Beta ]\r\n[alpha]\r\n", 0, nullptr,
       "Alpha\0Beta\0alpha\0\0"s},
      {"names through a null section", "[Alpha]\r\n[Beta]\r\n", 3, nullptr, "Alpha\0Beta\0\0"s},
      {"section lines", "[S]\r\n K = \"v\" \r\nnoequals\r\n; comment\r\n\r\nx=1\r\nk=2\r\n", 1, "s",
       "K=\"v\"\0noequals\0x=1\0k=2\0\0"s},
      {"key list through a null key: lines with \"=\" only",
       "[S]\r\n K = v\r\nnoequals\r\n;c\r\nx=1\r\n", 2, "S", "K\0x\0\0"s},
      {"missing section lines", "[S]\r\nK=v\r\n", 1, "T", "\0\0"s},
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
        // The count covers every entry with its NUL but not the closing one: the first case is 18
        // bytes long and counts 17. The empty list counts 0, not 1.
        DWORD whole = c.expected.size() == 2 ? 0 : static_cast<DWORD>(c.expected.size() - 1);
        // Section names that fill the buffer exactly count as cut (size - 2), as on Windows.
        if (c.call == 0 && size == c.expected.size() && whole > 0) whole = size - 2;
        EXPECT_EQ(count, whole) << label;
      } else if (size >= 2) {
        // A cut list still ends in two NULs, so size - 2 bytes are left for text, even in the
        // middle of a name. For Alpha, Beta, alpha, size 4 gives "Al" and two NULs, count 2; size
        // 2 gives the NULs alone, count 0.
        EXPECT_EQ(count, size - 2) << label;
        EXPECT_EQ(got.substr(0, size - 2), c.expected.substr(0, size - 2)) << label;
        EXPECT_EQ(got.substr(size - 2), std::string(2, '\0')) << label;
      } else if (size == 1) {
        // A single byte cannot hold both closing NULs, so one is written and nothing is counted.
        EXPECT_EQ(count, 0u) << label;
        EXPECT_EQ(got, std::string(1, '\0')) << label;
      } else {
        // Nothing may be written here; the check inside List on the byte at index 0 covers that.
        EXPECT_EQ(count, 0u) << label;
        break;
      }
    }
  }
}

// A key list of a section without keys, or of no section, gives the default instead, cut as a
// value is; without a default it is the empty list.
TEST_F(StoreRead, KeyListOfASectionWithoutKeysGivesTheDefault) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    const char* file;  // null: no file
    const char* section;
    const char* fallback;
    DWORD size;
    std::string expected;  // the buffer's first bytes
    DWORD count;
  };
  // A default is ended by one NUL like a value and loses its trailing blanks, so "dflt  " counts
  // 4. A real list counts the NUL of each entry: "A" gives 2. The line ;c=1 has an equals sign but
  // is a comment and makes no key.
  const Case cases[] = {
      {"missing section", "[S]\r\nK=v\r\n", "T", "dflt", 16, "dflt\0"s, 4},
      {"section of lines without \"=\"", "[S]\r\nnoequals\r\n;c=1\r\n", "S", "dflt", 16, "dflt\0"s,
       4},
      {"empty section", "[S]\r\n\r\n", "S", "dflt  ", 16, "dflt\0"s, 4},
      {"missing file", nullptr, "S", "dflt", 16, "dflt\0"s, 4},
      {"default cut", "[S]\r\n", "S", "dflt", 3, "df\0"s, 2},
      {"no default", "[S]\r\n", "S", nullptr, 16, "\0\0"s, 0},
      {"keys there", "[S]\r\nA=1\r\n", "S", "dflt", 16, "A\0\0"s, 2},
  };
  for (const Case& c : cases) {
    // The file of the case before is still there; without the removal the case with a null file
    // would read it.
    std::filesystem::remove(path_);
    if (c.file != nullptr) File(c.file);
    std::string buffer(c.size + 1, '\x7F');
    DWORD n = store_.GetPrivateProfileStringA(c.section, nullptr, c.fallback, buffer.data(), c.size,
                                              path_.c_str());
    EXPECT_EQ(n, c.count) << c.name;
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected) << c.name;
    EXPECT_EQ(buffer[c.size], '\x7F') << c.name;
  }
}

struct IntCase {
  const char* value;
  int32_t expected;
};

TEST_F(StoreRead, IntegersAsWindowsReadsThem) {
  // Digits are read up to the first character that does not fit, and the result keeps its low 32
  // bits: 99999999999 less 23 times 4294967296 is 1215752191. The default 77 comes back only for
  // an empty value, with or without quotes; text without digits, such as "abc", gives 0. Only a
  // small x marks hexadecimal, so 0XfF stops after the 0.
  const IntCase cases[] = {
      {" 12abc", 12},
      {"-5", -5},
      {"+7", 7},
      {"012", 12},
      {"0x10", 16},
      {"-0x10", -16},
      {"0xfF", 255},
      {"0XfF", 0},
      {"1.5", 1},
      {"abc", 0},
      {"-", 0},
      {"", 77},
      {"\"42\"", 42},
      {"2147483648", INT32_MIN},
      {"99999999999", 1215752191},
      {"-2147483649", INT32_MAX},
      {"0x123456789", 0x23456789},
      {"\v12", 12},
      {"\x01"
       "12",
       12},
      {"4294967295", -1},
      {"0x", 0},
      {"'-3'", -3},
      {"\"\"", 77},
  };
  for (const IntCase& c : cases) {
    File(std::string("[S]\r\nN=") + c.value + "\r\n");
    // The function returns an unsigned number, so the cast is needed to compare negative values:
    // -5 arrives as 4294967291.
    auto got = static_cast<int32_t>(store_.GetPrivateProfileIntA("s", "n", 77, path_.c_str()));
    EXPECT_EQ(got, c.expected) << "value '" << c.value << "'";
  }
  File("[S]\r\n");
  // With the key missing, a negative default must come back unchanged.
  EXPECT_EQ(static_cast<int32_t>(store_.GetPrivateProfileIntA("S", "N", -9, path_.c_str())), -9);
}

TEST_F(StoreRead, MissingFileOrFolderGivesDefaults) {
  std::string buffer(16, '\x7F');
  // The first path lacks only the file, the second its folder as well; both must read alike.
  const std::string paths[] = {path_, (dir_ / "missing" / "t.ini").string()};
  for (const std::string& path : paths) {
    EXPECT_EQ(store_.GetPrivateProfileStringA("S", "K", "dd", buffer.data(), 16, path.c_str()), 2u)
        << path;
    EXPECT_EQ(buffer.substr(0, 3), std::string("dd\0", 3)) << path;
    EXPECT_EQ(store_.GetPrivateProfileIntA("S", "K", 5, path.c_str()), 5u) << path;
    // One NUL at the start; the byte after it stays as it was.
    buffer.assign(16, '\x7F');
    // The buffer is refilled before this call because the value read left a 'd' at index 1, where
    // the next check expects an untouched \x7F. A file that exists but has no sections gives two
    // NULs instead.
    EXPECT_EQ(store_.GetPrivateProfileSectionNamesA(buffer.data(), 16, path.c_str()), 0u);
    EXPECT_EQ(buffer.substr(0, 2), std::string("\0\x7F", 2)) << path;
  }
  // Reading must leave no trace: neither the file nor the missing folder may have been created by
  // the calls above.
  EXPECT_FALSE(std::filesystem::exists(path_));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

}  // namespace
}  // namespace velmora::platform::posix
