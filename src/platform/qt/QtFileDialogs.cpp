// QFileDialog behind GetOpenFileNameA / GetSaveFileNameA: the structure's filters, title, folder,
// initial file and flags become the dialog's settings, and the selection comes back in the
// system's layout (one path and a NUL; or folder, names and a closing NUL), as ANSI bytes.
// Windows' patterns for programs and for all files become what they mean here.
#include "platform/qt/QtFileDialogs.h"

#include <dirent.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QSortFilterProxyModel>
#include <QStandardPaths>
#include <cstring>
#include <string>
#include <vector>

#include "platform/common/Names.h"
#include "platform/common/Utf8.h"
#include "platform/qt/QtDesktopChooser.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {
namespace {

constexpr DWORD CDERR_STRUCTSIZE = 0x0001;
// The two sizes the system takes: without and with the fields added after the 32-bit layout.
constexpr DWORD kStructSizes[] = {76, 88};

// A text of at most maxBytes bytes ending at its first NUL.
std::string_view BoundedText(const char* text, size_t maxBytes) {
  if (!text) return {};
  const void* nul = std::memchr(text, '\0', maxBytes);
  return std::string_view(text, nul ? static_cast<const char*>(nul) - text : maxBytes);
}

// The filters' captions here, for the Windows patterns that mean something else on Linux.
constexpr char16_t kProgramsFilter[] = u"プログラム";
constexpr char16_t kAllFilesFilter[] = u"すべてのファイル (*)";
// Two names of the folder read the same in the dialog: one of them is not UTF-8.
constexpr char16_t kAmbiguousName[] =
    u"選んだ名前と同じに見える名前 (UTF-8 でない名前) がほかにもあるため、"
    u"どのファイルを選んだのか区別できません。ファイルを欄にドロップするか、"
    u"velmora --open で指定してください。";

// "*.exe" stands for programs, which here are files the user may run, whatever their names;
// "*.*" for all files, which here have no dot in their names as often as not.
QString LinuxFilter(const QString& description, QStringList& patterns, bool& programs) {
  const auto only = [&patterns](QLatin1String pattern) {
    return patterns.size() == 1 && patterns.front().compare(pattern, Qt::CaseInsensitive) == 0;
  };
  programs = only(QLatin1String("*.exe"));
  if (programs) {
    patterns = {QStringLiteral("*")};
    return ToQString(kProgramsFilter);
  }
  if (only(QLatin1String("*.*")) || only(QLatin1String("*"))) {
    patterns = {QStringLiteral("*")};
    return ToQString(kAllFilesFilter);
  }
  return description;
}

// "desc\0pattern\0...\0\0" as pairs; a pattern list "*.a;*.b" becomes "*.a *.b". programsFilter
// becomes the index of the programs filter, or -1.
QStringList NameFilters(const char* filter, const std::function<QString(std::string_view)>& decode,
                        int& programsFilter) {
  QStringList filters;
  programsFilter = -1;
  if (!filter) return filters;
  for (const char* p = filter; *p;) {
    const std::string_view description(p);
    p += description.size() + 1;
    const std::string_view pattern(p);
    if (pattern.empty()) break;  // "desc\0\0": the list ends without a pattern
    p += pattern.size() + 1;
    QStringList patterns;
    for (const QString& one : decode(pattern).split(u';', Qt::SkipEmptyParts)) {
      if (!one.trimmed().isEmpty()) patterns << one.trimmed();
    }
    if (patterns.isEmpty()) patterns << QStringLiteral("*");
    bool programs = false;
    const QString caption = LinuxFilter(decode(description), patterns, programs);
    if (programs && programsFilter < 0) programsFilter = static_cast<int>(filters.size());
    filters << caption + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return filters;
}

// The caption of a filter built above: what the dialog shows when it hides the patterns.
QString Caption(const QString& nameFilter) {
  return nameFilter.left(nameFilter.lastIndexOf(QStringLiteral(" (")));
}

// The index of the filter the dialog reports as chosen, which some Qt versions give as the
// caption alone when the patterns are hidden; -1 when it is none of them.
int FilterIndex(const QStringList& nameFilters, const QString& chosen) {
  for (qsizetype i = 0; i < nameFilters.size(); ++i) {
    if (nameFilters[i] == chosen || Caption(nameFilters[i]) == chosen) return static_cast<int>(i);
  }
  return -1;
}

// Shows folders and the files the user may run, while the programs filter is chosen.
class ProgramsOnly : public QSortFilterProxyModel {
 public:
  void SetActive(bool active) {
    active_ = active;
    invalidateFilter();
  }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    if (!active_) return true;
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (!files) return true;
    const QFileInfo info = files->fileInfo(files->index(row, 0, parent));
    return info.isDir() || (info.isFile() && info.isExecutable());
  }

 private:
  bool active_ = false;
};

// Position of the byte after the last '/', where the file name starts. Safe on double-byte code
// pages: trail bytes are never below 0x40.
size_t NameOffset(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// The system's nFileExtension: the byte after the name's last dot, the terminating NUL's position
// when the name has no dot, 0 when the name ends in a dot.
size_t ExtensionOffset(const std::string& path) {
  const size_t name = NameOffset(path);
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < name) return path.size();
  if (dot + 1 == path.size()) return 0;
  return dot + 1;
}

}  // namespace

