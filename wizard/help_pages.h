// The pages of the data program's help window, as data: caption, window size,
// the printed lines with their positions and type, which buttons show, and the
// hint its close button gives when a step's files are still missing.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wizard {

// One printed line; positions in twips from the window's top-left corner.
struct HelpLine {
  int x = 0;
  int y = 0;
  std::string text;
  double points = 12;
  bool bold = false;
  bool underline = false;
};

struct HelpPage {
  int number = 0;
  std::string caption;
  int width = 0;  // window size in twips
  int height = 0;
  std::vector<HelpLine> lines;  // the first is the title
  bool showNext = false;        // "次へ" (page 0)
  bool showBack = false;        // "前へ戻る" (page 9)
  bool showSketch = false;      // the scale-bar drawing (page 2)
};

// Size and place of the buttons and of page 2's drawing, in twips.
inline constexpr int kHelpButtonWidth = 1215;
inline constexpr int kHelpButtonHeight = 615;
inline constexpr int kSketchLeft = 4920;
inline constexpr int kSketchTop = 1840;
inline constexpr int kSketchWidth = 2295;
inline constexpr int kSketchHeight = 615;

// The page of `step` (0 overview, 1 start, 2..8 the steps, 9 the final page);
// empty for any other number. `fireDataSet` chooses the final page's variant
// ("ブロック＿形態.csv" exists in the state folder).
std::optional<HelpPage> HelpPageFor(int step, bool fireDataSet);

// The hint of the close button on page `step`, when the step's files are
// missing from `stateFolder` (page 2: when no picture has been chosen yet).
// Empty when no hint is due.
std::optional<std::string> CloseHint(int step, const std::filesystem::path& stateFolder, bool pictureChosen);

}  // namespace wizard
