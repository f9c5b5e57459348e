#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

namespace orbvane {

// Header fields in arrival order; names compare without regard to case.
class HttpHeaders {
public:
    void add(const QByteArray& name, const QByteArray& value);
    // Replaces every field of that name by one.
    void set(const QByteArray& name, const QByteArray& value);
    void remove(const QByteArray& name);
    bool contains(const QByteArray& name) const;
    qsizetype count(const QByteArray& name) const;
    // The first field of that name, or an empty value.
    QByteArray value(const QByteArray& name) const;
    const QList<QPair<QByteArray, QByteArray>>& fields() const { return _fields; }
    qsizetype size() const { return _fields.size(); }

private:
    QList<QPair<QByteArray, QByteArray>> _fields;
};

} // namespace orbvane
