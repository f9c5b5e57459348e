#pragma once

#include <QDateTime>
#include <QString>

namespace orbvane {

// Names a batch of files taken together: the stamp of the moment the series
// began, "_", a counter of at least two digits, and the extension
// ("…_01.jpg" … "…_99.jpg", "…_100.jpg").
class CaptureSeries {
public:
    explicit CaptureSeries(const QDateTime& local, QString ext = QStringLiteral("jpg"));

    // Advances the counter and names the next file; EXT_OVERRIDE (a video's
    // "mp4") replaces the series' extension for this one name.
    QString nextName(const QString& extOverride = {});

private:
    QString _stamp;
    QString _ext;
    int _counter = 0;
};

} // namespace orbvane
