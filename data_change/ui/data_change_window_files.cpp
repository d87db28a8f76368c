// The data-change window's file commands: the reset from a state folder, the
// choice of the background and aerial photo, and "適用" with the rebuild into
// a new state folder.
#include "data_change/ui/data_change_window.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "data_change/picture_cells.h"
#include "data_change/ui/new_state_dialog.h"
#include "platform/files/files.h"
#include "platform/services/dialogs.h"
#include "platform/services/key_replacement.h"
#include "platform/services/prompter.h"
#include "platform/texts/qt_text.h"
#include "store/data_files.h"

namespace varmo {

namespace {

using platform::ToQString;

constexpr const char* kImageFilter =
    "画像ファイル(.bmp;.jpg;.jpeg;.gif;.png)|*.bmp;*.jpg;*.jpeg;*.gif;*.png|すべてのファイル(*.*)|*.*";

}  // namespace

void Form5::Command1_Click() {
  const bool toInitial = !resetToLoaded_;
  const std::filesystem::path folder =
      toInitial ? store::DataNameFolderPath(model_.BaseFolder, model_.DataName) / "初期状態" : model_.StateFolder;
  std::optional<std::string> refusal;
  platform::OpeningNotes notes;
  try {
    data_change::ChangeEditor::ResetOutcome reset = editor_->ResetFrom(folder, model_.BackgroundPath, model_.ImageType);
    refusal = std::move(reset.refusal);
    notes = std::move(reset.notes);
  } catch (const std::exception& e) {
    refusal = platform::ExceptionText(e);
  }
  // What the reset's opening met is told first, whether it read or not.
  platform::Tell(services_.prompter, notes);
  if (refusal) {
    services_.prompter.MsgBox("データを読み込めません。\r\n" + *refusal, platform::MsgButtons::OK,
                              platform::MsgIcon::Exclamation, "注意!!");
    return;
  }
  resetToLoaded_ = toInitial && model_.StateName != "初期状態";
  Timer1->stop();
  auto& surface = Picture1->Surface();
  try {
    surface.LoadPicture(editor_->Tables().EditBackgroundPath);
  } catch (const std::exception&) {
    // The picture of the loaded state stays on the map.
  }
  LayoutControls();
  Present();
}

void Form5::Command6_Click() {
  platform::OpenFileRequest request;
  request.filter = kImageFilter;
  request.initialFolder = services_.programFolder.Path();
  request.fileMustExist = true;
  if (const auto chosen = services_.dialogs.OpenFile(request)) {
    // The picture is read aside first: one that cannot be read, or that does
    // not cover the mesh, leaves the map, its scroll position and the edits
    // as they were.
    platform::DrawingSurface picture;
    try {
      picture.LoadPicture(*chosen);
    } catch (const std::exception& e) {
      services_.prompter.MsgBox(std::string("背景画像を読み込めません！\r\n") + platform::ExceptionText(e),
                                platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意!!");
      Present();
      return;
    }
    if (!data_change::PictureCoversMesh(picture.PictureWidth(), picture.PictureHeight(), model_)) {
      const data_change::PictureSize needed = data_change::SmallestPictureCoveringMesh(model_);
      services_.prompter.MsgBox("この画像はメッシュの範囲を覆っていないため、背景画像にできません！\r\n画像の大きさ：" +
                                    std::to_string(picture.PictureWidth()) + " × " +
                                    std::to_string(picture.PictureHeight()) + " ピクセル\r\n必要な大きさ：" +
                                    std::to_string(needed.width) + " × " + std::to_string(needed.height) +
                                    " ピクセル以上\r\n幅も高さもこの大きさ以上の画像を選んで下さい。",
                                platform::MsgButtons::OK, platform::MsgIcon::Exclamation, "注意!!");
      Present();
      return;
    }
    // The picture as the aside surface holds it: the map takes its pixels
    // without a copy (nothing was drawn on it, so it is what that surface shows).
    Picture1->Surface().SetPicture(picture.Picture());
    editor_->SetBackground(*chosen);
    LayoutControls();
  }
  Present();
  const common::Outcome offer = data_change::ChangeEditor::OfferAerialPhoto();
  if (platform::Ask(services_.prompter, *offer.Ask) == common::Reply::Yes) {
    if (const auto aerial = services_.dialogs.OpenFile(request)) editor_->SetAerialPhoto(*aerial);
  } else {
    editor_->SetAerialPhoto({});
  }
  Present();
}

void Form5::Command3_Click() {
  // An edit not yet confirmed or undone is refused before anything else: it
  // is not in the tables yet, so with nothing else changed the window would
  // close and drop it.
  if (const auto refusal = editor_->ApplyRefusal(); refusal != data_change::Refusal::None) {
    Warn(refusal);
    return;
  }
  if (editor_->Tag() == data_change::ChangeTag::None) {
    CloseWindow();
    return;
  }
  Notice("変更したデータを保存するためのフォルダ名を設定して下さい。");
  services_.navigator.ShowModal(
      "Form6", [this] { return std::make_unique<Form6>(*this, model_, services_); }, this);
}

data_change::RebuildOutcome Form5::ChangeData(const std::string& stateName, const std::function<void()>& started) {
  // The overwrite question comes before the writing begins, under the normal
  // pointer; from the first step on the window is disabled under the progress
  // panel and the wait pointer. The rebuild's messages come once the window
  // is back: enabled, the panel hidden and the pointer restored.
  data_change::RebuildHooks hooks;
  bool begun = false;
  hooks.showStep = [this, &begun, &started](const std::string& caption) {
    if (!begun) {
      if (started) started();
      QApplication::setOverrideCursor(Qt::WaitCursor);
      begun = true;
      busy_ = true;
    }
    Label2->setText(ToQString(caption));
    Frame2->setVisible(true);
    Frame2->raise();
    setEnabled(false);
  };
  hooks.yield = [this] { services_.Yield(); };
  data_change::RebuildResult result = data_change::ChangeData(model_, editor_->Tables(), stateName, hooks);
  if (result.said.Ask)
    result = data_change::AnswerOverwrite(model_, editor_->Tables(), stateName,
                                          *platform::Ask(services_.prompter, result.said), hooks);
  if (begun) {
    busy_ = false;
    setEnabled(true);
    Frame2->setVisible(false);
    QApplication::restoreOverrideCursor();
    services_.Yield();
  }
  platform::Show(services_.prompter, result.said.Notices);
  if (result.outcome == data_change::RebuildOutcome::Failed) platform::OfferNewKeyAfterFailedSave(services_.prompter);
  return result.outcome;
}

void Form5::FinishApplied() {
  // The window goes before the main window reloads, so the new state's
  // greeting does not come up behind it.
  const std::function<void()> reload = hooks_.reload;
  CloseWindow();
  if (reload) reload();
}

}  // namespace varmo
