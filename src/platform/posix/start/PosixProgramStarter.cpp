// The Linux program starter: launcher requests to argv, detached starts, the interpreter through
// /bin/sh in a terminal emulator with the file text as a positional parameter.
#include "platform/posix/start/PosixProgramStarter.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/common/Utf8.h"
#include "platform/posix/start/StarterSpawn.h"
#include "platform/posix/start/StarterTerminal.h"

namespace velmora::platform::posix {

namespace {

constexpr const char* kShell = "/bin/sh";
// $0 of the scripts: what sh names in its own messages.
constexpr const char* kScriptName = "velmora";
// The template's script comes in as $1 and the file text as $2; after the shift the file text is
// $1 for the script. "command eval" keeps a syntax error in the script from ending the shell.
// Status 126 and 127 are sh's "cannot run" and "not found": the terminal then stays until Enter,
// so that the message can be read.
constexpr const char* kCloseAtEndScript =
    "velmora_script=$1; shift; command eval \"$velmora_script\"; velmora_status=$?; "
    "if [ \"$velmora_status\" -eq 126 ] || [ \"$velmora_status\" -eq 127 ]; then "
    "printf '\\n%s' 'コマンドを実行できませんでした。Enter キーを押すと閉じます。' >&2; "
    "read -r velmora_line; fi; exit \"$velmora_status\"";
constexpr const char* kKeepOpenScript =
    "velmora_script=$1; shift; command eval \"$velmora_script\"; "
    "exec \"${SHELL:-/bin/sh}\" -i";

struct ErrnoText {
  int error;
  const char16_t* text;
};

// The reasons a start fails, as the user reads them.
constexpr ErrnoText kErrnoTexts[] = {
    {ENOENT, u"プログラムが見つかりません"},
    {EACCES, u"プログラムを実行する権限がありません"},
    {EPERM, u"プログラムを実行する権限がありません"},
    {ENOEXEC, u"実行できる形式のファイルではありません"},
    {E2BIG, u"引数が多すぎるか長すぎます"},
    {ENAMETOOLONG, u"プログラムのパスが長すぎます"},
    {ENOTDIR, u"パスの途中にフォルダーでないものがあります"},
    {ELOOP, u"シンボリック リンクが多すぎるか循環しています"},
    {EISDIR, u"フォルダーはプログラムとして起動できません"},
    {ETXTBSY, u"プログラムのファイルが書き込み中です"},
    {ENOMEM, u"メモリが足りません"},
    {EAGAIN, u"プロセスをこれ以上作れません"},
    {EMFILE, u"開いているファイルが多すぎます"},
    {ENFILE, u"システム全体で開いているファイルが多すぎます"},
    {EIO, u"入出力エラーが起きました"},
    {ELIBBAD, u"プログラムが使う共有ライブラリが壊れています"},
};

}  // namespace

std::vector<std::string> InterpreterArgv(const std::string& script, const std::string& file,
                                         bool keepShell) {
  return {kShell, "-c", keepShell ? kKeepOpenScript : kCloseAtEndScript, kScriptName, script, file};
}

std::u16string StartErrorText(std::u16string_view program, int error) {
  std::u16string text;
  for (const ErrnoText& known : kErrnoTexts) {
    if (known.error == error) text = known.text;
  }
  if (text.empty()) {
    const char* name = strerrorname_np(error);
    text =
        u"起動できません (" + text::FromUtf8(name != nullptr ? name : std::to_string(error)) + u")";
  }
  if (!program.empty()) {
    text += u": ";
    text += program;
  }
  return text;
}

PosixProgramStarter::PosixProgramStarter()
    : terminals_(DefaultTerminalCandidates(std::getenv("TERMINAL"))) {}

StartResult PosixProgramStarter::Start(const LaunchRequest& request) {
  lastShowWindow_ = request.showWindow;
  Started started;
  if (request.interpreter != Interpreter::kNone) {
    const bool withFile = !request.fileText.empty();
    started = StartThroughInterpreter(
        text::ToUtf8(ShellScriptFromTemplate(request.programText, withFile)),
        text::ToUtf8(request.fileText), request.interpreter == Interpreter::kKeepOpen);
  } else {
    bool hasPlaceholder = false;
    std::vector<std::u16string> args =
        SplitCommandTemplate(request.programText, request.fileText, &hasPlaceholder);
    if (!hasPlaceholder && !request.fileText.empty()) args.push_back(request.fileText);
    if (args.empty()) return {0, u"起動するプログラムの名前がありません"};
    std::vector<std::string> argv;
    argv.reserve(args.size());
    for (const std::u16string& arg : args) argv.push_back(text::ToUtf8(arg));
    started = StartArgv(argv);
  }
  if (!started.error.empty()) return {0, started.error};
  if (windowStateHook_) windowStateHook_(started.pid, started.startupId, request.showWindow);
  return {static_cast<DWORD>(started.pid), {}};
}

PosixProgramStarter::Started PosixProgramStarter::StartArgv(const std::vector<std::string>& argv) {
  Started started;
  if (argv[0].empty()) {
    started.error = u"起動するプログラムの名前がありません";
    return started;
  }
  ProgramLookup program = FindProgram(argv[0], std::getenv("PATH"));
  if (program.error != 0) {
    started.error = StartErrorText(text::FromUtf8(argv[0]), program.error);
    return started;
  }
  started.startupId =
      "velmora-" + std::to_string(::getpid()) + "-" + std::to_string(++startCount_) + "_TIME0";
  SpawnOutcome outcome =
      SpawnDetached(program.path, argv, EnvironmentWithStartupId(started.startupId, leftOut_));
  if (outcome.error != 0) {
    started.error = StartErrorText(text::FromUtf8(argv[0]), outcome.error);
  } else {
    started.pid = outcome.pid;
  }
  return started;
}

PosixProgramStarter::Started PosixProgramStarter::StartThroughInterpreter(const std::string& script,
                                                                          const std::string& file,
                                                                          bool keepShell) {
  const std::vector<std::string> command = InterpreterArgv(script, file, keepShell);
  for (const std::string& terminal : terminals_) {
    Started started = StartArgv(TerminalArgv(terminal, command));
    if (started.error.empty()) return started;
  }
  // Without a terminal, a command that ends by itself still runs; a shell to keep has no place.
  if (keepShell) {
    return {0, {}, u"端末エミュレーターが見つかりません (x-terminal-emulator、xterm など)"};
  }
  return StartArgv(command);
}

}  // namespace velmora::platform::posix
