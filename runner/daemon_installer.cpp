/*
 * Makes sure the privileged helper daemon can be reached, installing it from the bundle if no
 * connection succeeds. ensureHelper() drives the rest: installDaemon() checks the bundle,
 * installScript() composes one bash script, and runPrivileged() writes it to a private folder and
 * runs it as root. The daemon is then polled for until it accepts a connection. All of this blocks
 * the calling thread, including the time the user takes to answer the request for root rights.
 */
#include "runner/daemon_installer.h"

#include "runner/helper_client.h"
#include "runner/runner_log_category.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace orbvane {
namespace {

// These programs and the data files below are required: under the script's "set -e", a failed copy
// of one ends the installation.
const QString kExecutables[] = {QStringLiteral("xray"), QStringLiteral("sing-box"), QStringLiteral("orbvane-helper")};
const QString kDataFiles[] = {QStringLiteral("geosite.dat"), QStringLiteral("geoip.dat")};
// The engines start without them; a bundle may lack them.
const QString kRuleSets[] = {QStringLiteral("geoip-ru.srs"), QStringLiteral("geosite-ads.srs")};
// Ends the here-documents of the script. The shell looks for a line holding exactly this word, so
// the embedded texts must not contain such a line.
const QString kHereDocEnd = QStringLiteral("ORBVANE_FILE_END");

// A line break in a path would start a new line in the unit or in a here-document, which quoting
// cannot prevent there. installScript() therefore refuses such paths.
bool holdsLineBreak(const QString& path)
{
    return path.contains(u'\n') || path.contains(u'\r');
}

// A quoted word of a unit's command line: C-style escapes and "%%" for a
// percent sign; `expandsVariables` doubles "$" where systemd would expand
// it (every argument but the executable).
QString systemdWord(const QString& text, bool expandsVariables)
{
    QString word = QStringLiteral("\"");
    // With expandsVariables, a"b%c$d becomes "a\"b%%c$$d"; without it the dollar sign stays
    // single.
    for (const QChar c : text) {
        if (c == u'\\' || c == u'"')
            word += u'\\';
        else if (c == u'%')
            word += u'%';
        else if (c == u'$' && expandsVariables)
            word += u'$';
        word += c;
    }
    return word + u'"';
}

// A path setting of a unit is taken as written but for specifiers.
QString systemdPath(QString path)
{
    return path.replace(u'%', QStringLiteral("%%"));
}

// Runs argv with standard input from /dev/null and both outputs into
// `logPath`; the exit status, or -1 when it did not run or was killed.
int runProgram(const std::vector<QByteArray>& argv, const QString& logPath)
{
    // The pointers borrow the bytes of argv, which must stay unchanged until the spawn. argv needs
    // at least one entry, and that must be a path, as posix_spawn does not search PATH.
    std::vector<char*> args;
    for (const QByteArray& arg : argv)
        args.push_back(const_cast<char*>(arg.constData()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const QByteArray log = QFile::encodeName(logPath);
    // Opened in the child before the program starts, so under this process's own user even when
    // pkexec then gains root rights; the log can thus be read back.
    posix_spawn_file_actions_addopen(&actions, 1, log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of output 1: both outputs then share one file position and do not
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, args.front(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A signal can interrupt the wait. Without the retry, an installation still running would
    // count as failed and its folder would be removed under it.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

DaemonInstaller::DaemonInstaller(HelperClient& helper, HelperLayout layout, DaemonTimings timings, Options options)
    : _helper(helper), _layout(std::move(layout)), _timings(timings), _options(options)
{
}

// Installs at most once per call, and only after a failed connection. If the installation fails,
// for instance because the user refuses root rights, it returns false without polling.
bool DaemonInstaller::ensureHelper()
{
    if (_helper.isConnected() || _helper.connect())
        return true;
    if (!installDaemon())
        return false;
    // With 20 polls and an interval of 250 ms, the pauses alone add up to 5 seconds before giving
    // up.
    for (int poll = 0; poll < _timings.installPolls; ++poll) {
        // A socket file may be a stale one of a stopped daemon: only a
        // connection tells.
        if (QFileInfo::exists(_helper.socketPath()) && (_helper.isConnected() || _helper.connect()))
            return true;
        std::this_thread::sleep_for(_timings.pollInterval);
    }
    // Catches a daemon that came up during the last pause, and gives one try even when the number
    // of polls is 0.
    return _helper.connect();
}

bool DaemonInstaller::hasBundle() const
{
    return QFileInfo(_layout.sourceDir).isDir();
}

bool DaemonInstaller::installDaemon()
{
    if (!hasBundle()) {
        qCWarning(lcRunner, "[installer] no helper bundle at %s", qPrintable(_layout.sourceDir));
        return false;
    }
    const auto script = installScript();
    if (!script) {
        qCWarning(lcRunner, "[installer] a path holds a line break; nothing installed");
        return false;
    }
    return runPrivileged(*script);
}

// Only composes the text and changes nothing on disk. The order of the steps matters: folders,
// programs and data come first, then the service files, and the restart last, when all that the
// daemon needs is in place.
std::optional<QString> DaemonInstaller::installScript() const
{
    for (const QString& path :
         {_layout.sourceDir, _layout.supportDir, _layout.unitPath(), _layout.propertyListPath()}) {
        if (holdsLineBreak(path))
            return std::nullopt;
    }
    const QString source = _layout.sourceDir + u'/';
    const QString bin = _layout.binDir() + u'/';
    const auto q = &DaemonInstaller::shellQuoted;
    const QString unitName = QString::fromLatin1(HelperLayout::kLabel) + QStringLiteral(".service");

    QString s;
    // The first failing command ends the script with its status, which runPrivileged() reports,
    // except where "|| true" follows.
    s += QStringLiteral("set -e\n"
                        "umask 022\n");
    s += QStringLiteral("mkdir -p %1 %2\n").arg(q(_layout.binDir()), q(_layout.runDir()));
    // A new file (inode) under the old name: a running daemon keeps the
    // file it was started from, the next start gets the new one.
    s += QStringLiteral("install_binary_atomic() {\n"
                        "  local tmp=\"$2.new.$$\"\n"
                        "  cp \"$1\" \"$tmp\"\n"
                        "  chown root:root \"$tmp\"\n"
                        "  chmod 755 \"$tmp\"\n"
                        "  mv -f \"$tmp\" \"$2\"\n"
                        "}\n");
    // Takes the content from standard input. The temporary file lies beside its target, so mv is a
    // rename and a reader finds either the old file or the complete new one.
    s += QStringLiteral("write_root_file() {\n"
                        "  local tmp=\"$1.new.$$\"\n"
                        "  cat > \"$tmp\"\n"
                        "  chown root:root \"$tmp\"\n"
                        "  chmod 644 \"$tmp\"\n"
                        "  mv -f \"$tmp\" \"$1\"\n"
                        "}\n");
    for (const QString& name : kExecutables)
        s += QStringLiteral("install_binary_atomic %1 %2\n").arg(q(source + name), q(bin + name));
    for (const QString& name : kDataFiles) {
        s += QStringLiteral("cp -f %1 %2\n").arg(q(source + name), q(bin + name));
        s += QStringLiteral("chown root:root %1\n").arg(q(bin + name));
    }
    // The closing "|| true" also covers a failed chown, so neither command can end the script.
    for (const QString& name : kRuleSets)
        s += QStringLiteral("cp -f %1 %2 2>/dev/null && chown root:root %2 || true\n")
                 .arg(q(source + name), q(bin + name));
    s += QStringLiteral("mkdir -p %1 %2\n")
             .arg(q(QFileInfo(_layout.propertyListPath()).path()), q(QFileInfo(_layout.unitPath()).path()));
    // All values go in through one arg() call, so a "%1" inside a path or text is not replaced in
    // turn, as it would be with chained calls. "%3%2" has nothing in between: the text must end
    // with a line break, or the end word would not stand on its own line.
    s += QStringLiteral("write_root_file %1 <<'%2'\n%3%2\n")
             .arg(q(_layout.propertyListPath()), kHereDocEnd, propertyListText(_layout));
    s += QStringLiteral("write_root_file %1 <<'%2'\n%3%2\n").arg(q(_layout.unitPath()), kHereDocEnd, unitText(_layout));
    // One line with the uid from the options, written before the restart so that the new daemon
    // starts with the file in place.
    s += QStringLiteral("printf '%s\\n' %1 | write_root_file %2\n")
             .arg(QString::number(_options.runnerUid), q(_layout.allowedUidFile()));
    // Makes systemd read the unit just written; without it, the restart of a known service would
    // use the old definition.
    s += QStringLiteral("systemctl daemon-reload\n");
    s += QStringLiteral("systemctl enable %1\n").arg(unitName);
    // As with any start, whether the daemon came up is seen by its socket.
    s += QStringLiteral("systemctl restart %1 || true\n").arg(unitName);
    return s;
}

// The command line and the log paths need different escaping: ExecStart is split into words, so a
// support folder "/a b" must be quoted to stay one argument, while an output path is taken whole.
// The text ends with a line break, as the here-document requires.
QString DaemonInstaller::unitText(const HelperLayout& layout)
{
    const QString daemon = layout.binDir() + QStringLiteral("/orbvane-helper");
    return QStringLiteral("[Unit]\n"
                          "Description=Halvora Connect helper\n"
                          "After=network.target\n"
                          // Kept alive however often it ends.
                          "StartLimitIntervalSec=0\n"
                          "\n"
                          "[Service]\n"
                          "Type=simple\n"
                          "ExecStart=%1 --support-dir %2\n"
                          "Restart=always\n"
                          "RestartSec=1\n"
                          "StandardOutput=append:%3\n"
                          "StandardError=append:%4\n"
                          "\n"
                          "[Install]\n"
                          "WantedBy=multi-user.target\n")
        .arg(systemdWord(daemon, false), systemdWord(layout.supportDir, true),
             systemdPath(layout.runDir() + QStringLiteral("/daemon.out.log")),
             systemdPath(layout.runDir() + QStringLiteral("/daemon.err.log")));
}

QString DaemonInstaller::propertyListText(const HelperLayout& layout)
{
    // Paths may hold characters that XML reserves: "a&b" is written as "a&amp;b". The label is a
    // constant and goes in as it is.
    const auto xml = [](const QString& text) { return text.toHtmlEscaped(); };
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                          "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                          "<plist version=\"1.0\">\n"
                          "<dict>\n"
                          "\t<key>Label</key>\n"
                          "\t<string>%1</string>\n"
                          "\t<key>ProgramArguments</key>\n"
                          "\t<array>\n"
                          "\t\t<string>%2</string>\n"
                          "\t</array>\n"
                          "\t<key>RunAtLoad</key>\n"
                          "\t<true/>\n"
                          "\t<key>KeepAlive</key>\n"
                          "\t<true/>\n"
                          "\t<key>StandardErrorPath</key>\n"
                          "\t<string>%3</string>\n"
                          "\t<key>StandardOutPath</key>\n"
                          "\t<string>%4</string>\n"
                          "</dict>\n"
                          "</plist>\n")
        .arg(QString::fromLatin1(HelperLayout::kLabel), xml(layout.binDir() + QStringLiteral("/orbvane-helper")),
             xml(layout.runDir() + QStringLiteral("/daemon.err.log")),
             xml(layout.runDir() + QStringLiteral("/daemon.out.log")));
}

// Inside single quotes the shell expands nothing, so only the quote itself needs care: it's
// becomes 'it'\''s'. An empty text becomes '', which still counts as an argument.
QString DaemonInstaller::shellQuoted(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Blocks until the script ends and returns true only for exit status 0. Once the private folder
// exists, every return is preceded by cleanUp(), which removes the script and the log with it.
bool DaemonInstaller::runPrivileged(const QString& script)
{
    QByteArray folderName = QFile::encodeName(QDir::tempPath() + QStringLiteral("/orbvane-install-XXXXXX"));
    // mkdtemp makes the folder 0700: nobody else can swap the script
    // between writing and running it.
    if (!::mkdtemp(folderName.data())) {
        qCWarning(lcRunner, "[installer] cannot make a private folder in %s", qPrintable(QDir::tempPath()));
        return false;
    }
    const QString folder = QFile::decodeName(folderName);
    const QString scriptPath = folder + QStringLiteral("/install.sh");
    const QString logPath = folder + QStringLiteral("/install.log");
    const auto cleanUp = [&] { QDir(folder).removeRecursively(); };

    QSaveFile file(scriptPath);
    const QByteArray text = script.toUtf8();
    // The size is compared in UTF-8 bytes, not characters. QSaveFile puts the file under its name
    // only at commit(), so a partly written script is not left there to be run.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        qCWarning(lcRunner, "[installer] cannot write %s", qPrintable(scriptPath));
        cleanUp();
        return false;
    }
    std::vector<QByteArray> argv;
    // With runAsRoot, bash is started directly; otherwise pkexec goes in front and asks for the
    // rights.
    if (!_options.runAsRoot) {
        const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
        if (pkexec.isEmpty()) {
            qCWarning(lcRunner, "[installer] pkexec not found; cannot gain root rights");
            cleanUp();
            return false;
        }
        argv.push_back(QFile::encodeName(pkexec));
    }
    // The script is an argument to bash, so it needs no execute permission of its own.
    argv.push_back(QByteArrayLiteral("/bin/bash"));
    argv.push_back(QFile::encodeName(scriptPath));
    const int status = runProgram(argv, logPath);
    if (status != 0) {
        QFile log(logPath);
        // Only the last 2000 bytes are logged, where the failing command's output stands. This
        // must come before cleanUp() deletes the log. Status -1 means that the program did not
        // start, could not be waited for or was killed.
        const QByteArray output = log.open(QIODevice::ReadOnly) ? log.readAll().right(2000) : QByteArray();
        qCWarning(lcRunner, "[installer] installation failed (status %d): %s", status, output.constData());
    }
    cleanUp();
    return status == 0;
}

} // namespace orbvane
