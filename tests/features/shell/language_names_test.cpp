#include "core/i18n/app_locales.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QWidget>

using orbvane::AppLocales;

namespace {

// How many characters of TEXT neither FONT nor a fallback font has: each
// comes out as glyph 0, drawn as a box.
int missingGlyphs(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int missing = 0;
    for (const QGlyphRun& run : layout.glyphRuns())
        missing += static_cast<int>(run.glyphIndexes().count(0));
    return missing;
}

} // namespace

// The language picker lists every language in its own script: Latin,
// Cyrillic, Arabic, Chinese, Japanese and Korean. With the fonts of
// scripts/packages.txt installed none of them shows a box. The list is also
// written to screenshots/language_names.png in the build folder, to look at.
TEST(LanguageNames, RenderInTheirOwnScriptsWithoutBoxes)
{
    QWidget list;
    auto* layout = new QVBoxLayout(&list);
    QFont font = list.font();
    font.setPixelSize(22);
    for (const QString& code : AppLocales::supported()) {
        auto* label = new QLabel(AppLocales::name(code), &list);
        label->setFont(font);
        layout->addWidget(label);
        EXPECT_EQ(missingGlyphs(label->text(), font), 0) << label->text().toStdString();
    }
    list.adjustSize();
    const QImage image = list.grab().toImage();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("screenshots")));
    EXPECT_TRUE(image.save(QStringLiteral("screenshots/language_names.png")));
}
