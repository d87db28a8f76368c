#include "common/restore_on_failure.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Changes `value`, then fails or not; the guard must put the old value back
// only on failure.
void Change(int& value, bool fail) {
  const int old = value;
  value = 2;
  common::RestoreOnFailure restore([&] { value = old; });
  if (fail) throw std::runtime_error("write failed");
}

// Runs Change from a destructor while another exception unwinds the stack:
// a normal end of Change must still keep the change.
struct ChangeDuringUnwinding {
  int& value;
  ~ChangeDuringUnwinding() { Change(value, false); }
};

}  // namespace

TEST(RestoreOnFailure, RestoresOnlyWhenTheScopeIsLeftByAnException) {
  int value = 1;
  Change(value, false);
  EXPECT_EQ(value, 2);

  value = 1;
  EXPECT_THROW(Change(value, true), std::runtime_error);
  EXPECT_EQ(value, 1);

  value = 1;
  try {
    ChangeDuringUnwinding change{value};
    throw std::logic_error("outer");
  } catch (const std::logic_error&) {
  }
  EXPECT_EQ(value, 2);
}

TEST(RestoreOnFailure, AFailingRestoreLeavesTheOriginalErrorToBeReported) {
  try {
    common::RestoreOnFailure restore([] { throw std::runtime_error("restore failed"); });
    throw std::runtime_error("write failed");
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "write failed");
  }
}
