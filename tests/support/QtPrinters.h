// Failed comparisons of Qt strings print their text, not the bytes of the object.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>
#include <ostream>

// UTF-8 in quotes; quotes, backslashes and control characters escaped so blanks and NULs show.
inline void PrintTo(const QString& text, std::ostream* out)
{
  *out << '"';
  for (const char c : text.toUtf8()) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out << '\\' << c;
    } else if (c == '\t') {
      *out << "\\t";
    } else if (c == '\r') {
      *out << "\\r";
    } else if (c == '\n') {
      *out << "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      *out << escaped;
    } else {
      *out << c;
    }
  }
  *out << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out)
{
  *out << '{';
  for (qsizetype i = 0; i < texts.size(); ++i) {
    *out << (i == 0 ? "" : ", ");
    PrintTo(texts[i], out);
  }
  *out << '}';
}
