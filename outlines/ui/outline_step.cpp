// Step 3 of the data program: the building outline editor window.
#include "outlines/ui/outline_step.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <cmath>

#include "common/vb.h"
#include "map/district_painter.h"
#include "map/map_transform.h"
#include "outlines/building_file.h"
#include "outlines/finaliser.h"
#include "outlines/outline_map.h"
#include "platform/files/files.h"
#include "platform/services/dialogs.h"
#include "platform/services/key_replacement.h"
#include "platform/services/program_folder.h"
#include "platform/services/prompter.h"
#include "step_frame/captions.h"
#include "step_frame/ui/file_dialogs.h"
#include "step_frame/ui/step_ui.h"
#include "store/data_files.h"

namespace varmodata {

namespace {

using step_ui::Button;
using step_ui::Colour;
using step_ui::kActionColour;
using step_ui::kTop;
using step_ui::Q;
using step_ui::S;
using step_ui::Text;

// This pen colour is restored after the stored buildings are painted.
constexpr common::Rgb kBlack{0, 0, 0};

// The map surface is drawn through this one place.
platform::DrawingSurface& Surf(platform::PictureBox* box) { return box->Surface(); }

// The edit text is set after the list so that the box shows the panel's text, whatever the list
// holds.
void SetItems(QComboBox* box, const std::vector<std::string>& items, const std::string& text) {
  QStringList list;
  for (const auto& item : items) list << Q(item);
  step_ui::SetListItems(box, list);
  box->setEditText(Q(text));
}

}  // namespace

// The map view gets three callbacks: read the typed panel before a map action, redraw the map
// (zoomed or not), and present the controls afterwards.
Form3::Form3(store::DataStore& store, const platform::Services& services, WizardHost& host, QWidget* owner)
    : QDialog(owner),
      store_(store),
      services_(services),
      host_(host),
      viewport_(store),
      mapView_(*this, viewport_, backgroundLoaded_,
               {.readControls = [this] { ReadPanel(); },
                .redraw = [this](bool zoomed) { Redraw(zoomed); },
                .present = [this] { Present(); }}),
      editor_(store) {
  BuildControls();
}

Form3::~Form3() = default;

void Form3::BuildControls() {
  setObjectName("Form3");
  setFixedSize(1010, 590);

  // --- menus ---
  QMenuBar* bar = step_ui::BuildMenuBar(this);
  step_ui::AddMenu(bar, "Menu_File", "ファイル",
                   {{&Menu_File_Open, "Menu_File_Open", "既存のデータを開く(&O)...", "Ctrl+O"},
                    step_ui::kMenuSeparator,
                    step_ui::ExitItem(&Menu_File_End, "Menu_File_End")});
  step_ui::AddMenu(bar, "Menu_Edit", "編集",
                   {step_ui::ZoomInItem(&Menu_Edit_ZoomIn, "Menu_Edit_ZoomIn"),
                    step_ui::ZoomOutItem(&Menu_Edit_ZoomOut, "Menu_Edit_ZoomOut"),
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Joint, "Menu_Edit_Joint", "始点と終点をつないで次へ(&J)", "Ctrl+J"},
                    step_ui::kMenuSeparator,
                    {&Menu_Edit_Delete, "Menu_Edit_Delete", "建物データを 1件削除(&D)", "Ctrl+D"},
                    {&Menu_Edit_Clear, "Menu_Edit_Clear", "建物データを全件削除(&C)", "Ctrl+C"}});
  step_ui::AddMenuTail(bar, *this);

  // --- map ---
  step_ui::BuildMapFrame(this, *this);

  // --- bottom buttons ---
  step_ui::BuildStepButtons(this, {&Command8, "Command8"}, {&Command7, "Command7"}, {&Command6, "Command6"},
                            {&Command9, "Command9"});

  // --- zoom ---
  Frame4 = step_ui::BuildZoomFrame(this, "Frame4", *this);

