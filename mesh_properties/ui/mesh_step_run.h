// The handler frame of the step-4 window, shared by its source files: a failed
// file operation or creation becomes a message and the controls are shown afresh.
#pragma once

#include <string>

#include "mesh_properties/estimation.h"
#include "mesh_properties/ui/mesh_step.h"
#include "platform/files.h"
#include "store/data_files.h"

namespace varmodata {

// Runs a handler body; a failed file operation or creation becomes a message
// and leaves the window as it is. The controls are shown afresh.
template <class Body>
void Form4::Run(Body&& body) {
  try {
    body();
  } catch (const store::DataFileError& e) {
    Warn(std::string("　ファイルの読み書きに失敗しました。元のファイルは変更されていません。　\r\n") + e.what());
  } catch (const mesh_properties::EstimationError& e) {
    Warn(std::string("　メッシュ性質データを作成できません。　\r\n") + e.what());
  } catch (const platform::FileError& e) {
    Warn(std::string("　ファイルの操作に失敗しました。　\r\n") + e.what());
  }
  Present();
}

}  // namespace varmodata
