// How the frames of the simulator's main window sit at its smallest size:
// every caption fits its control, the frames that share a place hide what
// lies beneath them, and the frames of the evacuee stage and of a run with
// evacuees leave the controls next to them whole. The small district of the
// window tests: a 3 × 2 mesh of 20-pixel cells.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "simulator/scenario/model.h"
#include "simulator/ui/main_window.h"
#include "simulator/view/main_layout.h"
#include "simulator/view/panel_state.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/window_test.h"

namespace {

namespace fs = std::filesystem;

class Form1LayoutTest : public test_support::WindowTest {
 protected:
  void Open() {
    sim_fixture::StateFolderBuilder b(temp_ / "Data", "SampleData", "初期状態");
    b.WriteNetwork = false;
    b.Write();
    prompter_.Expect("出火点を指定(建物表示をクリック)して", platform::MsgResult::OK);
    form = std::make_unique<varmo::Form1>(model, services_);
    form->Startup("");
    ASSERT_TRUE(form->DataShown());
    ASSERT_EQ(form->size(), form->minimumSize());
  }
  // A control's rectangle in the window's client area.
  QRect InWindow(const QWidget* w) const { return QRect(w->mapTo(form->centralWidget(), QPoint(0, 0)), w->size()); }
  // The part of a control its frame leaves visible.
  QRect Visible(const QWidget* w) const { return InWindow(w).intersected(InWindow(w->parentWidget())); }

  simulator::Model model;
  std::unique_ptr<varmo::Form1> form;
};

// Every text of the window's own controls is drawn whole: labels (wrapped ones
// in their height), check and option boxes, buttons with the captions they take.
TEST_F(Form1LayoutTest, EveryCaptionFitsItsControl) {
  Open();
  auto check = [&](const char* state) {
    for (QLabel* l : form->findChildren<QLabel*>()) {
      if (l->text().isEmpty() || l == form->Label7) continue;
      const QRect room = l->contentsRect();
      if (l->wordWrap()) {
        EXPECT_LE(l->heightForWidth(room.width()), room.height())
            << state << ": " << l->objectName().toStdString() << " " << l->text().toStdString();
      } else {
        int need = 0;
        for (const QString& line : l->text().split('\n'))
          need = std::max(need, l->fontMetrics().horizontalAdvance(line));
        EXPECT_LE(need, room.width()) << state << ": " << l->objectName().toStdString() << " "
                                      << l->text().toStdString();
      }
    }
    for (QAbstractButton* b : form->findChildren<QAbstractButton*>()) {
      if (b->text().isEmpty()) continue;
      // A push button draws its caption inside a frame of a few pixels; a
      // check or option box after its indicator and a spacing.
      const int text = b->fontMetrics().horizontalAdvance(b->text());
      QStyle* st = b->style();
      int need = text + 8;
      if (qobject_cast<QCheckBox*>(b))
        need = st->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, b) +
               st->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, b) + text;
      else if (qobject_cast<QRadioButton*>(b))
        need = st->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, b) +
               st->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, b) + text;
      EXPECT_LE(need, b->width()) << state << ": " << b->objectName().toStdString() << " " << b->text().toStdString();
    }
  };
  check("settings");
  // The longest captions of the buttons: the evacuee stage and the cell marking.
  model.Phase = simulator::RunPhase::Placement;
  form->Present();
  check("placement");
  model.Phase = simulator::RunPhase::FireSettings;
  model.HeatDistanceMode = simulator::kTrue;
  form->Present();
  check("marking");
}

TEST_F(Form1LayoutTest, EvacueeStageLeavesTheResultSwitchesWhole) {
  Open();
  model.Phase = simulator::RunPhase::Placement;
  form->Present();
  ASSERT_FALSE(form->Frame8->isHidden());
  ASSERT_EQ(form->Frame5->height(), simulator::kConditionFrameEvacuation);
  for (QCheckBox* c : form->Frame5->Check2) {
    EXPECT_EQ(Visible(c), InWindow(c)) << c->text().toStdString();
    EXPECT_FALSE(InWindow(c).intersects(InWindow(form->Frame8))) << c->text().toStdString();
  }
}

