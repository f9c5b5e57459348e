#pragma once

#include "core/models/mock_location.h"
#include "features/mocklocation/geocoding_options.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace orbvane {

class HttpClient;
class TimerSource;

// Turns a typed place name into a point through a public geocoding search:
//
//   GET <base>/search?format=json&limit=1&accept-language=ru&q=<query>
//   User-Agent: Orbvane/1.0 (mock-location)
//
// The query travels only as one encoded query component, so whatever is
// typed ("&", "=", "#") stays inside q. The answer is read as data: a JSON
// list whose first object gives "display_name" (its first comma-separated
// part) and the texts "lat" and "lon". Every failure (time-out, network, a
// refused address, a status other than 200, anything unexpected in the
// answer) is "not found". One search at a time is the caller's business.
class GeocodingService {
public:
    GeocodingService(HttpClient& http, TimerSource& timers, GeocodingOptions options);

    // None for a blank query (no request is made) and on every failure.
    QCoro::Task<std::optional<MockLocation>> search(QString query);

    // The search address for an already trimmed, non-empty QUERY.
    static QUrl searchUrl(const QString& base, const QString& query);
    // The place an answer BODY names, for the trimmed QUERY; none when BODY
    // is not such an answer or its coordinates are not a point on Earth.
    static std::optional<MockLocation> readAnswer(const QByteArray& body, const QString& query);

    static constexpr const char* kUserAgent = "Orbvane/1.0 (mock-location)";

private:
    bool allowed(const QUrl& url) const;
    QCoro::Task<std::optional<MockLocation>> ask(QUrl url, QString query);

    HttpClient& _http;
    TimerSource& _timers;
    GeocodingOptions _options;
};

} // namespace orbvane
