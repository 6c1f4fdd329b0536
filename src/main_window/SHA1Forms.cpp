#include "main_window/SHA1Forms.h"

#include "checksum_list/FileChecksum.h"
#include "checksum_list/GenerateRun.h"
#include "file_system/FileStatus.h"
#include "file_system/PathText.h"
#include "list_files/ListFileCodec.h"
#include "main_window/Anchors.h"
#include "main_window/ChecksumListView.h"
#include "main_window/ElidedLabel.h"
#include "main_window/ProductInfo.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr int DesignedWidth = 862;
constexpr int DesignedHeight = 580;
constexpr int ToolBarHeight = 38;
constexpr int PanelHeight = 136;
constexpr int StatusHeight = 20;
// The most often a long command repaints the window: 25 frames a second show a list that grows or
// a run that moves, and leave the time to the work.
constexpr qint64 FrameMilliseconds = 40;
// A run shorter than this shows no progress; a longer one updates it this often.
constexpr int ProgressDelayMilliseconds = 500;
constexpr int ProgressIntervalMilliseconds = 200;

QString byteCountText(std::uint64_t bytes)
{
  return QLocale::system().formattedDataSize(static_cast<qint64>(bytes), 1, QLocale::DataSizeTraditionalFormat);
}

QString durationText(double seconds)
{
  const auto whole = static_cast<qint64>(seconds + 0.5);
  if (whole < 60)
    return QStringLiteral("%1 s").arg(whole);
  if (whole < 3600)
    return QStringLiteral("%1:%2 min").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
  return QStringLiteral("%1:%2 h").arg(whole / 3600).arg(whole / 60 % 60, 2, 10, QLatin1Char('0'));
}

// Gives each item of a menu the first letter or digit of its caption that no item above it took.
void assignAccessKeys(const QList<QAction*>& actions)
{
  QString taken;
  for (QAction* action : actions) {
    if (action->isSeparator())
      continue;
    const QString caption = action->text();
    QString text;
    bool marked = false;
    for (const QChar c : caption) {
      const QChar key = c.toUpper();
      const bool usable = (key >= u'A' && key <= u'Z') || (key >= u'0' && key <= u'9');
      if (!marked && usable && !taken.contains(key)) {
        taken += key;
        text += u'&';
        marked = true;
      }
      text += c;
    }
    action->setText(text);
  }
}

QFrame* raisedPanel(const char* name, QWidget* parent)
{
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setFrameShape(QFrame::Panel);
  panel->setFrameShadow(QFrame::Raised);
  panel->setLineWidth(1);
  return panel;
}

} // namespace

TSHA1Form::TSHA1Form(TPlatform& platform, QWidget* parent) : QMainWindow(parent), FPlatform(platform)
{
  FFileChecksum = [](const THashTarget& target, const TFileProgress& progress) {
    return FileChecksum(target.Path, target.Algorithm, progress);
  };
  FReadFilesAhead = &ReadFilesAhead;
  FReadListBlock = [](TRegularFileReader& file, QByteArray& block, qsizetype size) { return file.Read(block, size); };
  setObjectName(QStringLiteral("SHA1Form"));
  setWindowTitle(ProductTitle);
  setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(13);
  setFont(font);

  createComponents();
  bindHandlers();
  resize(DesignedWidth, DesignedHeight + MainMenu->sizeHint().height());
  runCommand([this] { FormCreate(this); });
}

TSHA1Form::~TSHA1Form() = default;