TEST_F(Form1LayoutTest, ClassLegendOfARunWithEvacueesClearsTheButtons) {
  Open();
  model.Phase = simulator::RunPhase::Running;
  model.SimState = simulator::SimStage::Running;
  model.SimulationType = simulator::kFireOnly + 1;
  model.ShowIgnitionTime = false;
  form->Present();
  ASSERT_FALSE(form->Frame1->isHidden());
  ASSERT_EQ(form->Frame1->width(), simulator::kLegendFrameWide);
  for (QWidget* b : std::vector<QWidget*>{form->Command1, form->Command2, form->Command3, form->Command4,
                                          form->Command5, form->Command6})
    EXPECT_FALSE(InWindow(form->Frame1).intersects(InWindow(b))) << b->objectName().toStdString();
  // The evacuee swatches and their captions lie inside the widened frame.
  for (std::size_t k : {9u, 10u}) {
    EXPECT_EQ(Visible(form->Frame1->Shape1[k]), InWindow(form->Frame1->Shape1[k]));
    EXPECT_EQ(Visible(form->Frame1->Label1[k]), InWindow(form->Frame1->Label1[k]));
  }
}

TEST_F(Form1LayoutTest, IgnitionLegendMarksStandApartUnderTheirSwatches) {
  Open();
  const auto& marks = form->Frame9->Label17;
  ASSERT_EQ(marks.size(), 18u);  // fire start, 15 hours, burning, not affected
  for (std::size_t i = 0; i < marks.size(); ++i) {
    EXPECT_EQ(Visible(marks[i]), InWindow(marks[i])) << marks[i]->text().toStdString();
    for (std::size_t j = i + 1; j < marks.size(); ++j)
      EXPECT_FALSE(marks[i]->geometry().intersects(marks[j]->geometry()))
          << marks[i]->text().toStdString() << " / " << marks[j]->text().toStdString();
  }
  // "炎上" and "影響なし" are centred under the swatches they name.
  const std::pair<std::size_t, std::size_t> named[] = {{16, 31}, {17, 32}};
  for (auto [mark, swatch] : named)
    EXPECT_EQ(marks[mark]->geometry().center().x(), form->Frame9->Shape3[swatch]->geometry().center().x())
        << marks[mark]->text().toStdString();
}

// The distance frame lies over the state, background and tree frames; what
// they draw (here the tree picture) must not show through it.
TEST_F(Form1LayoutTest, HeatDistanceFrameHidesTheFramesBeneath) {
  Open();
  simulator::HeatDistancePoint p;
  p.MeshI = 2;
  p.MeshJ = 1;
  model.HeatPoints.push_back(p);
  form->Command6_Click();
  model.SimState = simulator::SimStage::Running;
  model.ElapsedMinutes = 1;
  test_support::MoveTo(*form->Map->Picture1, 30, 10);
  ASSERT_FALSE(form->Frame11->isHidden());
  const QRect tree = InWindow(form->Frame4->Picture4);
  ASSERT_TRUE(InWindow(form->Frame11).contains(tree));
  // A group box tints what it frames a little; the picture showing through
  // keeps its colours within a few levels.
  const QImage shot = form->centralWidget()->grab().toImage();
  const QImage beneath = form->Frame4->Picture4->grab().toImage();
  auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 &&
           std::abs(qBlue(a) - qBlue(b)) <= 8;
  };
  int seen = 0;
  for (int y = 0; y < tree.height(); ++y)
    for (int x = 0; x < tree.width(); ++x) seen += near(shot.pixel(tree.x() + x, tree.y() + y), beneath.pixel(x, y));
  EXPECT_LT(seen, tree.width() * tree.height() / 10);
}

}  // namespace
