// The desktop's recent files: the program's files the desktop recorded, offered below its own
// history, and a started file added to them.
#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <string_view>

#include "launcher/Texts.h"
#include "launcher/frmMain.h"
#include "platform/common/Text.h"
#include "settings/cIni.h"
#include "util/modFile.h"

namespace velmora {

namespace {

// Through the interpreter the template is a shell script: it is a program opening the file only
// when it is one plain command. These characters make it more (a list, a pipe, a redirection, a
// substitution), and these programs run or wrap another command rather than open the file.
constexpr std::u16string_view kShellSyntax = u";|&<>()`$\n\r";
constexpr std::array<std::u16string_view, 24> kNotOpeners = {
    u"sh",   u"bash", u"dash",   u"zsh",    u"ksh",     u"fish", u"env",   u"exec",
    u"eval", u"cd",   u".",      u"source", u"command", u"sudo", u"nohup", u"xargs",
    u"time", u"echo", u"printf", u"test",   u"[",       u"for",  u"if",    u"while"};

bool NamesOpenerDirectly(const std::u16string& programText, const std::u16string& program) {
  if (programText.find_first_of(kShellSyntax) != std::u16string::npos) return false;
  // The last part of the name, after a / or a \.
  const size_t slash = program.find_last_of(u"/\\");
  const std::u16string name = slash == std::u16string::npos ? program : program.substr(slash + 1);
  return !program.empty() &&
         std::find(kNotOpeners.begin(), kNotOpeners.end(), name) == kNotOpeners.end();
}

}  // namespace

bool frmMain::ShareRecentFiles() const {
  cIni ini(platform_);
  ini.SetFileName(gclsIni_->FileName());
  ini.SetSection(texts::kAppSection);
  return ini.GetValue(texts::kKeyShareRecentFiles, 1) != 0;
}

void frmMain::OfferRecentFiles() {
  if (!shareRecent_ || platform_.recentFiles == nullptr) return;
  std::u16string arguments;
  const std::u16string program = modFile::SplitCommandLine(cmbProgram.Text(), arguments);
  if (program.empty()) return;
  const std::optional<int32_t> length = ParseHistoryLength(txtMaxRecentFiles.Text());
  const size_t limit = length && *length > 0 ? static_cast<size_t>(*length) : 0;
  // Asked for more than the limit: those already in the history do not count.
  std::vector<std::u16string> recent = platform_.recentFiles->RecentDocsOf(
      program, limit == 0 ? 0 : limit + static_cast<size_t>(cmbOpenFile.ListCount()));
  // None of the history (of up to 32,767 entries), none the user took out of it.
  std::set<std::u16string> shown;
  for (int16_t i = 0; i < cmbOpenFile.ListCount(); ++i) shown.insert(cmbOpenFile.List(i));
  if (const auto removed = removedFiles_.find(CurrentSection()); removed != removedFiles_.end()) {
    shown.insert(removed->second.begin(), removed->second.end());
  }
  std::erase_if(recent, [&](const std::u16string& file) { return shown.count(file) != 0; });
  if (limit != 0 && recent.size() > limit) recent.resize(limit);
  cmbOpenFile.SetOffered(std::move(recent));
}

std::u16string frmMain::AddRecentFile(const platform::LaunchRequest& request) {
  if (!shareRecent_ || platform_.recentFiles == nullptr || request.fileText.empty()) return {};
  std::u16string arguments;
  const std::u16string program = modFile::SplitCommandLine(request.programText, arguments);
  if (request.interpreter != platform::Interpreter::kNone &&
      !NamesOpenerDirectly(request.programText, program)) {
    return {};
  }
  switch (platform_.recentFiles->AddToRecentDocs(program, request.fileText)) {
    case platform::RecentResult::kAdded:
    case platform::RecentResult::kSkipped:
      return {};
    case platform::RecentResult::kFileDamaged:
      return texts::kRecentDamaged;
    case platform::RecentResult::kFileRefused:
      return texts::kRecentRefused;
    case platform::RecentResult::kWriteFailed:
      break;
  }
  return texts::kRecentWriteFailed;
}

}  // namespace velmora
