// Commands still to come.
#include "main_window/SHA1Forms.h"

void TSHA1Form::AddFilesMenuItemClick(QObject*) {}
void TSHA1Form::AddFolderMenuItemClick(QObject*) {}
void TSHA1Form::AddFolderFiles(QString) {}
void TSHA1Form::CalculateMenuItemClick(QObject*) {}
void TSHA1Form::SetWorkingState(bool) {}
void TSHA1Form::ExportMenuItemClick(QObject*) {}
void TSHA1Form::ImportMenuItemClick(QObject*) {}
