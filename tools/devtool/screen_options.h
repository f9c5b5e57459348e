#pragma once

#include "core/network/billing_api_options.h"
#include "tools/devtool/args.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane::devtool {

// The options of every command that draws or drives a screen (ui
// screenshot, ui texts, ui keys, and later ones that talk to the runner),
// parsed in this one place:
//
//   --route PATH --width W --height H [--dark] [--lang CODE] [--scale F]
//   [--font-scale F]
//   [--fixture FILE] [--open NAME] [--root DIR] [--open-dir SUB]
//   [--select NAME]... [--picker-count N] [--picker-confirm TEXT]
//   [--drag-over] [--fake-runner FILE] [--open-browse URL --user U --pass P]
//   (--open-browse DIR or "fixture": that folder served on 127.0.0.1)
//   [--calls FILE] [--api-bases ACCOUNT,RELAY] [--pin P [--locked]]
//   [--no-keychain] [--out FILE.png]
struct ScreenOptions {
    // What a command takes besides the common options.
    struct Needs {
        // --out FILE.png, required.
        bool out = false;
        // --width and --height required; else 1200 x 800 unless given.
        bool size = false;
        // Words after the options (ui keys' keys), at least one.
        bool words = false;
        // --kit in place of --route.
        bool kit = false;
    };

    QString route;
    // --kit: the widget kit's gallery in place of a route (ui screenshot).
    bool kit = false;
    int width = 1200;
    int height = 800;
    bool dark = false;
    std::optional<QString> language;
    // The device pixel ratio the window is drawn at.
    double scale = 1.0;
    // The desktop's font (the application's) is this many times larger, as
    // on a desktop set to larger text.
    double fontScale = 1.0;
    QString fixtureFile;
    // What the route's screen opens (Screen::open) before it is read.
    QString openName;
    // An existing folder made the active slot's root.
    QString rootDir;
    // The file manager's folder (below the root) and the names selected in
    // it.
    QString openDir;
    QStringList selectNames;
    // The folder picker of --open picker:SUB: its item count and confirming
    // label (none: "Save here").
    int pickerCount = 1;
    std::optional<QString> pickerConfirm;
    // The file manager's list lit as under a drag of files.
    bool dragOver = false;
    // The remote browser drawn over the page after its listing, with the
    // names of --select selected in it.
    QString openBrowse;
    QString browseUser;
    QString browsePassword;
    // The runner's answers (the fake runner's script) and where its calls go.
    QString fakeRunnerFile;
    QString callsFile;
    // The account server's and the relay's bases; none: every request fails
    // as unreachable.
    std::optional<BillingApiOptions> apiBases;
    // The app lock's PIN set before the page shows; --locked locks it.
    std::optional<QString> pin;
    bool locked = false;
    // The system keychain is out of reach: the run's keychain stands in for
    // the file secrets are kept in then (what the settings and the lock say).
    bool noKeychain = false;
    QString out;
    QStringList words;

    // "ACCOUNT,RELAY": two http(s) bases without a trailing slash. Throws
    // UsageError for anything else.
    static BillingApiOptions parseApiBases(const QString& text);
    // The options a command with those needs takes.
    static ArgTable table(Needs needs);
    // Throws UsageError with USAGE for anything missing, UsageError for an
    // unknown option or a malformed value.
    static ScreenOptions parse(const QStringList& words, Needs needs, const QString& usage);

    // A widgets application draws at the scale it is made with: before it
    // is made, a --scale among a ui command's arguments becomes Qt's scale
    // factor. A malformed one is left to parse() to refuse.
    static void applyScaleBeforeApplication(int argc, char** argv);
    // Makes the application's font fontScale times larger; before the
    // window is built, so every page starts from it.
    void applyFontScale() const;
};

} // namespace orbvane::devtool