void TSHA1Form::createComponents()
{
  FListModel = new TChecksumListModel(this);
  createMenu();
  createToolBar();

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  setCentralWidget(client);

  ListView = new TChecksumListView(FListModel, client);
  ListView->setObjectName(QStringLiteral("ListView"));
  ListView->SetCustomDrawSubItem(
      [this](const TChecksumEntry& item, int subItem, const QStyleOptionViewItem& state, QColor& fontColor) {
        ListViewCustomDrawSubItem(ListView, item, subItem, state, fontColor);
      });
  PopupMenu = new QMenu(this);
  PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
  ListView->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ListView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    if (!PopupMenu->isEmpty())
      PopupMenu->popup(ListView->viewport()->mapToGlobal(at));
  });
  layout->addWidget(ListView, 1);

  createPanel();
  layout->addWidget(Panel);
  createStatusStrip();
  layout->addWidget(StatusPanel);

  setTabOrder(ListView, CurrentSHA1Edit);
  setTabOrder(CurrentSHA1Edit, CopyButton);
  setTabOrder(CopyButton, VerifySHA1Edit);
  setTabOrder(VerifySHA1Edit, PasteButton);
  setTabOrder(PasteButton, CompareButton);
  ListView->setFocus();

  // Menu shortcuts come before the focused control: no edit box may claim their keys.
  for (QWidget* widget : findChildren<QWidget*>())
    widget->installEventFilter(this);

  OpenDialog.MultiSelect = true;
  SHA1SaveDialog.Filter = SaveDialogFilter();
  SHA1SaveDialog.DefaultExt = QStringLiteral("SHA1");
  // A name as the tools name their lists gets no ".SHA1": it asks for that tool's form.
  SHA1SaveDialog.KeepsTypedName = &TSHA1Form::asksForListForm;
  // The second filter shows the lists of every algorithm and tool, such as SHA256SUMS.
  SHA1OpenDialog.Filter = OpenDialogFilter();
  SHA1OpenDialog.DefaultExt = QStringLiteral("SHA1");
}

