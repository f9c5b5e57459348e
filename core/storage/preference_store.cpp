/*
 * Keeps preferences in a hash that answers reads directly, and mirrors it to one JSON file. A
 * change alters the hash first, then persist() returns a task tied to the pending file write.
 * startNextWrite() snapshots the hash for a single writer thread, whose end is posted back to
 * start the next write. At most one write runs and one waits, so changes made meanwhile share the
 * waiting one. The hash, _nextWrite and _writing have no lock: calls must come from the store's
 * own thread, whose event loop starts the queued writes.
 */
#include "core/storage/preference_store.h"

#include "core/util/atomic_file.h"
#include "core/util/json_qstring.h"
#include "core/util/log_categories.h"
#include "core/util/owner_only.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace orbvane {
namespace {

nlohmann::ordered_json toJson(const QString& s)
{
    return s.toStdString();
}

// Writes the whole file; returns the error text, empty on success.
template <typename Values>
QString writeFile(const QString& path, const Values& values, const nlohmann::ordered_json& foreign)
{
    // Starting from the foreign entries cannot clash with ours, since adopt() puts only unprefixed
    // names there.
    nlohmann::ordered_json doc = foreign;
    auto keys = values.keys();
    // A hash has no stable order; sorting makes the order of our entries in the file independent
    // of it.
    keys.sort();
    for (const auto& key : keys) {
        const auto full = std::string(PreferenceStore::kKeyPrefix) + key.toStdString();
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QString>) {
                    doc[full] = toJson(v);
                } else if constexpr (std::is_same_v<T, QStringList>) {
                    auto arr = nlohmann::ordered_json::array();
                    for (const auto& s : v)
                        arr.push_back(toJson(s));
                    doc[full] = std::move(arr);
                } else {
                    // Booleans, integers and raw JSON convert as they are; the last is how entries
                    // of unsupported shapes return to the file unchanged.
                    doc[full] = v;
                }
            },
            values.value(key));
    }
    const auto text = doc.dump(2) + "\n";
    // Server passwords and keys live here: the user's alone.
    const auto written =
        writeFileAtomically(path, QByteArray::fromStdString(text), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!written) {
        qCWarning(lcStorage, "preferences: %s", qPrintable(written.error()));
        return written.error();
    }
    return {};
}

// Holds nothing of the store, which may be gone when the write ends.
QCoro::Task<void> awaitWrite(QFuture<QString> written)
{
    const QString error = co_await written;
    // The error leaves the writer thread as text and becomes an exception here, once in each task
    // that joined the write.
    if (!error.isEmpty())
        throw PreferenceWriteError(error.toStdString());
}

} // namespace

QString PreferenceStore::defaultPath()
{
    const auto dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QString::fromLatin1(kBundleId) + QStringLiteral(".json"));
}

PreferenceStore::PreferenceStore(QString path)
    : _path(std::move(path)), _writer(std::make_unique<QThreadPool>()), _events(std::make_unique<QObject>())
{
    // One writer thread: jobs run in the order they were queued.
    _writer->setMaxThreadCount(1);
    _writer->setExpiryTimeout(-1);
    load();
}

PreferenceStore::~PreferenceStore()
{
    // A running job still uses the counter and _events, so it must end before the members go.
    _writer->waitForDone();
    // Changes that had not reached a file write yet go now.
    if (_nextWrite) {
        ++_fileWrites;
        // Written on the destroying thread, because the event that would have started this write
        // is dropped with _events. Finishing the promise gives the waiting tasks their result.
        _nextWrite->addResult(writeFile(_path, _values, _foreign));
        _nextWrite->finish();
    }
}

