// The real choice among items: what it offers, and the item chosen by its place.
#include "platform/Platform.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Answers the next choice from inside its modal loop: Pick selects that place and accepts, -1 cancels.
void answerNextChoice(int pick, QStringList& offered, QString& title)
{
  QTimer::singleShot(0, [pick, &offered, &title] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr)
      return;
    title = dialog->windowTitle();
    auto* choices = dialog->findChild<QComboBox*>();
    if (choices == nullptr || pick < 0) {
      dialog->reject();
      return;
    }
    for (int i = 0; i < choices->count(); ++i)
      offered.append(choices->itemText(i));
    choices->setCurrentIndex(pick);
    dialog->accept();
  });
}

// Two names that differ only in a byte that is not UTF-8 look alike; the place tells them apart.
TEST(QtChoiceDialog, TheItemChosenIsTakenByItsPlace)
{
  const std::unique_ptr<TPlatform> platform = CreateQtPlatform();
  const QStringList items = {QStringLiteral("caf") + QChar(0xDCE9) + QStringLiteral(".sha1"),
                             QStringLiteral("caf") + QChar(0xDCE8) + QStringLiteral(".sha1"), QStringLiteral("SUMS")};
  const struct {
    int pick;
    bool chosen;
    int index;
  } cases[] = {{1, true, 1}, {2, true, 2}, {-1, false, 0}};
  for (const auto& row : cases) {
    QStringList offered;
    QString title;
    int index = 0;
    answerNextChoice(row.pick, offered, title);
    EXPECT_EQ(platform->ChooseItem(nullptr, QStringLiteral("Which?"), items, index), row.chosen) << row.pick;
    EXPECT_EQ(index, row.index) << row.pick;
    EXPECT_EQ(title, QStringLiteral("Confirm"));
    if (row.chosen) {
      EXPECT_EQ(offered, (QStringList{QStringLiteral("caf\uFFFD.sha1"), QStringLiteral("caf\uFFFD.sha1"), "SUMS"}));
    }
  }
}

} // namespace