QtFileDialogs::QtFileDialogs(const CodePage& codePage, Runner runner)
    : codePage_(codePage),
      runner_(runner ? std::move(runner) : Runner([](const FileDialogRequest& request) {
        return RunDesktopChooser(request);
      })) {}

std::optional<DialogStart> QtFileDialogs::DialogStartFor(std::u16string_view path) {
  const QString text = ToQString(path);
  const qsizetype slash = text.lastIndexOf(u'/');
  if (slash < 0) return DialogStart{ToU16(QDir::homePath()), {}};
  QString folder =
      QDir::current().absoluteFilePath(slash == 0 ? QStringLiteral("/") : text.left(slash));
  QString name = text.mid(slash + 1);
  if (!name.isEmpty() && QFileInfo(QDir(folder).filePath(name)).isDir()) {
    folder = QDir(folder).filePath(name);
    name.clear();
  }
  folder = QDir::cleanPath(folder);
  while (!QFileInfo(folder).isDir() && folder != QStringLiteral("/")) {
    folder = QFileInfo(folder).path();
  }
  return DialogStart{ToU16(folder), ToU16(name)};
}

std::optional<DialogStart> QtFileDialogs::DialogStartForProgram(std::u16string_view program) {
  const QString name = ToQString(program);
  if (name.isEmpty() || name.contains(u'/')) return DialogStartFor(program);
  const QString found = QStandardPaths::findExecutable(name);
  if (found.isEmpty()) return DialogStartFor(program);
  const QFileInfo file(found);
  return DialogStart{ToU16(file.absolutePath()), ToU16(file.fileName())};
}

BOOL QtFileDialogs::GetOpenFileNameA(OpenFileNameA* ofn) {
  return Show(ofn, FileDialogRequest::Mode::Open);
}

BOOL QtFileDialogs::GetSaveFileNameA(OpenFileNameA* ofn) {
  return Show(ofn, FileDialogRequest::Mode::Save);
}

WindowHandle QtFileDialogs::GetDesktopWindow() {
  return kDesktopWindow;
}

QString QtFileDialogs::FromAnsi(const char* text) const {
  if (!text) return {};
  return ToQString(codePage_.MultiByteToWideChar(text));
}

std::string QtFileDialogs::ToAnsi(const QString& text) const {
  return codePage_.WideCharToMultiByte(ToU16(text));
}

BOOL QtFileDialogs::Show(OpenFileNameA* ofn, FileDialogRequest::Mode mode) {
  lastError_ = 0;
  if (!ofn || (ofn->lStructSize != kStructSizes[0] && ofn->lStructSize != kStructSizes[1])) {
    lastError_ = CDERR_STRUCTSIZE;
    return 0;
  }
  if (!ofn->lpstrFile) {
    lastError_ = kCdErrInitialization;
    return 0;
  }
  const std::optional<FileDialogAnswer> answer = runner_(ReadRequest(*ofn, mode));
  if (!answer) {
    lastError_ = kCdErrDialogFailure;
    return 0;
  }
  if (answer->paths.isEmpty()) return 0;  // cancelled: no extended error
  FileDialogAnswer named = *answer;
  for (QString& path : named.paths) {
    const std::optional<QString> bytes = named.exact ? path : NamedPath(path);
    if (!bytes) {
      // Never another file than the one chosen: the choice is not taken, as after a cancel.
      const QString message = ToQString(kAmbiguousName);
      QWidget* owner = ofn->hwndOwner != kDesktopWindow ? WidgetOfHandle(ofn->hwndOwner) : nullptr;
      if (notifier_) {
        notifier_(owner, message);
      } else if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox::warning(owner, ToQString(kAppTitle), message);
      }
      return 0;
    }
    path = *bytes;
  }
  return WriteAnswer(*ofn, named);
}

