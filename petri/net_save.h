// Saving the Petri net of the state folder as its file set: <DataName>.Sdata,
// .Ndata, a copy of the background image under <DataName><ImageType>, the
// background as <DataName>.bmp (for a ".bmp" background the bitmap only: it
// takes the copy's place), and the side files whose tables hold records.
#pragma once

#include <QImage>
#include <filesystem>
#include <string>

#include "platform/files/files.h"
#include "store/data_store.h"

namespace petri {

// The stem of the file set in the state folder: <StateFolder>/<DataName>.
// Throws store::DataFileError when DataName is not one plain file name or
// ImageType not a plain extension, so neither can move a file elsewhere.
std::filesystem::path NetStem(const store::DataStore& store);

// A background picture decoded already (the step-8 window decodes it when it
// opens), with the stamp its file had then.
struct DecodedBackground {
  std::filesystem::path path;
  QImage picture;
  platform::FileStamp stamp;
};

// Writes the whole set as one change (platform/files/file_set.h): every file is
// staged first and then all replace the old ones together; a side file whose
// table is empty is deleted with them, but only when it belongs to the set
// being replaced (a <DataName>.Sdata was there). After a failure, or a kill
// and the next read of the folder, the set is either all old or all new.
// Stores TokenHeaderCount, GeneCount and GenerateTranZCount, and the positions
// of households and shelters (those of their set places). Throws
// store::DataFileError naming the file that failed; the previous set is then
// left as it was.
// The bitmap comes from `decoded` instead of a decoding of the background
// when that is the picture of store.BackgroundPath as the file still is (same
// path and stamp) and the file decodes to its format and size; the bytes are
// the same either way.
void SaveNetFiles(store::DataStore& store, const DecodedBackground* decoded = nullptr);

// An image as Windows bitmap bytes, as QImage::save writes them; empty when
// it cannot be converted.
std::string BitmapBytes(const QImage& image);

}  // namespace petri