void TSHA1Form::createMenu()
{
  MainMenu = menuBar();
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  FileMenuItem = MainMenu->addMenu(QStringLiteral("&File"));
  FileMenuItem->setObjectName(QStringLiteral("FileMenuItem"));

  const auto item = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& shortcut) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    action->setShortcut(shortcut);
    action->setShortcutVisibleInContextMenu(true);
    return action;
  };
  const auto separator = [](QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(QLatin1String(name));
    return action;
  };
  AddFilesMenuItem =
      item(FileMenuItem, "AddFilesMenuItem", QStringLiteral("Add Files..."), QKeySequence(Qt::CTRL | Qt::Key_O));
  AddFolderMenuItem = item(FileMenuItem, "AddFolderMenuItem", QStringLiteral("Add Folder"), QKeySequence());
  N1 = separator(FileMenuItem, "N1");
  RemoveFilesMenuItem =
      item(FileMenuItem, "RemoveFilesMenuItem", QStringLiteral("Remove Files"), QKeySequence(Qt::Key_Delete));
  N2 = separator(FileMenuItem, "N2");
  CalculateMenuItem =
      item(FileMenuItem, "CalculateMenuItem", QStringLiteral("Generate"), QKeySequence(Qt::CTRL | Qt::Key_G));
  N3 = separator(FileMenuItem, "N3");
  ExportMenuItem = item(FileMenuItem, "ExportMenuItem", QStringLiteral("Export..."), QKeySequence());
  ImportMenuItem = item(FileMenuItem, "ImportMenuItem", QStringLiteral("Import..."), QKeySequence());
  VerifyFolderMenuItem = item(FileMenuItem, "VerifyFolderMenuItem", QStringLiteral("Verify Folder..."), QKeySequence());
  N4 = separator(FileMenuItem, "N4");
  ClearAllMenuItem = item(FileMenuItem, "ClearAllMenuItem", QStringLiteral("Clear All"), QKeySequence());
  N5 = separator(FileMenuItem, "N5");
  ExitMenuItem = item(FileMenuItem, "ExitMenuItem", QStringLiteral("Exit"), QKeySequence(Qt::ALT | Qt::Key_F4));
  assignAccessKeys(FileMenuItem->actions());

  AlgorithmMenuItem = MainMenu->addMenu(QStringLiteral("&Algorithm"));
  AlgorithmMenuItem->setObjectName(QStringLiteral("AlgorithmMenuItem"));
  auto* algorithms = new QActionGroup(this);
  // The ones most asked for first; every other the program computes in a submenu below, in the
  // table's order, so that any algorithm remembered or chosen shows checked.
  using enum THashAlgorithm;
  constexpr THashAlgorithm Common[] = {SHA1, SHA256, SHA512, BLAKE2b, BLAKE3, MD5, XXH128};
  const auto addAlgorithm = [this, algorithms](QMenu* menu, const THashAlgorithmInfo& info) {
    QAction* action = menu->addAction(QString::fromLatin1(info.DisplayName));
    action->setObjectName(QString::fromLatin1(info.Tag) + QStringLiteral("MenuItem"));
    action->setCheckable(true);
    action->setChecked(info.Algorithm == FAlgorithm);
    action->setData(static_cast<int>(info.Algorithm));
    algorithms->addAction(action);
    AlgorithmMenuItems.append(action);
  };
  for (const THashAlgorithm algorithm : Common)
    addAlgorithm(AlgorithmMenuItem, AlgorithmInfo(algorithm));
  AlgorithmMenuItem->addSeparator();
  OtherAlgorithmsMenuItem = AlgorithmMenuItem->addMenu(QStringLiteral("Other Algorithms"));
  OtherAlgorithmsMenuItem->setObjectName(QStringLiteral("OtherAlgorithmsMenuItem"));
  for (const THashAlgorithmInfo& info : AllAlgorithms()) {
    if (std::ranges::find(Common, info.Algorithm) == std::end(Common))
      addAlgorithm(OtherAlgorithmsMenuItem, info);
  }
  assignAccessKeys(OtherAlgorithmsMenuItem->actions());
  assignAccessKeys(AlgorithmMenuItem->actions());

  HelpMenuItem = MainMenu->addMenu(QStringLiteral("&Help"));
  HelpMenuItem->setObjectName(QStringLiteral("HelpMenuItem"));
  AboutMenuItem = item(HelpMenuItem, "AboutMenuItem", QStringLiteral("About"), QKeySequence());
  assignAccessKeys(HelpMenuItem->actions());

  StopAction = new QAction(QStringLiteral("Stop"), this);
  StopAction->setObjectName(QStringLiteral("StopAction"));
  StopAction->setShortcut(QKeySequence(Qt::Key_Escape));
  addAction(StopAction);
  NextMarkAction = new QAction(QStringLiteral("Next Marked Entry"), this);
  NextMarkAction->setObjectName(QStringLiteral("NextMarkAction"));
  NextMarkAction->setShortcut(QKeySequence(Qt::Key_F3));
  addAction(NextMarkAction);
  PreviousMarkAction = new QAction(QStringLiteral("Previous Marked Entry"), this);
  PreviousMarkAction->setObjectName(QStringLiteral("PreviousMarkAction"));
  PreviousMarkAction->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));
  addAction(PreviousMarkAction);
}

