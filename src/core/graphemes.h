#pragma once

#include <QString>
#include <QStringList>

namespace parlendo {

// User-perceived characters (extended grapheme clusters): an emoji with a skin-tone modifier, a
// flag or a letter with combining marks is one character. Every character count of text
// correction goes through these, never through QString::size().
QStringList graphemeClusters(const QString &text);
qsizetype graphemeCount(const QString &text);
// The first `count` characters of `text` (all of it when shorter).
QString graphemePrefix(const QString &text, qsizetype count);

}  // namespace parlendo
