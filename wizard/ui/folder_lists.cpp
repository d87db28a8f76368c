/*
 * Builds the save-place pickers of a start screen: DriveRoots lists the home folder and real
 * mounted volumes for DriveList, and FolderList shows one folder as the chain of folders above it
 * plus its sub-folders. Both report user changes through an optional Change callback, which is
 * tested before it is called. FolderList's own double-click handler calls SetPath, which checks
 * the folder, refills the list and only then calls Change.
 */
#include "wizard/ui/folder_lists.h"

#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <system_error>

namespace varmodata {

namespace fs = std::filesystem;

// Skips volumes that are invalid, not ready or of no size, the listed pseudo and memory file
// system types, and any root starting with /proc, /sys, /dev or /run. A root already in the list,
// such as a home folder that is itself a mount root, is kept once.
std::vector<fs::path> DriveRoots() {
  std::vector<fs::path> roots;
  roots.push_back(fs::path(QDir::homePath().toStdString()));
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    if (!volume.isValid() || !volume.isReady() || volume.bytesTotal() <= 0) continue;
    const QByteArray type = volume.fileSystemType();
    if (type == "proc" || type == "sysfs" || type == "devtmpfs" || type == "devpts" || type == "cgroup" ||
        type == "cgroup2" || type == "tmpfs") {
      continue;
    }
    fs::path root(volume.rootPath().toStdString());
    if (root.string().rfind("/proc", 0) == 0 || root.string().rfind("/sys", 0) == 0 ||
        root.string().rfind("/dev", 0) == 0 || root.string().rfind("/run", 0) == 0) {
      continue;
    }
    if (std::find(roots.begin(), roots.end(), root) == roots.end()) roots.push_back(root);
  }
  return roots;
}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  for (const fs::path& root : DriveRoots()) addItem(QString::fromStdString(root.string()));
  // activated is emitted only for the user's choice, so the setCurrentIndex in SetDrive never
  // calls Change.
  connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) {
    if (Change) Change();
  });
}

fs::path DriveList::Drive() const { return fs::path(currentText().toStdString()); }

void DriveList::SetDrive(const fs::path& drive) {
  QString text = QString::fromStdString(drive.string());
  int index = findText(text);
  if (index < 0) {
    addItem(text);
    index = count() - 1;
  }
  setCurrentIndex(index);
}

FolderList::FolderList(QWidget* parent) : QListWidget(parent) {
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem* item) { SetPath(fs::path(item->data(Qt::UserRole).toString().toStdString())); });
}

// The folder is made absolute and normalised, and a trailing separator is dropped, e.g. /home/a/
// becomes /home/a. Opening a directory_iterator tests that the folder can be listed; on any error
// path_ and the list stay as they were.
bool FolderList::SetPath(const fs::path& folder) {
  std::error_code ec;
  fs::path normal = fs::absolute(folder, ec).lexically_normal();
  if (ec) return false;
  if (!normal.has_filename() && normal != normal.root_path()) normal = normal.parent_path();
  fs::directory_iterator probe(normal, ec);
  if (ec) return false;
  bool changed = normal != path_;
  path_ = normal;
  Fill();
  if (changed && Change) Change();
  return true;
}

// For /home/a the list shows / at indent 0, home at 1 and a at 2, all marked as the chain, with
// the current row on a. Its sub-folders follow at indent 3, sorted, without names starting with a
// dot. The root has no filename, so its full string is shown. An error while listing stops the
// sub-folders early.
void FolderList::Fill() {
  clear();
  std::vector<fs::path> chain;
  for (fs::path p = path_;; p = p.parent_path()) {
    chain.push_back(p);
    if (p == p.root_path() || !p.has_parent_path()) break;
  }
  std::reverse(chain.begin(), chain.end());
  int depth = 0;
  auto add = [this](const fs::path& p, int indent, bool current) {
    QString name =
        p.has_filename() ? QString::fromStdString(p.filename().string()) : QString::fromStdString(p.string());
    auto* item = new QListWidgetItem(QString(indent * 2, ' ') + (current ? "▼ " : "▶ ") + name, this);
    item->setData(Qt::UserRole, QString::fromStdString(p.string()));
  };
  for (const fs::path& p : chain) add(p, depth++, true);
  setCurrentRow(static_cast<int>(chain.size()) - 1);
  std::vector<fs::path> subfolders;
  std::error_code ec;
  for (fs::directory_iterator it(path_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc) && it->path().filename().string().rfind('.', 0) != 0) {
      subfolders.push_back(it->path());
    }
  }
  std::sort(subfolders.begin(), subfolders.end());
  for (const fs::path& p : subfolders) add(p, depth, false);
}

}  // namespace varmodata
