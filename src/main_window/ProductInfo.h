// The product's name and web address: shown in the status strip and the About box, opened by a click.
#pragma once

#include <QString>

inline const QString ProductTitle = QStringLiteral("Velmora");
inline const QString ProductWebAddress = QStringLiteral("velmora.example.org");
inline const QString ProductWebUrl = QStringLiteral("https://velmora.example.org/");
