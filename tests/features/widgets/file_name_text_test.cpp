// File names keep their own direction in a line of either direction: not
// reordered, cut at their logical end, starting where the line starts.
#include "features/widgets/file_name_text.h"
#include "l10n/app_localizations_lookup.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

namespace orbvane {
namespace {

constexpr QChar kEllipsis(0x2026);

// TEXT drawn on one line of DIRECTION, from the left edge.
QImage drawn(const QString& text, Qt::LayoutDirection direction)
{
    QImage image(1600, 40, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    painter.setFont(QGuiApplication::font());
    painter.setPen(Qt::black);
    painter.drawText(image.rect(), Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter | Qt::TextSingleLine, text);
    return image;
}

// The part of IMAGE that holds ink (the marks may take room of their own).
QImage inked(const QImage& image)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                ink |= QRect(x, y, 1, 1);
    return image.copy(ink);
}

// Whether TEXT, an isolated name or part of one, looks in a line of
// DIRECTION as it does alone in a line of its own direction READING: in the
// same order, whatever the line around it.
bool readsInOrder(const QString& text, Qt::LayoutDirection direction, Qt::LayoutDirection reading)
{
    QString bare = text;
    bare.remove(QChar(0x2068)).remove(QChar(0x2069));
    // Shaping may shift a pixel at the marks (an Arabic name); reordering
    // moves most of the ink.
    const QImage shown = inked(drawn(text, direction));
    const QImage alone = inked(drawn(bare, reading));
    if (shown.size() != alone.size())
        return false;
    int ink = 0;
    int differing = 0;
    for (int y = 0; y < alone.height(); ++y)
        for (int x = 0; x < alone.width(); ++x) {
            ink += alone.pixel(x, y) != qRgb(255, 255, 255) ? 1 : 0;
            differing += qAbs(qGray(alone.pixel(x, y)) - qGray(shown.pixel(x, y))) > 64 ? 1 : 0;
        }
    return ink > 0 && differing * 20 <= ink;
}

struct NameCase {
    const char* name;
    Qt::LayoutDirection reading;
};

class FileNameTextTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTextTest, ANameReadsInItsOwnDirectionInEitherLine)
{
    const QString name = QString::fromUtf8(GetParam().name);
    const QFontMetrics metrics(QGuiApplication::font());
    const int narrow = metrics.horizontalAdvance(name) / 2;
    for (const Qt::LayoutDirection line : {Qt::LeftToRight, Qt::RightToLeft}) {
        EXPECT_TRUE(readsInOrder(FileNameText::isolated(name), line, GetParam().reading)) << GetParam().name << line;
        // Cut: the name's start is kept and the ellipsis follows its last
        // shown letter, in the name's direction.
        const QString cut = FileNameText::elided(name, metrics, narrow);
        EXPECT_LT(metrics.horizontalAdvance(cut), metrics.horizontalAdvance(name));
        EXPECT_TRUE(cut.contains(kEllipsis));
        EXPECT_TRUE(cut.mid(1).startsWith(name.left(3))) << cut.toStdString();
        EXPECT_TRUE(readsInOrder(cut, line, GetParam().reading)) << GetParam().name << line;
        // Without the isolate the ellipsis of a name of the other direction
        // goes to the line's end, away from the cut.
        if (line != GetParam().reading)
            EXPECT_FALSE(readsInOrder(metrics.elidedText(name, Qt::ElideRight, narrow), line, GetParam().reading));
        // Broken over two lines: each line reads the same way, the second
        // ends with the ellipsis.
        const QStringList lines = FileNameText::wrapped(name, QGuiApplication::font(), narrow, 2);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& part : lines)
            EXPECT_TRUE(readsInOrder(part, line, GetParam().reading)) << part.toStdString() << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameTextTest,
                         ::testing::Values(NameCase{"quarterly-report-2026-final-version-with-notes.pdf",
                                                    Qt::LeftToRight},
                                           NameCase{"2026-03-14 meeting minutes (draft).txt", Qt::LeftToRight},
                                           NameCase{"تقرير المبيعات الربعي النهائي للعام", Qt::RightToLeft}));

TEST(FileNameText, ANameThatFitsIsOnlyIsolated)
{
    const QFontMetrics metrics(QGuiApplication::font());
    const QString name = QStringLiteral("notes.txt");
    EXPECT_EQ(FileNameText::elided(name, metrics, 1000), QChar(0x2068) + name + QChar(0x2069));
    EXPECT_EQ(FileNameText::wrapped(name, QGuiApplication::font(), 1000, 2),
              QStringList{QChar(0x2068) + name + QChar(0x2069)});
}

// A name inside a sentence of the catalogue: the name is isolated where it
// stands, so a Latin name in an Arabic question and an Arabic name in an
// English one keep their own order, and the sentence keeps its language's
// direction; a path is isolated left to right whatever its folders' script.
TEST(FileNameText, ANameInASentenceIsIsolatedWhereItStands)
{
    struct Case {
        const char* language;
        std::function<QString(const AppLocalizations&, const QString&)> sentence;
        QString name;
        QString isolated;
    };
    const QString latin = QStringLiteral("quarterly-report-2026-final.pdf");
    const QString arabic = QStringLiteral("مخطط المشروع.txt");
    const QString path = QStringLiteral("/home/me/تقارير/2026");
    const auto deleteFile = [](const AppLocalizations& texts, const QString& name) {
        return texts.fbDeleteConfirm(FileNameText::isolated(name));
    };
    const auto deleteFolder = [](const AppLocalizations& texts, const QString& name) {
        return texts.fbDeleteFolderConfirm(FileNameText::isolated(name));
    };
    const auto takenFolder = [](const AppLocalizations& texts, const QString& folder) {
        return texts.fsFolderTakenByOtherAccount(FileNameText::isolatedPath(folder));
    };
    const QList<Case> cases{
        {"ar", deleteFile, latin, QChar(0x2068) + latin + QChar(0x2069)},
        {"ar", deleteFolder, QStringLiteral("Documents"), QStringLiteral("\u2068Documents\u2069")},
        {"en", deleteFile, arabic, QChar(0x2068) + arabic + QChar(0x2069)},
        {"ar", takenFolder, path, QChar(0x2066) + path + QChar(0x2069)},
        {"en", takenFolder, path, QChar(0x2066) + path + QChar(0x2069)},
    };
    for (const Case& c : cases) {
        const QString language = QString::fromLatin1(c.language);
        const AppLocalizations texts = lookupAppLocalizations(LocaleTag::parse(language));
        const QString sentence = c.sentence(texts, c.name);
        SCOPED_TRACE(sentence.toStdString());
        EXPECT_EQ(sentence.count(c.isolated), 1);
        EXPECT_EQ(sentence.count(c.name), 1) << "the name only once, whole";
        EXPECT_EQ(sentence.isRightToLeft(), language == QLatin1String("ar"));
    }
}

} // namespace
} // namespace orbvane
