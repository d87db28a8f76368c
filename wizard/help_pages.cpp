/*
 * Builds each page of the data program's help window as a list of positioned lines, and decides
 * whether a step's close button should remind the user of work not yet done. Layout turns a title
 * and a list of heading, text and gap items into lines that step down the page. Each page function
 * gives it its own text, window size and font sizes, and a few of them then move or add lines.
 * HelpPageFor picks a page by step number and sets the back button on the last page. CloseHint
 * checks the state folder for the files that a step writes.
 */
#include "wizard/help_pages.h"

#include <initializer_list>
#include <system_error>

#include "step_frame/captions.h"

namespace wizard {

namespace fs = std::filesystem;

namespace {

// kLeft is the x of headings and of all of the overview's text; kIndent, 240 twips further right,
// is the x of ordinary text.
constexpr int kLeft = 360;
constexpr int kIndent = 600;

// A page's text: headings print bold, an empty text leaves a gap.
struct Item {
  std::string text;
  bool heading = false;
};

// H marks an item as a bold heading and T as plain text; T("") gives an empty item, which makes a
// half-line gap.
Item H(std::string text) { return {std::move(text), true}; }
Item T(std::string text) { return {std::move(text), false}; }

// Title at the top left, then the items one per line.
HelpPage Layout(int number, std::string caption, int width, int height, std::string title, double titlePoints,
                double textPoints, int top, std::initializer_list<Item> items) {
  HelpPage page;
  page.number = number;
  page.caption = std::move(caption);
  page.width = width;
  page.height = height;
  // The title always goes first, at (240, 240), bold and underlined, whatever `top` is. Other code
  // relies on lines[0] being the title.
  page.lines.push_back({240, 240, std::move(title), titlePoints, true, true});
  // Line spacing follows the text size: 14 points or more gives 420 twips per line, and anything
  // smaller gives 360. An empty item moves down only half a step, e.g. 180 twips at 12 points.
  const int step = textPoints >= 14 ? 420 : 360;
  int y = top;
  for (const Item& item : items) {
    // An empty item adds no line, only space.
    if (!item.text.empty()) {
      page.lines.push_back({item.heading ? kLeft : kIndent, y, item.text, textPoints, item.heading, false});
    }
    y += item.text.empty() ? step / 2 : step;
  }
  return page;
}

// Page captions start with the caption from step_frame::ProgramCaption and end with the page's own
// text.
std::string Caption(const std::string& ending) { return step_frame::ProgramCaption() + ending; }

HelpPage Overview() {
  HelpPage page = Layout(0, Caption("　プログラム概要"), 10185, 9650, "データ作成プログラムの概要", 16, 14, 1080,
                         {T("このプログラムは，火災延焼シミュレーションVarmo(Ver1.0.0.0～)用の"),
                          T("データを作成するものです。 以下のような順でデータを作成します。"), T(""),
                          T("１．　データの保存場所の指定・読み込み"), T("２．　背景画像の読み込み、画像の縮尺指定"),
                          T("３．　建物の座標データ作成"), T("４．　メッシュ性質データの作成"),
                          T("５．　メッシュにより分割された建物座標データの作成"), T("６．　建物の構造データの作成"),
                          T("７．　植樹・緑地化データの作成"), T("８．　簡易ネット・ペトリネットデータの作成"), T(""),
                          T("初めてデータを作成する場合は、次へをクリックして下さい。")});
  // Starting at 1 leaves the title alone and moves every text line to kLeft, so the overview has
  // no indentation even though it uses T.
  for (std::size_t i = 1; i < page.lines.size(); ++i) page.lines[i].x = kLeft;
  page.showNext = true;
  return page;
}

HelpPage StartPage() {
  return Layout(
      1, Caption("　はじめに"), 10695, 9360, "１．データ保存場所の指定までの流れ", 16, 14, 1080,
      {T("はじめに、作成するデータの種類と保存場所を指定します。"), T(""), H("（１）初めてデータを作成する場合"),
       T("「はじめから」ボタンを押して、作成データ選択で"), T("『初期状態』を選び、データの保存場所を指定して下さい。"),
       T(""), H("（２）空地化・耐火化のデータを作成する場合"), T("「はじめから」ボタンを押して、『空地化』または"),
       T("『耐火化』を選び、保存場所を指定して下さい。"),
       T("データは『初期状態』のデータフォルダと同じ場所に作成されます。"), T(""),
       H("（３）作成したデータに追加・修正する場合"), T("「前回の続き」から、データフォルダ内にある"),
       T("「データ作成状況.csv」ファイルを選択して下さい。")});
}

HelpPage BackgroundPage() {
  HelpPage page = Layout(
      2, "2. 背景関連データの作成の流れ", 11745, 8000, "1．背景画像の読み込み、画像の縮尺指定", 12, 12, 840,
      {H("１．　地図画像ファイルの読み込み"), T("シミュレーションの対象地域の「googleマップ」などから保存した地図画像"),
       T("(bmp, jpg, jpeg, gif, png)を読み込みます。")});
  // Beside the scale-bar drawing.
  const int right = kSketchLeft + kSketchWidth + 120;
  // These lines sit around the scale-bar drawing: the label is at the indent, and the notes begin
  // 120 twips past the drawing's right edge, 360 twips apart, starting 120 above its top.
  page.lines.push_back({kIndent, kSketchTop + 120, "画像の例 ：", 12, false, false});
  page.lines.push_back({right, kSketchTop - 120, "※左のような縮尺が表示されている", 12, false, false});
  page.lines.push_back({right, kSketchTop + 240, "地図画像か  縮尺のわかってる", 12, false, false});
  page.lines.push_back({right, kSketchTop + 600, "画像を読み込んで下さい。", 12, false, false});
  // The text below the drawing comes from a second Layout that starts 1140 twips below the
  // drawing's top. Its number, caption, size and empty title are thrown away.
  HelpPage rest =
      Layout(2, "", 0, 0, "", 12, 12, kSketchTop + 1140,
             {T("建物の位置が合っていれば、シミュレーションでは航空写真も表示できます。"),
              T("航空写真は「航空写真」という名前で、背景を作成した各データフォルダに"), T("保存して下さい。"), T(""),
              H("２．　画像の縮尺指定"), T("読み込んだ画像の縮尺を選択して下さい。画像の大きさを加工していたり、"),
              T("他のサイトの地図を使う場合は「その他の画像(手動設定)」を選び、縮尺の"),
              T("始点と終点をダブルクリックして、距離を記入して下さい。"),
              T("「縮尺決定」の後、「保存して次へ」で建物座標データの作成(Step3)へ進みます。")});
  // Starting at begin() + 1 skips the second layout's empty title, so only its text lines are
  // added after page 2's own lines.
  page.lines.insert(page.lines.end(), rest.lines.begin() + 1, rest.lines.end());
  // This flag makes the window draw the scale-bar sketch at the kSketch place that the lines above
  // are laid out around.
  page.showSketch = true;
  return page;
}

HelpPage BuildingPage() {
  return Layout(3, "3. 建物座標データの作成の流れ", 10860, 9000, "３．建物座標データの作成", 16, 12, 840,
                {H("１．　建物の座標の取得"), T("建物の角を時計回りにダブルクリックして下さい(3点以上)。"),
                 T("小さな建物は画像を拡大してから入力して下さい。"),
                 T("角が25を超える建物は、いくつかの角を省いて入力して下さい。"), T(""), H("２．　建物の構造の選択"),
                 T("最後の角を入力したら、建物の構造を選択して下さい。"), T("　裸木造　　：古い木造の建物"),
                 T("　防火木造　：防火処理をした木造の建物"), T("　耐火造　　：鉄筋コンクリート造の建物"),
                 T("　準耐火造　：防火木造とコンクリート造の混ざった建物"), T(""), H("３．　次の建物へ"),
                 T("「始点と終点を繋いで次へ」で始点と終点が繋がり、次の建物に進みます。"),
                 T("全ての建物を入力したら「保存して次へ」を押して下さい。")});
}

HelpPage MeshPropertiesPage() {
  return Layout(4, "4. メッシュデータの作成の流れ", 10365, 8460, "4．メッシュデータ作成", 16, 12, 840,
                {H("１．　メッシュ幅の選択"), T("はじめにメッシュ幅を選択して下さい。"),
                 T("10m以外の幅にする場合は「任意の幅で分割」を選び、幅を選択して下さい。"), T(""),
                 H("２．　メッシュ性質データの作成"), T("「メッシュ性質データ作成」でデータが自動作成されます。"),
                 T("必要があれば「手動による修正」でメッシュの性質を修正して下さい。"),
                 T("黄色の枠で囲まれたメッシュが修正中のメッシュです。"), T(""), H("３．　保存"),
                 T("「保存して次へ」を押して下さい。")});
}

HelpPage MeshDivisionPage() {
  return Layout(5, "5. メッシュ座標データの作成の流れ", 11085, 8880, "５．メッシュによる建物座標の分割", 16, 12, 840,
                {H("１．　メッシュ幅"), T("メッシュ幅は10mが標準です。他の幅の場合は「任意の幅で分割」を"),
                 T("選んで幅を指定して下さい。"), T(""), H("２．　メッシュ分割"),
                 T("「上の条件でメッシュ分割」を押すと、分割された建物座標データが"), T("自動で作成されます。"), T(""),
                 H("３．　保存"), T("「保存して次へ」を押して下さい。")});
}

HelpPage CorePage() {
  return Layout(
      6, "6. 建物関連データの作成の流れ", 11340, 9765, "６．建物の構造データの作成", 16, 12, 840,
      {H("１．　コアの考え方"), T("建物の中でコアに設定した部分が燃えると、建物全体が燃えている"),
       T("ように表示されます。"), T(""), H("２．　データの種類"),
       T("「コアなし」　：建物の各部分が燃えて燃え尽きます(自動設定)。"),
       T("「コア詳細」　：コアを手動で設定します。どの部分もコアにできます。"),
       T("「コアあり」　：建物の面積に占める割合の大きい部分を最大4つまで"),
       T("　　　　　　　　自動でコアに設定します。"), T("自動で決まらなかった建物は、手動でコアを設定して下さい。"),
       T(""), H("３．　保存"), T("「保存して次へ」を押して下さい。")});
}

HelpPage TreeGreenPage() {
  return Layout(7, "7. 植樹・緑地化関連データ作成の流れ", 11340, 10000, "７．植樹・緑地化関連データの作成", 16, 12, 840,
                {H("１．　植樹と緑地化"), T("植樹は建物が受ける熱を減らし、緑地化(ポケットパークなど)は延焼を"),
                 T("止めます。植樹・緑地の範囲は、建物の座標と同じように入力して下さい。"), T(""), H("２．　植樹"),
                 T("守る建物のあるメッシュと、火元になりうるメッシュをクリックして下さい。"),
                 T("植樹の幅・高さ・守る建物からの距離を選択して下さい(画面の図を参照)。"), T(""), H("３．　緑地化"),
                 T("緑地にするメッシュをクリックして下さい。"), T(""), H("４．　保存"),
                 T("「保存して次へ」を押して、「最後に」へ進んで下さい。")});
}

HelpPage RoadNetworkPage() {
  return Layout(
      8, "8. 簡易ネット・ペトリネットデータ作成の流れ", 11340, 10000, "８．簡易ネット・ペトリネットデータの作成", 16,
      12, 840,
      {H("１．　道路データの作成(避難経路)"), T("「交差点作成」を選び、クリックして交差点を置いて下さい。"),
       T("次に「道路作成」を選び、交差点をクリックして結んで下さい。"), T(""), H("２．　避難者の設定"),
       T("クリックして避難者を置いて下さい。建物＿形態.csv がある場合は"), T("「全建物に避難者設定」も使えます。"),
       T("「避難者設定を保存」で避難者が道路に接続され、保存されます。"),
       T("「図形選択」で避難者を動かすと、接続を変えられます。"), T(""), H("３．　ペトリネットデータの作成"),
       T("条件を設定して「ペトリネット作成」を押すと、データが自動作成されます。"),
       T("「保存して次へ」を押して、「最後に」へ進んで下さい。")});
}

HelpPage FinalPage(bool fireDataSet) {
  // Both variants share a window size. The fire variant explains how to use the data in the fire
  // spread simulation and how to make the 耐火化 and 空地化 variants. The other variant points to the
  // evacuation program and its .Sdata file.
  if (fireDataSet) {
    return Layout(
        9, "最後に", 11265, 8490, "最後に", 16, 12, 840,
        {H("・　データ作成が完了したら"),
         T("初期状態のデータ作成が完了したら、　火災延焼シミュレーションで使用することができます。"),
         T("延焼シミュレーションを起動して、作成したデータフォルダ内にある　データ作成状況.csv　の"),
         T("ファイルを選択して下さい。"), T(""), T("耐火化・空地化 のデータを作成するには、本プログラムを起動し、"),
         T("はじめから　を選択して初期状態のデータ作成時と同じデータ保存場所を指定して下さい。"),
         T("その後、建物座標データ作成ページまで移動しますので、"),
         T("開いているデータを修正していく形でデータを作成して下さい。")});
  }
  return Layout(9, "最後に", 11265, 8490, "最後に", 16, 12, 840,
                {H("・　データ作成が完了したら"),
                 T("ペトリネットワークデータ作成が完了したら、　避難シミュレーションで使用することができます。"),
                 T("Quarnel.exe を起動して、作成したデータフォルダ内にある"),
                 T(".Sdata と拡張子がついたファイルを選択して下さい。")});
}

// With the error_code overload, a file system error such as denied access gives false, so an
// unreadable folder counts as a missing file and produces the hint.
bool HasFile(const fs::path& folder, const char* name) {
  std::error_code ec;
  return fs::exists(folder / fs::path(name), ec);
}

}  // namespace

// A step outside 0 to 9 returns empty before any page is used. The Next button is set inside
// Overview, and the Back button is set only here, for page 9.
std::optional<HelpPage> HelpPageFor(int step, bool fireDataSet) {
  HelpPage page;
  switch (step) {
    case 0:
      page = Overview();
      break;
    case 1:
      page = StartPage();
      break;
    case 2:
      page = BackgroundPage();
      break;
    case 3:
      page = BuildingPage();
      break;
    case 4:
      page = MeshPropertiesPage();
      break;
    case 5:
      page = MeshDivisionPage();
      break;
    case 6:
      page = CorePage();
      break;
    case 7:
      page = TreeGreenPage();
      break;
    case 8:
      page = RoadNetworkPage();
      break;
    case 9:
      page = FinalPage(fireDataSet);
      page.showBack = true;
      break;
    default:
      return std::nullopt;
  }
  return page;
}

// Each step from 3 to 8 needs every file that its work writes, and if any one is missing the hint
// is returned. Step 2 looks only at pictureChosen, not at the folder. Steps 0, 1, 9 and any other
// number never give a hint.
std::optional<std::string> CloseHint(int step, const fs::path& folder, bool pictureChosen) {
  switch (step) {
    case 2:
      // The hints use \r\n for line breaks and full-width spaces for padding, just as they are
      // shown.
      if (!pictureChosen) return "　はじめに、シミュレーションの対象地域となる\r\n　地図画像ファイルを開いて下さい。";
      break;
    case 3:
      if (!HasFile(folder, "建物＿形態.csv")) return "建物の角をダブルクリックして座標を取得して下さい。";
      break;
    case 4:
      // Both files are needed: a folder with メッシュ＿構成.csv but no メッシュ＿性質.csv still gets the hint.
      if (!HasFile(folder, "メッシュ＿構成.csv") || !HasFile(folder, "メッシュ＿性質.csv")) {
        return "　メッシュ幅を選択してから、　\r\n　メッシュ性質データ作成　\r\n　のボタンを押して下さい。　";
      }
      break;
    case 5:
      if (!HasFile(folder, "ブロック＿形態.csv") || !HasFile(folder, "メッシュ＿ブロック.csv")) {
        return "メッシュ分割のボタンを押して下さい。";
      }
      break;
    case 6:
      if (!HasFile(folder, "建物＿ブロック.csv")) return "作成するデータの種類を選択して下さい。";
      break;
    case 7:
      if (!HasFile(folder, "植樹＿形態.csv") || !HasFile(folder, "植樹＿位置.csv")) {
        return "　対象領域の任意の位置をダブルクリックして　\r\n　植樹する位置を決めて下さい。";
      }
      break;
    case 8:
      // Step 8 checks only the road files; the evacuee and Petri net files made on that page are
      // not checked.
      if (!HasFile(folder, "交差点.csv") || !HasFile(folder, "道路.csv")) {
        return "　交差点を設置して道路を作成して下さい。　";
      }
      break;
    default:
      break;
  }
  return std::nullopt;
}

}  // namespace wizard
