// Every writer and parser of a number in a file or a box, run under a locale
// whose decimal separator is a comma (a Qt application takes the C locale from
// the environment). The locale is generated with localedef into a private
// folder when the machine has none; the test fails when it cannot be had.
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>

#include "common/number.h"
#include "common/vb.h"
#include "platform/files/files.h"
#include "platform/texts/text.h"
#include "simulator/fire/results.h"
#include "simulator/fire/trees_shielding.h"
#include "simulator/scenario/model.h"
#include "store/data_files.h"
#include "store/data_store.h"
#include "tests/support/store_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";

// Switches the whole C locale to a comma-decimal one, making it first when
// needed; restores the previous locale afterwards.
class CommaDecimalLocale : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (std::setlocale(LC_ALL, kCommaLocale)) {
      std::setlocale(LC_ALL, "C");
      return;
    }
    localeFolder_ = new store_fixture::TempDir();
    const std::string command =
        "localedef -i de_DE -f UTF-8 '" + localeFolder_->Path().string() + "/" + kCommaLocale + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // localedef reports warnings with status 1 while still writing the locale.
    if (status == -1) return;
    ::setenv("LOCPATH", localeFolder_->Path().c_str(), 1);
  }
  static void TearDownTestSuite() {
    ::unsetenv("LOCPATH");
    delete localeFolder_;
    localeFolder_ = nullptr;
  }

  void SetUp() override {
    saved_ = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, kCommaLocale), nullptr)
        << "cannot set " << kCommaLocale << " (localedef and the locale sources of the libc are needed)";
    // The locale just set really has a decimal comma (read from its own
    // description, nothing formatted through it).
    ASSERT_STREQ(std::localeconv()->decimal_point, ",") << "the locale does not use a decimal comma";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }

  static store_fixture::TempDir* localeFolder_;
  std::string saved_;
};

store_fixture::TempDir* CommaDecimalLocale::localeFolder_ = nullptr;

TEST_F(CommaDecimalLocale, NumberModuleFormatsAndParsesWithAPeriod) {
  EXPECT_EQ(common::FormatNumber(1.5), "1.5");
  EXPECT_EQ(common::FormatNumber(0.00001, common::NumberForm::ResultFile), "1E-05");
  EXPECT_EQ(common::ParseNumber("0.5"), 0.5);
  EXPECT_EQ(common::ParseNumber("0,5"), std::nullopt);
  EXPECT_EQ(common::Format000(1.2345), "1.235");
  EXPECT_DOUBLE_EQ(common::RoundVia000(0.6666), 0.667);
  EXPECT_DOUBLE_EQ(common::RoundHalfEven(0.0125, 3), 0.012);
}

TEST_F(CommaDecimalLocale, DataFilesAreWrittenAndReadAsInTheCLocale) {
  store_fixture::TempDir comma, plain;
  store::DataStore s = store_fixture::SmallDataSet(comma.Path());
  store_fixture::WriteAll(s);
  store::DataStore back = store_fixture::SmallDataSet(comma.Path());
  for (int code : store_fixture::kAllCodes)
    ASSERT_NO_THROW(store::LoadDataFile(back, common::ToDataFileCode(code))) << code;
  EXPECT_EQ(back.MeshCoverage(1, 1), s.MeshCoverage(1, 1));
  EXPECT_EQ(back.BuildingX[1], s.BuildingX[1]);

  std::setlocale(LC_ALL, "C");
  store::DataStore p = store_fixture::SmallDataSet(plain.Path());
  store_fixture::WriteAll(p);
  for (int code : store_fixture::kAllCodes) {
    const fs::path a = code == 0 ? s.StatusFilePath : store::DataFilePath(s.StateFolder, common::ToDataFileCode(code));
    const fs::path b = code == 0 ? p.StatusFilePath : store::DataFilePath(p.StateFolder, common::ToDataFileCode(code));
    EXPECT_EQ(platform::ReadWholeFile(a), platform::ReadWholeFile(b)) << code;
  }
}

TEST_F(CommaDecimalLocale, ResultFilesUseAPeriod) {
  EXPECT_EQ(simulator::CsvNumberText(1.5), "1.5");
  store_fixture::TempDir dir;
  simulator::Model m;
  m.StateFolder = dir.Path();
  m.SaveResults = true;
  m.EndMinutes = 90;
  m.StepMinutes = 1;
  m.WindDirectionBox = simulator::kNorth;
  m.LastTally.MeshArea = 1234.5;
  simulator::ResultFiles files;
  ASSERT_EQ(files.BeginRun(m), std::nullopt);
  ASSERT_EQ(files.WriteSpreadAreaLine(m), std::nullopt);
  const std::string text = platform::Cp932ToUtf8(platform::ReadWholeFile(
      simulator::ResultFiles::OutputFolder(m) /
      fs::path(std::u8string(simulator::kSpreadAreaFileName.begin(), simulator::kSpreadAreaFileName.end()))));
  EXPECT_NE(text.find("\"1.5\""), std::string::npos) << text;     // end time in hours
  EXPECT_NE(text.find("\"1234.5\""), std::string::npos) << text;  // burnt area
}

TEST_F(CommaDecimalLocale, GreenAreaShareBoxesAcceptAPeriod) {
  const auto check = simulator::CheckGreenMaterial("0.5", " 0.25", "0.25 ");
  EXPECT_EQ(check.result, simulator::GreenMaterialCheck::Accepted) << check.warning;
  EXPECT_EQ(check.a, 0.5);
  EXPECT_EQ(simulator::CheckGreenMaterial("0,5", "0,5", "0").result, simulator::GreenMaterialCheck::NotNumber);
}

// A figure that is not finite is never written as some number: the line is
// refused and reported, and the file keeps what it had.
TEST(ResultNumbers, ANonFiniteFigureIsRefusedNotWrittenAsANumber) {
  store_fixture::TempDir dir;
  simulator::Model m;
  m.StateFolder = dir.Path();
  m.SaveResults = true;
  m.EndMinutes = 60;
  m.StepMinutes = 1;
  m.WindDirectionBox = simulator::kNorth;
  simulator::ResultFiles files;
  ASSERT_EQ(files.BeginRun(m), std::nullopt);
  ASSERT_EQ(files.WriteSpreadAreaLine(m), std::nullopt);
  const fs::path path =
      simulator::ResultFiles::OutputFolder(m) /
      fs::path(std::u8string(simulator::kSpreadAreaFileName.begin(), simulator::kSpreadAreaFileName.end()));
  const std::string before = platform::ReadWholeFile(path);
  m.ElapsedMinutes = 1;
  m.LastTally.MeshArea = std::numeric_limits<double>::infinity();
  const auto error = files.WriteSpreadAreaLine(m);
  ASSERT_NE(error, std::nullopt);
  EXPECT_NE(error->find("無限大"), std::string::npos) << *error;
  EXPECT_EQ(platform::ReadWholeFile(path), before);
  EXPECT_THROW(simulator::CsvNumberText(std::nan("")), common::NonFiniteNumber);
}

}  // namespace
