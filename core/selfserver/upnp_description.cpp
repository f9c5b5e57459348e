#include "core/selfserver/upnp_description.h"

#include "core/util/log_categories.h"

#include <QXmlStreamReader>

#include <functional>

namespace orbvane {
namespace {

// Sees each element as it opens (name and depth from 1; it answers whether
// the element's text is wanted) and as it closes (with that text, all
// descendant text joined and trimmed, when it was wanted). The descendants
// of a wanted element are part of its text, never elements of their own.
struct ElementVisitor {
    std::function<bool(QStringView name, int depth)> open;
    std::function<void(QStringView name, int depth, const std::optional<QString>& text)> close;
};

// One pass over BODY; false for XML that is not well formed, declares a
// document type or nests too deep.
bool readElements(const QByteArray& body, const ElementVisitor& visitor)
{
    QXmlStreamReader reader(body);
    reader.setNamespaceProcessing(false);
    int depth = 0;
    // The depth of the wanted element being read (0: none), and its text.
    int collecting = 0;
    QString text;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Refused before any of its entities could be expanded.
            qCInfo(lcNet, "UPnP: refused an answer that declares a document type");
            return false;
        case QXmlStreamReader::StartElement:
            if (++depth > UpnpDescription::kMaxDepth) {
                qCInfo(lcNet, "UPnP: refused an answer nested deeper than %d levels", UpnpDescription::kMaxDepth);
                return false;
            }
            if (collecting == 0 && visitor.open(reader.qualifiedName(), depth)) {
                collecting = depth;
                text.clear();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (collecting == 0 || collecting == depth) {
                visitor.close(reader.qualifiedName(), depth,
                              collecting == depth ? std::optional<QString>(text.trimmed()) : std::nullopt);
                collecting = 0;
            }
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (collecting != 0)
                text += reader.text();
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

} // namespace

std::optional<QList<UpnpServiceEntry>> UpnpDescription::services(const QByteArray& body)
{
    QList<UpnpServiceEntry> services;
    // The depth of the service element being read (0: none).
    int serviceDepth = 0;
    bool typeSeen = false;
    const ElementVisitor visitor{
        [&](QStringView name, int depth) {
            if (serviceDepth == 0) {
                if (name == QLatin1String("service")) {
                    serviceDepth = depth;
                    typeSeen = false;
                    services.append(UpnpServiceEntry{});
                }
                return false;
            }
            // Only the service's own children count, the first of each name.
            if (depth != serviceDepth + 1)
                return false;
            if (name == QLatin1String("serviceType"))
                return !typeSeen;
            return name == QLatin1String("controlURL") && !services.last().controlUrl;
        },
        [&](QStringView name, int depth, const std::optional<QString>& text) {
            if (depth == serviceDepth) {
                serviceDepth = 0;
            } else if (text && name == QLatin1String("serviceType")) {
                services.last().serviceType = *text;
                typeSeen = true;
            } else if (text) {
                services.last().controlUrl = *text;
            }
        },
    };
    if (!readElements(body, visitor))
        return std::nullopt;
    return services;
}

std::optional<QStringList> UpnpDescription::texts(const QByteArray& body, const QString& name)
{
    QStringList texts;
    const ElementVisitor visitor{
        [&name](QStringView element, int) { return element == name; },
        [&texts](QStringView, int, const std::optional<QString>& text) {
            if (text)
                texts.append(*text);
        },
    };
    if (!readElements(body, visitor))
        return std::nullopt;
    return texts;
}

} // namespace orbvane
