// cCommonDlg: fills the platform's OpenFileNameA from the object's fields, converts its texts to
// the ANSI code page for the dialog call and takes the selection and file title back from it.
#include "filedialog/cCommonDlg.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

#include "platform/common/Text.h"

namespace velmora {

namespace {

constexpr char16_t kNul = u'\0';
constexpr char16_t kBar = u'|';
constexpr char16_t kBackslash = u'\\';
constexpr char16_t kBlank = u' ';

constexpr std::u16string_view kInitialPlatformFilter{u"All Files (*.*)\0*.*\0", 20};
constexpr std::u16string_view kInitialDialogTitle = u"Open File";
constexpr std::u16string_view kInitialDefaultExt{u"\0", 1};
constexpr size_t kInitialFileTitleLength = 254;
// The character count of the filter is a 16-bit signed value.
constexpr size_t kMaxFilterLength = 32767;

struct ErrorText {
  int32_t number;
  std::u16string_view text;
};

constexpr std::u16string_view kUnknownErrorText = u"未知のｴﾗｰです。";
// Texts that two error numbers share.
constexpr std::u16string_view kPrintDlgDefaultText =
    u"PDReturnDefault フラグが設定されていますが、hDevMode フィールドまたは hDevNames フィールドが "
    u"0 ではありません。";
constexpr std::u16string_view kResourceLoadText = u"関数が指定したリソースをロードできません。";

// Error numbers are 32767 minus the platform's extended code, as a signed 16-bit value.
constexpr std::array kErrorTexts = {
    ErrorText{20476, u"メンバ lpstrFile が指すバッファが小さすぎます。"},
    ErrorText{20477, u"ファイル名が無効です。"},
    ErrorText{20478, u"メモリ不足のために、リスト ボックスをサブクラス化できません。"},
    ErrorText{24574, u"フォントが存在しません。"},
    ErrorText{28660,
              u"WIN.INI ファイル内の [devices] "
              u"セクションに、必要なプリンタについてのエントリがありません。"},
    ErrorText{28661, u"PrintDlg 関数が情報コンテキストを作成できません。"},
    ErrorText{28662,
              u"DevMode データ構造と DevNames データ構造のデータが異なるプリンタを指しています。"},
    ErrorText{28663, u"通常使うプリンタが設定されていません。"},
    ErrorText{28664, u"プリンタ ドライバが見つかりません。"},
    ErrorText{28665, u"PrintDlg 関数を初期化できません。"},
    ErrorText{28666, u"プリンタ ドライバが DevMode データ構造を初期化できません。"},
    ErrorText{28667, u"PrintDlg 関数が、指定したプリンタ ドライバをロードできません。"},
    ErrorText{28668, kPrintDlgDefaultText},
    ErrorText{28669,
              u"CommonDialog 関数が WIN.INI の [devices] セクションの文字列を解析できません。"},
    ErrorText{28670, u"必要なリソースを読み込めません。"},
    ErrorText{28671, kPrintDlgDefaultText},
    ErrorText{32751, u"Microsoft Windows のヘルプを呼び出せません。"},
    ErrorText{32752, u"FileName プロパティまたは Filter プロパティにメモリを割り当てられません。"},
    ErrorText{32755, u"[キャンセル] ボタンが選択されました。"},
    ErrorText{32757, u"関数が、ハンドルに関連付けられたメモリをロックできません。"},
    ErrorText{32758, u"関数が、内部のデータ構造にメモリを割り当てられません。"},
    ErrorText{32759, u"関数が指定したリソースをロックできません。"},
    ErrorText{32760, kResourceLoadText},
    ErrorText{32761, kResourceLoadText},
    ErrorText{32765, u"関数を初期化できません。"},
    ErrorText{-32768, u"関数がダイアログ ボックスをロードできません。"},
};

platform::FileDialogs& Dialogs(const platform::Platform& platform) {
  if (platform.fileDialogs == nullptr) throw std::logic_error("no file dialog service");
  return *platform.fileDialogs;
}

const platform::CodePage& Ansi(const platform::Platform& platform) {
  if (platform.codePage == nullptr) throw std::logic_error("no code page service");
  return *platform.codePage;
}

// The number of UTF-16 code units of the character at text[i]: a surrogate pair stays whole.
size_t CharacterLength(std::u16string_view text, size_t i) {
  bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() &&
              text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

// The ANSI form of text, cut on a character boundary to at most maxBytes bytes.
std::string AnsiPrefix(const platform::CodePage& codePage, std::u16string_view text,
                       size_t maxBytes) {
  std::string whole = codePage.WideCharToMultiByte(text);
  if (whole.size() <= maxBytes) return whole;
  std::string cut;
  for (size_t i = 0; i < text.size();) {
    size_t length = CharacterLength(text, i);
    std::string bytes = codePage.WideCharToMultiByte(text.substr(i, length));
    if (cut.size() + bytes.size() > maxBytes) break;
    cut += bytes;
    i += length;
  }
  return cut;
}

// The ANSI file buffer of nMaxFile bytes: the initial name (at most maxFileSize - 1 characters
// and nMaxFile - 1 bytes), then NULs, so its last byte is always NUL.
std::string FileBuffer(const platform::CodePage& codePage, std::u16string_view fileName,
                       int32_t maxFileSize) {
  auto size = static_cast<size_t>(maxFileSize);
  std::string buffer = AnsiPrefix(codePage, fileName.substr(0, size - 1), size - 1);
  buffer.resize(size, '\0');
  return buffer;
}

// Where the selection that the platform wrote ends in the file buffer. One path ends at its
// first NUL. A multiple selection (folder NUL name NUL ... NUL NUL) ends before its last name's
// NUL; it is only looked for when the caller allowed one. The platform writes over the start of
// the buffer and leaves the rest, so the bytes behind a short path can look like names: the
// name offset that the platform reports (nFileOffset) tells the forms apart, and without one the
// bytes behind the first NUL count as names only when the platform wrote them.
size_t SelectionEnd(const std::string& after, const std::string& before, bool multiSelect,
                    uint16_t nFileOffset) {
  size_t firstNul = std::min(after.find('\0'), after.size());
  if (!multiSelect || firstNul + 1 >= after.size() || after[firstNul + 1] == '\0') return firstNul;
  size_t doubleNul = after.find(std::string_view("\0\0", 2), firstNul);
  if (doubleNul == std::string::npos) return firstNul;
  if (nFileOffset != 0) return nFileOffset == firstNul + 1 ? doubleNul : firstNul;
  auto unchanged = [&](size_t from, size_t to) {
    return std::equal(after.begin() + from, after.begin() + to, before.begin() + from);
  };
  bool namesUnchanged = unchanged(firstNul + 1, doubleNul + 2);
  bool folderUnchanged = unchanged(0, firstNul + 1);
  return namesUnchanged && !folderUnchanged ? firstNul : doubleNul;
}

}  // namespace

std::u16string detail::PlatformFilterOf(std::u16string_view strFilter) {
  std::u16string converted(strFilter);
  std::replace(converted.begin(), converted.end(), kBar, kNul);
  if (converted.empty() || converted.back() != kNul) converted += kNul;
  return converted;
}

cCommonDlg::cCommonDlg(platform::Platform& platform)
    : platform_(platform),
      platformFilter_(kInitialPlatformFilter),
      dialogTitle_(kInitialDialogTitle),
      defaultExt_(kInitialDefaultExt),
      fileTitle_(kInitialFileTitleLength, kBlank) {
  if (platform.shell == nullptr) throw std::logic_error("no shell service");
  initDir_ = platform.shell->CurrentDirectory();
}

void cCommonDlg::SetFilter(std::u16string_view strNewFilter) {
  filter_ = strNewFilter;
  if (strNewFilter.size() > kMaxFilterLength) throw std::overflow_error("filter too long");
  platformFilter_ = detail::PlatformFilterOf(strNewFilter);
}

int32_t cCommonDlg::GetAllFileName(std::vector<std::u16string>& strFileName) const {
  if (fileName_.empty()) return 0;
  size_t nul = fileName_.find(kNul);
  if (nul == std::u16string::npos) {
    strFileName.assign(1, fileName_);
    return 1;
  }
  std::u16string folder = fileName_.substr(0, nul);
  if (folder.empty() || folder.back() != kBackslash) folder += kBackslash;
  std::vector<std::u16string> paths;
  for (size_t start = nul + 1;; start = nul + 1) {
    nul = fileName_.find(kNul, start);
    paths.push_back(folder + fileName_.substr(start, nul - start));
    if (nul == std::u16string::npos) break;
  }
  strFileName = std::move(paths);
  return static_cast<int32_t>(strFileName.size());
}

void cCommonDlg::SetHwndOwner(platform::WindowHandle vNewValue) {
  hwndOwner_ = vNewValue != 0 ? vNewValue : Dialogs(platform_).GetDesktopWindow();
}

void cCommonDlg::SetAction(int16_t intNewAction) {
  action_ = intNewAction;
  if (intNewAction == kActionOpen) ShowOpen();
  if (intNewAction == kActionSave) ShowSave();
}

std::u16string cCommonDlg::ErrDescription() const {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.number == errNumber_) return std::u16string(entry.text);
  }
  return std::u16string(kUnknownErrorText);
}

