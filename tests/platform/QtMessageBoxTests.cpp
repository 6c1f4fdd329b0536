// The real message box: caption, text, buttons, default button, and what Escape gives.
#include "platform/Platform.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

struct TSeenBox {
  QString title;
  QString text;
  QStringList buttons;
  QString defaultButton;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Reads the box from inside its own modal loop, then lets Act answer it.
TSeenBox inspectBox(const std::function<void()>& show, const std::function<void(QMessageBox*)>& act)
{
  TSeenBox seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr)
      return;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons())
      seen.buttons << b->text();
    seen.buttons.sort();
    if (box->defaultButton() != nullptr)
      seen.defaultButton = box->defaultButton()->text();
    act(box);
  });
  show();
  return seen;
}

TEST(QtMessageBox, KindsCaptionsButtonsDefaultsAndAnswers)
{
  const auto platform = CreateQtPlatform();
  const auto press = [](const QString& caption) {
    return [caption](QMessageBox* box) {
      for (QAbstractButton* b : box->buttons())
        if (b->text() == caption)
          b->click();
    };
  };
  const auto key = [](Qt::Key k) { return [k](QMessageBox* box) { QTest::keyClick(box, k); }; };
  const auto close = [](QMessageBox* box) { box->close(); };
  const struct {
    const char* what;
    TMsgKind kind;
    TMsgButtons buttons;
    std::function<void(QMessageBox*)> act;
    TMsgResult result;
    QString title;
    QStringList captions;
    QString defaultButton;
    QMessageBox::Icon icon;
  } cases[] = {
      // One case a line reads as a table.
      // clang-format off
      {"information, OK", TMsgKind::Information, TMsgButtons::Ok, press("OK"), TMsgResult::Ok, "Information", {"OK"}, "OK", QMessageBox::Information},
      {"error, Enter", TMsgKind::Error, TMsgButtons::Ok, key(Qt::Key_Return), TMsgResult::Ok, "Error", {"OK"}, "OK", QMessageBox::Critical},
      {"error, Escape", TMsgKind::Error, TMsgButtons::Ok, key(Qt::Key_Escape), TMsgResult::Cancel, "Error", {"OK"}, "OK", QMessageBox::Critical},
      {"confirm, Yes", TMsgKind::Confirmation, TMsgButtons::YesNo, press("&Yes"), TMsgResult::Yes, "Confirm", {"&No", "&Yes"}, "&Yes", QMessageBox::Question},
      {"confirm, Enter", TMsgKind::Confirmation, TMsgButtons::YesNo, key(Qt::Key_Return), TMsgResult::Yes, "Confirm", {"&No", "&Yes"}, "&Yes", QMessageBox::Question},
      {"confirm, No", TMsgKind::Confirmation, TMsgButtons::YesNo, press("&No"), TMsgResult::No, "Confirm", {"&No", "&Yes"}, "&Yes", QMessageBox::Question},
      {"confirm, Escape", TMsgKind::Confirmation, TMsgButtons::YesNo, key(Qt::Key_Escape), TMsgResult::Cancel, "Confirm", {"&No", "&Yes"}, "&Yes", QMessageBox::Question},
      {"confirm, closed", TMsgKind::Confirmation, TMsgButtons::YesNo, close, TMsgResult::Cancel, "Confirm", {"&No", "&Yes"}, "&Yes", QMessageBox::Question},
      {"three buttons, Cancel", TMsgKind::Confirmation, TMsgButtons::YesNoCancel, press("Cancel"), TMsgResult::Cancel, "Confirm", {"&No", "&Yes", "Cancel"}, "&Yes", QMessageBox::Question},
      {"three buttons, Escape", TMsgKind::Confirmation, TMsgButtons::YesNoCancel, key(Qt::Key_Escape), TMsgResult::Cancel, "Confirm", {"&No", "&Yes", "Cancel"}, "&Yes", QMessageBox::Question},
      {"three buttons, Y", TMsgKind::Confirmation, TMsgButtons::YesNoCancel, key(Qt::Key_Y), TMsgResult::Yes, "Confirm", {"&No", "&Yes", "Cancel"}, "&Yes", QMessageBox::Question},
      // clang-format on
  };
  for (const auto& row : cases) {
    TMsgResult result = TMsgResult::Ok;
    const TSeenBox seen = inspectBox(
        [&] { result = platform->MessageBox(nullptr, row.kind, "Line one\r\nLine two", row.buttons); }, row.act);
    EXPECT_EQ(result, row.result) << row.what;
    EXPECT_EQ(seen.title, row.title) << row.what;
    EXPECT_EQ(seen.text, "Line one\nLine two") << row.what;
    EXPECT_EQ(seen.buttons, row.captions) << row.what;
    EXPECT_EQ(seen.defaultButton, row.defaultButton) << row.what;
    EXPECT_EQ(seen.icon, row.icon) << row.what;
  }
}

TEST(QtMessageBox, TheStandardErrorReport)
{
  const auto platform = CreateQtPlatform();
  const TSeenBox seen = inspectBox([&] { platform->ErrorReport(nullptr, "Disk not ready"); },
                                   [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
  EXPECT_EQ(seen.title, "Velmora");
  EXPECT_EQ(seen.text, "Disk not ready.");
  EXPECT_EQ(seen.buttons, QStringList{"OK"});
  EXPECT_EQ(seen.icon, QMessageBox::Critical);
}

} // namespace