  // --- legend ---
  Frame3 = step_ui::Frame(this, "Frame3", "建物属性", QRect(746, kTop + 2, 256, 60));
  // The legend order A, L, M, B differs from the option order A, B, L, M further down. The class
  // colours link the two, not the index.
  const std::array<std::pair<common::Rgb, std::string_view>, 4> legend = {{{common::ClassColour::A, "裸木造"},
                                                                           {common::ClassColour::L, "防火木造"},
                                                                           {common::ClassColour::M, "準耐火"},
                                                                           {common::ClassColour::B, "耐火"}}};
  for (int k = 0; k < 4; ++k) {
    Shape[k] = new QLabel(Frame3);
    Shape[k]->setObjectName(QString("Shape%1").arg(k + 1));
    Shape[k]->setGeometry(20 + 60 * k, 20, 18, 14);
    Colour(Shape[k], legend[k].first);
    auto* t = Text(Frame3, nullptr, legend[k].second, QRect(8 + 60 * k, 36, 60, 18));
    t->setAlignment(Qt::AlignHCenter);
  }

  // --- entry panel ---
  Frame1 = step_ui::Frame(this, "Frame1", "建物情報", QRect(488, kTop + 68, 514, 490));
  Text(Frame1, nullptr, "建物No.", QRect(10, 20, 100, 18));
  Combo1 = step_ui::Combo(Frame1, "Combo1", QRect(10, 38, 100, 24));
  Text(Frame1, nullptr, "記入する座標No.", QRect(120, 20, 120, 18));
  Combo3 = step_ui::Combo(Frame1, "Combo3", QRect(120, 38, 100, 24));
  Text(Frame1, nullptr, "建物の属性", QRect(10, 72, 200, 18));
  const std::array<std::string_view, 4> options = {"A：裸木造", "B：耐火造", "L：防火木造", "M：準耐火造"};
  for (int k = 0; k < 4; ++k) {
    Option1[k] = step_ui::Option(Frame1, QString("Option1(%1)").arg(k), options[k], QRect(14, 92 + 22 * k, 200, 20));
  }
  Command2 = Button(Frame1, "Command2", "始点と終点を繋いで 次へ", QRect(10, 186, 214, 40), kActionColour);
  Command3 = Button(Frame1, "Command3", "建物データ1件削除", QRect(10, 236, 214, 32), kActionColour);
  Command1 = Button(Frame1, "Command1", "建物データ全件削除", QRect(10, 276, 214, 32), kActionColour);
  Label9 = Text(Frame1, nullptr, "※建物の角をダブルクリックして3点以上座標を指定　して下さい．　(時計回り)",
                QRect(10, 320, 214, 60));
  Label9->setObjectName("Label9");
  Label9->setWordWrap(true);
  Text(Frame1, nullptr, "X座標", QRect(282, 18, 100, 18))->setAlignment(Qt::AlignHCenter);
  Text(Frame1, nullptr, "Y座標", QRect(392, 18, 100, 18))->setAlignment(Qt::AlignHCenter);
  step_ui::VertexBoxLayout boxes;
  boxes.top = 38;
  boxes.rowLabelLeft = 240;
  boxes.rowLabelWidth = 36;
  boxes.xBoxLeft = 282;
  boxes.yBoxLeft = 392;
  boxes.boxWidth = 106;
  step_ui::BuildVertexBoxes(Frame1, boxes, Text3, Text4);

