// A shown main window over a scripted platform, with a temporary folder for fixtures.
#pragma once

#include "main_window/ChecksumListView.h"
#include "main_window/SHA1Forms.h"
#include "support/ChildProcess.h"
#include "support/QtPrinters.h"
#include "support/ScriptedPlatform.h"
#include "support/TempTree.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

class TSHA1FormTestAccess {
public:
  static QString& LastFolder(TSHA1Form& form) { return form.FLastFolder; }
  // How a run hashes one file; tests put a stand-in in its place.
  static auto& FileChecksum(TSHA1Form& form) { return form.FFileChecksum; }
  // How a run reads small files ahead for it; a stand-in for the former reads nothing ahead.
  static auto& ReadFilesAhead(TSHA1Form& form) { return form.FReadFilesAhead; }
  // How Import reads a list file's blocks; tests make it fail part way.
  static auto& ReadListBlock(TSHA1Form& form) { return form.FReadListBlock; }
};

class FormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    form = std::make_unique<TSHA1Form>(platform);
    // The tests script what happens at each of Generate's pumps: none is skipped for being soon.
    form->ShortestPumpInterval = std::chrono::nanoseconds(0);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    ASSERT_TRUE(dir.isValid());
  }
  void TearDown() override
  {
    form.reset();
    // QTemporaryDir would leave behind the names that are not UTF-8.
    std::error_code ignored;
    std::filesystem::remove_all(dir.path().toStdString(), ignored);
  }

public:
  TChecksumListModel& model() { return *form->ListModel(); }
  int count() { return model().Count(); }
  QString caption(int row) { return model().Entry(row)->Caption(); }
  QString current(int row) { return model().Entry(row)->SubItem(CurrentSubItem); }
  QString reference(int row) { return model().Entry(row)->SubItem(ReferenceSubItem); }
  int mark(int row) { return model().Entry(row)->StateIndex; }
  std::vector<int> selectedRows() { return form->ListView->SelectedRows(); }
  QString currentEdit() { return form->CurrentSHA1Edit->WholeText(); }
  // The run summary's text without its links, or "<hidden>".
  QString runSummary()
  {
    return form->RunSummaryLabel->isVisible() ? form->RunSummaryLabel->text().remove(QRegularExpression("<[^>]*>"))
                                              : QString("<hidden>");
  }
  QString verifyEdit() { return form->VerifySHA1Edit->WholeText(); }
  QStringList captions()
  {
    QStringList all;
    for (int row = 0; row < count(); ++row)
      all.append(caption(row));
    return all;
  }

  QString path(const QString& name) { return dir.filePath(name); }
  QString writeFile(const QString& name, const QByteArray& bytes)
  {
    writeTree({{name.toStdString(), bytes.toStdString()}});
    return path(name);
  }
  // Files and folders under the temporary folder; a name ending in '/' is a folder.
  void writeTree(const std::vector<TTreeEntry>& entries) { WriteTree(dir.path().toStdString(), entries); }
  // Runs Action once, in the first pump of the window's thread at which Condition holds.
  void once(std::function<bool()> condition, std::function<void()> action)
  {
    auto* timer = new QTimer(form.get());
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, form.get(), [timer, condition, action] {
      if (!condition())
        return;
      timer->stop();
      timer->deleteLater();
      action();
    });
    timer->start();
  }
  // Runs Action once, in the first pump at which the entry at Row reads "Calculating...".
  void atEntry(int row, std::function<void()> action)
  {
    once([this, row] { return count() > row && current(row) == "Calculating..."; }, std::move(action));
  }

  // Drags the data over the list and drops it there, as a file manager does; both must be accepted.
  void dropOnList(const QMimeData& data)
  {
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->ListView->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(form->ListView->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  }

  // RunInChild and RunAsUnprivileged, with the window painting nothing in the child: Qt's painting
  // threads are not forked with it, and a paint that hands them work would wait for them forever.
  template <typename Block>
  TChildResult runInChild(Block&& block)
  {
    return RunInChild([&] { return paintingNothing(block); });
  }
  template <typename Block>
  TChildResult runAsUnprivileged(Block&& block)
  {
    return RunAsUnprivileged([&] { return paintingNothing(block); });
  }
  template <typename Block>
  int paintingNothing(Block& block)
  {
    form->setUpdatesEnabled(false);
    return block();
  }

  // Adds entries with their checksums through AddFileItem, in order.
  void addEntries(const QList<QPair<QString, QString>>& entries)
  {
    for (const auto& [p, checksum] : entries)
      form->AddFileItem(p, checksum);
  }

  TScriptedPlatform platform;
  std::unique_ptr<TSHA1Form> form;
  QTemporaryDir dir;
};
