// The recording and the scripted answers of FakeFileDialogs.
#include "fakes/FakeFileDialogs.h"

#include <algorithm>
#include <cstring>

namespace velmora::fakes {

namespace {

std::optional<std::string> CString(const char* text) {
  // A null pointer stays apart from an empty text, so a test can tell a field left out from one
  // set to "".
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> Bytes(const char* buffer, platform::DWORD size) {
  if (buffer == nullptr) return std::nullopt;
  // Takes the full size and does not stop at a NUL, so bytes behind the first text are recorded
  // too. The buffer must really have that many.
  return std::string(buffer, size);
}

// A filter list ends at its first empty entry: the bytes up to the pair of NULs, the first
// NUL of the pair included.
std::optional<std::string> FilterList(const char* filter) {
  if (filter == nullptr) return std::nullopt;
  // For Text, NUL, *.txt, NUL, NUL the loop stops at index 10, and 11 bytes are kept. It has no
  // other bound, so the list must end in two NULs.
  size_t length = 0;
  while (filter[length] != '\0' || filter[length + 1] != '\0') ++length;
  return std::string(filter, length + 1);
}

FakeFileDialogs::Call Record(const platform::OpenFileNameA& ofn, bool save) {
  FakeFileDialogs::Call call;
  call.save = save;
  call.lStructSize = ofn.lStructSize;
  call.hwndOwner = ofn.hwndOwner;
  call.hInstance = ofn.hInstance;
  call.filter = FilterList(ofn.lpstrFilter);
  call.customFilterNull = ofn.lpstrCustomFilter == nullptr;
  call.nMaxCustFilter = ofn.nMaxCustFilter;
  call.nFilterIndex = ofn.nFilterIndex;
  // A copy is needed because Respond later writes the selection into this same buffer.
  call.file = Bytes(ofn.lpstrFile, ofn.nMaxFile);
  call.nMaxFile = ofn.nMaxFile;
  call.fileTitle = Bytes(ofn.lpstrFileTitle, ofn.nMaxFileTitle);
  call.nMaxFileTitle = ofn.nMaxFileTitle;
  call.initialDir = CString(ofn.lpstrInitialDir);
  call.title = CString(ofn.lpstrTitle);
  call.flags = ofn.Flags;
  call.nFileOffset = ofn.nFileOffset;
  call.nFileExtension = ofn.nFileExtension;
  call.defExt = CString(ofn.lpstrDefExt);
  call.lCustData = ofn.lCustData;
  call.hookNull = ofn.lpfnHook == nullptr;
  call.templateNull = ofn.lpTemplateName == nullptr;
  return call;
}

}  // namespace

FakeFileDialogs::Answer FakeFileDialogs::AcceptOne(std::string path,
                                                   std::optional<std::string> fileTitle) {
  Answer answer;
  answer.kind = Answer::Kind::kAcceptOne;
  answer.path = std::move(path);
  answer.fileTitle = std::move(fileTitle);
  return answer;
}

FakeFileDialogs::Answer FakeFileDialogs::AcceptSeveral(std::string folder,
                                                       std::vector<std::string> names) {
  Answer answer;
  answer.kind = Answer::Kind::kAcceptSeveral;
  answer.path = std::move(folder);
  answer.names = std::move(names);
  return answer;
}

FakeFileDialogs::Answer FakeFileDialogs::Cancel() {
  // Respond falls back on the same default Answer when none is queued, so an unscripted dialog
  // behaves as a cancelled one.
  return Answer{};
}

FakeFileDialogs::Answer FakeFileDialogs::Fail(platform::DWORD code) {
  Answer answer;
  answer.kind = Answer::Kind::kFail;
  answer.error = code;
  return answer;
}

FakeFileDialogs::Answer FakeFileDialogs::BufferTooSmall() {
  return Fail(platform::kFnErrBufferTooSmall);
}

platform::BOOL FakeFileDialogs::GetOpenFileNameA(platform::OpenFileNameA* ofn) {
  return Respond(ofn, false);
}

platform::BOOL FakeFileDialogs::GetSaveFileNameA(platform::OpenFileNameA* ofn) {
  return Respond(ofn, true);
}

platform::BOOL FakeFileDialogs::Failed(platform::DWORD code) {
  // The return value is 0 for a cancel and for an error alike; only this code tells them apart,
  // with 0 meaning cancelled.
  extendedError_ = code;
  return 0;
}

platform::BOOL FakeFileDialogs::Respond(platform::OpenFileNameA* ofn, bool save) {
  // Recorded before anything is written or refused, so the call shows the fields as the caller set
  // them, for failing calls too.
  calls.push_back(Record(*ofn, save));
  Answer answer;
  if (!answers.empty()) {
    answer = std::move(answers.front());
    answers.pop_front();
  }
  switch (answer.kind) {
    case Answer::Kind::kCancel:
      return Failed(0);
    case Answer::Kind::kFail:
      return Failed(answer.error);
    case Answer::Kind::kAcceptOne:
    case Answer::Kind::kAcceptSeveral:
      break;
  }

  // The selection as the system writes it: one path and a NUL, or the folder, each name and a
  // NUL after each, then one more NUL. What does not fit the buffer is refused.
  std::string selection = answer.path;
  selection += '\0';
  size_t nameOffset = answer.path.rfind('\\');
  // For C:\d\a.txt the last backslash is at 4, so the name starts at 5. Without a backslash the
  // whole path is the name.
  nameOffset = nameOffset == std::string::npos ? 0 : nameOffset + 1;
  std::string title;
  if (answer.kind == Answer::Kind::kAcceptSeveral) {
    // The NUL is added as a character, since the literal "\0" would add nothing. Folder C:\d with
    // a.txt and b.txt takes 5 + 6 + 6 + 1 = 18 bytes, and the first name starts at 5.
    for (const std::string& name : answer.names) selection += name + '\0';
    selection += '\0';
    nameOffset = answer.path.size() + 1;
  } else {
    title = answer.fileTitle.value_or(answer.path.substr(nameOffset));
  }
  // The size counts the NULs. The check comes before the first write, so a refusal leaves the
  // caller's buffers as they were.
  if (ofn->lpstrFile == nullptr || selection.size() > ofn->nMaxFile) {
    return Failed(platform::kFnErrBufferTooSmall);
  }
  std::memcpy(ofn->lpstrFile, selection.data(), selection.size());

  if (answer.kind == Answer::Kind::kAcceptOne && ofn->lpstrFileTitle != nullptr &&
      ofn->nMaxFileTitle > 0) {
    // One place is kept for the NUL: a.txt in a buffer of 4 becomes a.t. The test for a size above
    // 0 keeps the unsigned subtraction from wrapping.
    size_t length = std::min<size_t>(title.size(), ofn->nMaxFileTitle - 1);
    std::memcpy(ofn->lpstrFileTitle, title.data(), length);
    ofn->lpstrFileTitle[length] = '\0';
  }
  if (reportOffsets) {
    ofn->nFileOffset = static_cast<uint16_t>(nameOffset);
    size_t dot = answer.path.rfind('.');
    // A dot counts only inside the name: C:\d\a.txt gives 7, the place behind the dot, while in
    // C:\d.x\a the dot belongs to the folder and the result is 0.
    bool hasExtension =
        answer.kind == Answer::Kind::kAcceptOne && dot != std::string::npos && dot >= nameOffset;
    ofn->nFileExtension = hasExtension ? static_cast<uint16_t>(dot + 1) : 0;
  }
  // Clears the code that an earlier failed call may have left.
  extendedError_ = 0;
  return 1;
}

}  // namespace velmora::fakes
