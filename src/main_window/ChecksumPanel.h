// Text rules of the checksum panel.
#pragma once

#include <QString>
#include <QStringView>

// Removes every character of code 32 or below from both ends.
QString TrimChecksumText(const QString& text);
// Upper-cases the letters a to z only.
QString UpperCaseAscii(const QString& text);
// True when the two texts are equal once both are upper-cased so.
bool EqualUpperCasedAscii(QStringView a, QStringView b);
