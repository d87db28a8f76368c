// The drive list and the folder list of the start screen's save place. There
// are no drive letters here: the drive list offers the home folder and the
// mounted file systems; the folder list shows the folders from the root down
// to the current one and the current one's sub-folders, and a double click
// enters a folder.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace varmodata {

// The home folder first, then the mounted file systems that hold files (no
// pseudo file systems), without repeats.
std::vector<std::filesystem::path> DriveRoots();

class DriveList : public QComboBox {
  Q_OBJECT
 public:
  explicit DriveList(QWidget* parent = nullptr);
  std::filesystem::path Drive() const;
  // Selects the entry of `drive` (adding it when missing) without a change event.
  void SetDrive(const std::filesystem::path& drive);
  // Called when the user chooses another entry.
  std::function<void()> Change;
};

class FolderList : public QListWidget {
  Q_OBJECT
 public:
  explicit FolderList(QWidget* parent = nullptr);
  const std::filesystem::path& Path() const { return path_; }
  // Enters `folder` (shown and listed); runs Change when the path changes.
  // Returns false, changing nothing, when the folder cannot be read.
  bool SetPath(const std::filesystem::path& folder);
  std::function<void()> Change;

 private:
  void Fill();
  std::filesystem::path path_;
};

}  // namespace varmodata