  // --- wiring ---
  Picture2->MouseMove = [this](const platform::MouseArgs& a) { Picture2_MouseMove(a); };
  Picture2->Click = [this] { Picture2_Click(); };
  Picture2->DblClick = [this] { Picture2_DblClick(); };
  connect(Combo1, &QComboBox::activated, this, [this](int) { Combo1_Click(); });
  connect(Combo3, &QComboBox::activated, this, [this](int) { Combo3_Click(); });
  // k is captured by value, so each option reports its own index.
  for (int k = 0; k < 4; ++k) connect(Option1[k], &QRadioButton::clicked, this, [this, k] { Option1_Click(k); });
  step_ui::BindClicks(this, {{Command1, &Form3::Command1_Click},
                             {Command2, &Form3::Command2_Click},
                             {Command3, &Form3::Command3_Click},
                             {Command6, &Form3::Command6_Click},
                             {Command7, &Form3::Command7_Click},
                             {Command8, &Form3::Command8_Click},
                             {Command9, &Form3::Command9_Click}});
  step_ui::ConnectMapControls(this, presenting_);
  step_ui::BindActions(this, {{Menu_File_Open, &Form3::Menu_File_Open_Click}});
  // Menu entries click the matching buttons or call the same handlers, so a menu entry and its
  // button run one path.
  connect(Menu_File_End, &QAction::triggered, this, [this] { Command6->click(); });
  connect(Menu_Edit_ZoomIn, &QAction::triggered, this, [this] { Command4->click(); });
  connect(Menu_Edit_ZoomOut, &QAction::triggered, this, [this] { Command5->click(); });
  step_ui::BindActions(this, {{Menu_Edit_Joint, &Form3::Command2_Click},
                              {Menu_Edit_Delete, &Form3::Command3_Click},
                              {Menu_Edit_Clear, &Form3::Command1_Click}});
  connect(Menu_Back, &QAction::triggered, this, [this] { Command8->click(); });
  step_ui::BindActions(this, {{Menu_Next, &Form3::Command7_Click}});
  connect(Menu_Help, &QAction::triggered, this, [this] { Command9->click(); });
}

void Form3::Warn(const std::string& text) { step_ui::Warn(services_.prompter, text); }

// Runs a handler body; a refused value or a failed file operation becomes a
// message and leaves the window as it is. The controls are shown afresh.
template <class Body>
void Form3::Run(Body&& body) {
  // Caught in this order: refused input, outline-file failures, data-file failures, then other
  // file failures. Any other exception passes through without Present.
  try {
    body();
  } catch (const outlines::EntryError& e) {
    Warn(e.what());
  } catch (const outlines::OutlineFileError& e) {
    Warn(std::string("ファイルの操作に失敗しました。\r\n") + platform::ExceptionText(e));
  } catch (const store::DataFileError& e) {
    Warn(std::string("ファイルの読み書きに失敗しました。元のファイルは変更されていません。\r\n") +
         platform::ExceptionText(e));
    platform::OfferNewKeyAfterFailedSave(services_.prompter, e.File());
  } catch (const platform::FileError& e) {
    Warn(std::string("ファイルの操作に失敗しました。\r\n") + platform::ExceptionText(e));
  }
  // This is reached after a caught error too, so the controls always show the panel as the editor
  // now holds it.
  Present();
}

void Form3::Form_Load() {
  Run([&] {
    // The found picture path is recorded in the store before the load. A load failure keeps its
    // reason for the message below.
    const auto picture = step_ui::FindBackground(store_);
    std::optional<std::string> refusal;
    if (picture) {
      store_.BackgroundPath = *picture;
      try {
        Surf(Picture3).LoadPicture(*picture);
        backgroundLoaded_ = true;
      } catch (const platform::FileError& e) {
        backgroundLoaded_ = false;
        refusal = step_ui::PictureRefusal(platform::ExceptionText(e));
      }
    }
    if (!backgroundLoaded_) {
      // Without the picture nothing can be traced: the entry panel stays
      // closed. The outlines are still read, so that save and next finalises
      // them and does not write an empty building file over them. A picture
      // that is there but refused is told with its reason, also while the
      // automatic creation runs: it is what stops the work.
      Frame1->setEnabled(false);
      if (refusal) {
        Warn(*refusal);
      } else if (store_.AutoCreationFlag == store::kFalse) {
        Warn("背景画像ファイルが読み込めません！");
      }
      // Exceptions from this call go to Run, which warns and presents.
      editor_.Open();
      return;
    }
    // The map is sized and painted from the picture before Open, so the buildings can then be
    // drawn over it.
    step_ui::ResetMapView(viewport_, *Picture3);
    RepaintMap(true);
    bool hasFile = false;
    try {
      hasFile = editor_.Open();
    } catch (const store::DataFileError& e) {
      Present();
      Warn(std::string("建物＿形態.csvファイルが読み込めません！\r\n") + platform::ExceptionText(e));
      return;
    }
    if (hasFile) {
      DrawBuildings();
    } else {
      Present();
      // With no building file yet, the help window opens for a first entry.
      host_.OpenHelp(this);
    }
  });
}

