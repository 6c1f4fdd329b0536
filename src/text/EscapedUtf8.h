#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <string>

// A Linux file name is bytes, most often UTF-8. The program holds it as text in which every byte
// that is not part of a valid UTF-8 sequence stands as one lone surrogate, U+DC80 to U+DCFF
// ("surrogateescape"), so the exact bytes come back wherever the text goes to the system.

// Valid UTF-8 sequences become their characters; every other byte (0x80 to 0xFF) its escape.
// Overlong forms, encoded surrogates and values above U+10FFFF are not valid.
QString DecodeEscapedUtf8(QByteArrayView bytes);

// The inverse: an escape gives back its byte, everything else its UTF-8. A lone surrogate that is
// no escape (U+D800 to U+DC7F, U+DD00 to U+DFFF) has no bytes of its own and becomes U+FFFD.
QByteArray EncodeEscapedUtf8(QStringView text);
// The same bytes, appended to Out.
void AppendEscapedUtf8(QStringView text, QByteArray& out);
void AppendEscapedUtf8(QStringView text, std::string& out);

// The text as it is shown: every lone surrogate, escapes included, as U+FFFD.
QString ShownEscapedText(QStringView text);