void TSHA1Form::createToolBar()
{
  ImageList = {QIcon(QStringLiteral(":/icons/add-files.svg")), QIcon(QStringLiteral(":/icons/add-folder.svg")),
               QIcon(QStringLiteral(":/icons/remove-files.svg")), QIcon(QStringLiteral(":/icons/generate.svg"))};

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ToolBar"));
  ToolBar->setMovable(false);
  ToolBar->setFloatable(false);
  ToolBar->toggleViewAction()->setVisible(false);
  ToolBar->setContextMenuPolicy(Qt::PreventContextMenu);
  ToolBar->setIconSize(QSize(32, 32));
  ToolBar->setFixedHeight(ToolBarHeight);
  ToolBar->setContentsMargins(0, 0, 0, 0);
  ToolBar->layout()->setContentsMargins(0, 0, 0, 0);
  ToolBar->layout()->setSpacing(0);
  ToolBar->setStyleSheet(QStringLiteral(
      "QToolBar { border: none; padding: 0px; spacing: 0px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 palette(light), stop:1 palette(button)); }"
      // Little padding, so that a caption fits beside its image in a button 119 pixels wide.
      " QToolBar QToolButton { padding: 1px 2px; border: 1px solid transparent; border-radius: 3px; }"
      " QToolBar QToolButton:hover { border-color: palette(mid); background: palette(light); }"
      " QToolBar QToolButton:pressed { background: palette(midlight); }"));
  addToolBar(Qt::TopToolBarArea, ToolBar);

  const auto button = [this](const char* name, const QString& caption, int image) {
    auto* b = new QToolButton(ToolBar);
    b->setObjectName(QLatin1String(name));
    b->setText(caption);
    b->setIcon(ImageList[static_cast<std::size_t>(image)]);
    b->setIconSize(QSize(32, 32));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(119, ToolBarHeight);
    // The captions were laid out for a narrow face; where it is missing a condensed one keeps them whole.
    QFont captionFont = b->font();
    captionFont.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
    b->setFont(captionFont);
    ToolBar->addWidget(b);
    return b;
  };
  const auto separator = [this](const char* name) {
    auto* gap = new QWidget(ToolBar);
    gap->setObjectName(QLatin1String(name));
    gap->setFixedSize(8, ToolBarHeight);
    ToolBar->addWidget(gap);
    return gap;
  };
  AddFilesToolButton = button("AddFilesToolButton", QStringLiteral("Add Files"), 0);
  AddFolderToolButton = button("AddFolderToolButton", QStringLiteral("Add Folder"), 1);
  ToolButton2 = separator("ToolButton2");
  RmoveFilesToolButton = button("RmoveFilesToolButton", QStringLiteral("Remove Files"), 2);
  ToolButton3 = separator("ToolButton3");
  CalculateToolButton = button("CalculateToolButton", QStringLiteral("Generate"), 3);
}

void TSHA1Form::createPanel()
{
  Panel = raisedPanel("Panel", centralWidget());
  Panel->setFixedHeight(PanelHeight);
  const QSize panelSize(DesignedWidth, PanelHeight);
  const QSize boxSize(829, 56);

  CurrentSHA1GroupBox = new QGroupBox(QStringLiteral("Current SHA1 Checksum"), Panel);
  CurrentSHA1GroupBox->setObjectName(QStringLiteral("CurrentSHA1GroupBox"));
  PlaceAnchored(CurrentSHA1GroupBox, QRect(16, 6, 829, 56), akLeft | akTop | akRight, panelSize);
  CurrentSHA1Edit = new TChecksumEdit(CurrentSHA1GroupBox);
  CurrentSHA1Edit->setObjectName(QStringLiteral("CurrentSHA1Edit"));
  CurrentSHA1Edit->setReadOnly(true);
  PlaceAnchored(CurrentSHA1Edit, QRect(16, 20, 699, 24), akLeft | akTop | akRight, boxSize);
  CopyButton = new QPushButton(QStringLiteral("Copy"), CurrentSHA1GroupBox);
  CopyButton->setObjectName(QStringLiteral("CopyButton"));
  PlaceAnchored(CopyButton, QRect(731, 19, 80, 25), akTop | akRight, boxSize);

  VerifySHA1GroupBox = new QGroupBox(QStringLiteral("Verify SHA1 Checksum"), Panel);
  VerifySHA1GroupBox->setObjectName(QStringLiteral("VerifySHA1GroupBox"));
  PlaceAnchored(VerifySHA1GroupBox, QRect(16, 68, 829, 56), akLeft | akTop | akRight, panelSize);
  VerifySHA1Edit = new TChecksumEdit(VerifySHA1GroupBox);
  VerifySHA1Edit->setObjectName(QStringLiteral("VerifySHA1Edit"));
  PlaceAnchored(VerifySHA1Edit, QRect(16, 20, 605, 24), akLeft | akTop | akRight, boxSize);
  PasteButton = new QPushButton(QStringLiteral("Paste"), VerifySHA1GroupBox);
  PasteButton->setObjectName(QStringLiteral("PasteButton"));
  PlaceAnchored(PasteButton, QRect(635, 19, 80, 25), akTop | akRight, boxSize);
  CompareButton = new QPushButton(QStringLiteral("Compare"), VerifySHA1GroupBox);
  CompareButton->setObjectName(QStringLiteral("CompareButton"));
  PlaceAnchored(CompareButton, QRect(731, 19, 80, 25), akTop | akRight, boxSize);

  for (QPushButton* b : {CopyButton, PasteButton, CompareButton})
    b->setAutoDefault(false);
}

