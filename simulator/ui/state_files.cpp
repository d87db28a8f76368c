// Loading a state into the simulator's main window, and its file commands.
#include "simulator/ui/state_files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/notice.h"
#include "data_change/ui/data_change_window.h"
#include "platform/files/files.h"
#include "platform/system/memory.h"
#include "simulator/scenario/condition_file.h"
#include "simulator/scenario/loader.h"
#include "simulator/ui/evacuation_view.h"
#include "simulator/ui/map_view.h"
#include "simulator/ui/prompts.h"

namespace varmo {

namespace fs = std::filesystem;

namespace {

// The reading line while a state is read and drawn.
constexpr const char* kReadingState = "状態を読み込んでいます…";

// The title of the greeting a load that went through ends its notices with.
constexpr std::string_view kGreetingTitle = "はじめに";

// Paints what waits to be painted, so the window shows the reading sign and
// keeps its picture while a load reads its files. Input and timers wait for
// the load's end: no command and no tick of a run comes in between.
void PaintPending() {
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers);
}

// The signs of a load under way, for as long as this lives: the wait cursor
// and the reading line in the middle of the map area, painted at once. The
// line lies over the map alone, so it covers no button whatever the window's
// size, and it takes no room from the controls.
class LoadingSigns {
 public:
  LoadingSigns(QWidget& client, const QRect& mapArea) : line_(new QLabel(QString::fromUtf8(kReadingState), &client)) {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    line_->setObjectName("ReadingState");
    line_->setAlignment(Qt::AlignCenter);
    line_->setFrameShape(QFrame::Box);
    line_->setAutoFillBackground(true);
    line_->setMargin(8);
    line_->adjustSize();
    line_->move(mapArea.center() - line_->rect().center());
    line_->show();
    line_->raise();
    PaintPending();
  }
  ~LoadingSigns() {
    delete line_;
    QGuiApplication::restoreOverrideCursor();
  }
  LoadingSigns(const LoadingSigns&) = delete;
  LoadingSigns& operator=(const LoadingSigns&) = delete;

 private:
  QLabel* line_;
};

// The prompter of a load under way: a box it shows has the normal pointer.
class PrompterWithPointer : public platform::Prompter {
 public:
  explicit PrompterWithPointer(platform::Prompter& prompter) : prompter_(prompter) {}
  platform::MsgResult MsgBox(const std::string& text, platform::MsgButtons buttons, platform::MsgIcon icon,
                             const std::string& title) override {
    const Pointer pointer;
    return prompter_.MsgBox(text, buttons, icon, title);
  }
  std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) override {
    const Pointer pointer;
    return prompter_.InputBox(prompt, title, defaultText);
  }

 private:
  // The normal pointer for as long as this lives, over the wait cursor.
  struct Pointer {
    Pointer() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~Pointer() { QGuiApplication::restoreOverrideCursor(); }
  };
  platform::Prompter& prompter_;
};

}  // namespace

StateFiles::StateFiles(QMainWindow& window, simulator::Model& model, platform::Services services, QMenu& fileMenu,
                       std::vector<QAction*>& otherItems)
    : window_(window), model_(model), services_(std::move(services)), fileMenu_(fileMenu), otherItems_(otherItems) {}

void StateFiles::Bind(MapView& map, EvacuationView& evacuation, QComboBox& stateList, Hooks hooks) {
  map_ = &map;
  evacuation_ = &evacuation;
  stateList_ = &stateList;
  hooks_ = std::move(hooks);
}

void StateFiles::Startup(const std::string& commandLine) {
  model_.DataFolderList = simulator::ScanDataFolders(services_.programFolder.Path());
  for (std::size_t k = 1; k < otherItems_.size(); ++k) {
    fileMenu_.removeAction(otherItems_[k]);
    delete otherItems_[k];
  }
  otherItems_.resize(1);
  for (std::size_t k = 0; k < model_.DataFolderList.size(); ++k) {
    const QString name = QString::fromStdString(platform::PathText(model_.DataFolderList[k].filename()));
    QAction* item = fileMenu_.addAction(name);
    item->setObjectName(QString("Menu_File_Others(%1)").arg(k + 1));
    const int index = static_cast<int>(k) + 1;
    QObject::connect(item, &QAction::triggered, &window_, [this, index] { OpenOther(index); });
    otherItems_.push_back(item);
  }
  const fs::path status = simulator::StartupStatusFilePath(commandLine, services_.programFolder.Path());
  model_.StateFolder.clear();
  window_.show();
  Load(status);
}

