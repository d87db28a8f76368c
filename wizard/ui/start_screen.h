// The start screen (Form1): new data sets, resuming a data set, the help
// window, the end of the program; owner of every step window.
#pragma once

#include <QDialog>
#include <QWidget>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/services/services.h"
#include "step_frame/host.h"
#include "store/data_store.h"
#include "wizard/auto_creation.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;

namespace varmodata {

class DriveList;
class FolderList;

class Form1 : public QWidget {
  Q_OBJECT

 public:
  Form1(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* parent = nullptr);

  // The load: scans the data folders, then resumes the data set of
  // StatusFilePath or makes the plain start (help window first).
  void Form_Load();

  void Command1_Click();  // "はじめから"
  void Command3_Click();  // "前回の続きから"
  void Command6_Click();  // "プログラム概要の表示"
  void Command2_Click();  // "終了"
  void Menu_File_OpenD_Click();
  void Menu_File_Others_Click(int index);
  void Option2_Click(int index);
  void Option1_Click(int index);
  void Drive1_Change();
  void Dir1_Change();
  void Command4_Click();
  void Command5_Click();
  void Command13_Click();
  // Automatic creation and the other programs.
  void Command8_Click();   // with the extraction program (mode 3)
  void Command7_Click();   // from the outlines of an existing data set (mode 4)
  void Command9_Click();   // "決定" of the name frame
  void Command10_Click();  // "キャンセル" of the name frame
  void Command11_Click();  // starts the simulator on the current data set
  void Command12_Click();  // evacuation-only start (step 8)
  void Menu_File_AutoRun1_Click();
  void Menu_File_AutoRun2_Click();

  // Fields of the start screen.
  std::filesystem::path ExtractionToolPath;
  std::filesystem::path SimulatorPath;
  wizard::AutoCreationMode AutoCreationMode = wizard::AutoCreationMode::None;

  QPushButton *Command1, *Command2, *Command3, *Command4, *Command5, *Command6, *Command7, *Command8, *Command11,
      *Command12, *Command13, *Command9, *Command10;
  QGroupBox *Frame1, *Frame2, *Frame3;
  std::array<QRadioButton*, 4> Option2;
  std::array<QRadioButton*, 3> Option1;
  QLabel *Label1, *Label2, *Label9, *Label10, *Label12;
  QWidget* BigPlace;  // the folder lists, the name box and Command4 of the enlarged Frame1
  DriveList* Drive1;
  FolderList* Dir1;
  QLineEdit* Text1;
  QLineEdit* Text2;
  QComboBox* Combo1;
  QMenu* Menu_File;
  QAction *Menu_File_New, *Menu_File_OpenD, *Menu_File_AutoRun1, *Menu_File_AutoRun2, *Menu_File_End, *Menu_Help;
  std::vector<QAction*> Menu_File_Others;  // element 0 is the hidden template

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void Resume();
  void PlainStart();
  void ResumeThroughDialog(bool fromMenu);
  void Present();
  void CreateInDataFolder();
  void CreateVariant();
  void ClearNames();
  void Warn(const std::string& text, const std::string& title = "注意！");
  int DataKind() const;
  // Clears the chosen data set, asks for a status file "データ作成状況.csv" and
  // opens its data set; false when none was chosen or it could not be opened
  // (the reason has been shown).
  bool ChooseAndOpenDataSet();
  bool RunReplay();
  void HideProgress();
  bool CheckFailed(wizard::AutoCheck check);
  // Whether the picture at `picture`, which the replayed steps show, is one
  // they refuse: then that is told and the creation stops, its data set
  // forgotten. A missing picture is left to the checks.
  bool RefusesPicture(const std::filesystem::path& picture);

  store::DataStore& store_;
  const platform::Services& services_;
  WizardHost& host_;
  QAction* othersEnd_ = nullptr;  // the separator after the other-data entries
  QWidget* content_ = nullptr;    // every control but the menus
  QWidget* menuBar_ = nullptr;
  wizard::AutoCreationSource source_;  // mode 4: the data set whose outlines are taken

  // What the window shows; Present() sets the controls from it.
  struct View {
    bool frame1 = false;
    bool frame1Large = false;   // the folder lists, name box and Command4 shown
    bool variantPlace = false;  // Option1(2) in place of Option1(0) and (1)
    bool command5 = false;
    bool frame2 = false;
    bool label1 = false;
    bool label9 = false;
    bool label10 = false;
    bool label12 = false;
    bool command11 = false;
    bool frame3 = false;
    bool extractionTool = false;         // Command8 and its menu entry enabled
    bool waiting = false;                // the extraction program runs: the window takes no command
    std::string status;                  // Label10
    std::string savePlace = "保存先：";  // Label2
  };
  View view_;
};

}  // namespace varmodata