void TSHA1Form::createStatusStrip()
{
  StatusPanel = raisedPanel("StatusPanel", centralWidget());
  StatusPanel->setFixedHeight(StatusHeight);
  WebPanel = new QLabel(ProductWebAddress, StatusPanel);
  WebPanel->setObjectName(QStringLiteral("WebPanel"));
  WebPanel->setAlignment(Qt::AlignCenter);
  WebPanel->setCursor(Qt::PointingHandCursor);
  QFont webFont(QStringLiteral("Tahoma"));
  webFont.setPixelSize(13);
  WebPanel->setFont(webFont);
  QPalette webPalette = WebPanel->palette();
  webPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
  WebPanel->setPalette(webPalette);
  PlaceAnchored(WebPanel, QRect(701, 1, 160, 18), akTop | akRight, QSize(DesignedWidth, StatusHeight));

  // Shown only while a long Generate run lasts, left of the web address.
  RunProgressLabel = new TElidedLabel(StatusPanel);
  RunProgressLabel->setObjectName(QStringLiteral("RunProgressLabel"));
  RunProgressLabel->setTextFormat(Qt::PlainText);
  PlaceAnchored(RunProgressLabel, QRect(6, 1, 499, 18), akLeft | akTop | akRight, QSize(DesignedWidth, StatusHeight));
  RunProgressBar = new QProgressBar(StatusPanel);
  RunProgressBar->setObjectName(QStringLiteral("RunProgressBar"));
  RunProgressBar->setRange(0, 1000);
  RunProgressBar->setTextVisible(false);
  PlaceAnchored(RunProgressBar, QRect(513, 4, 180, 12), akTop | akRight, QSize(DesignedWidth, StatusHeight));
  RunProgressLabel->hide();
  RunProgressBar->hide();

  // What the latest Generate run found, until the list next changes; each count selects its entries.
  RunSummaryLabel = new QLabel(StatusPanel);
  RunSummaryLabel->setObjectName(QStringLiteral("RunSummaryLabel"));
  RunSummaryLabel->setTextFormat(Qt::RichText);
  RunSummaryLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  PlaceAnchored(RunSummaryLabel, QRect(6, 1, 687, 18), akLeft | akTop | akRight, QSize(DesignedWidth, StatusHeight));
  RunSummaryLabel->hide();
  FProgressTimer = new QTimer(this);
  FProgressTimer->setInterval(ProgressIntervalMilliseconds);
  connect(FProgressTimer, &QTimer::timeout, this, &TSHA1Form::updateRunProgress);
}

