#include "stationui/TileText.h"

namespace {
const QString Ellipsis = QStringLiteral("…");

bool Fits(const QString& text, const QFontMetrics& metrics, int width)
{
    return metrics.horizontalAdvance(text) <= width;
}

// `paragraph` wrapped between words, each line within `width`.
QStringList Wrapped(const QString& paragraph, const QFontMetrics& metrics, int width)
{
    QStringList lines;
    QString line;
    for (const QString& word : paragraph.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (Fits(longer, metrics, width) || line.isEmpty()) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    if (!line.isEmpty()) lines << line;
    // A word alone wider than the line (a long path) is the one thing cut inside.
    for (QString& shown : lines)
        if (!Fits(shown, metrics, width)) shown = metrics.elidedText(shown, Qt::ElideRight, width);
    return lines;
}
}   // namespace

QString ElidedAtWord(const QString& text, const QFontMetrics& metrics, int width)
{
    if (Fits(text, metrics, width)) return text;
    QString cut = text;
    for (qsizetype space = cut.lastIndexOf(QLatin1Char(' ')); space > 0; space = cut.lastIndexOf(QLatin1Char(' '))) {
        cut.truncate(space);
        while (cut.endsWith(QLatin1Char(',')) || cut.endsWith(QLatin1Char(':')) || cut.endsWith(QLatin1Char(' ')))
            cut.chop(1);
        if (Fits(cut + Ellipsis, metrics, width)) return cut + Ellipsis;
    }
    return metrics.elidedText(text, Qt::ElideRight, width);
}

QStringList WrappedLines(const QStringList& paragraphs, const QFontMetrics& metrics, int width, int maxLines)
{
    QStringList lines;
    for (const QString& paragraph : paragraphs) lines << Wrapped(paragraph, metrics, width);
    if (maxLines < 1) return {};
    if (lines.size() <= maxLines) return lines;
    lines = lines.mid(0, maxLines);
    // Too long for its line with "…" after it, the last shown line gives up its last word.
    lines.last() = ElidedAtWord(lines.last() + Ellipsis, metrics, width);
    return lines;
}
