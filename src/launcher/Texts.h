// The dialog's captions, messages and fixed values in one place.
#pragma once

#include <cstdint>

#include "platform/ProfileStore.h"
#include "platform/common/Names.h"

namespace velmora::texts {

using ::velmora::kAppTitle;
using ::velmora::kSettingsFileName;

inline constexpr char16_t kLabelProgram[] = u"起動するプログラム(&P):";
inline constexpr char16_t kLabelOpenFile[] = u"開くファイル名(&F):";
inline constexpr char16_t kLabelMaxRecentFiles[] = u"最大記憶履歴数（0で制限なし）(&M):";
inline constexpr char16_t kLabelWindowSize[] = u"ウインドウの大きさ(&S):";
inline constexpr char16_t kBrowse[] = u"参照";
// What a screen reader says for the two browse buttons, whose captions are the same.
inline constexpr char16_t kBrowseProgramName[] = u"起動するプログラムを参照";
inline constexpr char16_t kBrowseFileName[] = u"開くファイル名を参照";
inline constexpr char16_t kShortFileName[] = u"短いファイル名を使う(&D)";
inline constexpr char16_t kUseCommand[] = u"COMMAND.COMで起動(&O)";
inline constexpr char16_t kAutoClose[] = u"終了時に閉じる(&C)";
inline constexpr char16_t kOK[] = u"OK";
inline constexpr char16_t kCancel[] = u"キャンセル";

inline constexpr char16_t kNoProgram[] = u"起動するプログラムが指定されていません。";
inline constexpr char16_t kStartFailed[] = u"プログラムを起動できませんでした。";
// A Wayland session whose compositor lets no other program change a window's state.
inline constexpr char16_t kWindowStateX11Only[] =
    u"このデスクトップ（Wayland）では、ウインドウの大きさ（最小化・最大化）は X11 のプログラム"
    u"（Xwayland で動くもの）にだけ適用されます。Wayland のプログラムは通常の大きさで開きます。";
inline constexpr char16_t kProgramLineBreak[] =
    u"起動するプログラムに改行を含めることはできません。";
inline constexpr char16_t kSaveFailed[] = u"設定を保存できませんでした。";
// Start-up gave up on a settings file whose file system (a network server) did not answer.
inline constexpr char16_t kSettingsNotRead[] =
    u"設定ファイルのある場所（ネットワーク上のサーバーなど）が時間内に応答しなかったため、設定を"
    u"読み込めませんでした。履歴は空のまま表示しています。このまま起動しても、設定は保存されません"
    u"。";
inline constexpr char16_t kFileNotStored[] =
    u"ファイル名に改行か、設定ファイルの文字コードで表せない文字が含まれているため、"
    u"履歴には保存しませんでした。";
inline constexpr char16_t kFileBytesNotStored[] =
    u"ファイル名に UTF-8 として読めないバイトが含まれていて、設定ファイルの文字コードでは"
    u"表せないため、履歴には保存しませんでした。";
inline constexpr char16_t kFileTooLong[] =
    u"ファイル名が長すぎて設定ファイルに保存できないため、履歴には保存しませんでした。";

// Why the settings could not be saved, by the store's Win32 error code.
struct SaveErrorText {
  uint32_t code;
  const char16_t* text;
};
inline constexpr SaveErrorText kSaveErrorTexts[] = {
    {platform::kErrorFileNotFound, u"設定ファイルが見つかりません。"},
    {platform::kErrorPathNotFound, u"設定ファイルのフォルダーがありません。"},
    {platform::kErrorAccessDenied, u"設定ファイルかそのフォルダーに書き込む権限がありません。"},
    {platform::kErrorWriteProtect, u"設定ファイルのある場所は読み取り専用です。"},
    {platform::kErrorWriteFault, u"設定ファイルの読み書きでエラーが起きました。"},
    {platform::kErrorInvalidParameter, u"設定ファイルに書けない文字 (改行など) が含まれています。"},
    {platform::kErrorDiskFull, u"ディスクに空きがありません。"},
    {platform::kErrorSemTimeout,
     u"設定ファイルのある場所（ネットワーク上のサーバーなど）が時間内に応答しませんでした。"
     u"プログラムは起動しています。"},
    {platform::kErrorTimeout,
     u"ほかのプログラムが設定ファイルを使用中のまま、待ち時間が過ぎました。"},
    {platform::kErrorCantAccessFile,
     u"設定ファイルかそのロック ファイルの場所に、普通のファイルでないものがあります。"},
};
inline constexpr char16_t kSaveErrorUnknown[] = u"エラー コード ";

inline constexpr char16_t kBrowseProgramTitle[] = u"起動するプログラム";
// The file dialog's filters, in Japanese as every text of the dialog (the Linux dialog shows
// *.exe as its own プログラム filter).
inline constexpr char16_t kBrowseProgramFilter[] =
    u"実行ファイル (*.exe)|*.exe|すべてのファイル (*.*)|*.*";
inline constexpr char16_t kBrowseFileTitle[] = u"開くファイル名";
inline constexpr char16_t kBrowseFileFilter[] = u"すべてのファイル (*.*)|*.*";

// The window-state list: caption and show-window code, in list order.
struct WindowState {
  const char16_t* caption;
  int32_t code;
};
inline constexpr WindowState kWindowStates[] = {{u"通常", 1}, {u"最小化", 6}, {u"最大化", 3}};

// The resident velmora (velmora --server) and the command that hands it a command line.
inline constexpr char16_t kResidentClientGone[] =
    u"velmora コマンドが終了したため、プログラムを起動しません";
inline constexpr char16_t kResidentNotUsed[] =
    u"velmora: 常駐している velmora を使えませんでした。このプロセスでダイアログを開きます: ";
inline constexpr char16_t kResidentNotUsedEnglish[] =
    u"velmora: the resident velmora could not be used; this process opens the dialog: ";
inline constexpr char16_t kResidentCannotListen[] = u"velmora: 常駐できません: ";
// The velmora command without its dialog module (velmora-dialog.so): the loader's reason follows.
inline constexpr char16_t kDialogModuleNotLoaded[] =
    u"velmora: ダイアログのモジュールを読み込めないため、ダイアログを開けません: ";
inline constexpr char16_t kDialogModuleNotLoadedEnglish[] =
    u"velmora: the dialog module could not be loaded, so no dialog can open: ";

// Keys of a program's section.
inline constexpr char16_t kKeyFileNames[] = u"FileNames";
inline constexpr char16_t kKeyMaxRecentFiles[] = u"MaxRecentFiles";
inline constexpr char16_t kKeyShortFileName[] = u"ShortFileName";
inline constexpr char16_t kKeyUseCommand[] = u"UseCommand";
inline constexpr char16_t kKeyAutoClose[] = u"AutoClose";
inline constexpr char16_t kKeyWindowSize[] = u"WindowSize";
// The template as last started, so that the program list can offer it again.
inline constexpr char16_t kKeyCommandLine[] = u"CommandLine";

// The application's own section of the settings file (no program's: the program list leaves it
// out) and its keys.
inline constexpr char16_t kAppSection[] = u"Velmora";
// 0: nothing is shared with the desktop's recent files, either way. Missing: 1.
inline constexpr char16_t kKeyShareRecentFiles[] = u"ShareRecentFiles";

// Why the started file was not added to the desktop's recent files.
inline constexpr char16_t kRecentDamaged[] =
    u"デスクトップの「最近使ったファイル」の一覧 (recently-used.xbel) が壊れているため、"
    u"開いたファイルを記録しませんでした。一覧はそのままにしてあります。";
inline constexpr char16_t kRecentRefused[] =
    u"デスクトップの「最近使ったファイル」の一覧 (recently-used.xbel) が普通のファイルでないか"
    u"大きすぎるため、開いたファイルを記録しませんでした。";
inline constexpr char16_t kRecentWriteFailed[] =
    u"開いたファイルをデスクトップの「最近使ったファイル」に記録できませんでした。";

}  // namespace velmora::texts