void PreferenceStore::load()
{
    // A file written before it was kept private becomes so now.
    if (!restrictToOwner(_path))
        qCWarning(lcStorage, "preferences: cannot make %s private to this user", qPrintable(_path));
    QFile file(_path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    const auto bytes = file.readAll();
    file.close();
    // A blank file counts as an empty store, not a damaged one, so it is not moved aside.
    if (bytes.trimmed().isEmpty())
        return;
    // The last argument turns parse exceptions off: bad JSON comes back as a discarded value,
    // tested next.
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        // QFile::rename does not overwrite, so the millisecond stamp keeps an earlier set-aside
        // file from blocking this one.
        const auto aside = _path + QStringLiteral(".corrupt-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        QFile::rename(_path, aside);
        qCWarning(lcStorage, "preferences: %s is not a JSON object; moved aside to %s, starting empty",
                  qPrintable(_path), qPrintable(aside));
        return;
    }
    adopt(doc);
}

void PreferenceStore::adopt(const nlohmann::ordered_json& doc)
{
    const std::string prefix = kKeyPrefix;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const std::string& fullKey = it.key();
        // Searching backwards from position 0 can match only at the start, so this is a
        // starts-with test: "pref.fs_port" is stored as "fs_port", while "fs_port" alone is
        // foreign.
        if (fullKey.rfind(prefix, 0) != 0) {
            _foreign[fullKey] = it.value();
            continue;
        }
        const auto key = QString::fromStdString(fullKey.substr(prefix.size()));
        const auto& v = it.value();
        if (v.is_boolean()) {
            _values.insert(key, v.get<bool>());
        } else if (v.is_number_integer()) {
            // 1 is kept as an integer; 1.5 falls through to the raw JSON branch, where getInt()
            // reports a type error.
            _values.insert(key, v.get<qint64>());
        } else if (v.is_string()) {
            // An empty array passes all_of and loads as an empty list. One element that is no
            // string, as in ["a", 1], keeps the whole array as raw JSON.
            _values.insert(key, QString::fromStdString(v.get<std::string>()));
        } else if (v.is_array() && std::all_of(v.begin(), v.end(), [](const auto& e) { return e.is_string(); })) {
            QStringList list;
            for (const auto& e : v)
                list.append(QString::fromStdString(e.get<std::string>()));
            _values.insert(key, list);
        } else {
            _values.insert(key, nlohmann::ordered_json(v));
        }
    }
}

bool PreferenceStore::contains(const QString& key) const
{
    return _values.contains(key);
}

QStringList PreferenceStore::keys() const
{
    auto list = _values.keys();
    list.sort();
    return list;
}

