#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbvane {

// One image of a web archive, as downloaded.
struct MhtPart {
    QString url; // also its Content-Location
    QString mime;
    QByteArray bytes;
    friend bool operator==(const MhtPart&, const MhtPart&) = default;
};

// The single-file web archive (".mht", MIME multipart/related) that pasted
// pages are kept as: the HTML unchanged, then one base64 part per image
// named by the address the HTML uses. Lines end with LF only.
class MhtArchive {
public:
    static inline const QString kBoundary = QStringLiteral("----=_TeskMHT_Part");
    static constexpr int kBase64Line = 76;

    // Image addresses of HTML in document order without repeats: each
    // <img>'s src and the first candidate of its srcset, resolved against
    // SOURCE_URL; "data:" and anything not http or https left out.
    static QStringList imageUrlsOf(const QString& html, const std::optional<QString>& sourceUrl);
    // Base64 in lines of 76 characters joined by LF, without a final LF.
    static QString base64Lines(const QByteArray& bytes);
    // The boundary: the fixed one unless something the archive holds (the
    // HTML, the page's address, a part) holds it, then the fixed one with a
    // random suffix that none of them holds.
    static QString boundaryFor(const QString& html, const QList<MhtPart>& parts,
                               const std::optional<QString>& sourceUrl = std::nullopt);
    // The archive's bytes (UTF-8).
    static QByteArray write(const QString& html, const std::optional<QString>& sourceUrl, const QList<MhtPart>& parts);
};

} // namespace orbvane
