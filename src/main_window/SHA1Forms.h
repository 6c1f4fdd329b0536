// The main window: every command of the program is a method of TSHA1Form.
#pragma once

#include "checksum_list/Audit.h"
#include "checksum_list/ChecksumListModel.h"
#include "checksum_list/GenerateRun.h"
#include "checksum_list/HashPipeline.h"
#include "file_system/RegularFile.h"
#include "list_files/ListFileForm.h"
#include "main_window/ChecksumEdit.h"
#include "platform/Platform.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

class QAbstractButton;
class QAction;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStyleOptionViewItem;
class QToolBar;
class QToolButton;
class QTimer;
class TChecksumListView;
class TElidedLabel;
class TGenerateRun;

// What Import learnt of a list it read: the form its lines were in, and the algorithm files it does
// not name are hashed with.
struct TListFileRead {
  // The program's own, the other tools' or SFV's; Undecided for a list of no lines.
  TLinesForm Form = TLinesForm::Undecided;
  // Its lines carry their algorithm's tag (as cksum and OpenSSL write them).
  bool Tagged = false;
  // The algorithm its name tells (SHA256SUMS, *.b3), if any.
  std::optional<THashAlgorithm> NameAlgorithm;
  // It names its files relative to its own folder, as the tools write their lists.
  bool RelativeNames = false;
  TAuditAlgorithm NewFilesAlgorithm;
};

class TSHA1Form : public QMainWindow {
  Q_OBJECT

public:
  explicit TSHA1Form(TPlatform& platform, QWidget* parent = nullptr);
  ~TSHA1Form() override;

  // Components, in the order of their declaration in the designed form.
  TChecksumListView* ListView;
  QFrame* StatusPanel;
  TElidedLabel* RunProgressLabel;
  QProgressBar* RunProgressBar;
  QLabel* WebPanel;
  QLabel* RunSummaryLabel;
  QToolBar* ToolBar;
  QToolButton* AddFilesToolButton;
  QToolButton* AddFolderToolButton;
  QWidget* ToolButton2;
  QToolButton* RmoveFilesToolButton;
  QWidget* ToolButton3;
  QToolButton* CalculateToolButton;
  QFrame* Panel;
  QGroupBox* CurrentSHA1GroupBox;
  TChecksumEdit* CurrentSHA1Edit;
  QPushButton* CopyButton;
  QGroupBox* VerifySHA1GroupBox;
  TChecksumEdit* VerifySHA1Edit;
  QPushButton* PasteButton;
  QPushButton* CompareButton;
  QMenuBar* MainMenu;
  QMenu* FileMenuItem;
  QAction* AddFilesMenuItem;
  QAction* AddFolderMenuItem;
  QAction* N1;
  QAction* RemoveFilesMenuItem;
  QAction* N2;
  QAction* CalculateMenuItem;
  QAction* N3;
  QAction* ExportMenuItem;
  QAction* ImportMenuItem;
  QAction* VerifyFolderMenuItem;
  QAction* N4;
  QAction* ClearAllMenuItem;
  QAction* N5;
  QAction* ExitMenuItem;
  // Between File and Help: the algorithm of the entries added from now on.
  QMenu* AlgorithmMenuItem;
  // The algorithms the Algorithm menu holds less often asked for.
  QMenu* OtherAlgorithmsMenuItem;
  QList<QAction*> AlgorithmMenuItems;
  QMenu* HelpMenuItem;
  QAction* AboutMenuItem;
  // Esc, from any control of the window: stops the long commands that are running.
  QAction* StopAction;
  QAction* NextMarkAction;
  QAction* PreviousMarkAction;
  TFileDialogSettings OpenDialog;
  TFileDialogSettings SHA1SaveDialog;
  TFileDialogSettings SHA1OpenDialog;
  std::array<QIcon, 4> ImageList;
  QMenu* PopupMenu;

  TChecksumListModel* ListModel() const { return FListModel; }
  // Generate skips a pump that would come this soon after its last one (none is skipped at zero).
  std::chrono::nanoseconds ShortestPumpInterval = std::chrono::milliseconds(1);

