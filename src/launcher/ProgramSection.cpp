// Which section of VLM.INI holds a template's history and options: the program's own section
// for the first template started with the program (and for files written elsewhere, which have
// only that one), a section named by the whole template for each further template.
#include <string>

#include "launcher/Texts.h"
#include "launcher/frmMain.h"
#include "platform/common/Text.h"
#include "settings/cIni.h"
#include "util/modFile.h"

namespace velmora {

namespace {

std::u16string Trimmed(std::u16string_view text) {
  return std::u16string(text::TrimBlanks(text));
}

}  // namespace

bool frmMain::CanNameSection(const std::u16string& text) const {
  // "]" would end the section's name in the file, a line break its line.
  return !text.empty() && text.find(u']') == std::u16string::npos && IsStorable(text);
}

bool frmMain::SectionExists(const std::u16string& section) const {
  const std::u16string lines = gclsIni_->GetProfileSection(section);
  return !lines.empty() && lines.front() != u'\0';
}

std::u16string frmMain::SectionToLoad(const std::u16string& programText) const {
  std::u16string arguments;
  std::u16string program = modFile::SplitCommandLine(programText, arguments);
  const std::u16string whole = Trimmed(programText);
  if (!text::EqualsIgnoringAsciiCase(whole, program) && CanNameSection(whole) &&
      SectionExists(whole)) {
    return whole;
  }
  return program;
}

std::u16string frmMain::SectionToStore(const std::u16string& programText) {
  std::u16string arguments;
  const std::u16string program = modFile::SplitCommandLine(programText, arguments);
  const std::u16string whole = Trimmed(programText);
  std::u16string section = SectionToLoad(programText);
  if (!text::EqualsIgnoringAsciiCase(section, program) || !CanNameSection(whole)) return section;
  // The program's section belongs to the template that was started with it first; one without
  // a template of its own (written elsewhere, or before templates were kept) to this one.
  gclsIni_->SetSection(program);
  const std::u16string owner = Trimmed(gclsIni_->GetString(texts::kKeyCommandLine, u""));
  if (owner.empty() || owner == whole) return program;
  return whole;
}

}  // namespace velmora