void cCommonDlg::ShowFileDialog(int16_t action) {
  action_ = action;
  lastResult_ = 0;
  errNumber_ = 0;
  // Every failure from here on (no room for the file buffer, memory, a missing service) ends
  // the call quietly, with the fields as they stand.
  try {
    if (maxFileSize_ < 1) return;
    platform::FileDialogs& dialogs = Dialogs(platform_);
    const platform::CodePage& codePage = Ansi(platform_);

    const std::string filter = codePage.WideCharToMultiByte(platformFilter_);
    const std::string initialDir = codePage.WideCharToMultiByte(initDir_);
    const std::string title = codePage.WideCharToMultiByte(dialogTitle_);
    const std::string defaultExt = codePage.WideCharToMultiByte(defaultExt_);
    const std::string initialFile = FileBuffer(codePage, fileName_, maxFileSize_);
    std::string file = initialFile;
    // The title buffer's size is its length in characters with the NUL; a text that takes
    // fewer bytes than characters is padded, so the platform may use all of that size.
    const auto titleChars = static_cast<platform::DWORD>(fileTitle_.size() + 1);
    std::string fileTitle = codePage.WideCharToMultiByte(fileTitle_);
    fileTitle.resize(std::max<size_t>(fileTitle.size() + 1, titleChars), '\0');

    platform::OpenFileNameA ofn;
    ofn.lStructSize = 76;
    ofn.hwndOwner = hwndOwner_;
    ofn.hInstance = 0;
    ofn.lpstrFilter = filter.c_str();
    ofn.lpstrCustomFilter = nullptr;
    ofn.nMaxCustFilter = 0;
    ofn.nFilterIndex = static_cast<platform::DWORD>(static_cast<int32_t>(filterIndex_));
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<platform::DWORD>(maxFileSize_);
    ofn.lpstrFileTitle = fileTitle.data();
    ofn.nMaxFileTitle = titleChars;
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.lpstrTitle = title.c_str();
    ofn.Flags = flags_;
    ofn.nFileOffset = 0;
    ofn.nFileExtension = 0;
    ofn.lpstrDefExt = defaultExt.c_str();
    ofn.lCustData = 0;
    ofn.lpfnHook = nullptr;
    ofn.lpTemplateName = nullptr;

    platform::BOOL result =
        action == kActionOpen ? dialogs.GetOpenFileNameA(&ofn) : dialogs.GetSaveFileNameA(&ofn);
    lastResult_ = result;

    if (lastResult_ != 0) {
      bool multiSelect = (flags_ & platform::kOfnAllowMultiSelect) != 0;
      size_t end = SelectionEnd(file, initialFile, multiSelect, ofn.nFileOffset);
      std::u16string selection =
          codePage.MultiByteToWideChar(std::string_view(file).substr(0, end));
      std::u16string returnedTitle(text::TrimSpaces(codePage.MultiByteToWideChar(fileTitle)));
      fileName_ = std::move(selection);
      fileTitle_ = std::move(returnedTitle);
      return;
    }
    platform::DWORD code = dialogs.CommDlgExtendedError();
    errNumber_ = code == 0 ? 0 : static_cast<int16_t>(static_cast<uint16_t>(32767u - code));
    if (cancelError_) {
      cancelButton_ = true;
      fileName_.clear();
    }
  } catch (...) {
  }
}

}  // namespace velmora
