#pragma once

#include <QByteArray>
#include <QString>

#include <nlohmann/json_fwd.hpp>

namespace orbvane {

class HttpRequest;

// The self-contained file manager page served for a folder opened in a
// browser: a fixed template filled per request.
class BrowserPage {
public:
    static QByteArray render(const QString& lang, const HttpRequest& request, bool readOnly);

    // The text map of the page's language: English for "en", else Russian.
    static const nlohmann::ordered_json& texts(const QString& lang);
    // The relay's device list one level above this device, or empty.
    static QString devicesAddress(const QByteArray& devicesHeader, const QString& prefix);
    // A value as a JSON string literal that is also safe inside a <script>.
    static QByteArray scriptString(const QString& value);

private:
    static const QByteArray& pageTemplate();
};

} // namespace orbvane
