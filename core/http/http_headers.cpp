/*
 * Keeps header fields in a plain list searched from the front, with one shared comparison of
 * names; add() lets a name repeat, while set() leaves a single field.
 */
#include "core/http/http_headers.h"

#include <algorithm>

namespace orbvane {
namespace {

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

void HttpHeaders::add(const QByteArray& name, const QByteArray& value)
{
    _fields.append({name, value});
}

void HttpHeaders::set(const QByteArray& name, const QByteArray& value)
{
    // The new field goes to the end of the list, not to the place of the one it replaces.
    remove(name);
    add(name, value);
}

void HttpHeaders::remove(const QByteArray& name)
{
    _fields.removeIf([&](const auto& field) { return sameName(field.first, name); });
}

bool HttpHeaders::contains(const QByteArray& name) const
{
    for (const auto& field : _fields)
        if (sameName(field.first, name))
            return true;
    return false;
}

qsizetype HttpHeaders::count(const QByteArray& name) const
{
    return std::count_if(_fields.begin(), _fields.end(),
                         [&](const auto& field) { return sameName(field.first, name); });
}

// An empty result can also mean a field that came with an empty value; contains() tells the two
// apart.
QByteArray HttpHeaders::value(const QByteArray& name) const
{
    for (const auto& field : _fields)
        if (sameName(field.first, name))
            return field.second;
    return {};
}

} // namespace orbvane