void TSHA1Form::bindHandlers()
{
  bindHandler(AddFilesMenuItem, &TSHA1Form::AddFilesMenuItemClick);
  bindHandler(AddFolderMenuItem, &TSHA1Form::AddFolderMenuItemClick);
  bindHandler(RemoveFilesMenuItem, &TSHA1Form::RemoveFilesMenuItemClick);
  bindHandler(CalculateMenuItem, &TSHA1Form::CalculateMenuItemClick);
  bindHandler(ExportMenuItem, &TSHA1Form::ExportMenuItemClick);
  bindHandler(ImportMenuItem, &TSHA1Form::ImportMenuItemClick);
  bindHandler(VerifyFolderMenuItem, &TSHA1Form::VerifyFolderMenuItemClick);
  bindHandler(ClearAllMenuItem, &TSHA1Form::ClearAllMenuItemClick);
  bindHandler(ExitMenuItem, &TSHA1Form::ExitMenuItemClick);
  bindHandler(AboutMenuItem, &TSHA1Form::AboutMenuItemClick);
  for (QAction* action : std::as_const(AlgorithmMenuItems))
    bindHandler(action, &TSHA1Form::AlgorithmMenuItemClick);
  // A tool button runs its menu item's command: one action per command.
  const std::pair<QToolButton*, QAction*> toolButtons[] = {{AddFilesToolButton, AddFilesMenuItem},
                                                           {AddFolderToolButton, AddFolderMenuItem},
                                                           {RmoveFilesToolButton, RemoveFilesMenuItem},
                                                           {CalculateToolButton, CalculateMenuItem}};
  for (const auto& [button, action] : toolButtons)
    connect(button, &QToolButton::clicked, action, &QAction::trigger);
  bindHandler(CopyButton, &TSHA1Form::CopyButtonClick);
  bindHandler(PasteButton, &TSHA1Form::PasteButtonClick);
  bindHandler(CompareButton, &TSHA1Form::CompareButtonClick);
  // A drop is added after the file manager has been told it was taken, not inside its drag.
  connect(ListView, &TChecksumListView::FilesDropped, this, [this](const QStringList& paths) {
    QTimer::singleShot(0, this, [this, paths] { runCommand([this, &paths] { ListViewDragDrop(ListView, paths); }); });
  });
  connect(ListView, &TChecksumListView::SelectItem, this,
          [this](TChecksumEntry* item, bool selected) { ListViewSelectItem(ListView, item, selected); });
  connect(StopAction, &QAction::triggered, this, &TSHA1Form::requestStop);
  bindHandler(NextMarkAction, &TSHA1Form::NextMarkActionClick);
  bindHandler(PreviousMarkAction, &TSHA1Form::PreviousMarkActionClick);
  connect(RunSummaryLabel, &QLabel::linkActivated, this,
          [this](const QString& link) { runCommand([this, link] { selectOutcome(link); }); });
  // The summary tells of the list as the run left it.
  for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(FListModel, signal, this, &TSHA1Form::hideRunSummary);
  connect(FListModel, &QAbstractItemModel::modelReset, this, &TSHA1Form::hideRunSummary);
  // The list Verify Folder read ends with the last of its entries: Export no longer offers its file.
  const auto endOffer = [this] {
    if (FListModel->Count() == 0)
      FExportOffer.reset();
  };
  connect(FListModel, &QAbstractItemModel::rowsRemoved, this, endOffer);
  connect(FListModel, &QAbstractItemModel::modelReset, this, endOffer);
}

void TSHA1Form::bindHandler(QAction* action, THandler handler)
{
  connect(action, &QAction::triggered, this,
          [this, action, handler] { runCommand([=, this] { (this->*handler)(action); }); });
}

void TSHA1Form::bindHandler(QAbstractButton* button, THandler handler)
{
  connect(button, &QAbstractButton::clicked, this,
          [this, button, handler] { runCommand([=, this] { (this->*handler)(button); }); });
}

void TSHA1Form::runCommand(const std::function<void()>& command)
{
  // A command nested in a pump reads the panel as the user sees it after the entry last shown.
  applyPendingPanelText();
  ++FCommandDepth;
  QString failure;
  bool failed = false;
  try {
    command();
  } catch (const std::exception& error) {
    failed = true;
    failure = QString::fromLocal8Bit(error.what());
  } catch (...) {
    failed = true;
    failure = QStringLiteral("Unexpected error");
  }
  if (failed) {
    try {
      FPlatform.ErrorReport(this, failure);
    } catch (...) {
    }
  }
  if (--FCommandDepth == 0) {
    resumePainting();
    // What waited for a run is done now, each as a command of its own, unless the window is closing.
    while (!FWaitingVerifies.empty() && !FCloseRequested) {
      const TWaitingVerify waiting = FWaitingVerifies.front();
      FWaitingVerifies.pop_front();
      runCommand([&] { verifyFolder(VerifyFolderMenuItem, waiting.Folder, waiting.List, waiting.Clear); });
    }
    FWaitingVerifies.clear();
    if (FCloseRequested) {
      FCloseRequested = false;
      close();
    }
  }
}

