// The product's name and web address: shown in the status strip and the About box, opened by a click.
#pragma once

#include <QString>

// The web address comes from the project's one definition of it, which the package shares.
inline const QString ProductTitle = QStringLiteral("Velmora");
inline const QString ProductWebUrl = QStringLiteral(VELMORA_WEB_URL "/");
inline const QString ProductWebAddress = QString(ProductWebUrl).remove(QStringLiteral("https://")).chopped(1);
