// Step 2 of the data program shows the largest picture that opens (a
// gigabyte decoded), marks the scale on it and saves it with the state,
// holding it once: the process's peak stays within the picture limit plus
// 300 MB.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "platform/system/memory.h"
#include "platform/widgets/picture_box.h"
#include "tests/simulator/ui/memory/large_pictures.h"
#include "tests/support/sanitizer.h"
#include "tests/wizard/ui/wizard_ui_fixture.h"
#include "wizard/data_sets.h"
#include "wizard/ui/background_step.h"

namespace wizard_ui_test {
namespace {

using namespace large_pictures;
using platform::MsgResult;

TEST_F(WizardUiTest, Step2ShowsMarksAndSavesTheLargestPictureWithinTheLimit) {
#if defined(VARMO_UNDER_ASAN)
  GTEST_SKIP() << "the sanitizer's allocator holds memory of its own";
#endif
  platform::KeepFreedMemory();  // as the programs' main sets the allocator
  wizard::CreateInitialState(store, Data(), "Town", "初期状態");
  const fs::path picture = tmp.Path() / "town.jpg";
  WriteFlatJpeg(picture);
  ResetPeak();
  {
    varmodata::Form2 form(store, services, host, nullptr);
    store.BackgroundPath = picture;
    prompter.Expect("　次に、地図の縮尺を指定して下さい。", MsgResult::OK);
    form.Form_Load();
    ASSERT_EQ(form.Picture2->PictureWidth(), kSide);
    prompter.Expect("　縮尺指標の始点(左端) を", MsgResult::OK);
    form.Option1[3]->click();
    store.CursorX = 1000;
    prompter.Expect("　縮尺指標の終点(右端) を", MsgResult::OK);
    form.Picture2_DblClick();
    store.CursorX = 9000;
    prompter.Expect("　始点(左端) と終点(右端) を\r\n　決定しますか？", MsgResult::Yes)
        .Expect("　始点(左端) から終点(右端) までの", MsgResult::OK);
    form.Picture2_DblClick();
    form.Text1->setText("1000");
    prompter.Expect(" 任意で設定された縮尺で決定します。", MsgResult::OK);
    form.Command1_Click();
    prompter.Expect("　背景画像を状態によって個別に保存しますか？", MsgResult::Yes);
    form.Command2_Click();
    EXPECT_EQ(host.steps, std::vector<int>{3});
  }
  EXPECT_TRUE(fs::exists(Data() / "Town" / "初期状態" / "背景.jpg"));
  EXPECT_LE(PeakMegabytes(), kAllowedMb);
}

}  // namespace
}  // namespace wizard_ui_test
