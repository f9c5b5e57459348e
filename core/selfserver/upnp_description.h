#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// One service element of a router's device description, as written.
struct UpnpServiceEntry {
    // The trimmed text of its first serviceType child.
    QString serviceType;
    // The trimmed text of its first controlURL child; none without one.
    std::optional<QString> controlUrl;

    friend bool operator==(const UpnpServiceEntry&, const UpnpServiceEntry&) = default;
};

// Reads the little the UPnP client needs from XML a LAN device sends (its
// device description and its SOAP answers). That XML is untrusted: a
// document type declaration is refused before any entity of it could be
// expanded, nesting deeper than kMaxDepth is refused, and only the text of
// the wanted elements is kept, so what one answer costs grows with its
// size and never beyond. Element names are compared as written, without
// namespace resolution, as routers write them.
class UpnpDescription {
public:
    // A real description nests about ten levels.
    static constexpr int kMaxDepth = 32;

    // The service elements at any depth, in document order; none for XML
    // that is not well formed, declares a document type or nests too deep.
    static std::optional<QList<UpnpServiceEntry>> services(const QByteArray& body);
    // The trimmed texts of every element named NAME, in document order;
    // none as above.
    static std::optional<QStringList> texts(const QByteArray& body, const QString& name);
};

} // namespace orbvane
