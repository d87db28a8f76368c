/*
 * Checks that the store headers build together and that a default DataStore holds zero buildings
 * and an empty status path.
 */
#include <gtest/gtest.h>

#include "store/data_files.h"
#include "store/data_store.h"
#include "store/file_dialogs.h"
#include "store/key_filter.h"
#include "store/key_filter_widget.h"

TEST(StoreHeaders, DataStoreStartsEmpty) {
  store::DataStore s;
  EXPECT_EQ(s.BuildingCount, 0);
  EXPECT_TRUE(s.StatusFilePath.empty());
}
