// The Linux services as code outside the project uses them: PosixPlatform, the shell's
// folder and command-line rules, short names and the per-user settings.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <thread>

#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/common/WindowsCommandLine.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixShell.h"
#include "platform/posix/PosixUserSettings.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "support/TempDir.h"
#include "util/cComboBoxEx.h"
#include "util/modFile.h"

namespace velmora::platform::posix {
namespace {

// The reference to the platform is taken once, before SetAnsiCodePage is called, so the later
// checks also show that a switch of code page is seen through platform.codePage by code that
// already holds the platform.
TEST(PosixPlatform, ServesTheHelpersAndSwitchesTheCodePage) {
  PosixPlatform posix;
  Platform& platform = posix.platform();
  test::TempDir dir;
  const std::u16string existing = text::FromUtf8((dir / "plain.txt").string());
  test::WriteFileBytes(dir / "plain.txt", "x");

  EXPECT_EQ(modFile::GetShortFileName(platform, existing), existing)
      << "an existing path that needs no quoting stands for itself";
  // The blank in the name is what makes the result differ from the path above: the whole path
  // comes back inside double quotes, so that it stays one argument on a command line.
  const std::u16string blank = text::FromUtf8((dir / "a b.txt").string());
  test::WriteFileBytes(dir / "a b.txt", "x");
  EXPECT_EQ(modFile::GetShortFileName(platform, blank), u"\"" + blank + u"\"");
  EXPECT_EQ(modFile::GetShortFileName(platform, u"/no/such/file"), u"/no/such/file");
  std::u16string arguments;
  // The program comes back without its quotes, and the blank inside them does not end it. What
  // follows goes to the second parameter.
  EXPECT_EQ(modFile::SplitCommandLine(u"\"/opt/My Tools/ed\" %1", arguments), u"/opt/My Tools/ed");

  // The same character is two bytes in 932 and three in UTF-8. Its second byte in 932 is 5C, the
  // backslash, so code that scans such bytes one at a time can take half a character for a path
  // separator.
  posix.SetAnsiCodePage(932);
  EXPECT_EQ(platform.codePage->GetACP(), 932u);
  EXPECT_EQ(platform.codePage->WideCharToMultiByte(u"表"), "\x95\x5C");
  posix.SetAnsiCodePage(65001);
  EXPECT_EQ(platform.codePage->WideCharToMultiByte(u"表"), "\xE8\xA1\xA8");
}

// A single argument is taken as a complete template and stands unchanged, even with blanks and
// quotes in it. From two arguments on, each is one item, and those holding a blank or a tab are
// put in quotes: /opt/My Tools/ed gains them, -r and %1 do not.
TEST(PosixShell, JoinsSeveralArgumentsQuotingThoseWithBlanks) {
  struct Case {
    std::vector<std::u16string> arguments;
    std::u16string line;
  } cases[] = {
      {{}, u""},
      {{u"\"/opt/My Tools/ed\" -r %1"}, u"\"/opt/My Tools/ed\" -r %1"},
      {{u"ed", u"%1"}, u"ed %1"},
      {{u"/opt/My Tools/ed", u"-r", u"%1"}, u"\"/opt/My Tools/ed\" -r %1"},
      {{u"a\tb", u"c"}, u"\"a\tb\" c"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinArguments(c.arguments), c.line);
}

// A template given as several arguments splits back into exactly those arguments.
TEST(PosixShell, JoinsSeveralArgumentsSoThatTheyAreSplitBackTheSame) {
  struct Case {
    const char* name;
    std::vector<std::u16string> arguments;
    std::u16string line;
  } cases[] = {
      {"quotes inside an argument",
       {u"REC", u"say \"hi there\"", u"%1"},
       u"REC \"say \\\"hi there\\\"\" %1"},
      {"a folder with a trailing backslash",
       {u"REC", u"C:\\my dir\\", u"%1"},
       u"REC \"C:\\my dir\\\\\" %1"},
      {"backslashes before a quote", {u"REC", u"a\\\"b"}, u"REC \"a\\\\\\\"b\""},
      {"an empty argument", {u"REC", u"", u"%1"}, u"REC \"\" %1"},
      {"a program with a blank and a trailing backslash",
       {u"/opt/my dir\\ed", u"%1"},
       u"\"/opt/my dir\\ed\" %1"},
      {"a program that ends in a backslash", {u"C:\\my dir\\", u"%1"}, u"\"C:\\my dir\\\" %1"},
      {"an empty program", {u"", u"%1"}, u"\"\" %1"},
      {"a placeholder inside a quoted argument", {u"REC", u"-o a b%1"}, u"REC \"-o a b%1\""},
      {"a line break", {u"REC", u"a\nb"}, u"REC \"a\nb\""},
      {"bytes that are not UTF-8", {u"d/\xDCFFrec", u"x\xDCFF y"}, u"d/\xDCFFrec \"x\xDCFF y\""},
  };
  for (const Case& c : cases) {
    const std::u16string line = JoinArguments(c.arguments);
    EXPECT_EQ(line, c.line) << c.name;
    // The text alone could be wrong in a way the splitter does not forgive, so each line is also
    // split again and must give the same list. This covers the empty argument, which would vanish
    // without its quotes, and the lone surrogates, which must pass both ways unchanged.
    EXPECT_EQ(SplitWindowsCommandLine(line), c.arguments) << c.name;
  }
  // A program text that holds a quote is already in the template's quoting, and stands so.
  EXPECT_EQ(JoinArguments({u"\"/opt/My Tools/ed\"", u"-n", u"%1"}), u"\"/opt/My Tools/ed\" -n %1");
}

// Points XDG_CONFIG_HOME into a temporary folder for the length of one test. The environment
// belongs to the whole process, so the earlier state has to come back afterwards, or later tests
// would work in a folder that is gone.
class ConfigHome : public ::testing::Test {
 protected:
  ConfigHome() {
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copied into a string before setenv, which may make the pointer from getenv invalid.
    if (old) saved_ = old;
    setenv("XDG_CONFIG_HOME", (home_.path() / "config").c_str(), 1);
  }
  ~ConfigHome() override {
    if (saved_) {
      setenv("XDG_CONFIG_HOME", saved_->c_str(), 1);
    } else {
      unsetenv("XDG_CONFIG_HOME");
    }
  }
  // Declared first, so it is ready when the constructor body uses its path and is removed last,
  // after posix_ has been destroyed.
  test::TempDir home_;
  // Empty optional means the variable was not set at all, which the destructor restores with
  // unsetenv; a variable set to an empty text is a different state and is set again as such.
  std::optional<std::string> saved_;
  std::unique_ptr<PosixPlatform> posix_;  // built after XDG_CONFIG_HOME is set
};

TEST_F(ConfigHome, ApplicationFolderIsTheExecutablesWhenUsableElseTheConfigFolder) {
  const std::string exeFolder = (home_.path() / "bin").string();
  std::filesystem::create_directory(exeFolder);
  EXPECT_EQ(ApplicationFolder(exeFolder), exeFolder) << "writable";

  const std::string missing = (home_.path() / "gone").string();
  // Nothing has made this folder or its parent yet. The fallback is answered as a path only, and
  // asking for it must leave the disk as it was.
  const std::string config = (home_.path() / "config" / "velmora").string();
  EXPECT_EQ(ConfigFolder(), config);
  EXPECT_EQ(ApplicationFolder(missing), config);
  EXPECT_FALSE(std::filesystem::exists(config)) << "made only when something is stored";
}

// A dialog loaded ahead (as the resident velmora keeps the next one): it can tell whether the
// folder and file it read are still what a new load would read, without changing anything.
TEST_F(ConfigHome, ADialogLoadedAheadTellsWhetherItsSettingsStillHold) {
  const std::filesystem::path config = home_.path() / "config" / "velmora";
  const std::filesystem::path ini = config / "VLM.INI";
  struct Case {
    const char* name;
    std::function<void()> change;
    // The two answers are independent: a change of the folder's mode leaves the file's version
    // alone, and a rewritten file leaves the folder as it was. Each is compared with its own
    // question below.
    bool folderHolds, fileHolds;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, true, true},
      {"another launcher saved",
       [&] { test::WriteFileBytes(ini, "[ed]\r\nFileNames0=/b/other.txt\r\n"); }, true, false},
      {"the file removed", [&] { std::filesystem::remove(ini); }, true, false},
      {"the folder made writable by others", [&] { ::chmod(config.c_str(), 0777); }, false, true},
      {"the folder replaced by another",
       [&] {
         // The renamed folder is still the one that was opened. The new one at the old path has
         // the same mode and a file with the same bytes, so only its identity can tell them apart.
         std::filesystem::rename(config, home_.path() / "config" / "old");
         std::filesystem::create_directory(config);
         ::chmod(config.c_str(), 0700);
         std::filesystem::copy_file(home_.path() / "config" / "old" / "VLM.INI", ini);
       },
       // The store reaches its file through the folder it opened, which still holds it.
       false, true},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home_.path() / "config");
    // Every case starts from a new folder, since earlier ones leave it open to others or replaced.
    // The mode is set explicitly because the one given at creation depends on the umask.
    std::filesystem::create_directories(config);
    ::chmod(config.c_str(), 0700);
    test::WriteFileBytes(ini, "[ed]\r\nFileNames0=/a/first.txt\r\n");
    PosixPlatform posix;
    // With no usable executable folder the dialog falls back to the configuration folder, the one
    // the cases change. This has to be set before the dialog loads.
    posix.posixShell().SetExecutableFolder((home_.path() / "no-such-folder").string());
    frmMain dialog(posix.platform());
    dialog.MarkSettingsVersionAtLoad();
    dialog.Form_Load();
    ASSERT_TRUE(dialog.LoadedSettingsVersion()) << c.name;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a file time's clock tick
    c.change();
    // Read after the change and before the questions, so that the last check catches a question
    // that tightens the mode, such as 0777 back to 0700. The mask keeps the permission bits and
    // drops the file type.
    const mode_t mode = [&] {
      struct stat st {};
      ::stat(config.c_str(), &st);
      return st.st_mode & 07777;
    }();
    EXPECT_EQ(posix.posixShell().SettingsFolderUnchanged(), c.folderHolds) << c.name;
    const std::optional<std::string> now = dialog.CurrentSettingsVersion();
    // A removed file still has a version, one that differs from the loaded version, so there is a
    // value to compare in that case too.
    ASSERT_TRUE(now) << c.name;
    EXPECT_EQ(*now == *dialog.LoadedSettingsVersion(), c.fileHolds) << c.name;
    struct stat after {};
    ::stat(config.c_str(), &after);
    EXPECT_EQ(after.st_mode & 07777, mode) << c.name << ": the question changed the folder";
  }
}

TEST_F(ConfigHome, UserSettingsKeepAFilePerApplication) {
  posix_ = std::make_unique<PosixPlatform>();
  Platform& platform = posix_->platform();
  UserSettings& settings = *platform.userSettings;
  settings.SaveSetting(u"App", u"Recent", u"File0", u"/doc/表.txt");
  // The slashes of the application name become underscores while the dots stay, giving
  // App_.._x.ini inside the folder.
  settings.SaveSetting(u"App/../x", u"S", u"K", u"v");
  EXPECT_EQ(settings.GetSetting(u"App", u"Recent", u"File0", u"dflt"), u"/doc/表.txt");
  EXPECT_EQ(settings.GetSetting(u"App", u"Recent", u"File1", u"dflt"), u"dflt");
  const auto folder = home_.path() / "config" / "velmora";
  EXPECT_TRUE(std::filesystem::exists(folder / "App.ini"));
  EXPECT_TRUE(std::filesystem::exists(folder / "App_.._x.ini")) << "a name cannot leave the folder";

  // The history list over the real store: save, read back, delete the tail.
  forms::ComboBox box(u"cmb", forms::ComboBox::Style::DropdownCombo);
  for (auto entry : {u"c", u"b", u"a"}) box.AddItem(entry);
  cComboBoxEx history(platform);
  history.SetCombo(&box);
  history.SaveAllItems(u"App", u"Recent", u"File");
  box.RemoveItem(2);
  // The box now holds two of the three entries saved before. The save has to remove the third
  // stored one as well, or loading would bring a back.
  history.SaveAllItems(u"App", u"Recent", u"File");
  // A new, empty box, so that what it holds after GetAllItems can only have come from the store.
  forms::ComboBox loaded(u"cmb", forms::ComboBox::Style::DropdownCombo);
  history.SetCombo(&loaded);
  history.GetAllItems(u"App", u"Recent", u"File");
  ASSERT_EQ(loaded.ListCount(), 2);
  EXPECT_EQ(loaded.List(0), u"c");
  EXPECT_EQ(loaded.List(1), u"b");

  settings.DeleteSetting(u"App", u"Recent", u"File0");
  EXPECT_EQ(settings.GetSetting(u"App", u"Recent", u"File0", u""), u"");
}

TEST(PosixUserSettings, FailedWriteThrows) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "file", "x");  // a file where the folder should be
  PosixPlatform posix;
  // This object is given its folder directly instead of taking the configuration folder, and it
  // uses the store and code page of posix, which is declared first and so outlives it.
  PosixUserSettings settings(posix.profileStore(), *posix.platform().codePage,
                             (dir / "file").string());
  EXPECT_THROW(settings.SaveSetting(u"App", u"S", u"K", u"v"), std::runtime_error);

  // No configuration folder (no absolute HOME): nothing lands in / nor in the working folder.
  PosixUserSettings nowhere(posix.profileStore(), *posix.platform().codePage, "");
  EXPECT_THROW(nowhere.SaveSetting(u"VelmoraNoFolder", u"S", u"K", u"v"), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists("/VelmoraNoFolder.ini"));
  EXPECT_FALSE(std::filesystem::exists("VelmoraNoFolder.ini"));
}

}  // namespace
}  // namespace velmora::platform::posix
