#include "store/data_store.h"

namespace store {

void ReadDataFile(DataStore&, int) { throw std::logic_error("ReadDataFile: not built yet"); }
void WriteDataFile(DataStore&, int) { throw std::logic_error("WriteDataFile: not built yet"); }
void LoadDataFile(DataStore&, int) { throw std::logic_error("LoadDataFile: not built yet"); }

}  // namespace store
