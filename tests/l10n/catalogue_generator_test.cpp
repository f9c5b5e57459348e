/*
 * Runs the catalogue generator as a separate process on small catalogues written to a temporary
 * folder. validCatalogue() maps file names to contents, and generate() writes them to disk, then
 * collects the exit code and the error output. One test checks what a good catalogue produces. The
 * other applies one fault at a time to a new copy and looks for the matching error line. The
 * faults are edits of exact text, so a change to validCatalogue() can require changes in the
 * table.
 */
#include "tests/support/qt_printers.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>
#include <map>

using orbvane::test::TempDir;

namespace {

using Files = std::map<QString, QString>;

// A small catalogue the generator accepts: en and ru built, de with the
// plural forms only.
Files validCatalogue()
{
    // The texts depend on each other: doneA must read as doneB in both built languages, and vpn
    // must stay "VPN" in Russian as in English. The metadata lists de but languages.txt does not,
    // so its file gets by with pickCount alone.
    return {
        {"metadata.json", R"({
  "languages": ["de", "en", "ru"],
  "messages": {
    "greeting": {"area": "Home", "note": "Title.", "args": []},
    "syncing": {"area": "Home", "note": "Progress.", "args": [{"name": "percent", "type": "integer"}]},
    "pickCount": {"area": "Picker", "note": "Subtitle.", "args": [{"name": "count", "type": "integer"}],
                  "plural": "count"},
    "doneA": {"area": "Dialog", "note": "Button.", "args": [], "sameTextAs": "doneB"},
    "doneB": {"area": "Dialog", "note": "Button.", "args": []},
    "vpn": {"area": "Settings", "note": "Header.", "args": [], "sameInEveryLanguage": true}
  }
})"},
        {"languages.txt", "# built\nen\nru\n"},
        {"en.json", R"({"greeting": "Hello", "syncing": "Syncing… {percent}%",
  "pickCount": {"one": "{count} item", "other": "{count} items"},
  "doneA": "Done", "doneB": "Done", "vpn": "VPN"})"},
        {"ru.json", R"({"greeting": "Привет", "syncing": "Синхронизация… {percent}%",
  "pickCount": {"one": "{count} объект", "few": "{count} объекта", "many": "{count} объектов", "other": "{count} объекта"},
  "doneA": "Готово", "doneB": "Готово", "vpn": "VPN"})"},
        {"de.json", R"({"pickCount": {"one": "{count} Objekt", "other": "{count} Objekte"}})"},
        {"absent_keys.json", R"({"miscDone": {"use": "doneB"}})"},
    };
}

void replaceIn(Files& files, const QString& file, const QString& from, const QString& to)
{
    // operator[] makes an empty entry for an unknown file name, so a mistyped name fails here, as
    // does text the catalogue does not hold. The assertion leaves just this helper; the calling
    // test goes on. replace() changes every occurrence, so the searched text has to be unique
    // where one change is meant.
    ASSERT_TRUE(files[file].contains(from)) << file.toStdString() << ": " << from.toStdString();
    files[file].replace(from, to);
}

struct Run {
    int exitCode = -1;
    QString err;
};

