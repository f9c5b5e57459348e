#pragma once

#include <QString>
#include <QVariant>

#include <exception>
#include <string>

namespace orbvane {

// An error answered by the other side of a method channel: a code, an
// optional message and optional details (any codec value).
class PlatformException : public std::exception {
public:
    explicit PlatformException(QString code, QString message = {}, QVariant details = {});

    const QString& code() const { return _code; }
    const QString& message() const { return _message; }
    const QVariant& details() const { return _details; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _code;
    QString _message;
    QVariant _details;
    std::string _what;
};

// The other side has no handler for the method (or for the whole channel).
class MissingPluginException : public std::exception {
public:
    MissingPluginException(const QString& channel, const QString& method);

    const QString& channel() const { return _channel; }
    const QString& method() const { return _method; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _channel;
    QString _method;
    std::string _what;
};

} // namespace orbvane