// Copies every typed control into the panel. Each handler calls this before the editor, so typed
// but unconfirmed text counts. If no option is checked, the class option stays as it was.
void Form3::ReadPanel() {
  auto& p = editor_.Panel();
  p.BuildingNoText = S(Combo1->currentText());
  p.NextVertexText = S(Combo3->currentText());
  for (int k = 0; k < 25; ++k) {
    p.X[k] = S(Text3[k]->text());
    p.Y[k] = S(Text4[k]->text());
  }
  for (int k = 0; k < 4; ++k) {
    if (Option1[k]->isChecked()) p.ClassOption = k;
  }
}

void Form3::Present() {
  // The flag is handed to ConnectMapControls and is true only while controls are being set from
  // code.
  presenting_ = true;
  const auto& p = editor_.Panel();
  SetItems(Combo1, p.BuildingList, p.BuildingNoText);
  SetItems(Combo3, p.VertexList, p.NextVertexText);
  for (int k = 0; k < 25; ++k) {
    // setText is skipped for unchanged text, so a box the user is typing in keeps its cursor and
    // undo history.
    if (Text3[k]->text() != Q(p.X[k])) Text3[k]->setText(Q(p.X[k]));
    if (Text4[k]->text() != Q(p.Y[k])) Text4[k]->setText(Q(p.Y[k]));
  }
  for (int k = 0; k < 4; ++k) Option1[k]->setChecked(p.ClassOption == k);
  Command2->setVisible(p.CommitShown);
  Menu_Edit_Joint->setEnabled(p.CommitShown);
  Command7->setVisible(p.SaveNextShown);
  Menu_Next->setEnabled(p.SaveNextShown);
  Command3->setVisible(p.DeleteOneShown);
  Menu_Edit_Delete->setEnabled(p.DeleteOneShown);
  Command1->setVisible(p.DeleteAllShown);
  Menu_Edit_Clear->setEnabled(p.DeleteAllShown);
  step_ui::PresentMapView(*this, viewport_, backgroundLoaded_);
  setWindowTitle(Q(step_frame::StepCaption(store_, 3)));
  presenting_ = false;
}

void Form3::RepaintMap(bool resize) {
  step_ui::RepaintBackground(*Picture2, viewport_, *Picture3, backgroundLoaded_, resize);
}

void Form3::Redraw(bool resize) {
  RepaintMap(resize);
  // With no stored building, neither the outlines nor the entry marks are drawn over the
  // background.
  if (store_.BuildingCount != 0) {
    DrawBuildings();
    DrawSelect();
  }
}

void Form3::DrawBuildings() {
  const map::MapTransform transform{viewport_.Zoom(), viewport_.ScrollX(), viewport_.ScrollY()};
  map::DistrictPainter painter(Surf(Picture2), transform);
  const step_frame::ViewWindow window = viewport_.ExtendedViewWindow();
  const std::optional<double> edited = outlines::ParseNumber(editor_.Panel().BuildingNoText);
  // The painter's predicate names the buildings to skip, hence the negation: building i is skipped
  // unless DrawnOnMap holds.
  painter.Buildings(store_, [&](int i) { return !outlines::DrawnOnMap(store_, window, edited, i); });
  Surf(Picture2).SetForeColor(kBlack);  // the lines of the outline under entry are black
}

