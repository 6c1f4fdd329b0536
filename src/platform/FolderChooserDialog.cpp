/*
 * Lets the user pick one folder from a tree that is read from disk branch by branch. Choose runs
 * the dialog, whose constructor preselects the start folder through SelectFolder. That call walks
 * the model down the path with FolderIndex, listing each branch it passes, while the view asks
 * fetchMore for the branches it opens. Model indexes carry raw node pointers, so nodes are added
 * but not removed or moved while the model lives.
 */
#include "platform/FolderChooserDialog.h"

#include "file_system/FileStatus.h"
#include "file_system/FolderEnumerator.h"
#include "file_system/PathText.h"
#include "text/EscapedUtf8.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFileIconProvider>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The top's path already ends in a slash: "/" and "usr" give "/usr", while "/usr" and "lib" give
// "/usr/lib".
QString joined(const QString& folder, const QString& name)
{
  return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

struct TFolderTreeModel::TNode {
  // Escaped text; "/" for the top.
  QString Name;
  QString Path;
  // Null only for the invisible root; the parent owns this node through its Children.
  TNode* Parent = nullptr;
  // Position in the parent's Children. Nodes are only appended, so it stays right once set.
  int Row = 0;
  // Whether the folder's listing has been read into Children.
  bool Listed = false;
  // Held by pointer so that a growing vector leaves the nodes at the addresses that model indexes
  // hold.
  std::vector<std::unique_ptr<TNode>> Children;
};

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), FInvisibleRoot(std::make_unique<TNode>()),
      FFolderIcon(QFileIconProvider().icon(QAbstractFileIconProvider::Folder))
{
  // Counts as listed from the start, so fetchMore does not try to read its empty path.
  FInvisibleRoot->Listed = true;
  appendChild(FInvisibleRoot.get(), QStringLiteral("/"));
}

// Defined here because destroying the root needs the complete TNode, which the header only
// declares.
TFolderTreeModel::~TFolderTreeModel() = default;

// An invalid index stands for the invisible root, as Qt models name their top level.
TFolderTreeModel::TNode* TFolderTreeModel::nodeOf(const QModelIndex& index) const
{
  return index.isValid() ? static_cast<TNode*>(index.internalPointer()) : FInvisibleRoot.get();
}

QModelIndex TFolderTreeModel::indexOf(const TNode* node) const
{
  return node == FInvisibleRoot.get() ? QModelIndex() : createIndex(node->Row, 0, node);
}

// Once views may be attached, the caller must wrap this in beginInsertRows and endInsertRows. The
// row is the count before the push, so a third child gets row 2.
void TFolderTreeModel::appendChild(TNode* parent, const QString& name)
{
  auto child = std::make_unique<TNode>();
  child->Name = name;
  child->Path = parent == FInvisibleRoot.get() ? name : joined(parent->Path, name);
  child->Parent = parent;
  child->Row = static_cast<int>(parent->Children.size());
  parent->Children.push_back(std::move(child));
}

// Goes down one part at a time: "/home/ann" looks for "home" under the top, then "ann" under that.
// "/" has no parts and gives the top row. The path must be clean, since a ".." part would pass the
// existence test and become a row of its own.
QModelIndex TFolderTreeModel::FolderIndex(const QString& path)
{
  if (!path.startsWith(u'/'))
    return QModelIndex();
  TNode* node = FInvisibleRoot->Children.front().get();
  for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
    // Returns at once for a listed folder; otherwise the children must be there before the search.
    fetchMore(indexOf(node));
    const auto found = std::find_if(node->Children.begin(), node->Children.end(),
                                    [&part](const std::unique_ptr<TNode>& child) { return child->Name == part; });
    if (found != node->Children.end()) {
      node = found->get();
      continue;
    }
    // A folder that may be searched but not listed still leads to the folders below it.
    if (!FolderExists(joined(node->Path, part)))
      return QModelIndex();
    // Placed after the sorted rows, because inserting it in order would make the Row of later
    // nodes wrong. A folder created since the listing was read is also added this way.
    const int row = static_cast<int>(node->Children.size());
    beginInsertRows(indexOf(node), row, row);
    appendChild(node, part);
    endInsertRows();
    node = node->Children.back().get();
  }
  return indexOf(node);
}

