// A tile's texts in the room it has: cut between words, never inside one, with "…" where something
// was left out (the whole text goes in the tooltip).
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>

// `text` on one line of `width` pixels: whole when it fits, else its first words and "…".
QString ElidedAtWord(const QString& text, const QFontMetrics& metrics, int width);

// `paragraphs` wrapped between words into lines of `width` pixels, at most `maxLines` of them; the
// last shown ends in "…" when anything was left out. A word wider than a line is cut with "…".
QStringList WrappedLines(const QStringList& paragraphs, const QFontMetrics& metrics, int width, int maxLines);
