// Filling a combo box's list through the Qt view: the cost per entry must not grow with the list.
// Beside it the same fill of the model alone, and the dialog's start with a program's history of
// n entries in the real store (the list filled as Form_Load fills it).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "fakes/FakePlatform.h"
#include "launcher/frmMain.h"
#include "platform/common/Utf8.h"
#include "platform/forms/forms.h"
#include "platform/posix/store/PosixProfileStore.h"
#include "platform/qt/QtFormView.h"
#include "support/TempDir.h"

namespace {

using velmora::forms::ComboBox;
using velmora::forms::Form;
using velmora::platform::qt::FormView;

std::u16string Entry(int64_t i) {
  const std::string text = "/home/user/documents/project/file-" + std::to_string(i) + ".txt";
  return std::u16string(text.begin(), text.end());
}

// A form of one editable combo box, drawn by the Qt view.
struct BoundBox {
  BoundBox() {
    box.SetPlace(120, 120, 4000, 300);
    box.SetTabIndex(0);
    form.SetClientSize(4500, 600);
    form.AddControl(box);
    view = std::make_unique<FormView>(form);
  }
  Form form{u"frm"};
  ComboBox box{u"cmb", ComboBox::Style::DropdownCombo};
  std::unique_ptr<FormView> view;
};

enum class Where { End, Top };

void Fill(ComboBox& box, int64_t count, Where where) {
  for (int64_t i = 0; i < count; ++i) {
    if (where == Where::End) {
      box.AddItem(Entry(i));
    } else {
      box.AddItem(Entry(i), 0);
    }
  }
}

// The history as Form_Load fills it (appended), and the program list (each entry at the top).
template <Where where>
void BM_FillBoundList(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    state.PauseTiming();
    auto bound = std::make_unique<BoundBox>();
    state.ResumeTiming();
    Fill(bound->box, count, where);
    state.PauseTiming();
    if (bound->view->WidgetOf(bound->box) == nullptr) state.SkipWithError("no widget");
    bound.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

template <Where where>
void BM_FillModelOnly(benchmark::State& state) {
  const int64_t count = state.range(0);
  for (auto _ : state) {
    ComboBox box(u"cmb", ComboBox::Style::DropdownCombo);
    Fill(box, count, where);
    benchmark::DoNotOptimize(box.ListCount());
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

// A history that the bound list has, cleared and filled again (a change of the program text).
void BM_ClearAndRefillBoundList(benchmark::State& state) {
  const int64_t count = state.range(0);
  BoundBox bound;
  Fill(bound.box, count, Where::End);
  for (auto _ : state) {
    bound.box.Clear();
    Fill(bound.box, count, Where::End);
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.SetComplexityN(count);
}

// The dialog's start, from the frmMain to the loaded history, with the store's VLM.INI holding a
// program's history of n entries (the template names that program).
void BM_DialogStartWithHistory(benchmark::State& state) {
  const int64_t count = state.range(0);
  velmora::test::TempDir dir;
  {
    std::ofstream out(dir / "VLM.INI", std::ios::binary);
    out << "[/usr/bin/editor]\r\n";
    for (int64_t i = 0; i < count; ++i) {
      const std::u16string entry = Entry(i);
      out << "FileNames" << i << '=' << std::string(entry.begin(), entry.end()) << "\r\n";
    }
    out << "MaxRecentFiles=0\r\n";
  }
  velmora::fakes::FakePlatform fake;
  velmora::platform::posix::PosixProfileStore store{fake.codePage};
  fake.shell.appPath = velmora::text::FromUtf8(dir.path().string());
  fake.shell.commandLine = u"/usr/bin/editor %1";
  fake.platform.profile = &store;
  for (auto _ : state) {
    velmora::frmMain frm(fake.platform);
    FormView view(frm.form());
    frm.Form_Load();
    if (frm.cmbOpenFile.ListCount() != std::min<int64_t>(count, ComboBox::kMaxListCount)) {
      state.SkipWithError("the history did not load");
    }
  }
  state.SetComplexityN(count);
}

constexpr int64_t kSizes[] = {1000, 4000, 16000, 32767};

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

BENCHMARK(BM_FillBoundList<Where::End>)->Apply(Sizes);
BENCHMARK(BM_FillBoundList<Where::Top>)->Apply(Sizes);
BENCHMARK(BM_FillModelOnly<Where::End>)->Apply(Sizes);
BENCHMARK(BM_FillModelOnly<Where::Top>)->Apply(Sizes);
BENCHMARK(BM_ClearAndRefillBoundList)->Apply(Sizes);
BENCHMARK(BM_DialogStartWithHistory)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// The Qt view needs a QApplication: on the offscreen platform unless another is asked for.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