void Form3::DrawSelect() { step_ui::DrawEntryMarks(Surf(Picture2), outlines::EntryToDraw(editor_.Panel(), viewport_)); }

void Form3::BringIntoView(std::int32_t building) {
  viewport_.ScrollToPoint(store_.BuildingX[building][1], store_.BuildingY[building][1]);
}

void Form3::Picture2_MouseMove(const platform::MouseArgs& args) { viewport_.TrackCursor(args.x, args.y); }

void Form3::Picture2_Click() {
  if (!backgroundLoaded_) return;
  Run([&] {
    ReadPanel();
    // The colour is read from the painted map at the cursor pixel. A point with no colour ends the
    // click.
    const auto colour = Surf(Picture2).Point(store_.CursorX, store_.CursorY);
    if (!colour) return;
    const auto picked = outlines::PickBuilding(store_, viewport_, *colour);
    if (!picked) return;
    editor_.LoadPicked(*picked);
    // The view scrolls to the picked building's first vertex before the repaint.
    BringIntoView(*picked);
    RepaintMap(false);
    DrawBuildings();
    DrawSelect();
  });
}

void Form3::Picture2_DblClick() {
  if (!backgroundLoaded_) return;
  Run([&] {
    ReadPanel();
    const step_frame::PointD p = viewport_.CursorPoint();
    // Ask yields a reply only when AddVertex returned the full question. Otherwise the vertex was
    // added, and only the entry is drawn over the current map.
    if (const auto reply = platform::Ask(services_.prompter, editor_.AddVertex(p))) {
      if (!editor_.AnswerFull(*reply)) return;
      RepaintMap(false);
      DrawBuildings();
      // After a restart the entry is empty, so no entry marks are drawn.
      return;
    }
    DrawSelect();
  });
}

void Form3::Combo1_Click() {
  Run([&] {
    ReadPanel();
    const std::int32_t shown = editor_.SelectBuilding(editor_.Panel().BuildingNoText);
    // A stored building is scrolled into view and redrawn with its entry. The new-building entry
    // has no vertices to draw.
    if (shown > 0) {
      BringIntoView(shown);
      Redraw(false);
    } else {
      RepaintMap(false);
      DrawBuildings();
    }
  });
}

void Form3::Combo3_Click() {
  Run([&] {
    ReadPanel();
    const auto reply = platform::Ask(services_.prompter, editor_.ChooseVertex());
    if (!reply || !editor_.AnswerRestartFrom(*reply)) return;
    RepaintMap(false);
    DrawBuildings();
    DrawSelect();
  });
}

void Form3::Option1_Click(int index) {
  Run([&] {
    ReadPanel();
    editor_.ChooseClass(index);
  });
}

void Form3::Command2_Click() {
  Run([&] {
    ReadPanel();
    editor_.Commit();
    RepaintMap(false);
    DrawBuildings();
    DrawSelect();
  });
}

void Form3::Command1_Click() {
  Run([&] {
    ReadPanel();
    const auto reply = platform::Ask(services_.prompter, editor_.PressDeleteAll());
    // After deleting all, the window closes and step 3 opens again, which starts from an empty
    // table.
    if (!reply || !editor_.AnswerDeleteAll(*reply)) return;
    services_.navigator.Close(this);
    host_.OpenStep(3);
  });
}

