// A tile's long texts in a small tile (sixteen slots on a laptop): cut between words, never inside
// one, with "…" where something was left out and the whole text in the tooltip.
#include "stationui/SlotTile.h"
#include "stationui/TileText.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {
QStringList Words(const QString& text)
{
    return text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Every word of `shown` (its "…" aside) is a whole word of `whole`.
void ExpectWholeWords(const QString& shown, const QString& whole)
{
    QStringList words = Words(whole);
    QString line = shown;
    if (line.endsWith(QStringLiteral("…"))) line.chop(1);
    for (const QString& word : Words(line))
        EXPECT_TRUE(words.contains(word))
            << "cut inside a word: \"" << word.toStdString() << "\" in \"" << shown.toStdString() << "\"";
}
}   // namespace

TEST(SlotTileText, ALongMessageIsCutBetweenWordsWithTheWholeInTheTooltip)
{
    TSlotView view;
    view.Label = "D4";
    view.Socket = "slots/D4";
    view.State = TSlotState::Busy;
    view.Lines = {"Порт не освободился за 2,0 с: он занят другой программой.",
                  "Его держит ModemManager, процесс 612, и ещё одна программа терминала, открытая на этом порту.",
                  "Закройте программу, что держит порт, затем извлеките плату и вставьте снова: плата не записана."};
    TSlotTile tile(view, [] {});
    tile.resize(tile.minimumSize());
    tile.show();
    QApplication::processEvents();
    const QString whole = QString::fromStdString(view.Lines[0] + "\n" + view.Lines[1] + "\n" + view.Lines[2]);
    EXPECT_EQ(tile.LinesLabel->toolTip(), whole);
    QStringList shown = tile.LinesLabel->text().split(QLatin1Char('\n'));
    ASSERT_FALSE(shown.isEmpty());
    const QFontMetrics metrics = tile.LinesLabel->fontMetrics();
    for (const QString& line : shown) {
        EXPECT_LE(metrics.horizontalAdvance(line), tile.LinesLabel->contentsRect().width()) << line.toStdString();
        ExpectWholeWords(line, whole);
    }
    EXPECT_LE(static_cast<int>(shown.size()) * metrics.lineSpacing(),
              tile.LinesLabel->contentsRect().height() + metrics.leading() + 1)
        << "a line half in sight";
    EXPECT_TRUE(shown.last().endsWith(QStringLiteral("…"))) << "what was left out is not said";

    // Wider, the tile shows more of it, still in whole words.
    tile.resize(tile.maximumSize());
    QApplication::processEvents();
    QStringList wider = tile.LinesLabel->text().split(QLatin1Char('\n'));
    EXPECT_GE(Words(wider.join(QLatin1Char(' '))).size(), Words(shown.join(QLatin1Char(' '))).size());
    for (const QString& line : wider) ExpectWholeWords(line, whole);
}

// A path wider than the whole line is the one thing cut inside, with "…".
TEST(SlotTileText, AWordWiderThanTheLineIsTheOnlyOneCutInside)
{
    QFont font;
    QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(QStringLiteral("Адаптер или его порт"));
    QStringList lines = WrappedLines(
        {QStringLiteral("Порт /dev/serial/by-path/pci-0000:00:14.0-usb-0:2.4.1:1.0-port0 исчез")}, metrics, width, 5);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("Порт"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…"))) << lines[1].toStdString();
    EXPECT_EQ(lines[2], QStringLiteral("исчез"));
    EXPECT_EQ(ElidedAtWord(QStringLiteral("Программирование, этап 1 из 2"), metrics,
                           metrics.horizontalAdvance(QStringLiteral("Программирование, этап…"))),
              QStringLiteral("Программирование, этап…"));
}
