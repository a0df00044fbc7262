// Reading the options of the process's command line; everything else is the template.
#include "launcher/StartupOptions.h"

namespace velmora {

// The first argument alone picks the branch, by exact, case-sensitive comparison. A later one that
// looks like an option stays template text: "edit --help" goes whole to the last branch.
StartupOptions ParseStartupOptions(const std::vector<std::u16string>& args,
                                   const std::function<std::u16string(size_t)>& templateFrom) {
  StartupOptions options;
  // No arguments means the dialog with an empty template. Returning here also keeps args[0] below
  // valid.
  if (args.empty()) return options;
  const std::u16string& first = args[0];
  if (first == u"--help" || first == u"-h") {
    options.action = StartupOptions::Action::kUsage;
  } else if (first == u"--version" || first == u"-v") {
    options.action = StartupOptions::Action::kVersion;
  } else if (first == u"--server") {
    options.action = StartupOptions::Action::kServer;
    // The extra argument is the one reported: "--server x" names x, since --server itself is
    // known.
    if (args.size() > 1) {
      options.action = StartupOptions::Action::kError;
      options.unknownOption = args[1];
    }
  } else if (first == u"--") {
    // A lone "--" asks for index 1 == args.size(), which gives an empty template.
    options.programText = templateFrom(1);
  } else if (first == u"--open") {
    options.open = true;
    // Index of FILE. "--open -- -a.txt edit %1" gives 2, so -a.txt is the file and the template
    // starts at 3; "--open a.txt" gives 1. Just one "--" is skipped, so a second one is itself the
    // file name.
    const size_t file = args.size() > 1 && args[1] == u"--" ? 2 : 1;
    // Without FILE, openFile stays unset, which differs from an empty name: Form_Load then leaves
    // the file box alone, but open still makes it pick the last used program.
    if (args.size() > file) {
      options.openFile = args[file];
      options.programText = templateFrom(file + 1);
    }
  } else if (first.starts_with(u'-')) {
    // This test must follow the known options, which begin with - too. A single "-" also ends
    // here.
    options.action = StartupOptions::Action::kError;
    options.unknownOption = first;
  } else {
    options.programText = templateFrom(0);
  }
  return options;
}

std::u16string UsageText(bool japanese, bool withServer) {
  if (japanese) {
    // The explicit std::u16string makes the + operators work, as two literals cannot be added.
    // withServer controls two separate pieces, the synopsis line and the description.
    return std::u16string(
               u"使い方: velmora [テンプレート]\n"
               u"        velmora --open [--] [ファイル [テンプレート]]\n"
               u"        velmora -- テンプレート\n") +
           (withServer ? u"        velmora --server\n" : u"") +
           u"\n"
           u"テンプレート    起動するプログラムとその引数。%1 にファイル名が入ります。\n"
           u"                そのプログラムの履歴と設定を読み込んでダイアログを開きます。\n"
           u"--open          ファイルを開くファイル名の欄に入れてダイアログを開きます。\n"
           u"                テンプレートがなければ、最後に使ったプログラムを使います。\n"
           u"                --open の次の -- は、- で始まるファイル名の前に置きます。\n"
           u"--              以降をすべてテンプレートとして読みます (- で始まる場合など)。\n"
           u"-h, --help      この説明を表示します。\n"
           u"-v, --version   バージョンを表示します。\n" +
           (withServer
                ? u"--server        常駐して、velmora コマンドのダイアログをすばやく開きます\n"
                  u"                ($XDG_RUNTIME_DIR/velmora/socket)。\n"
                : u"");
  }
  // Same layout as the Japanese text, so an option added to one belongs in both.
  return std::u16string(
             u"Usage: velmora [TEMPLATE]\n"
             u"       velmora --open [--] [FILE [TEMPLATE]]\n"
             u"       velmora -- TEMPLATE\n") +
         (withServer ? u"       velmora --server\n" : u"") +
         u"\n"
         u"TEMPLATE       the program to start and its arguments; %1 marks the file's place.\n"
         u"               The dialog opens with that program's history and options.\n"
         u"--open         opens the dialog with FILE in the file box, and TEMPLATE, or else the\n"
         u"               program used last, in the program box. A -- after --open goes\n"
         u"               before a FILE that begins with -.\n"
         u"--             reads all that follows as the template (one that begins with -).\n"
         u"-h, --help     shows this text.\n"
         u"-v, --version  shows the version.\n" +
         (withServer
              ? u"--server       stays resident and opens the dialog of each velmora command\n"
                u"               quickly ($XDG_RUNTIME_DIR/velmora/socket).\n"
              : u"");
}

std::u16string UnknownOptionText(const StartupOptions& options, bool japanese, bool withServer) {
  const std::u16string intro =
      japanese ? u"velmora: 不明なオプションです: " : u"velmora: unknown option: ";
  return intro + options.unknownOption + u"\n\n" + UsageText(japanese, withServer);
}

}  // namespace velmora
