// A name typed into the real file dialog that opens next, as the user types it.
#pragma once

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>

// Types Name into the dialog's name field from inside its modal loop and accepts it, as Enter does.
inline void TypeIntoNextDialog(const QString& name, int triesLeft = 100)
{
  QTimer::singleShot(triesLeft == 100 ? 0 : 20, [name, triesLeft] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) {
      if (triesLeft > 0)
        TypeIntoNextDialog(name, triesLeft - 1);
      return;
    }
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (edit == nullptr) {
      dialog->reject();
      return;
    }
    // Typed as the user types: with the field focused, the dialog lets go of the name it offered.
    QApplication::setActiveWindow(dialog);
    edit->setFocus();
    edit->setText(name);
    static_cast<QDialog*>(dialog)->accept();
  });
}
