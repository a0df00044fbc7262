// The process's command line as Velmora reads it: a template (as always), or one of the options
// that hand it a file from the desktop or ask for its usage or version.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct StartupOptions {
  enum class Action { kDialog, kUsage, kVersion, kError, kServer };
  Action action = Action::kDialog;
  // kError: the first argument, an option Velmora does not know.
  std::u16string unknownOption;
  // The program box's first text: the template; empty with --open and no template, where the
  // most recently used program comes instead.
  std::u16string programText;
  bool open = false;  // --open: the file box gets openFile
  std::optional<std::u16string> openFile;
};

// args are the arguments after the program's name; templateFrom(i) is the command line's text
// from argument i to its end, as the platform joins it (argument i == args.size(): empty).
//   -h | --help, -v | --version        usage or version
//   --server                           resident: a dialog for each command line a client hands
//                                      over (alone: with more arguments it is an error)
//   --open [--] [FILE [TEMPLATE...]]   the dialog with FILE, and TEMPLATE or else the last
//                                      program; "--" ends the options, so FILE may begin with -
//   -- TEMPLATE...                     the template, even one that begins with -
//   any other first argument with -    an error (kError): no template begins with -
//   anything else                      the whole command line is the template, as it always was
StartupOptions ParseStartupOptions(const std::vector<std::u16string>& args,
                                   const std::function<std::u16string(size_t)>& templateFrom);

// The usage text, Japanese or English; withServer: with --server (Linux only).
std::u16string UsageText(bool japanese, bool withServer = true);
// What kError tells the user, the usage included.
std::u16string UnknownOptionText(const StartupOptions& options, bool japanese,
                                 bool withServer = true);
// The exit status of a command line that asks for something Velmora does not know.
inline constexpr int kUsageExitCode = 2;

}  // namespace velmora