template <typename T>
std::optional<T> PreferenceStore::get(const QString& key, const char* typeName) const
{
    const auto it = _values.constFind(key);
    if (it == _values.cend())
        return std::nullopt;
    // Types are not converted: an integer 1 read through getBool() throws instead of giving true.
    if (const auto* v = std::get_if<T>(&*it))
        return *v;
    throw PreferenceTypeError(
        QStringLiteral("preference \"%1\" is not a %2").arg(key, QString::fromLatin1(typeName)).toStdString());
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const
{
    return get<bool>(key, "bool");
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const
{
    return get<qint64>(key, "int");
}

std::optional<QString> PreferenceStore::getString(const QString& key) const
{
    return get<QString>(key, "String");
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const
{
    return get<QStringList>(key, "List<String>");
}

QString PreferenceStore::value(const ChoiceKey& key) const
{
    // A stored word outside the list stays in the store and merely reads as the fallback, but a
    // value of another type still throws from getString().
    const auto stored = getString(key.bareName());
    return stored && key.words.contains(*stored) ? *stored : key.fallback;
}

QCoro::Task<void> PreferenceStore::setValue(const ChoiceKey& key, const QString& value)
{
    return setString(key.bareName(), value);
}

QCoro::Task<void> PreferenceStore::setBool(const QString& key, bool value)
{
    return put(key, value);
}

QCoro::Task<void> PreferenceStore::setInt(const QString& key, qint64 value)
{
    return put(key, value);
}

QCoro::Task<void> PreferenceStore::setString(const QString& key, const QString& value)
{
    return put(key, value);
}

QCoro::Task<void> PreferenceStore::setStringList(const QString& key, const QStringList& value)
{
    return put(key, value);
}

QCoro::Task<void> PreferenceStore::remove(const QString& key)
{
    // Removing an absent key is no error and still asks for a file write.
    _values.remove(key);
    return persist();
}

QCoro::Task<void> PreferenceStore::put(const QString& key, Value value)
{
    // The in-memory copy changes before anything waits.
    _values.insert(key, std::move(value));
    return persist();
}

QCoro::Task<void> PreferenceStore::flush()
{
    // Each file write carries the whole hash, so success here also covers changes whose own write
    // failed earlier.
    return persist();
}

QCoro::Task<void> PreferenceStore::reload()
{
    // Changes not yet written reach the file first; a write already under
    // way is only waited for. Starting another write then would put the
    // memory copy back over what the file now says, the very thing the
    // reload is there to read.
    if (_nextWrite) {
        // The waiting write starts only after the one under way, so this waits for both. If it
        // fails, the exception leaves here before the hash is cleared, and unsaved changes stay in
        // memory.
        auto writing = persist();
        co_await std::move(writing);
    } else if (_writing) {
        auto writing = awaitWrite(_writeUnderWay);
        co_await std::move(writing);
    }
    QFile file(_path);
    // A file that is gone means no entries, whereas one that exists but cannot be opened throws.
    if (!file.exists()) {
        _values.clear();
        _foreign = nlohmann::ordered_json::object();
        co_return;
    }
    if (!file.open(QIODevice::ReadOnly))
        throw PreferenceReadError(QStringLiteral("%1: %2").arg(_path, file.errorString()).toStdString());
    const auto bytes = file.readAll();
    file.close();
    nlohmann::ordered_json doc =
        bytes.trimmed().isEmpty() ? nlohmann::ordered_json::object()
                                  : nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    // Unlike load(), this leaves a damaged file in place and reports it to the caller.
    if (doc.is_discarded() || !doc.is_object())
        throw PreferenceReadError(QStringLiteral("%1 is not a JSON object").arg(_path).toStdString());
    // Cleared only once the document has parsed, so each throw above leaves the copy whole.
    // adopt() only adds entries, so without this, keys gone from the file would survive.
    _values.clear();
    _foreign = nlohmann::ordered_json::object();
    adopt(doc);
}

QCoro::Task<void> PreferenceStore::persist()
{
    return awaitWrite(joinNextWrite());
}

QFuture<QString> PreferenceStore::joinNextWrite()
{
    // The first change opens the promise and later ones take another future of it: setBool(),
    // setInt() and remove() in one go give three tasks and one file write. While a write runs no
    // timer is needed, as its end calls startNextWrite().
    if (!_nextWrite) {
        _nextWrite = std::make_shared<QPromise<QString>>();
        _nextWrite->start();
        // Deferred to the next turn of the loop, so the rest of a burst made
        // in one go joins this write.
        if (!_writing)
            QTimer::singleShot(0, _events.get(), [this] { startNextWrite(); });
    }
    return _nextWrite->future();
}

void PreferenceStore::startNextWrite()
{
    // A write that ends with no change waiting stops the chain here.
    if (_writing || !_nextWrite)
        return;
    _writing = true;
    // Taken before the capture below empties _nextWrite. Emptying it makes the next change open a
    // new promise; joining this one would report it saved though the snapshot lacks it.
    _writeUnderWay = _nextWrite->future();
    // Snapshot now (cheap: implicitly shared); serialise and write on the
    // writer thread.
    _writer->start(
        [this, done = std::exchange(_nextWrite, nullptr), values = _values, foreign = _foreign, path = _path] {
            // On the writer thread: the values come from the captured copies, because the store's
            // own hash may be changing meanwhile.
            ++_fileWrites;
            done->addResult(writeFile(path, values, foreign));
            done->finish();
            // Posted to the store's thread, which owns _writing and _nextWrite. The promise
            // finishes first, so writesPending() can still be true just after a task completes.
            QMetaObject::invokeMethod(
                _events.get(),
                [this] {
                    _writing = false;
                    startNextWrite();
                },
                Qt::QueuedConnection);
        });
}

} // namespace orbvane
