#pragma once

#include <QString>
#include <QStringList>

namespace orbvane {

class HttpRequest;
class HttpResponse;

// One request as the WebDAV methods see it, after the pipeline.
struct DavRequest {
    HttpRequest& http;
    HttpResponse& response;
    QString canonicalRoot; // the served root with links resolved
    QString requestRoot;   // the root, or the share's folder below it
    QStringList segments;  // safe segments of the request path
    QString path;          // the file-system path
    QString prefix;        // "X-Forwarded-Prefix", or empty
    bool readOnly = false;
    // Asked through a folder share (the relay marks it, or a share folder
    // is the request root): no trash, no sync index.
    bool share = false;
};

} // namespace orbvane
