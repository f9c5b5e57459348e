/*
 * Holds the runner's settings as one JSON object in memory and mirrors it to a file. The
 * constructor loads that file once; from then on the getters look only at _values, and each setter
 * changes _values first and then has save() write the whole object out again. The typed value()
 * and setValue() overloads only unwrap the key's stored name and pass it to the getters and
 * setters that take a string.
 */
#include "runner/runner_defaults.h"

#include "runner/runner_log_category.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace orbvane {

QString RunnerDefaults::defaultPath()
{
    const auto dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("com.halvoraconnect.app.runner.json"));
}

RunnerDefaults::RunnerDefaults(QString path) : _path(std::move(path))
{
    load();
}

void RunnerDefaults::load()
{
    QFile file(_path);
    // On a first start _values simply stays the empty object of its initialiser.
    if (!file.exists())
        return;
    // One written before it was kept private becomes so now.
    if ((file.permissions() & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                                QFileDevice::WriteUser)) != QFileDevice::Permissions())
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcRunner, "[runner-defaults] cannot read %s: %s", qPrintable(_path), qPrintable(file.errorString()));
        return;
    }
    const QByteArray data = file.readAll();
    file.close();
    // The last argument turns parse exceptions off: malformed or empty text gives a discarded
    // value, which fails is_object() just as a valid array or number does.
    auto parsed = nlohmann::ordered_json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (parsed.is_object()) {
        _values = std::move(parsed);
        return;
    }
    // The time in the name keeps the files of separate failures apart, since QFile::rename() does
    // not overwrite an existing file.
    const QString aside = _path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    qCWarning(lcRunner, "[runner-defaults] %s is not a JSON object, moved to %s", qPrintable(_path), qPrintable(aside));
    QFile::rename(_path, aside);
}

bool RunnerDefaults::value(const PreferenceKey<bool>& key) const
{
    return getBool(key.bareName()).value_or(key.fallback);
}

std::optional<QString> RunnerDefaults::value(const PreferenceKey<std::optional<QString>>& key) const
{
    return getString(key.bareName());
}

bool RunnerDefaults::setValue(const PreferenceKey<bool>& key, bool value)
{
    return setBool(key.bareName(), value);
}

bool RunnerDefaults::setValue(const PreferenceKey<std::optional<QString>>& key, const QString& value)
{
    return setString(key.bareName(), value);
}

std::optional<bool> RunnerDefaults::getBool(const QString& key) const
{
    const auto it = _values.find(key.toStdString());
    // Nothing is converted: a stored 1 or "true" is no boolean, so value() then answers with the
    // key's fallback.
    if (it == _values.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<QString> RunnerDefaults::getString(const QString& key) const
{
    const auto it = _values.find(key.toStdString());
    if (it == _values.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<nlohmann::ordered_json> RunnerDefaults::getJson(const QString& key) const
{
    const auto it = _values.find(key.toStdString());
    // Unlike the typed getters, a stored null counts as present here and comes back as a JSON
    // null.
    if (it == _values.end())
        return std::nullopt;
    return *it;
}

bool RunnerDefaults::setJson(const QString& key, const nlohmann::ordered_json& value)
{
    // A new key goes to the end and a known one keeps its place, as ordered_json holds insertion
    // order. The new value stays in memory even when save() fails.
    _values[key.toStdString()] = value;
    return save();
}

bool RunnerDefaults::setBool(const QString& key, bool value)
{
    _values[key.toStdString()] = value;
    return save();
}

bool RunnerDefaults::setString(const QString& key, const QString& value)
{
    _values[key.toStdString()] = value.toStdString();
    return save();
}

bool RunnerDefaults::remove(const QString& key)
{
    // Removing an absent key is a success and leaves the file untouched.
    if (_values.erase(key.toStdString()) == 0)
        return true;
    return save();
}

bool RunnerDefaults::save() const
{
    const std::string text = _values.dump(2) + "\n";
    QDir().mkpath(QFileInfo(_path).absolutePath());
    // QSaveFile collects the text in a temporary file that replaces the old one only at commit(),
    // so a failure in any step below keeps the previous settings. The permissions are narrowed
    // before the first byte is written.
    QSaveFile file(_path);
    // Only the user reads the runner's settings.
    if (file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        file.write(text.data(), qint64(text.size())) == qint64(text.size()) && file.commit())
        return true;
    qCWarning(lcRunner, "[runner-defaults] cannot write %s: %s", qPrintable(_path), qPrintable(file.errorString()));
    return false;
}

} // namespace orbvane
