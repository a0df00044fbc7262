// The launcher's dialog in the fonts of a Japanese desktop: every label's text stays clear of
// the controls, every control stays inside the window. Run once per QT_SCALE_FACTOR (ctest runs
// 1, 1.5 and 2); each case saves a screenshot into the test's output folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>
#include <memory>

#include "fakes/FakePlatform.h"
#include "fakes/FakeProfileStore.h"
#include "launcher/frmMain.h"
#include "platform/qt/QtBinding.h"
#include "platform/qt/QtFormView.h"
#include "platform/qt/QtSupport.h"

namespace velmora::platform::qt {
namespace {

std::string Utf8(const QString& text) {
  return text.toStdString();
}

// The rectangle the label's text covers: its advance from the label's left edge, and the ink of
// its glyphs around the baseline (the line spacing above and below is empty).
QRect TextRect(const QLabel* label) {
  const QFontMetrics metrics(label->font());
  const QString shown = WithoutMnemonics(label->text());
  const QRect ink = metrics.tightBoundingRect(shown);
  const int baseline = label->y() + (label->height() - metrics.height()) / 2 + metrics.ascent();
  return QRect(label->x(), baseline + ink.top(), metrics.horizontalAdvance(shown), ink.height());
}

QString Describe(const QRect& r) {
  return QStringLiteral("(%1,%2 %3x%4)").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

struct FontCase {
  const char* name;  // for the screenshot's file name
  QString family;    // empty: the toolkit's default font
};

void PrintTo(const FontCase& font, std::ostream* os) {
  *os << font.name;
}

class LayoutTest : public ::testing::TestWithParam<FontCase> {};

TEST_P(LayoutTest, NoLabelIsCoveredAndEveryControlFitsTheWindow) {
  const FontCase& font = GetParam();
  const QString family =
      font.family.isEmpty() ? QFontInfo(QApplication::font()).family() : font.family;
  if (!QFontDatabase::hasFamily(family)) {
    GTEST_SKIP() << "font not installed, left out: " << Utf8(family);
  }
  fakes::FakePlatform fake;
  fakes::FakeProfileStore store;
  fake.platform.profile = &store;
  frmMain frm(fake.platform);
  frm.form().SetFont(ToU16(family), 9.0f, 128);
  FormView view(frm.form());
  frm.Form_Load();
  view.Show();
  QDialog* window = view.window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
  EXPECT_EQ(QFontInfo(window->font()).family(), family);

  const std::string scale =
      qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toStdString();
  const QDir out(QStringLiteral(VELMORA_TEST_OUTPUT_DIR));
  out.mkpath(QStringLiteral("."));
  const QString shot = out.filePath(
      QStringLiteral("layout-%1-scale-%2.png").arg(font.name, QString::fromStdString(scale)));
  EXPECT_TRUE(window->grab().save(shot)) << Utf8(shot);

  const QRect inside = window->rect();
  std::vector<std::pair<const forms::Control*, QRect>> controls;
  std::vector<std::pair<const forms::Control*, QRect>> labels;
  for (forms::Control* control : frm.form().Controls()) {
    QWidget* widget = view.WidgetOf(*control);
    ASSERT_NE(widget, nullptr);
    if (control->Kind() == forms::ControlKind::Line) continue;
    const QRect place = widget->geometry();
    EXPECT_TRUE(inside.contains(place))
        << Utf8(ToQString(control->Name())) << " " << Utf8(Describe(place)) << " outside "
        << Utf8(Describe(inside));
    if (control->Kind() == forms::ControlKind::Label) {
      const auto* label = qobject_cast<QLabel*>(widget);
      ASSERT_NE(label, nullptr);
      const QRect text = TextRect(label);
      EXPECT_LE(text.width(), label->width()) << "the label cuts its own text off";
      labels.emplace_back(control, text);
    } else {
      controls.emplace_back(control, place);
      if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        EXPECT_GE(box->width(), box->sizeHint().width()) << Utf8(box->text());
      }
    }
  }
  for (const auto& [label, text] : labels) {
    for (const auto& [control, place] : controls) {
      EXPECT_FALSE(text.intersects(place))
          << "scale " << scale << ": " << Utf8(ToQString(label->Caption())) << " "
          << Utf8(Describe(text)) << " is covered by " << Utf8(ToQString(control->Name())) << " "
          << Utf8(Describe(place));
    }
  }
  // Check boxes of neighbouring rows may share the margins around their indicators (the design
  // puts them closer than their height); what they show stays apart.
  const auto checkBoxes = [](const forms::Control* a, const forms::Control* b) {
    return a->Kind() == forms::ControlKind::CheckBox && b->Kind() == forms::ControlKind::CheckBox;
  };
  for (size_t i = 0; i < controls.size(); ++i) {
    for (size_t j = i + 1; j < controls.size(); ++j) {
      if (checkBoxes(controls[i].first, controls[j].first)) continue;
      EXPECT_FALSE(controls[i].second.intersects(controls[j].second))
          << "scale " << scale << ": " << Utf8(ToQString(controls[i].first->Name())) << " "
          << Utf8(Describe(controls[i].second)) << " overlaps "
          << Utf8(ToQString(controls[j].first->Name())) << " "
          << Utf8(Describe(controls[j].second));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, LayoutTest,
                         ::testing::Values(FontCase{"noto-sans-cjk-jp",
                                                    QStringLiteral("Noto Sans CJK JP")},
                                           FontCase{"ipagothic", QStringLiteral("IPAGothic")},
                                           FontCase{"toolkit-default", QString()}),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                           std::string name;
                           for (const char* c = info.param.name; *c; ++c) {
                             if (*c != '-') name += *c;
                           }
                           return name;
                         });

}  // namespace
}  // namespace velmora::platform::qt
