// The help window of the data program.
#include "wizard/ui/help_window.h"

#include <QAction>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "platform/files/files.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "platform/widgets/picture_box.h"
#include "step_frame/ui/file_dialogs.h"
#include "wizard/ui/widgets.h"

namespace varmodata {

namespace fs = std::filesystem;

// Prints the lines of a page, kept on every repaint.
class HelpCanvas : public QWidget {
 public:
  explicit HelpCanvas(QWidget* parent) : QWidget(parent) {}
  void SetPage(const wizard::HelpPage* page) {
    page_ = page;
    update();
  }

 protected:
  // Repaints the whole page from page_ every time. Positions are converted with Twips, and the
  // ascent is added because drawText takes the baseline, so line.y is the top of the text.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    if (page_ == nullptr) return;
    painter.setPen(Qt::black);
    for (const wizard::HelpLine& line : page_->lines) {
      QFont font = WizardFont();
      font.setPointSizeF(line.points);
      font.setBold(line.bold);
      font.setUnderline(line.underline);
      painter.setFont(font);
      QFontMetrics metrics(font);
      painter.drawText(Twips(line.x), Twips(line.y) + metrics.ascent(), QString::fromStdString(line.text));
    }
  }

 private:
  const wizard::HelpPage* page_ = nullptr;
};

// The buttons and the sketch are children of the canvas and are placed by Present once a page is
// known; the menu items reuse the Command2 and Command1 handlers.
Form9::Form9(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner), store_(store), services_(services), host_(host) {
  setObjectName("Form9");
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* menuBar = new QMenuBar(this);
  QMenu* menu = menuBar->addMenu("動作選択");
  Menu_Next = menu->addAction("次へ(&N)");
  Menu_Next->setShortcut(QKeySequence("Ctrl+N"));
  Menu_Close = menu->addAction("閉じる(&E)");
  Menu_Close->setShortcut(QKeySequence("Ctrl+E"));
  menu->setObjectName("Menu_Action");  // "動作選択"
  Menu_Next->setObjectName("Menu_Next");
  Menu_Close->setObjectName("Menu_Close");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setMenuBar(menuBar);
  canvas_ = new HelpCanvas(this);
  layout->addWidget(canvas_);

  Command1 = MakeButton(canvas_, "Command1", "概要を閉じる", kExitColour);
  Command2 = MakeButton(canvas_, "Command2", "次へ", kNextColour);
  Command3 = MakeButton(canvas_, "Command3", "前へ戻る", kBackColour);
  Picture1 = new platform::PictureBox(canvas_);
  Picture1->setObjectName("Picture1");
  Picture1->hide();

  connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
  connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
  connect(Menu_Next, &QAction::triggered, this, [this] { Command2_Click(); });
  connect(Menu_Close, &QAction::triggered, this, [this] { Command1_Click(); });
}

// The page follows the current step, and whether ブロック＿形態.csv exists in the state folder is passed
// to HelpPageFor. With no page for the step, printed_ stays empty and Present shows a blank window
// with only Command1.
void Form9::Form_Load() {
  page_ = store_.CurrentStep;
  std::error_code ec;
  bool fireDataSet = !store_.StateFolder.empty() && fs::exists(store_.StateFolder / "ブロック＿形態.csv", ec);
  printed_ = wizard::HelpPageFor(page_, fireDataSet);
  if (printed_ && printed_->showSketch) DrawSketch();
  Present();
}

// Draws on a white surface a horizontal bar from 1/5 to 3/5 of the width at mid height, with end
// ticks from 2/5 to 3/5 of the height, labelled 50m to its right; a width of 1000 puts the bar
// from 200 to 600.
void Form9::DrawSketch() {
  const int w = Twips(wizard::kSketchWidth);
  const int h = Twips(wizard::kSketchHeight);
  Picture1->Surface().SetPictureSize(w, h);
  Picture1->Surface().SetBackColor({255, 255, 255});
  Picture1->Surface().Cls();
  Picture1->Surface().SetForeColor({0, 0, 0});
  Picture1->Surface().Line(w / 5.0, h / 2.0, 3 * w / 5.0, h / 2.0);
  Picture1->Surface().Line(w / 5.0, 2 * h / 5.0, w / 5.0, 3 * h / 5.0);
  Picture1->Surface().Line(3 * w / 5.0, 2 * h / 5.0, 3 * w / 5.0, 3 * h / 5.0);
  Picture1->Surface().SetFontSize(9);
  Picture1->Surface().Text(3 * w / 5.0 + Twips(50), h / 2.0 - 8, "50m");
}

// The dialog takes the page's fixed size and the buttons are anchored to its bottom: Command1 at
// the right, Command2 left of it, Command3 at the left. The menu bar's height is taken off because
// the canvas sits below it. The window then moves to the screen's top-left.
void Form9::Present() {
  Command1->setVisible(true);
  Command2->setVisible(printed_ && printed_->showNext);
  Command3->setVisible(printed_ && printed_->showBack);
  Picture1->setVisible(printed_ && printed_->showSketch);
  if (!printed_) {
    setWindowTitle(QString());
    canvas_->SetPage(nullptr);
    setFixedSize(Twips(6000), Twips(3000));
  } else {
    setWindowTitle(QString::fromStdString(printed_->caption));
    canvas_->SetPage(&*printed_);
    setFixedSize(Twips(printed_->width), Twips(printed_->height));
    Picture1->move(Twips(wizard::kSketchLeft), Twips(wizard::kSketchTop));
  }
  const int bw = Twips(wizard::kHelpButtonWidth);
  const int bh = Twips(wizard::kHelpButtonHeight);
  const int cw = width();
  const int ch = height() - (layout()->menuBar() ? layout()->menuBar()->sizeHint().height() : 0);
  Command1->setGeometry(cw - bw - 24, ch - bh - 16, bw, bh);
  Command2->setGeometry(cw - 2 * bw - 40, ch - bh - 16, bw, bh);
  Command3->setGeometry(24, ch - bh - 16, bw, bh);
  move(0, 0);
}

// A close hint is shown when CloseHint returns one; on page 2 a file chooser follows, and the
// BackgroundPath it may set is what Form2 tests after OpenHelp returns. Page 9 ends the program
// instead of only closing.
void Form9::Command1_Click() {
  if (auto hint = wizard::CloseHint(page_, store_.StateFolder, !store_.BackgroundPath.empty())) {
    services_.prompter.MsgBox(*hint, platform::MsgButtons::OK, platform::MsgIcon::None, "次へ");
    if (page_ == 2) varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 3, services_.programFolder.Path());
  }
  if (page_ == 9) {
    host_.End();
    return;
  }
  services_.navigator.Close(this);
}

// Setting CurrentStep to 1 makes the new help window, which has no owner, open on the first page.
void Form9::Command2_Click() {
  services_.navigator.Close(this);
  store_.CurrentStep = 1;
  host_.OpenHelp(nullptr);
}

// Records step 8 as current and at least 9 as reached before opening step 8; if the write fails
// the user is told and this window stays.
void Form9::Command3_Click() {
  try {
    store::RecordSteps(store_, 8, std::max<std::int16_t>(store_.FurthestStep, 9));
  } catch (const store::DataFileError& e) {
    services_.prompter.MsgBox(platform::ExceptionText(e), platform::MsgButtons::OK, platform::MsgIcon::Exclamation,
                              "注意！");
    return;
  }
  services_.navigator.Close(this);
  host_.OpenStep(8);
}

}  // namespace varmodata