std::optional<QString> QtFileDialogs::NamedPath(const QString& path) {
  if (!path.contains(QChar::ReplacementCharacter)) return path;
  std::string bytes;
  const QStringList parts = path.split(u'/');
  for (qsizetype i = 0; i < parts.size(); ++i) {
    if (i > 0) bytes += '/';
    const QString& part = parts[i];
    if (!part.contains(QChar::ReplacementCharacter)) {
      bytes += text::ToUtf8(ToU16(part));
      continue;
    }
    std::vector<std::string> same;
    if (DIR* folder = ::opendir(bytes.empty() ? "." : bytes.c_str())) {
      while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))) == part)
          same.push_back(name);
      }
      ::closedir(folder);
    }
    if (same.size() > 1) return std::nullopt;
    bytes += same.empty() ? text::ToUtf8(ToU16(part)) : same.front();
  }
  return ToQString(text::FromUtf8(bytes));
}

FileDialogRequest QtFileDialogs::ReadRequest(const OpenFileNameA& ofn,
                                             FileDialogRequest::Mode mode) const {
  const auto decode = [this](std::string_view bytes) {
    return ToQString(codePage_.MultiByteToWideChar(bytes));
  };
  FileDialogRequest request;
  request.mode = mode;
  if (ofn.hwndOwner != kDesktopWindow) request.owner = WidgetOfHandle(ofn.hwndOwner);
  request.title = FromAnsi(ofn.lpstrTitle);
  if (request.title.isEmpty()) {
    request.title = mode == FileDialogRequest::Mode::Open
                        ? QCoreApplication::translate("QFileDialog", "Open")
                        : QCoreApplication::translate("QFileDialog", "Save As");
  }
  request.directory = FromAnsi(ofn.lpstrInitialDir);
  if (request.directory.isEmpty()) request.directory = QDir::currentPath();
  request.initialFile = decode(BoundedText(ofn.lpstrFile, ofn.nMaxFile));
  request.nameFilters = NameFilters(ofn.lpstrFilter, decode, request.programsFilter);
  const auto count = static_cast<DWORD>(request.nameFilters.size());
  request.selectedFilter = ofn.nFilterIndex >= 1 && ofn.nFilterIndex <= count
                               ? static_cast<int>(ofn.nFilterIndex) - 1
                               : 0;
  // The description is shown exactly as given; the patterns in parentheses are for filtering.
  request.options = QFileDialog::HideNameFilterDetails;
  if (mode == FileDialogRequest::Mode::Open) {
    if (ofn.Flags & kOfnAllowMultiSelect) {
      request.fileMode = QFileDialog::ExistingFiles;
    } else if (ofn.Flags & kOfnFileMustExist) {
      request.fileMode = QFileDialog::ExistingFile;
    } else {
      request.fileMode = QFileDialog::AnyFile;
    }
  } else {
    request.fileMode = QFileDialog::AnyFile;
    if (!(ofn.Flags & kOfnOverwritePrompt)) request.options |= QFileDialog::DontConfirmOverwrite;
  }
  request.defaultSuffix = FromAnsi(ofn.lpstrDefExt);
  return request;
}