QString TFolderTreeModel::FolderPath(const QModelIndex& index) const
{
  return index.isValid() ? nodeOf(index)->Path : QString();
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
  const TNode* node = nodeOf(parent);
  // Rows outside the listed children give an invalid index instead of a read past the vector.
  if (column != 0 || row < 0 || row >= static_cast<int>(node->Children.size()))
    return QModelIndex();
  return createIndex(row, column, node->Children[static_cast<std::size_t>(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
  // The parent of "/" is the invisible root, which indexOf turns into an invalid index, marking a
  // top-level row.
  return child.isValid() ? indexOf(nodeOf(child)->Parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
  return parent.column() > 0 ? 0 : static_cast<int>(nodeOf(parent)->Children.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const
{
  return 1;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
  if (!index.isValid())
    return QVariant();
  if (role == Qt::DisplayRole)
    return ShownEscapedText(nodeOf(index)->Name);
  if (role == Qt::DecorationRole)
    return FFolderIcon;
  return QVariant();
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
  const TNode* node = nodeOf(parent);
  // An unlisted folder claims children, so its expander shows without a disk read; the listing
  // settles it later.
  return !node->Listed || !node->Children.empty();
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
  return !nodeOf(parent)->Listed;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
  TNode* node = nodeOf(parent);
  if (node->Listed)
    return;
  // Set before reading and before any signal, so a view calling back in does nothing, and a folder
  // that cannot be opened counts as empty and is not tried again.
  node->Listed = true;
  // Sorted as shown, letter case aside, and by bytes where two read the same.
  std::vector<std::pair<QString, QString>> folders;
  TFolderEnumerator listing;
  if (listing.Open(node->Path)) {
    QString name;
    TEntryKind kind;
    while (listing.Next(name, kind)) {
      // Links to folders arrive as Folder too. "." and ".." are dropped, as they would repeat the
      // folder and its parent inside itself.
      if (kind == TEntryKind::Folder && name != u"." && name != u"..")
        folders.emplace_back(ShownEscapedText(name), name);
    }
  }
  std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) {
    const int shown = a.first.compare(b.first, Qt::CaseInsensitive);
    // "Docs" and "docs" compare equal above, so the bytes put "Docs" first, whatever order the
    // file system gave.
    return shown != 0 ? shown < 0 : EncodeEscapedUtf8(a.second) < EncodeEscapedUtf8(b.second);
  });
  if (folders.empty()) {
    // The branch has no children after all: the view drops its expander.
    emit dataChanged(parent, parent);
    return;
  }
  // The last row is inclusive: three folders are rows 0 to 2. Starting at 0 is right because
  // children are added to a folder only after it is marked listed.
  beginInsertRows(parent, 0, static_cast<int>(folders.size()) - 1);
  for (const auto& [shown, name] : folders)
    appendChild(node, name);
  endInsertRows();
}

TFolderChooserDialog::TFolderChooserDialog(const QString& prompt, const QString& startFolder, QWidget* parent)
    : QDialog(parent)
{
  setObjectName(QStringLiteral("FolderChooserDialog"));
  setWindowTitle(QStringLiteral("Browse For Folder"));
  setModal(true);
  setSizeGripEnabled(true);

  FPromptLabel = new QLabel(prompt, this);
  FPromptLabel->setObjectName(QStringLiteral("PromptLabel"));
  FPromptLabel->setWordWrap(true);
  // Keeps a prompt that contains markup characters from being read as rich text.
  FPromptLabel->setTextFormat(Qt::PlainText);

  // Hidden folders are listed because the folder scan descends into them too.
  FModel = new TFolderTreeModel(this);
  FModel->setObjectName(QStringLiteral("FolderModel"));

  FFolderTree = new QTreeView(this);
  FFolderTree->setObjectName(QStringLiteral("FolderTree"));
  FFolderTree->setModel(FModel);
  FFolderTree->setHeaderHidden(true);
  FFolderTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FFolderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFolderTree->setUniformRowHeights(true);
  FFolderTree->setAnimated(false);
  // Keys go to the tree itself but mouse and wheel events to its viewport, so both are watched.
  FFolderTree->installEventFilter(this);
  FFolderTree->viewport()->installEventFilter(this);

  FButtonBox = new QDialogButtonBox(this);
  FButtonBox->setObjectName(QStringLiteral("ButtonBox"));
  FOkButton = FButtonBox->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  FOkButton->setObjectName(QStringLiteral("OkButton"));
  FOkButton->setDefault(true);
  QPushButton* cancelButton = FButtonBox->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
  cancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(FButtonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(FButtonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPromptLabel);
  layout->addWidget(FFolderTree, 1);
  layout->addWidget(FButtonBox);
  resize(380, 440);

  // Must follow setModel, which gives the view the selection model connected here.
  connect(FFolderTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFolderChooserDialog::UpdateOkButton);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, &TFolderChooserDialog::KeepSelectionInView);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, &TFolderChooserDialog::KeepSelectionInView);

  if (!startFolder.isEmpty() && FolderExists(startFolder) && SelectFolder(startFolder)) {
    FFolderTree->expand(FFolderTree->currentIndex());
    // Set only now, so rows inserted while the start folder was being looked up cause no
    // scrolling.
    FFollowSelection = true;
  } else {
    FFolderTree->expand(FModel->FolderIndex(QStringLiteral("/")));
  }
  // Needed when nothing was selected, since no selectionChanged signal has then set the button's
  // state.
  UpdateOkButton();
}

bool TFolderChooserDialog::Choose(QWidget* parent, const QString& prompt, QString& folder)
{
  if (!FolderExists(folder))
    folder.clear();
  TFolderChooserDialog dialog(prompt, folder, parent);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  const QString chosen = dialog.SelectedFolder();
  if (chosen.isEmpty())
    return false;
  folder = chosen;
  return true;
}

bool TFolderChooserDialog::SelectFolder(const QString& path)
{
  if (path.isEmpty())
    return false;
  // AbsolutePath meets FolderIndex's need for a clean path: "/home/ann/../bob" is looked up as
  // "/home/bob".
  const QModelIndex index = FModel->FolderIndex(AbsolutePath(path));
  if (!index.isValid())
    return false;
  // Ends above "/", whose parent index is invalid.
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    FFolderTree->expand(parent);
  FFolderTree->setCurrentIndex(index);
  FFolderTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

QString TFolderChooserDialog::SelectedFolder() const
{
  // Single selection leaves at most one row here.
  const QModelIndexList rows = FFolderTree->selectionModel()->selectedRows();
  if (rows.isEmpty())
    return QString();
  return FModel->FolderPath(rows.first());
}

void TFolderChooserDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  // Spontaneous shows come from the window system, such as a restore, and must not move a dialog
  // the user has placed.
  if (event->spontaneous())
    return;
  // Scrolled before the tree had its size, the selection may sit at an edge.
  KeepSelectionInView();
  // Centred on the screen, not on the owner window, as the system's folder browser opens.
  const QScreen* target = parentWidget() ? parentWidget()->screen() : screen();
  if (!target)
    return;
  // The frame includes the window's border, and move places the frame's corner. On an area 1920
  // wide starting at 0, a frame 400 wide goes to x = 760.
  QRect frame = frameGeometry();
  frame.moveCenter(target->availableGeometry().center());
  move(frame.topLeft());
}

bool TFolderChooserDialog::eventFilter(QObject* watched, QEvent* event)
{
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::Wheel:
  case QEvent::KeyPress:
    // Stays off for the rest of the dialog's life, so later listings do not pull the view away
    // from the user.
    FFollowSelection = false;
    break;
  default:
    break;
  }
  // The event is only observed; the base class's answer lets it go on to the tree.
  return QDialog::eventFilter(watched, event);
}

void TFolderChooserDialog::UpdateOkButton()
{
  FOkButton->setEnabled(FFolderTree->selectionModel()->hasSelection());
}

// Runs after rows are inserted or laid out anew and when the dialog is shown.
void TFolderChooserDialog::KeepSelectionInView()
{
  if (FFollowSelection && FFolderTree->currentIndex().isValid())
    FFolderTree->scrollTo(FFolderTree->currentIndex(), QAbstractItemView::PositionAtCenter);
}