Run generate(const TempDir& dir, const Files& files)
{
    // A name erased from the map is not written, which is how the case of the missing language
    // file works. It relies on a folder without leftovers.
    for (const auto& [name, text] : files)
        dir.write(QStringLiteral("catalogue/") + name, text.toUtf8());
    QProcess process;
    // The path is taken from the current directory, so the test has to be started from the folder
    // that holds bin.
    process.setProgram(QDir::current().filePath(QStringLiteral("bin/orbvane-l10n-generator")));
    process.setArguments({"--catalogue", dir.filePath("catalogue"), "--output", dir.filePath("out"), "--stamp",
                          dir.filePath("out.stamp")});
    process.start();
    process.waitForFinished(30000);
    // A crash gives -1, which matches neither the 0 nor the 1 the tests expect, so it cannot pass
    // for a refusal.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(CatalogueGenerator, WritesAppLocalizationsFromAValidCatalogue)
{
    TempDir dir;
    const auto run = generate(dir, validCatalogue());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QString header = QString::fromUtf8(dir.read("out/app_localizations.h"));
    EXPECT_TRUE(header.contains("QString syncing(qint64 percent) const;"));
    // A plural message gets a function that takes the language as well as the count.
    EXPECT_TRUE(header.contains("QString pickCountIn(QStringView language, qint64 count);"));
    EXPECT_TRUE(QFile::exists(dir.filePath("out/catalogue_tables.cpp")));
    EXPECT_TRUE(QFile::exists(dir.filePath("out.stamp")));
}

// Each refusal names the file, the language and the key.
TEST(CatalogueGenerator, RefusesAFaultyCatalogue)
{
    struct Case {
        const char* name;
        std::function<void(Files&)> spoil;
        // Has to appear somewhere in the error output; other lines may stand beside it.
        const char* line;
    };
    // Raw strings keep JSON escapes as typed: the blank text holds a backslash and an n, which
    // JSON reads as a newline between two spaces. The unknown type case searches for the integer
    // type followed by "}]},", because that ending occurs in syncing but not in pickCount, whose
    // args are followed by its plural entry. The de cases show that plural forms are checked even
    // in a language that is not built.
    const std::vector<Case> cases{
        {"a key missing in a built language",
         [](Files& f) { replaceIn(f, "ru.json", R"("greeting": "Привет", )", ""); },
         "ru.json: language ru, key greeting: missing"},
        {"an empty text", [](Files& f) { replaceIn(f, "ru.json", R"("Привет")", R"("")"); },
         "ru.json: language ru, key greeting: the text is empty"},
        {"a blank text", [](Files& f) { replaceIn(f, "en.json", R"("Hello")", R"(" \n ")"); },
         "en.json: language en, key greeting: the text is empty"},
        {"an empty plural form", [](Files& f) { replaceIn(f, "ru.json", R"("{count} объектов")", R"("")"); },
         "ru.json: language ru, key pickCount: the many form is empty"},
        {"a placeholder the metadata does not know",
         [](Files& f) { replaceIn(f, "ru.json", "{percent}%", "{percnt}%"); },
         "ru.json: language ru, key syncing: the placeholders {percnt} differ from the arguments {percent}"},
        {"an argument the text leaves out",
         [](Files& f) { replaceIn(f, "en.json", "Syncing… {percent}%", "Syncing…"); },
         "en.json: language en, key syncing: the placeholders none differ from the arguments {percent}"},
        {"a plural form with a placeholder beyond the arguments",
         [](Files& f) { replaceIn(f, "de.json", "{count} Objekte", "{count} Objekte in {folder}"); },
         "de.json: language de, key pickCount: the other form has the placeholders {count}, {folder}"},
        {"a brace that opens no placeholder", [](Files& f) { replaceIn(f, "en.json", "Hello", "Hello {"); },
         "en.json: language en, key greeting: the text: a \"{\" that opens no placeholder"},
        {"a key the metadata does not know",
         [](Files& f) { replaceIn(f, "en.json", R"("vpn")", R"("stray": "x", "vpn")"); },
         "en.json: language en, key stray: not a key of metadata.json"},
        {"a key given twice",
         [](Files& f) { replaceIn(f, "ru.json", R"("vpn": "VPN")", R"("vpn": "VPN", "vpn": "VPN")"); },
         "ru.json: language ru, key vpn: given twice"},
        {"plural forms missing in a language not built", [](Files& f) { f["de.json"] = "{}"; },
         "de.json: language de, key pickCount: missing"},
        {"a plural message without its other form",
         [](Files& f) { replaceIn(f, "ru.json", R"(, "other": "{count} объекта")", ""); },
         "ru.json: language ru, key pickCount: the other form is missing"},
        {"a plain message given forms",
         [](Files& f) { replaceIn(f, "en.json", R"("Hello")", R"({"other": "Hello"})"); },
         "en.json: language en, key greeting: must be a text"},
        {"texts that must read alike differ",
         [](Files& f) { replaceIn(f, "ru.json", R"("doneA": "Готово")", R"("doneA": "Сделано")"); },
         "ru.json: language ru, key doneA: must read as doneB does"},
        {"a text that must be the English one",
         [](Files& f) { replaceIn(f, "ru.json", R"("vpn": "VPN")", R"("vpn": "ВПН")"); },
         "ru.json: language ru, key vpn: must read as in English"},
        {"a language file missing", [](Files& f) { f.erase("de.json"); }, "de.json: language de: the file is missing"},
        {"English not built", [](Files& f) { f["languages.txt"] = "ru\n"; },
         "languages.txt: language en: must be built"},
        {"a built language the metadata does not list", [](Files& f) { f["languages.txt"] = "en\nru\nsv\n"; },
         "languages.txt: language sv: not a language of metadata.json"},
        {"an argument of no known type",
         [](Files& f) { replaceIn(f, "metadata.json", R"("type": "integer"}]},)", R"("type": "number"}]},)"); },
         "metadata.json: key syncing: the argument percent has the type \"number\""},
        {"a mapped key that does not exist",
         [](Files& f) { f["absent_keys.json"] = R"({"miscDone": {"use": "doneC"}})"; },
         "absent_keys.json: key miscDone: \"use\" names no key of metadata.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case; otherwise a language file or a header from an earlier case
        // could still be there.
        TempDir dir;
        Files files = validCatalogue();
        c.spoil(files);
        const auto run = generate(dir, files);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.line))) << run.err.toStdString();
        // One fault in one language is enough to hold back the header for all of them.
        EXPECT_FALSE(QFile::exists(dir.filePath("out/app_localizations.h")));
    }
}