BOOL QtFileDialogs::WriteAnswer(OpenFileNameA& ofn, const FileDialogAnswer& answer) {
  const bool multiSelect = (ofn.Flags & kOfnAllowMultiSelect) != 0;
  const bool explorer = (ofn.Flags & kOfnExplorer) != 0;
  const QString first = QDir::toNativeSeparators(answer.paths.front());

  std::string result;
  size_t fileOffset = 0;
  size_t extensionOffset = 0;
  if (answer.paths.size() == 1 || !multiSelect) {
    result = ToAnsi(first);
    fileOffset = NameOffset(result);
    extensionOffset = ExtensionOffset(result);
    result.push_back('\0');
  } else {
    // Several files of one folder: the folder, then the names, NUL-separated and closed by one
    // more NUL; the old-style dialog separates them by blanks.
    const char separator = explorer ? '\0' : ' ';
    result = ToAnsi(QDir::toNativeSeparators(QFileInfo(first).absolutePath()));
    fileOffset = result.size() + 1;
    for (const QString& path : answer.paths) {
      result.push_back(separator);
      result += ToAnsi(QFileInfo(path).fileName());
    }
    result.push_back('\0');
    if (explorer) result.push_back('\0');
  }
  if (result.size() > ofn.nMaxFile) {
    // The first two bytes tell the size that would have been needed.
    if (ofn.nMaxFile >= 2) {
      const auto needed = static_cast<uint16_t>(std::min<size_t>(result.size(), 0xFFFF));
      ofn.lpstrFile[0] = static_cast<char>(needed & 0xFF);
      ofn.lpstrFile[1] = static_cast<char>(needed >> 8);
    }
    lastError_ = kFnErrBufferTooSmall;
    return 0;
  }
  std::memcpy(ofn.lpstrFile, result.data(), result.size());
  // A single file in a dialog that allows several is closed by a second NUL where it fits, so the
  // result never runs into what the buffer held before.
  if (multiSelect && explorer && answer.paths.size() == 1 && result.size() < ofn.nMaxFile) {
    ofn.lpstrFile[result.size()] = '\0';
  }
  ofn.nFileOffset = static_cast<uint16_t>(fileOffset);
  ofn.nFileExtension = static_cast<uint16_t>(extensionOffset);
  if (ofn.lpstrFileTitle && ofn.nMaxFileTitle > 0) {
    std::u16string title = ToU16(QFileInfo(first).fileName());
    std::string bytes = codePage_.WideCharToMultiByte(title);
    while (bytes.size() + 1 > ofn.nMaxFileTitle && !title.empty()) {
      title.pop_back();
      if (!title.empty() && QChar::isHighSurrogate(title.back())) title.pop_back();
      bytes = codePage_.WideCharToMultiByte(title);
    }
    std::memcpy(ofn.lpstrFileTitle, bytes.data(), bytes.size());
    ofn.lpstrFileTitle[bytes.size()] = '\0';
  }
  if (ofn.lpstrFilter && *ofn.lpstrFilter)
    ofn.nFilterIndex = static_cast<DWORD>(answer.selectedFilter) + 1;
  return 1;
}

std::optional<FileDialogAnswer> QtFileDialogs::RunQFileDialog(const FileDialogRequest& request) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return std::nullopt;
  QFileDialog dialog(request.owner, request.title, request.directory);
  dialog.setAcceptMode(request.mode == FileDialogRequest::Mode::Open ? QFileDialog::AcceptOpen
                                                                     : QFileDialog::AcceptSave);
  dialog.setFileMode(request.fileMode);
  dialog.setOptions(request.options);
  if (!request.nameFilters.isEmpty()) {
    dialog.setNameFilters(request.nameFilters);
    dialog.selectNameFilter(request.nameFilters.value(request.selectedFilter));
  }
  if (request.programsFilter >= 0) {
    // Qt's own dialog only; a native one shows every file under the programs caption.
    auto* programs = new ProgramsOnly;  // owned by the dialog
    dialog.setProxyModel(programs);
    programs->SetActive(request.selectedFilter == request.programsFilter);
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, programs,
        [programs, &request](const QString& chosen) {
          programs->SetActive(FilterIndex(request.nameFilters, chosen) == request.programsFilter);
        });
  }
  if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
  if (!request.initialFile.isEmpty()) dialog.selectFile(request.initialFile);
  FileDialogAnswer answer;
  answer.selectedFilter = request.selectedFilter;
  if (dialog.exec() != QDialog::Accepted) return answer;
  answer.paths = dialog.selectedFiles();
  const int chosen = FilterIndex(request.nameFilters, dialog.selectedNameFilter());
  if (chosen >= 0) answer.selectedFilter = chosen;
  return answer;
}

}  // namespace velmora::platform::qt