void StateFiles::Load(const fs::path& statusFile) {
  loading_ = true;
  window_.setWindowTitle("");
  // The no-data page goes while a state is read: it would point to a menu
  // that does not answer until the load ends.
  hooks_.present();
  // What the stored image was drawn with belongs to the outlines loaded before.
  map_->ForgetStoredImage();
  simulator::LoadResult result;
  bool ok = false;
  {
    // The wait cursor and the reading line until the map is drawn; the window
    // repaints between the files read. The load's messages (the greeting
    // among them) come once the map shows, so a box answers at once.
    const LoadingSigns signs(*window_.centralWidget(), map_->Picture2->geometry());
    PrompterWithPointer prompter(services_.prompter);
    result = LoadDataFolderQuietly(model_, statusFile, prompter, PaintPending);
    ok = result.Succeeded();
    if (ok) {
      try {
        map_->LoadBackground();
      } catch (const std::exception& e) {
        // The state cannot be shown: its refusal takes the place of the
        // greeting that ends the notices of a load that went through, as the
        // failure of any other refused load does.
        auto& notices = result.Notices;
        if (!notices.empty() && notices.back().Title == kGreetingTitle) notices.pop_back();
        notices.push_back(common::Notice{std::string("背景画像を読み込めません！\r\n") + platform::ExceptionText(e),
                                         "注意！", common::NoticeIcon::Exclamation});
        ok = false;
      }
    }
    if (ok) {
      map_->ResetAfterLoad(model_.RepeatRun == simulator::kTrue);
      display_ = Display::Data;
      loading_ = false;
      evacuation_->ResetAfterLoad();
      hooks_.layout();
      map_->DrawPicture();
    } else {
      display_ = Display::NoData;
    }
  }
  loading_ = false;
  // A resize during the load was left for now: the controls follow the
  // window's size again, the no-data page and its "終了" among them.
  if (!ok) hooks_.layout();
  hooks_.present();
  // A reload ends a run under way: its timers stop with it.
  hooks_.syncTimers();
  // The tables and pictures of the state before are freed, the new ones in
  // place: the heap's peak goes back to the system when it is far more than
  // the new state needs.
  platform::GiveBackFreedMemory();
  ShowLoadMessages(services_.prompter, result, ok);
}

void StateFiles::Open() {
  Show(services_.prompter, simulator::OpenDataHint());
  const auto chosen = ChooseStatusFile(services_.dialogs, services_.prompter, services_.programFolder.Path());
  if (!chosen) {
    // Cancelled: the data stays in memory but is not shown.
    display_ = Display::Reduced;
    hooks_.present();
    return;
  }
  Load(*chosen);
}

void StateFiles::OpenOther(int k) {
  if (k < 1 || k >= static_cast<int>(otherItems_.size()) || k > static_cast<int>(model_.DataFolderList.size())) return;
  const std::string folderName = otherItems_[static_cast<std::size_t>(k)]->text().toStdString();
  if (Ask(services_.prompter, simulator::OtherDataQuestion(folderName)) != simulator::Reply::Yes) return;
  Load(simulator::InitialStatusFilePath(model_.DataFolderList[static_cast<std::size_t>(k - 1)]));
}

void StateFiles::Reset() {
  if (model_.StatusFilePath.empty()) return;
  Load(model_.StatusFilePath);
}

void StateFiles::ChooseState() {
  // A load in progress (empty caption) ignores the list.
  if (loading_ || window_.windowTitle().isEmpty()) return;
  const std::string chosen = stateList_->currentText().toStdString();
  const fs::path status = simulator::StateStatusFilePath(model_, chosen);
  if (status.empty()) return;
  Load(status);
}

void StateFiles::SaveConditions() {
  Show(services_.prompter, simulator::SaveConditionFileCommand(model_));
  hooks_.present();
}

void StateFiles::ReadConditions() {
  ReadConditionFileCommand(model_, services_.dialogs, services_.prompter, services_.programFolder.Path());
  map_->CloseOverviewWindow();
  hooks_.present();
  map_->DrawPicture();
}

void StateFiles::ShowDataChange() {
  if (model_.StateFolder.empty()) return;
  services_.navigator.ShowModal(
      "Form5", [this] { return MakeDataChangeWindow(); }, &window_);
}

std::unique_ptr<QWidget> StateFiles::MakeDataChangeWindow() {
  DataChangeHooks hooks;
  hooks.drawPicture = [this] { map_->DrawPicture(); };
  hooks.reload = [this] { Reset(); };
  return std::make_unique<Form5>(model_, services_, std::move(hooks), &window_);
}

void StateFiles::Exit() {
  simulator::DeleteRunFiles(model_);
  closeAllowed_ = true;
  map_->HideOverviewWindow();
  window_.close();
  services_.navigator.Quit();
}

bool StateFiles::Closing() {
  simulator::DeleteRunFiles(model_);
  if (!closeAllowed_) return false;
  map_->HideOverviewWindow();
  return true;
}

}  // namespace varmo
