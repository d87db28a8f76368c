#include "platform/widgets/qt_dialogs.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QStringList>

#include "platform/qt_text.h"

namespace platform {

// --- QtFileDialogs -------------------------------------------------------------------

QtFileDialogs::QtFileDialogs(QWidget* parent) : parent_(parent) {}

std::optional<std::filesystem::path> QtFileDialogs::OpenFile(const OpenFileRequest& request) {
  QStringList nameFilters;
  for (const std::string& f : QtNameFilters(request.filter)) nameFilters << ToQString(f);
  QFileDialog dialog(parent_, ToQString(request.title), PathToQString(request.initialFolder));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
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
  dialog.setOption(QFileDialog::DontUseNativeDialog);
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
