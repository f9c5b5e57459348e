#include "core/http/http_headers.h"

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

QByteArray HttpHeaders::value(const QByteArray& name) const
{
    for (const auto& field : _fields)
        if (sameName(field.first, name))
            return field.second;
    return {};
}

} // namespace orbvane
