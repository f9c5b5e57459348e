/*
 * Checks the l10n command by what it prints: messages with their arguments, plural forms, and the
 * language chosen for a locale. One table holds calls that succeed, with their exact output, and
 * the other holds calls that fail, with a part of the error text. Each case is a run of its own,
 * so the order of the cases does not matter.
 */
#include "tests/support/qt_printers.h"
#include "tests/tools/devtool_runner.h"

#include <gtest/gtest.h>

using orbvane::test::runDevtool;

TEST(DevtoolL10n, PrintsMessagesLanguagesAndPluralForms)
{
    struct Case {
        QStringList args;
        QString out;
    };
    // The argument "a 100% {b}" must come out unchanged: percent signs and braces in an argument
    // are not read as placeholders. The plural counts are chosen where languages differ: 22 has
    // its own form in Russian, and 0 takes the singular in Brazilian Portuguese.
    for (const Case& c : {
             // In the locale cases a saved language wins over the system's, so "de_RU" with "uk"
             // saved gives "uk", while "uk_UA" alone resolves to "ru". An unsupported language
             // falls back to "en", even when it is the saved one.
             Case{{"get", "--lang", "ru", "homeFolderSyncingPercent", "42"}, "Синхронизация… 42%\n"},
             Case{{"get", "--lang", "en_US", "homeConnectedAsAccount", "a 100% {b}"}, "Account: a 100% {b}\n"},
             Case{{"get", "--lang", "en", "fsSyncOfflineAndRefused", "2", "1"}, "Offline: 2; refused: 1\n"},
             Case{{"get", "--lang", "ru", "miscSplitTunnelOffDesc"},
                  "Когда включено, выбранные приложения будут\nходить мимо VPN либо только через него\n"},
             Case{{"plural", "--lang", "ru", "22"}, "22 объекта\n"},
             Case{{"plural", "--lang", "ar", "11"}, "11 عنصرًا\n"},
             Case{{"plural", "--lang", "en", "1"}, "1 item\n"},
             Case{{"plural", "--lang", "pt_BR", "0"}, "0 objeto\n"},
             Case{{"resolve", "uk_UA"}, "ru\n"},
             Case{{"resolve", "fr_CA"}, "fr\n"},
             Case{{"resolve", "sv_SE"}, "en\n"},
             Case{{"resolve", "de_RU", "--saved", "uk"}, "uk\n"},
             Case{{"lookup", "sv_SE"}, "en\n"},
             Case{{"lookup", "uk_UA", "--saved", "ru"}, "ru\n"},
             Case{{"lookup", "en_GB", "--saved", "sv"}, "en\n"},
         }) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto result = runDevtool(QStringList{"l10n"} + c.args);
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_EQ(result.out, c.out);
    }
}

TEST(DevtoolL10n, ErrorsGoToStderrWithANonZeroExit)
{
    struct Case {
        QStringList args;
        QString err;
    };
    // Unlike "resolve" and "lookup", "get" and "plural" do not fall back: an unsupported locale is
    // an error there.
    for (const Case& c : {
             Case{{"get", "--lang", "sv_SE", "homeConnect"},
                  "AppLocalizations.delegate failed to load unsupported locale \"sv_SE\"."},
             Case{{"get", "--lang", "en", "noSuchKey"}, "no message noSuchKey"},
             Case{{"get", "--lang", "en", "homeConnect", "extra"}, "homeConnect takes 0 argument(s), not 1"},
             Case{{"get", "--lang", "en", "fbItems", "many"}, "the argument count is an integer"},
             Case{{"plural", "--lang", "sv", "1"}, "unsupported locale \"sv\""},
             Case{{"plural", "--lang", "ru", "x"}, "usage: l10n"},
             Case{{"resolve", "not a locale"}, "not a locale"},
             Case{{"lookup"}, "usage: l10n"},
             Case{{"translate"}, "usage: l10n"},
         }) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto result = runDevtool(QStringList{"l10n"} + c.args);
        EXPECT_NE(result.exitCode, 0);
        // Nothing may reach stdout on failure, so a caller reading it cannot take an error for a
        // message.
        EXPECT_TRUE(result.out.isEmpty()) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(c.err)) << result.err.toStdString();
    }
}
