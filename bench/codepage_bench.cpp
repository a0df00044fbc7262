// Timings of the Linux code page: the 32 KB NUL-filled list buffer that every list read converts
// whole, and about 16,000 characters of Japanese paths, read and written, in Shift-JIS (932)
// and in UTF-8 (65001).
#include <benchmark/benchmark.h>

#include <iterator>
#include <string>

#include "platform/posix/codepage/IconvCodePage.h"

namespace {

using velmora::platform::UINT;
using velmora::platform::posix::IconvCodePage;

constexpr size_t kBuffer = 32767;

// A list read's buffer: two entries with Japanese names, then NULs to the end.
std::u16string ListText() {
  static constexpr char16_t kEntries[] = u"FileNames0=D:\\文書\\表.txt\0FileNames1=ｴﾗｰ.log\0";
  std::u16string text(kBuffer - 1, u'\0');
  text.replace(0, std::size(kEntries) - 1, kEntries, std::size(kEntries) - 1);
  return text;
}

// Paths of kanji, kana and ASCII, as a history of Japanese file names holds them: at least half
// a buffer's length.
std::u16string JapaneseText() {
  std::u16string text;
  for (int i = 0; text.size() < kBuffer / 2; ++i) {
    text += u"D:\\文書\\プロジェクト\\報告書_";
    text += static_cast<char16_t>(u'0' + i % 10);
    text += u"～ｴﾗｰ.txt";
    text += u'\0';
  }
  return text;
}

void BM_ReadListBuffer(benchmark::State& state) {
  const IconvCodePage codePage(static_cast<UINT>(state.range(0)));
  const std::string bytes = codePage.WideCharToMultiByte(ListText());
  for (auto _ : state) benchmark::DoNotOptimize(codePage.MultiByteToWideChar(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_WriteListBuffer(benchmark::State& state) {
  const IconvCodePage codePage(static_cast<UINT>(state.range(0)));
  const std::u16string text = ListText();
  for (auto _ : state) benchmark::DoNotOptimize(codePage.WideCharToMultiByte(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void BM_ReadJapanese(benchmark::State& state) {
  const IconvCodePage codePage(static_cast<UINT>(state.range(0)));
  const std::string bytes = codePage.WideCharToMultiByte(JapaneseText());
  for (auto _ : state) benchmark::DoNotOptimize(codePage.MultiByteToWideChar(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_WriteJapanese(benchmark::State& state) {
  const IconvCodePage codePage(static_cast<UINT>(state.range(0)));
  const std::u16string text = JapaneseText();
  for (auto _ : state) benchmark::DoNotOptimize(codePage.WideCharToMultiByte(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

BENCHMARK(BM_ReadListBuffer)->Arg(932)->Arg(65001)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_WriteListBuffer)->Arg(932)->Arg(65001)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_ReadJapanese)->Arg(932)->Arg(65001)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_WriteJapanese)->Arg(932)->Arg(65001)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

BENCHMARK_MAIN();
