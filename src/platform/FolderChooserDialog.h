#pragma once

#include <QAbstractItemModel>
#include <QDialog>
#include <QIcon>
#include <QString>

#include <memory>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QTreeView;

// The folders of the file system as a tree under "/", each folder listed when its branch is first
// opened. Names are kept as escaped text (text/EscapedUtf8.h): a name that is not UTF-8 is listed,
// shown with U+FFFD and chosen by its exact bytes, where QFileSystemModel, which reads names as
// UTF-8, cannot find such a folder again and leaves it out.
class TFolderTreeModel : public QAbstractItemModel {
  Q_OBJECT

public:
  explicit TFolderTreeModel(QObject* parent = nullptr);
  ~TFolderTreeModel() override;

  // The row of an absolute, clean path, the branches above it listed on the way; invalid when no
  // such folder exists.
  QModelIndex FolderIndex(const QString& path);
  // The folder's absolute path as escaped text: "/" for the top, no trailing '/' below it.
  QString FolderPath(const QModelIndex& index) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
  bool canFetchMore(const QModelIndex& parent) const override;
  void fetchMore(const QModelIndex& parent) override;

private:
  struct TNode;
  TNode* nodeOf(const QModelIndex& index) const;
  QModelIndex indexOf(const TNode* node) const;
  void appendChild(TNode* parent, const QString& name);

  // Above the top row, "/", and never shown.
  std::unique_ptr<TNode> FInvisibleRoot;
  QIcon FFolderIcon;
};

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
  TFolderTreeModel* FModel;
  QDialogButtonBox* FButtonBox;
  QPushButton* FOkButton;
  // Branches are listed as the tree first lays them out, pushing the selected one about until the user takes over.
  bool FFollowSelection = false;
};
