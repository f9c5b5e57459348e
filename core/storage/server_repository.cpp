/*
 * Loads the stored server array into entries, applies a change to that list and writes the whole
 * array back under its one preference key. An entry holds either a parsed server or the raw text
 * of an element that could not be parsed; write() serializes the first kind afresh and copies the
 * second unchanged. The writing operations all go through readEntries() and then write(), so a
 * stored text that is not a JSON array makes them throw before anything is replaced.
 */
#include "core/storage/server_repository.h"

#include "core/storage/preference_keys.h"
#include "core/storage/preference_store.h"
#include "core/util/format_error.h"
#include "core/util/json_qstring.h"
#include "core/util/log_categories.h"

#include <cstddef>

namespace orbvane {

namespace {

using json = nlohmann::ordered_json;

// The texts of the top-level elements of a JSON array already known to be
// well formed, so an element can be written back exactly as it was read.
QList<QByteArray> arrayElementTexts(const QByteArray& text)
{
    // Finds the element boundaries by counting brackets: `[{"a":"x,y"},2]` gives `{"a":"x,y"}` and
    // `2`, because the first comma is inside a string and the second is at depth 1.
    QList<QByteArray> elements;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Brackets, commas and escaped quotes within a string must not move the depth or end an
        // element. The escape flag covers exactly one character, so `\\"` ends the string while
        // `\"` does not.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth == 1 && c == '[') {
                start = i + 1;
                continue;
            }
            break;
        case ']':
        case '}':
            if (--depth == 0) {
                // In well-formed JSON the last piece is empty only for an array without elements,
                // which must yield no texts.
                const auto element = text.mid(start, i - start).trimmed();
                if (!element.isEmpty())
                    elements.push_back(element);
                return elements;
            }
            break;
        case ',':
            if (depth == 1) {
                elements.push_back(text.mid(start, i - start).trimmed());
                start = i + 1;
            }
            break;
        default:
            break;
        }
    }
    return elements;
}

} // namespace

ServerRepository::ServerRepository(PreferenceStore& preferences) : _preferences(preferences) {}

void ServerRepository::reportUnreadable(const Entry& entry, const char* why) const
{
    // Every operation reads the list again, so without this check the same element would be logged
    // each time. The key is the stored text: an element whose text changes is reported anew.
    if (_reported.contains(entry.raw))
        return;
    _reported.insert(entry.raw);
    // The element may hold passwords and keys: name it by id only.
    qCWarning(lcStorage,
              "servers: skipping a stored server this version cannot read (id \"%s\"): %s; it is kept as stored",
              qPrintable(entry.id.value_or(QStringLiteral("?"))), why);
}

std::vector<ServerRepository::Entry> ServerRepository::readEntries() const
{
    const QString stored = _preferences.value(prefkeys::kServers);
    if (stored.isEmpty())
        return {};
    const QByteArray text = stored.toUtf8();
    json list;
    try {
        list = json::parse(text.constData(), text.constData() + text.size());
    } catch (const json::exception&) {
        throw FormatError(QStringLiteral("The stored server list is not JSON"));
    }
    if (!list.is_array())
        throw FormatError(QStringLiteral("The stored server list is not a JSON array"));

    const auto texts = arrayElementTexts(text);
    std::vector<Entry> entries;
    entries.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        Entry entry;
        // Scanned texts and parsed elements are paired by index. The fallback keeps the element's
        // content but not its original spacing.
        entry.raw = i < size_t(texts.size()) ? texts[qsizetype(i)] : QByteArray::fromStdString(list[i].dump());
        const auto& element = list[i];
        // The id is taken before the full parse, so that add(), update() and remove() can still
        // match an element that serverFromJson() rejects.
        if (element.is_object() && element.contains("id") && element["id"].is_string())
            entry.id = element["id"].get<QString>();
        try {
            entry.server = serverFromJson(element);
            entry.id = serverId(*entry.server);
        } catch (const std::exception& e) {
            // A failure costs this element alone: the entry is still added, with its raw text and
            // no server.
            reportUnreadable(entry, e.what());
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

ServerList ServerRepository::serversOf(const std::vector<Entry>& entries)
{
    ServerList servers;
    for (const auto& entry : entries)
        if (entry.server)
            servers.push_back(*entry.server);
    return servers;
}

ServerList ServerRepository::getAll() const
{
    return serversOf(readEntries());
}

QCoro::Task<ServerList> ServerRepository::write(std::vector<Entry> entries)
{
    QByteArray text = "[";
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0)
            text += ',';
        // A readable server is rewritten from its model even when the operation did not touch it.
        text += entries[i].server ? QByteArray::fromStdString(serverToJson(*entries[i].server).dump()) : entries[i].raw;
    }
    text += ']';
    co_await _preferences.setValue(prefkeys::kServers, QString::fromUtf8(text));
    co_return serversOf(entries);
}

QCoro::Task<void> ServerRepository::save(ServerList servers)
{
    const auto stored = readEntries();
    std::vector<Entry> entries;
    for (const auto& server : servers)
        entries.push_back(Entry{.server = server, .raw = {}, .id = serverId(server)});
    // Going up through the old indexes puts each unreadable element back where it was, or at the
    // end of a shorter list. With X unreadable in [A, X, B], saving [B] gives [B, X].
    for (size_t i = 0; i < stored.size(); ++i)
        if (!stored[i].server)
            entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(qMin(i, entries.size())), stored[i]);
    co_await write(std::move(entries));
}

QCoro::Task<ServerList> ServerRepository::add(Server server)
{
    auto entries = readEntries();
    const auto id = serverId(server);
    // An entry without an id matches nothing, not even an empty id. A match may be an unreadable
    // element, whose raw text is then replaced by the new server.
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it != entries.end())
        *it = Entry{.server = server, .raw = {}, .id = id};
    else
        entries.push_back(Entry{.server = server, .raw = {}, .id = id});
    co_return co_await write(std::move(entries));
}

QCoro::Task<ServerList> ServerRepository::update(Server server)
{
    auto entries = readEntries();
    const auto id = serverId(server);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == id; });
    if (it != entries.end())
        *it = Entry{.server = server, .raw = {}, .id = id};
    co_return co_await write(std::move(entries));
}

QCoro::Task<ServerList> ServerRepository::remove(QString id)
{
    auto entries = readEntries();
    std::erase_if(entries, [&](const Entry& e) { return e.id == id; });
    co_return co_await write(std::move(entries));
}

} // namespace orbvane
