// Step 2 of the wizard (Form2): the background picture in a scrollable view
// and its scale in pixels per metre, by a preset or measured on the picture.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/services/services.h"
#include "step_frame/host.h"
#include "store/data_store.h"

class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace platform {
class PictureBox;
}

namespace varmodata {

// Scroll bars hold 16-bit positions: a longer range is scaled onto 0..32767.
int ScrollBarMax(int range);
// The offset in pixels of a bar at `value` of `max` over `range` pixels
// (0 when the range is 0).
int ScrollOffset(int value, int max, int range);

class Form2 : public QDialog {
  Q_OBJECT

 public:
  Form2(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner);

  void Form_Load();

  void Picture2_MouseMove(float x, float y);
  void Picture2_DblClick();
  void Option1_Click(int index);  // by the user
  void Text1_Change();
  void HScroll1_Change();
  void VScroll1_Change();
  void Command1_Click();  // "縮尺決定" / "設定し直し"
  void Command2_Click();  // save and next
  void Command3_Click();  // "終了"
  void Command4_Click();  // back to the start screen
  void Command5_Click();  // help
  void Menu_File_New_Click();
  void Menu_File_Open_Click();
  void Menu_File_Save_Click();

  // Copies the picture to its place in the data folder; false when it did not
  // complete (refused, cancelled or failed; the user has been told).
  bool SaveBackgroundImage();
  // The scale of the selected option into PixelsPerMetre; false (with a
  // message) when the measured values give no usable scale.
  bool ScaleFromChoice();

  QFrame* Picture1;
  platform::PictureBox* Picture2;
  QScrollBar* HScroll1;
  QScrollBar* VScroll1;
  QGroupBox* Frame1;
  QGroupBox* Frame2;
  std::array<QRadioButton*, 4> Option1;
  QLineEdit* Text1;  // distance in metres
  QLineEdit* Text2;  // start X
  QLineEdit* Text3;  // end X
  QPushButton *Command1, *Command2, *Command3, *Command4, *Command5;
  QAction *Menu_File_New, *Menu_File_Open, *Menu_File_Save, *Menu_File_End, *Menu_Back, *Menu_Next, *Menu_Help;

 private:
  void NoPicture();
  // Reads the picture at BackgroundPath into the view; a picture that cannot
  // be read is told with its reason and BackgroundPath is emptied.
  bool ReadPicture();
  // Shows the picture at BackgroundPath (read unless it is the one read last)
  // from its top-left corner; without one the window asks for a picture.
  bool ShowPicture();
  // Shows a picture chosen for a data set not yet past step 2 and sets the
  // window up for the scale.
  void StartScale();
  void ScrollToBottomLeft();
  void EmptyBoxes();
  void Present();
  int SelectedOption() const;
  void SelectOption(int index);
  void DrawMark();
  void Info(const std::string& text, const std::string& title = "次へ");
  // Records `step` as current and `furthest` as reached in the status file; on
  // a failed write both stay as they were and the user is told.
  bool RecordStep(std::int16_t step, std::int16_t furthest);
  // The chosen scale and the saved background together: on a failure the
  // scale is put back (the user has been told) and the result is false.
  bool ApplyScale();
  // Records step 3 as current (and reached) in the status file.
  bool AdvanceToStep3();

  store::DataStore& store_;
  const platform::Services& services_;
  WizardHost& host_;
  // What the window shows; Present() sets the controls from it.
  struct View {
    bool picture = false;
    bool frame1 = false;
    bool frame2 = false;
    bool command1 = false;
    bool command2 = false;
    bool redo = false;    // Command1 reads "設定し直し" (a scale is decided)
    bool saving = false;  // "データを保存して終了(&S)" and "次へ進む" enabled
  };
  View view_;
  // The picture the view holds, as read by ReadPicture().
  std::filesystem::path pictureRead_;
  int rangeX_ = 0;
  int rangeY_ = 0;
};

}  // namespace varmodata