  // Handlers: the commands of the window (bodies live with their subsystems).
  void FormCreate(QObject* Sender);
  void AddFilesMenuItemClick(QObject* Sender);
  void AddFolderMenuItemClick(QObject* Sender);
  void RemoveFilesMenuItemClick(QObject* Sender);
  void CalculateMenuItemClick(QObject* Sender);
  void ExportMenuItemClick(QObject* Sender);
  void ImportMenuItemClick(QObject* Sender);
  // A folder against the checksum list at its top: the list read as Import reads it, the files it
  // does not name added, Generate run, and each gone file found under another name shown there.
  void VerifyFolderMenuItemClick(QObject* Sender);
  void ClearAllMenuItemClick(QObject* Sender);
  void ExitMenuItemClick(QObject* Sender);
  void AboutMenuItemClick(QObject* Sender);
  // One of the algorithm menu's items: the window's algorithm, and the entries' if the user wants.
  void AlgorithmMenuItemClick(QObject* Sender);
  // F3 and Shift+F3: the next or previous entry that is red, "Not exists" or "ERROR", wrapping around.
  void NextMarkActionClick(QObject* Sender);
  void PreviousMarkActionClick(QObject* Sender);
  void WebPanelClick(QObject* Sender);
  void CopyButtonClick(QObject* Sender);
  void PasteButtonClick(QObject* Sender);
  void CompareButtonClick(QObject* Sender);
  void ListViewSelectItem(QObject* Sender, TChecksumEntry* Item, bool Selected);
  void ListViewCustomDrawSubItem(QObject* Sender, const TChecksumEntry& Item, int SubItem,
                                 const QStyleOptionViewItem& State, QColor& FontColor);

  // Files and folders dropped on the list from a file manager, added as Add Files and Add Folder add them.
  void ListViewDragDrop(QObject* Sender, const QStringList& Paths);

  // The paths of the command line, in order: a folder as Add Folder scans it, a checksum list as
  // Import reads it into the list as it is, anything else as Add Files adds it.
  void OpenPaths(const QStringList& Paths);

  // Adds an entry of the window's algorithm, or of the one given. Gives the entry it added, or none
  // when the path was in the list already (that entry is then only selected).
  TEntryRef AddFileItem(const QString& path, const QString& checksum);
  TEntryRef AddFileItem(const QString& path, const QString& checksum, THashAlgorithm algorithm);
  // The algorithm entries added by the window take.
  THashAlgorithm Algorithm() const { return FAlgorithm; }
  void AddFolderFiles(QString Folder);
  void SetWorkingState(bool Finished);

protected:
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  friend class TSHA1FormTestAccess;

  void createComponents();
  void createMenu();
  void createToolBar();
  void createPanel();
  void createStatusStrip();
  void bindHandlers();

  using THandler = void (TSHA1Form::*)(QObject*);
  // Runs the handler as the command of the menu item, tool button or button that was used.
  void bindHandler(QAction* action, THandler handler);
  void bindHandler(QAbstractButton* button, THandler handler);
  // Runs a command; an error that escapes it ends it there and reaches the standard error box.
  void runCommand(const std::function<void()>& command);
  // Runs the block in the working state, and leaves that state however the block ends.
  void runWorking(const std::function<void()>& block);
  // Handles every queued event and timer once; repaints at most once per display frame.
  void processMessages();
  // Shows the window as it is now, then handles events until at least one has come.
  void waitForEvents();
  void resumePainting();
  // The checksum panel's current field, set at once or at the next painted frame.
  void showCurrentChecksum(const QString& text);
  // The current field takes the checksum the panel's entry holds now, after a command changed it.
  void refreshPanelChecksum();
  void applyPendingPanelText();
  // Asks every long command that is running to stop at its next pump.
  void requestStop();
  // True once a stop was asked for after this call, or the window is closing.
  std::function<bool()> stopCheck() const;
  // The status strip shows how far a long hash is, once it has lasted half a second, until the
  // matching endProgress; of several nested ones, the innermost. What names it, such as "Entry 3 of 10".
  void followProgress(std::function<TGenerateProgress()> progress,
                      std::function<QString(const TGenerateProgress&)> what);
  void endProgress();
  void updateRunProgress();
  // Runs Generate over the list; the entries it gave a result, or none when it did not run or was
  // stopped. Given Only, over those entries alone, the others' checksums and references left as they are.
  std::optional<std::vector<TEntryRef>> generate(QObject* Sender, std::vector<TEntryRef> only = {});
  // The counts of what the run found for the entries it gave a result, in the status strip; nothing
  // when it gave none to an entry still in the list. After Verify Folder, new and moved files are
  // counted too, and F3 visits them.
  void showRunSummary(const std::vector<TEntryRef>& results, bool verified = false);
  // True for an entry F3 visits: one a run found in trouble, or one new or moved by Verify Folder.
  bool isMarked(const TChecksumEntry& entry) const;
  void hideRunSummary();
  // Selects the entries of one count of the summary: "changed", "not-found", ...
  void selectOutcome(const QString& outcome);
  void moveToMarked(bool forward);
  // Adds the entries of a list file, in file order, after emptying the list when Clear is set. A file
  // that cannot be read, or yields no entry, changes nothing, gives its box and false. Read, when
  // given, learns the list's form and the algorithm of its lines.
  bool importListFile(const QString& name, bool clear, TListFileRead* read = nullptr);
  // The box of a folder that does not exist (any more) when its scan begins.
  void showFolderGone(const QString& folder);
  // Import's question whether to empty the list first: Yes true, No false (and false, unasked, for
  // an empty list); none when the user cancelled.
  std::optional<bool> askClearBeforeImport();
  // Verify Folder's list in a folder: the one file at its top named as lists are, or the one the user
  // picks among several; none when there is none (the user was offered Add Folder) or the user cancelled.
  std::optional<QString> chooseFolderList(const QString& folder);
  // Verify Folder once its questions are answered: the list read, then verifyFolderFiles.
  void verifyFolder(QObject* Sender, const QString& folder, const QString& list, bool clear);
  // Verify Folder after the list was read: the files under the folder that no entry names are added,
  // Generate runs, and gone entries are paired with new ones of their checksum.
  void verifyFolderFiles(QObject* Sender, const QString& folder, const QString& list, const TListFileRead& read);
  // True for a list's name that asks for a form of its own (SHA256SUMS, CHECKSUMS, *.md5), which
  // Export's dialog takes as typed.
  static bool asksForListForm(const QString& name);
  // The window's algorithm, shown checked in its menu and named by the empty list's column.
  void setAlgorithm(THashAlgorithm algorithm);
  // The panel names the algorithm of the entry it shows.
  void showPanelAlgorithm(THashAlgorithm algorithm);
  QString panelTag() const;
  // The checksum of the entry's file with the algorithm, hashed on a worker while the window pumps, its
  // progress in the status strip; none when stopped (Esc, closing the window, or the entry removed).
  std::optional<TChecksumResult> hashWhilePumping(const TEntryRef& entry, THashAlgorithm algorithm);
  // Compare's answer for a pasted digest of another algorithm than the panel's entry.
  void compareWithOtherAlgorithm(const QString& verify);