void Form3::Command3_Click() {
  Run([&] {
    ReadPanel();
    const auto reply = platform::Ask(services_.prompter, editor_.PressDeleteOne());
    if (!reply) return;
    const std::optional<outlines::DeleteOneResult> result = editor_.AnswerDeleteOne(*reply);
    if (!result) return;
    // With no building left, nothing is brought into view and no entry is drawn.
    if (result->shown != 0) BringIntoView(result->shown);
    RepaintMap(true);
    DrawBuildings();
    if (result->shown != 0) DrawSelect();
    if (result->renumbered) {
      // The controls are presented before the warning so the panel after the deletion is visible
      // behind it.
      Present();
      Warn(outlines::RenumberedMessage());
    }
  });
}

void Form3::Command4_Click() { mapView_.ZoomIn(); }

void Form3::Command5_Click() { mapView_.ZoomOut(); }

void Form3::HScroll1_Change() { mapView_.Scroll(true); }

void Form3::VScroll1_Change() { mapView_.Scroll(false); }

void Form3::Command6_Click() {
  Run([&] {
    editor_.Exit();
    host_.End();
  });
}

void Form3::Command7_Click() {
  Run([&] {
    ReadPanel();
    // Any AutoCreationFlag other than kFalse counts as automatic creation: no notice is shown, and
    // the window stays open after finalising.
    const bool automatic = store_.AutoCreationFlag != store::kFalse;
    if (!automatic) {
      services_.prompter.MsgBox(std::string(outlines::kFinaliseNotice), platform::MsgButtons::OK,
                                platform::MsgIcon::None, "次へ");
    }
    std::optional<outlines::ImageBounds> bounds;
    // The bounds are the picture holder's outer size. Without a loaded picture none are given, and
    // no vertex counts as outside.
    if (backgroundLoaded_) {
      bounds = outlines::ImageBounds{static_cast<double>(Picture3->OuterWidth()),
                                     static_cast<double>(Picture3->OuterHeight())};
    }
    // On a DataFileError here, Run warns and the table, steps and files are as before, so the
    // window stays on step 3.
    const outlines::FinaliseResult result = outlines::FinaliseOutlines(store_, bounds);
    if (automatic) return;
    if (result.renumbered) Warn(outlines::RenumberedMessage());
    services_.navigator.Close(this);
    host_.OpenStep(4);
  });
}

void Form3::Command8_Click() {
  Run([&] {
    ReadPanel();
    // Leaving is refused while an outline change is uncommitted, and the message asks the user to
    // finish it first.
    if (!editor_.Back()) {
      services_.prompter.MsgBox(std::string(outlines::kUnfinishedMessage), platform::MsgButtons::OK,
                                platform::MsgIcon::None, "注意！");
      return;
    }
    services_.navigator.Close(this);
    host_.OpenStep(2);
  });
}

void Form3::Command9_Click() { host_.OpenHelp(this); }

void Form3::Menu_File_Open_Click() {
  Run([&] {
    ReadPanel();
    outlines::OpenFileStep step = editor_.PressOpenFile();
    // The answered step replaces the first one only when a question was asked. Its notices are
    // then shown.
    if (step.said.Ask) step = editor_.AnswerDiscard(*platform::Ask(services_.prompter, step.said));
    platform::Show(services_.prompter, step.said.Notices);
    if (!step.chooseFile) return;
    // Cleared before the dialog, so the path read afterwards can only be the one this dialog set.
    store_.ChosenFilePath.clear();
    if (varmodata::step_ui::ChooseDataFile(store_, services_.dialogs, 5, services_.programFolder.Path()) !=
        varmodata::step_ui::DialogOutcome::Chosen) {
      return;
    }
    // Choosing the state folder's own file changes nothing, so the window stays as it is.
    if (outlines::TakeOverBuildingFile(store_.StateFolder, store_.ChosenFilePath) ==
        outlines::TakeOverResult::SameFile) {
      return;
    }
    // The table is emptied because Open reads the building file only into an empty table. The
    // reopened step 3 then loads the taken-over file.
    store_.SizeBuildings(0);
    services_.navigator.Close(this);
    host_.OpenStep(3);
  });
}

}  // namespace varmodata
