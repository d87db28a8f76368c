#include "platform/widgets/qt_dialogs.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMimeDatabase>
#include <QMimeType>
#include <QStringList>
#include <QTreeView>
#include <algorithm>

#include "platform/texts/qt_text.h"

namespace platform {

namespace {

// The file list of a dialog as Qt's model gives it, but for what Qt writes in
// the system's language however the program's is set: the sizes of files, the
// type of a folder and the modification times follow the program's language
// (QLocale's default), as every other text of the dialog does.
class LocalDetails : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;
  QVariant data(const QModelIndex& index, int role) const override {
    enum Column { kSize = 1, kType = 2, kModified = 3 };
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr) return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    const QFileInfo info = files->fileInfo(source);
    const QLocale locale;
    if (index.column() == kSize && info.isFile()) return locale.formattedDataSize(info.size());
    if (index.column() == kType && info.isDir()) {
      const QString comment = QMimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
      if (!comment.isEmpty()) return comment;
    }
    if (index.column() == kModified) {
      const QDateTime modified = files->lastModified(source);
      if (modified.isValid()) return locale.toString(modified, QLocale::ShortFormat);
    }
    return QIdentityProxyModel::data(index, role);
  }
};

// Qt gives the detail columns the widths of English texts; the sizes, types
// and dates in Japanese are wider and were cut off. Once a folder's files are
// read, each of those columns grows to what it shows (never narrower than the
// user left it).
void FitDetailColumns(QFileDialog& dialog) {
  auto* files = dialog.findChild<QFileSystemModel*>();
  auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (files == nullptr || details == nullptr) return;
  QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [details] {
    QHeaderView* header = details->header();
    const QAbstractItemView* view = details;  // the tree view's own sizes, called as the item view's
    const int gap = details->fontMetrics().averageCharWidth();
    int details = 0;
    for (int column = 1; column < header->count(); ++column) {
      const int wanted = std::max(view->sizeHintForColumn(column) + gap, header->sectionSizeHint(column));
      if (wanted > header->sectionSize(column)) header->resizeSection(column, wanted);
      if (!header->isSectionHidden(column)) details += header->sectionSize(column);
    }
    // The name column gives up what the others took, down to a width that
    // still shows a name, so that the dates stay in view.
    const int room = header->viewport()->width() - details;
    const int least = 16 * gap;
    if (header->sectionSize(0) > room) header->resizeSection(0, std::max(room, least));
  });
}

// Both dialogs: Qt's own dialog, its file details in the program's language.
void PrepareDialog(QFileDialog& dialog) {
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setProxyModel(new LocalDetails(&dialog));
  FitDetailColumns(dialog);
}

}  // namespace

// --- QtFileDialogs -------------------------------------------------------------------

QtFileDialogs::QtFileDialogs(QWidget* parent) : parent_(parent) {}

std::optional<std::filesystem::path> QtFileDialogs::OpenFile(const OpenFileRequest& request) {
  QStringList nameFilters;
  for (const std::string& f : QtNameFilters(request.filter)) nameFilters << ToQString(f);
  QFileDialog dialog(parent_, ToQString(request.title), PathToQString(request.initialFolder));
  PrepareDialog(dialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  if (!nameFilters.isEmpty()) {
    dialog.setNameFilters(nameFilters);
    // The dialog only parses ASCII patterns out of a filter text, so a pattern such as
    // "データ作成状況.csv" would match nothing. Give the file list the patterns directly,
    // now and whenever the user picks another file type.
    std::vector<QStringList> patterns;
    for (const std::vector<std::string>& type : FilterPatterns(request.filter)) {
      QStringList list;
      for (const std::string& p : type) list << ToQString(p);
      patterns.push_back(list);
    }
    auto apply = [&dialog, nameFilters, patterns](const QString& selected) {
      const qsizetype index = nameFilters.indexOf(selected);
      auto* model = dialog.findChild<QFileSystemModel*>();
      if (index < 0 || model == nullptr || index >= static_cast<qsizetype>(patterns.size())) return;
      model->setNameFilters(patterns[static_cast<std::size_t>(index)]);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, apply);
    apply(nameFilters.first());
  }
  if (beforeExec) beforeExec(&dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return ToPath(chosen.first());
}

std::optional<std::filesystem::path> QtFileDialogs::PickFolder(const std::string& title,
                                                               const std::filesystem::path& start) {
  QFileDialog dialog(parent_, ToQString(title), PathToQString(start));
  PrepareDialog(dialog);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  if (beforeExec) beforeExec(&dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return std::nullopt;
  return ToPath(chosen.first());
}

}  // namespace platform
