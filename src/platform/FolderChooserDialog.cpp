#include "platform/FolderChooserDialog.h"

#include "platform/DialogPaths.h"
#include "platform/FileStatus.h"
#include "text/EscapedUtf8.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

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
  FPromptLabel->setTextFormat(Qt::PlainText);

  FModel = new QFileSystemModel(this);
  FModel->setObjectName(QStringLiteral("FolderModel"));
  // Hidden folders are listed because the folder scan descends into them too.
  FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives | QDir::Hidden);
  FModel->setReadOnly(true);
  FModel->setRootPath(QDir::rootPath());

  FFolderTree = new QTreeView(this);
  FFolderTree->setObjectName(QStringLiteral("FolderTree"));
  FFolderTree->setModel(FModel);
  FFolderTree->setHeaderHidden(true);
  for (int column = 1; column < FModel->columnCount(); ++column)
    FFolderTree->hideColumn(column);
  FFolderTree->setSelectionMode(QAbstractItemView::SingleSelection);
  FFolderTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FFolderTree->setUniformRowHeights(true);
  FFolderTree->setAnimated(false);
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

  connect(FFolderTree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &TFolderChooserDialog::UpdateOkButton);
  connect(FModel, &QAbstractItemModel::rowsInserted, this, &TFolderChooserDialog::KeepSelectionInView);
  connect(FModel, &QAbstractItemModel::layoutChanged, this, &TFolderChooserDialog::KeepSelectionInView);
  connect(FModel, &QFileSystemModel::directoryLoaded, this, &TFolderChooserDialog::KeepSelectionInView);

  if (!startFolder.isEmpty() && FolderExists(startFolder) && SelectFolder(startFolder)) {
    FFolderTree->expand(FFolderTree->currentIndex());
    FFollowSelection = true;
  } else {
    FFolderTree->expand(FModel->index(QDir::rootPath()));
  }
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
  // The model knows names only as they are shown.
  const QModelIndex index = FModel->index(QDir::cleanPath(QFileInfo(ShownEscapedText(path)).absoluteFilePath()));
  if (!index.isValid() || !FModel->isDir(index))
    return false;
  for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
    FFolderTree->expand(parent);
  FFolderTree->setCurrentIndex(index);
  FFolderTree->scrollTo(index, QAbstractItemView::PositionAtCenter);
  return true;
}

QString TFolderChooserDialog::SelectedFolder() const
{
  const QModelIndexList rows = FFolderTree->selectionModel()->selectedRows();
  if (rows.isEmpty())
    return QString();
  return ExactDialogPath(QDir::cleanPath(FModel->filePath(rows.first())));
}

void TFolderChooserDialog::showEvent(QShowEvent* event)
{
  QDialog::showEvent(event);
  if (event->spontaneous())
    return;
  // Centred on the screen, not on the owner window, as the system's folder browser opens.
  const QScreen* target = parentWidget() ? parentWidget()->screen() : screen();
  if (!target)
    return;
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
    FFollowSelection = false;
    break;
  default:
    break;
  }
  return QDialog::eventFilter(watched, event);
}

void TFolderChooserDialog::UpdateOkButton()
{
  FOkButton->setEnabled(FFolderTree->selectionModel()->hasSelection());
}

void TFolderChooserDialog::KeepSelectionInView()
{
  if (FFollowSelection && FFolderTree->currentIndex().isValid())
    FFolderTree->scrollTo(FFolderTree->currentIndex(), QAbstractItemView::PositionAtCenter);
}
