// Reading the options of the process's command line; everything else is the template.
#include "launcher/StartupOptions.h"

namespace velmora {

StartupOptions ParseStartupOptions(const std::vector<std::u16string>& args,
                                   const std::function<std::u16string(size_t)>& templateFrom) {
  StartupOptions options;
  if (args.empty()) return options;
  const std::u16string& first = args[0];
  if (first == u"--help") {
    options.action = StartupOptions::Action::kUsage;
  } else if (first == u"--version") {
    options.action = StartupOptions::Action::kVersion;
  } else if (first == u"--") {
    options.programText = templateFrom(1);
  } else if (first == u"--open") {
    options.open = true;
    if (args.size() > 1) {
      options.openFile = args[1];
      options.programText = templateFrom(2);
    }
  } else {
    options.programText = templateFrom(0);
  }
  return options;
}

std::u16string UsageText(bool japanese) {
  if (japanese) {
    return u"使い方: velmora [テンプレート]\n"
           u"        velmora --open [ファイル [テンプレート]]\n"
           u"        velmora -- テンプレート\n"
           u"\n"
           u"テンプレート    起動するプログラムとその引数。%1 にファイル名が入ります。\n"
           u"                そのプログラムの履歴と設定を読み込んでダイアログを開きます。\n"
           u"--open          ファイルを開くファイル名の欄に入れてダイアログを開きます。\n"
           u"                テンプレートがなければ、最後に使ったプログラムを使います。\n"
           u"--              以降をすべてテンプレートとして読みます (--open で始まる場合など)。\n"
           u"--help          この説明を表示します。\n"
           u"--version       バージョンを表示します。\n";
  }
  return u"Usage: velmora [TEMPLATE]\n"
         u"       velmora --open [FILE [TEMPLATE]]\n"
         u"       velmora -- TEMPLATE\n"
         u"\n"
         u"TEMPLATE     the program to start and its arguments; %1 marks the file's place.\n"
         u"             The dialog opens with that program's history and options.\n"
         u"--open       opens the dialog with FILE in the file box, and TEMPLATE, or else the\n"
         u"             program used last, in the program box.\n"
         u"--           reads all that follows as the template (one that begins with --open).\n"
         u"--help       shows this text.\n"
         u"--version    shows the version.\n";
}

}  // namespace velmora
