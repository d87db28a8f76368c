// The reading of step 4's files at its opening, apart from the window: the
// building file, then the window's background, then the stored mesh, all
// within the state's opening (store::OpenAndRead); the window shows
// what came back once the folders are let go.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "platform/files/opening_notes.h"
#include "store/data_store.h"

namespace mesh_properties {

// What the opening of step 4 found, in the order the window tells it.
struct Step4Opening {
  // Another program's save did not end in time, or an interrupted save cannot
  // be finished: nothing was read, and the picture was not taken.
  std::optional<std::string> busy;
  // The leftovers the opening left as they are: told before anything else.
  platform::OpeningNotes notes;
  // The window's picture could not be loaded: nothing after it was read.
  bool pictureLoaded = false;
  // "建物＿形態.csv" lies in the state folder.
  bool buildingFileFound = false;
  // Its reading failed (the building count stays 0): passed on by the window
  // once the picture is shown, as the error it is.
  std::exception_ptr buildingsUnread;
  // The stored mesh (both mesh files, read after the picture) is in the
  // tables: the window opens in correction mode.
  bool meshRead = false;
  // Both mesh files are there but cannot be read: the message for the user;
  // the window offers a new creation.
  std::optional<std::string> meshProblem;
};

// Holds the state (store::OpenAndRead), reads the building file while
// its table is empty (the background picture still decoding), then runs
// `takePicture`, the window's loading of the background, which returns false
// when it cannot be loaded; only with the picture and the buildings read
// does it read the stored mesh (the layout while the mesh width is 0, the
// cell properties every time) when both mesh files exist.
Step4Opening OpenStep4(store::DataStore& store, const std::function<bool()>& takePicture);

}  // namespace mesh_properties