void TSHA1Form::runWorking(const std::function<void()>& block)
{
  SetWorkingState(false);
  try {
    block();
  } catch (...) {
    SetWorkingState(true);
    throw;
  }
  SetWorkingState(true);
}

void TSHA1Form::processMessages()
{
  if (FCommandDepth == 0 || !FFrameClock.isValid() || FFrameClock.elapsed() >= FrameMilliseconds) {
    FFrameClock.start();
    resumePainting();
  }
  QCoreApplication::processEvents();
  // What changes from now on waits for the next frame. Held back only now, after this pump painted
  // what changed before it: a paint while held shows the window's bare background in its place.
  if (FCommandDepth > 0 && centralWidget()->updatesEnabled())
    centralWidget()->setUpdatesEnabled(false);
}

void TSHA1Form::waitForEvents()
{
  FFrameClock.start();
  resumePainting();
  QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

std::optional<TChecksumResult> TSHA1Form::hashWhilePumping(const TEntryRef& entry, THashAlgorithm algorithm)
{
  const QString path = entry->Caption();
  std::optional<TChecksumResult> result;
  runWorking([&] {
    const auto stopped = stopCheck();
    THashPipeline::TOptions options;
    options.Workers = 1;
    options.FileSize = &RegularFileSize;
    THashPipeline pipeline(
        1,
        [&path, algorithm](int) {
          return THashTarget{path, algorithm};
        },
        GenerateJob(FFileChecksum, [this](const QString& file) { return FPlatform.FileExists(file); }),
        [this] {
          QMetaObject::invokeMethod(
              this, [] {}, Qt::QueuedConnection);
        },
        options);
    pipeline.Advance(0);
    // A file of gigabytes takes a while: the status strip says how far it is and that Esc stops it.
    const QString what = QStringLiteral("%1 checksum of \"%2\"")
                             .arg(QLatin1StringView(AlgorithmInfo(algorithm).Tag),
                                  TChecksumListModel::ShownText(path.sliced(FolderPart(path).size())));
    followProgress(
        [&pipeline] {
          TGenerateProgress progress;
          progress.Entry = progress.Count = 1;
          progress.EntryBytesRead = pipeline.BytesRead(0);
          progress.EntrySize = pipeline.Size(0);
          progress.BytesDone = pipeline.BytesDone();
          progress.TotalSize = pipeline.TotalSize();
          return progress;
        },
        [what](const TGenerateProgress&) { return what; });
    const auto shown = qScopeGuard([this] { endProgress(); });
    // Removing the entry stops it too: its answer would be about a file no longer in the list.
    while (!stopped() && FListModel->RowOf(entry.get()) >= 0 && !(result = pipeline.Take(0)))
      waitForEvents();
  });
  return result;
}

void TSHA1Form::requestStop()
{
  if (FCommandDepth > 0)
    ++FStopCount;
}

std::function<bool()> TSHA1Form::stopCheck() const
{
  return [this, count = FStopCount] { return FCloseRequested || FStopCount != count; };
}

void TSHA1Form::followProgress(std::function<TGenerateProgress()> progress,
                               std::function<QString(const TGenerateProgress&)> what)
{
  FProgressShown.push_back({std::move(progress), std::move(what), QElapsedTimer()});
  FProgressShown.back().Clock.start();
  FProgressTimer->start();
  updateRunProgress();
}

void TSHA1Form::endProgress()
{
  FProgressShown.pop_back();
  if (!FProgressShown.empty()) {
    updateRunProgress();
    return;
  }
  FProgressTimer->stop();
  RunProgressLabel->hide();
  RunProgressBar->hide();
}

void TSHA1Form::updateRunProgress()
{
  // The innermost long hash is the one the user waits for.
  if (FProgressShown.empty())
    return;
  const TShownProgress& shown = FProgressShown.back();
  if (shown.Clock.elapsed() < ProgressDelayMilliseconds) {
    RunProgressLabel->hide();
    RunProgressBar->hide();
    return;
  }
  const TGenerateProgress progress = shown.Progress();
  const double seconds = std::max(0.001, shown.Clock.elapsed() / 1000.0);
  const double rate = progress.BytesDone / seconds;
  QString text = shown.What(progress);
  if (progress.EntrySize && *progress.EntrySize > 0)
    text +=
        QStringLiteral(", %1 of %2").arg(byteCountText(progress.EntryBytesRead), byteCountText(*progress.EntrySize));
  text += QStringLiteral(", %1/s").arg(byteCountText(static_cast<std::uint64_t>(rate)));
  double done = progress.Count > 0 ? double(progress.Entry - 1) / progress.Count : 0;
  if (progress.TotalSize && *progress.TotalSize > 0) {
    done = std::min(1.0, double(progress.BytesDone) / double(*progress.TotalSize));
    if (rate > 0 && progress.BytesDone < *progress.TotalSize)
      text += QStringLiteral(", %1 left").arg(durationText((*progress.TotalSize - progress.BytesDone) / rate));
  }
  text += QStringLiteral(" (Esc stops)");
  RunProgressLabel->setText(text);
  RunProgressBar->setValue(static_cast<int>(done * 1000));
  if (RunProgressLabel->isHidden()) {
    RunProgressLabel->show();
    RunProgressBar->show();
  }
}

void TSHA1Form::resumePainting()
{
  ListView->ApplyPendingScroll();
  if (!centralWidget()->updatesEnabled())
    centralWidget()->setUpdatesEnabled(true);
  applyPendingPanelText();
}

void TSHA1Form::closeEvent(QCloseEvent* event)
{
  // A command that is letting messages run stops at its next pump; the window closes when it has.
  if (FCommandDepth > 0) {
    FCloseRequested = true;
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
}

bool TSHA1Form::event(QEvent* event)
{
  // A box opened during a long command (Add Folder's after its scan) stands over the window as it is
  // now: what the command held back for the next frame is painted first.
  if (event->type() == QEvent::WindowBlocked)
    resumePainting();
  return QMainWindow::event(event);
}

bool TSHA1Form::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::ShortcutOverride) {
    const auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    // Every action of the menus and of the window itself that has a shortcut.
    for (const QAction* action : MainMenu->findChildren<QAction*>() + actions()) {
      if (!action->shortcut().isEmpty() && action->shortcut().matches(pressed) == QKeySequence::ExactMatch) {
        event->ignore();
        return true;
      }
    }
  } else if (watched == WebPanel && event->type() == QEvent::MouseButtonPress) {
    // Taking the press makes the address the target of the release that follows.
    return static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
  } else if (watched == WebPanel && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && WebPanel->rect().contains(mouse->position().toPoint()))
      runCommand([this] { WebPanelClick(WebPanel); });
  }
  return QMainWindow::eventFilter(watched, event);
}

void TSHA1Form::ExitMenuItemClick(QObject*)
{
  close();
}

void TSHA1Form::AboutMenuItemClick(QObject*)
{
  FPlatform.MessageBox(this, TMsgKind::Information, ProductTitle + QStringLiteral("\r\n") + ProductWebAddress,
                       TMsgButtons::Ok);
}

void TSHA1Form::WebPanelClick(QObject*)
{
  FPlatform.OpenUrl(ProductWebUrl);
}