  TPlatform& FPlatform;
  TChecksumListModel* FListModel;
  QString FLastFolder;
  // The folder Verify Folder's chooser chose last.
  QString FVerifyFolder;
  THashAlgorithm FAlgorithm = THashAlgorithm::SHA1;
  // The entry whose checksum the panel shows: its file and algorithm.
  TEntryRef FPanelEntry;
  THashAlgorithm FPanelAlgorithm = THashAlgorithm::SHA1;
  int FCommandDepth = 0;
  bool FCloseRequested = false;
  QElapsedTimer FFrameClock;
  std::optional<QString> FPendingCurrentText;
  int FStopCount = 0;
  TGenerateRun* FActiveRun = nullptr;
  // The active run stops at its next pump, and only it.
  bool FStopRun = false;
  // How a run hashes one file, on a worker thread.
  THashPipeline::TJob FFileChecksum;
  // How a run reads small files ahead of their checksums, on a worker thread.
  THashPipeline::TReadAhead FReadFilesAhead;
  // How Import reads the next block of a list file.
  std::function<TFileResult(TRegularFileReader& file, QByteArray& block, qsizetype size)> FReadListBlock;
  QTimer* FProgressTimer = nullptr;
  // The rows the summary counts, while it is shown.
  std::vector<int> FSummaryRows;
  // The entries Verify Folder found moved, and whether its new files are marked, while the summary is shown.
  std::unordered_set<const TChecksumEntry*> FMovedEntries;
  bool FSummaryOfVerify = false;
  // The list Verify Folder read (absolute), offered by Export in the form it was read in until the
  // list it gave ends (Clear All, an Import that clears, another Verify Folder).
  struct TExportOffer {
    QString File;
    TListFileRead Read;
  };
  std::optional<TExportOffer> FExportOffer;
  // Verify Folders chosen during a Generate run, their questions answered: done in turn once the
  // command the run belongs to has ended.
  struct TWaitingVerify {
    QString Folder;
    QString List;
    bool Clear;
  };
  std::deque<TWaitingVerify> FWaitingVerifies;
  // The long hashes whose progress the status strip shows, the innermost last.
  struct TShownProgress {
    std::function<TGenerateProgress()> Progress;
    std::function<QString(const TGenerateProgress&)> What;
    QElapsedTimer Clock;
  };
  std::vector<TShownProgress> FProgressShown;
};
