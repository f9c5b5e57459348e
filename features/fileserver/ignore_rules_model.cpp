/*
 * Edits the ignore rules of one shared folder and publishes a whole new view after each change.
 * load() fixes the folder and reads its text, setText() changes that text in memory, and save()
 * writes it back. Saving is gated by the view's own saveEnabled, so save() does nothing before
 * load() has run.
 */
#include "features/fileserver/ignore_rules_model.h"

#include "core/fileserver/file_server_controller.h"
#include "core/util/atomic_file.h"

#include <QFile>
#include <QFileInfo>

namespace orbvane {

IgnoreRulesModel::IgnoreRulesModel(const FileServerPanelDeps& deps, AppLocalizations texts, QObject* parent)
    : ValueNotifier(IgnoreRulesView(), parent), _watch(deps.core, deps.activeSlotId), _texts(std::move(texts))
{
    publishView();
}

QString IgnoreRulesModel::rulesPath(const QString& root)
{
    // Either slash counts as a separator: "C:\share\" gives "C:\share\.stignore", and "/srv/share"
    // gives "/srv/share/.stignore".
    const bool separated = root.endsWith(QLatin1Char('/')) || root.endsWith(QLatin1Char('\\'));
    return root + (separated ? QString() : QStringLiteral("/")) + QStringLiteral(".stignore");
}

void IgnoreRulesModel::load()
{
    // The folder is remembered here, so save() writes to the folder that was read even if the
    // slot's settings change meanwhile.
    _root = _watch.state().config.rootPath;
    if (!_root.isEmpty()) {
        QFile file(rulesPath(_root));
        // A missing file is no error: the text stays empty and the editor starts blank.
        if (file.exists()) {
            if (file.open(QIODevice::ReadOnly))
                _text = QString::fromUtf8(file.readAll());
            else
                _unreadable = true;
        }
    }
    _loaded = true;
    publishView();
}

void IgnoreRulesModel::setText(const QString& text)
{
    if (_unreadable)
        return;
    _text = withoutNewTabs(_text, text);
    publishView();
}

QString IgnoreRulesModel::withoutNewTabs(const QString& before, const QString& after)
{
    // The edit is what lies between the common start and the common end;
    // tabs outside it were already there (read from the file) and stay.
    const qsizetype shorter = std::min(before.size(), after.size());
    // Example: "a<tab>b" edited to "a<tab>b<tab>c" gives head 3 and tail 0, so the inserted part
    // is "<tab>c" and the result "a<tab>bc".
    qsizetype head = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    qsizetype tail = 0;
    // The limit keeps the two runs from overlapping in repeated text: "aa" to "aaa" gives head 2
    // and tail 0, not 2 and 2.
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    QString inserted = after.mid(head, after.size() - head - tail);
    if (!inserted.contains(QLatin1Char('\t')))
        return after;
    return after.left(head) + inserted.remove(QLatin1Char('\t')) + after.right(tail);
}

QCoro::Task<void> IgnoreRulesModel::save()
{
    if (!state().saveEnabled)
        co_return;
    // Published before the write, so saveEnabled is off and a listener that calls save() again
    // gets nowhere.
    _saving = true;
    publishView();
    const QString path = rulesPath(_root);
    bool saved = true;
    if (_text.trimmed().isEmpty()) {
        // exists() follows links and is false for a dangling one, hence the second test. With
        // nothing there to remove, the save counts as done.
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            saved = QFile::remove(path);
    } else {
        QString body = _text;
        if (!body.endsWith(QLatin1Char('\n')))
            body += QLatin1Char('\n');
        saved = writeFileAtomically(path, body.toUtf8()).has_value();
    }
    _saving = false;
    publishView();
    emit snack(saved ? _texts.fsIgnoreRulesSaved() : _texts.fsIgnoreRulesSaveError());
    co_return;
}

void IgnoreRulesModel::publishView()
{
    IgnoreRulesView view;
    view.loaded = _loaded;
    view.noFolder = _loaded && _root.isEmpty();
    view.text = _text;
    view.saving = _saving;
    view.unreadable = _unreadable;
    view.saveEnabled = _loaded && !_root.isEmpty() && !_saving && !_unreadable;
    publish(view);
}

} // namespace orbvane
