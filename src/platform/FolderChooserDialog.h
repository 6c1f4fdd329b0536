#pragma once

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// The folder chooser of Add Folder: a prompt above a tree of folders only, OK and Cancel;
// no edit box for typing a path and no button for making a folder.
class TFolderChooserDialog : public QDialog {
  Q_OBJECT

public:
  // Selects startFolder when it names an existing folder.
  TFolderChooserDialog(const QString& prompt, const QString& startFolder, QWidget* parent = nullptr);

  // Empties folder first unless it names an existing folder, and keeps it so on Cancel; on OK sets
  // it to the chosen folder's absolute path (no trailing '/' but for the root) and returns true.
  static bool Choose(QWidget* parent, const QString& prompt, QString& folder);

  // Selects the folder in the tree, opening the branches above it; false when the tree has no such folder.
  bool SelectFolder(const QString& path);
  // The selected folder's absolute path, or empty when nothing is selected.
  QString SelectedFolder() const;

protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void UpdateOkButton();
  void KeepSelectionInView();

  QLabel* FPromptLabel;
  QTreeView* FFolderTree;
  QFileSystemModel* FModel;
  QDialogButtonBox* FButtonBox;
  QPushButton* FOkButton;
  // Folders load in the background and push the selected one about until the user takes over.
  bool FFollowSelection = false;
};
