// The Linux program starter: launcher requests to argv, detached starts, the interpreter through
// /bin/sh in a terminal emulator with the file text as a positional parameter.
#include "platform/posix/start/PosixProgramStarter.h"

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/common/Utf8.h"
#include "platform/posix/start/StarterShellCheck.h"
#include "platform/posix/start/StarterSpawn.h"
#include "platform/posix/start/StarterTerminal.h"
#include "platform/posix/start/StarterTerminalStart.h"

namespace velmora::platform::posix {

namespace {

constexpr const char* kShell = "/bin/sh";
// $0 of the scripts: what sh names in its own messages.
constexpr const char* kScriptName = "velmora";
// The template's script comes in as $1 and the file text as $2; after the shift the file text is
// $1 for the script. "command eval" keeps a syntax error in the script from ending the shell.
// Status 2 (sh's own failures: syntax, redirection, special built-ins), 126 ("cannot run") and
// 127 ("not found") keep the terminal until Enter, so that the message can be read; the prompt
// has an English line for terminals without a Japanese font.
constexpr const char* kCloseAtEndScript =
    "velmora_script=$1; shift; command eval \"$velmora_script\"; velmora_status=$?; "
    "case $velmora_status in 2|126|127) "
    "printf '\\n%s\\n%s' "
    "\"コマンドは終了状態 $velmora_status で失敗しました。Enter キーを押すと閉じます。\" "
    "\"The command failed with exit status $velmora_status. Press Enter to close.\" >&2; "
    "read -r velmora_line;; esac; exit \"$velmora_status\"";
constexpr const char* kKeepOpenScript =
    "velmora_script=$1; shift; command eval \"$velmora_script\"; "
    "exec \"${SHELL:-/bin/sh}\" -i";

// How long a terminal may take to begin the script before it counts as started unseen.
constexpr std::chrono::milliseconds kTerminalStartBound{2000};

// How long sh may take to read a script before the start is refused.
constexpr std::chrono::seconds kShellCheckDeadline{5};

constexpr const char16_t* kFileInComment =
    u"ファイル名の位置 (%1、またはテンプレートの末尾) がシェルのコメント (単語の先頭の # から後) "
    u"の中にあるため、ファイル名がプログラムに渡りません";
constexpr const char16_t* kShellCannotRead =
    u"テンプレートをシェル (/bin/sh) が読めません (引用符や括弧の閉じ忘れなど)";
constexpr const char16_t* kShellCheckFailed = u"テンプレートをシェル (/bin/sh) で確認できません";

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
    {ETIMEDOUT, u"時間内に応答がありません"},
};

std::u16string Number(size_t value) {
  std::string digits = std::to_string(value);
  for (size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return text::FromUtf8(digits);
}

// Why argv and the environment of these sizes cannot be started, or nothing when they can.
std::u16string SizeProblem(const ArgumentSizes& sizes) {
  if (sizes.longest > kMaxArgumentBytes) {
    return u"引数が長すぎて起動できません (1 つの引数は終わりの NUL を含めて " +
           Number(kMaxArgumentBytes) + u" バイトまで、この引数は " + Number(sizes.longest) +
           u" バイト)";
  }
  if (sizes.total > ArgumentSpace()) {
    return u"引数と環境変数が合わせて長すぎて起動できません (" + Number(ArgumentSpace()) +
           u" バイトまで、合わせて " + Number(sizes.total) + u" バイト)";
  }
  return {};
}

// What the command that the script starts would get at the least: every word that holds the
// file text, with its own characters and the text at each reference, and the template's other
// words (all of it counted once more, for simplicity) in the sum.
ArgumentSizes ScriptCommandSizes(const ShellScript& shell, size_t templateBytes, size_t fileBytes,
                                 const std::vector<std::string>& environment) {
  ArgumentSizes sizes;
  sizes.Add(environment);
  for (const ShellFileWord& word : shell.fileWords) {
    sizes.Add(text::ToUtf8(word.text).size() + word.references * fileBytes);
  }
  // The template's other words, all of them counted as one.
  sizes.total += templateBytes + 1;
  return sizes;
}

// Why the script is not started, or nothing: the file text in a comment, arguments that cannot
// be passed, or a script that sh cannot read.
std::u16string ScriptProblem(const ShellScript& shell, const std::u16string& commandTemplate,
                             const std::string& script, const std::string& file, bool keepShell,
                             const std::vector<std::string>* base) {
  if (shell.fileInComment) return kFileInComment;
  // The environment as the start will pass it; the startup id's digits are not known yet.
  const std::vector<std::string> environment =
      EnvironmentWithStartupId("velmora-0-0_TIME0", {}, base);
  ArgumentSizes outer;
  outer.Add(InterpreterArgv(script, file, keepShell));
  outer.Add(environment);
  std::u16string problem = SizeProblem(outer);
  if (problem.empty()) {
    problem = SizeProblem(
        ScriptCommandSizes(shell, text::ToUtf8(commandTemplate).size(), file.size(), environment));
  }
  if (!problem.empty()) return problem;
  const ShellCheck check = CheckShellScript(script, kShellCheckDeadline);
  if (check.readable) return {};
  if (check.error != 0) return kShellCheckFailed + (u"\n" + StartErrorText(u"", check.error));
  std::u16string text = kShellCannotRead;
  if (!check.message.empty()) text += u"\n" + text::FromUtf8(check.message);
  return text;
}

}  // namespace

std::vector<std::string> InterpreterArgv(const std::string& script, const std::string& file,
                                         bool keepShell, const std::string& first) {
  std::vector<std::string> argv{
      kShell, "-c", first + (keepShell ? kKeepOpenScript : kCloseAtEndScript), kScriptName, script};
  // Without a file there is no positional parameter: "$@" then gives nothing, as %1 does.
  if (!file.empty()) argv.push_back(file);
  return argv;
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

void PosixProgramStarter::SetEnvironment(std::vector<std::string> environment) {
  terminals_ = DefaultTerminalCandidates(EnvironmentValue(environment, "TERMINAL"));
  environment_ = std::move(environment);
}

StartResult PosixProgramStarter::Start(const LaunchRequest& request) {
  lastShowWindow_ = request.showWindow;
  Started started;
  if (request.interpreter != Interpreter::kNone) {
    const bool keepShell = request.interpreter == Interpreter::kKeepOpen;
    const ShellScript shell = MakeShellScript(request.programText, !request.fileText.empty());
    const std::string script = text::ToUtf8(shell.script);
    const std::string file = text::ToUtf8(request.fileText);
    if (std::u16string problem = ScriptProblem(shell, request.programText, script, file, keepShell,
                                               environment_ ? &*environment_ : nullptr);
        !problem.empty()) {
      return {0, problem};
    }
    started = StartThroughInterpreter(script, file, keepShell);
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
  const std::vector<std::string>* base = environment_ ? &*environment_ : nullptr;
  ProgramLookup program =
      FindProgram(argv[0], base ? EnvironmentValue(*base, "PATH") : std::getenv("PATH"));
  if (program.error != 0) {
    started.error = StartErrorText(text::FromUtf8(argv[0]), program.error);
    return started;
  }
  started.startupId =
      "velmora-" + std::to_string(::getpid()) + "-" + std::to_string(++startCount_) + "_TIME0";
  const std::vector<std::string> environment =
      EnvironmentWithStartupId(started.startupId, leftOut_, base);
  ArgumentSizes sizes;
  sizes.Add(program.path.size());
  sizes.Add(argv);
  sizes.Add(environment);
  started.error = SizeProblem(sizes);
  if (!started.error.empty()) return started;
  SpawnOutcome outcome = SpawnDetached(program.path, argv, environment, folder_);
  if (outcome.error != 0) {
    started.error = StartErrorText(text::FromUtf8(argv[0]), outcome.error);
  } else {
    started.pid = outcome.pid;
    started.exit = std::move(outcome.exit);
  }
  return started;
}

PosixProgramStarter::Started PosixProgramStarter::StartThroughInterpreter(const std::string& script,
                                                                          const std::string& file,
                                                                          bool keepShell) {
  std::u16string tried;  // each terminal that was started and ended first, and how
  for (const std::string& terminal : terminals_) {
    TerminalStartMarker marker;
    const std::vector<std::string> command =
        InterpreterArgv(script, file, keepShell, marker.ShellCommand());
    Started started = StartArgv(TerminalArgv(terminal, command));
    if (!started.error.empty()) continue;
    // Without a marker folder nothing tells a start: the exec alone counts, as it must.
    if (!marker.Ok()) return started;
    const TerminalStart watched =
        WatchTerminalStart(marker, started.exit.get(), kTerminalStartBound);
    if (watched.outcome == TerminalStart::kMarked) return started;
    if (watched.outcome == TerminalStart::kTimedOut) {
      marker.HandOver();
      return started;
    }
    tried += u"\n" + text::FromUtf8(terminal) + u": " + TerminalEndText(watched.status);
  }
  if (!tried.empty()) {
    return {0, {}, u"端末エミュレーターでコマンドを実行できません。試した端末:" + tried, {}};
  }
  // Without a terminal, a command that ends by itself still runs; a shell to keep has no place.
  if (keepShell) {
    return {0, {}, u"端末エミュレーターが見つかりません (x-terminal-emulator、xterm など)", {}};
  }
  return StartArgv(InterpreterArgv(script, file, keepShell));
}

}  // namespace velmora::platform::posix
