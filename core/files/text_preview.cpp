/*
 * Loads the head of a file and turns it into text for display. Both entry points share the reading
 * and decoding steps; read failures travel between them as exceptions and end at the entry point,
 * which turns them into a message or into no value.
 */
#include "core/files/text_preview.h"

#include "core/files/file_kinds.h"
#include "core/files/file_operation_error.h"

#include <QFile>

namespace orbvane {
namespace {

const QString kPreviewCutSuffix = QStringLiteral("\n\n… (показан первый 1 МБ)");

struct PreviewHead {
    QByteArray bytes;
    bool cut = false;
};

// The first kTextPreviewBytes of PATH.
PreviewHead readPreviewHead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOperationError(file.errorString());
    const qint64 size = file.size();
    PreviewHead head;
    head.bytes = file.read(kTextPreviewBytes);
    // A failed read and an empty file both give no bytes; only the error state tells them apart.
    if (file.error() != QFileDevice::NoError)
        throw FileOperationError(file.errorString());
    // A file of exactly 1,048,576 bytes counts as whole; one byte more adds the suffix.
    head.cut = size > kTextPreviewBytes;
    return head;
}

QString decodePreview(const PreviewHead& head)
{
    QString text = QString::fromUtf8(head.bytes);
    if (head.cut)
        text += kPreviewCutSuffix;
    return text;
}

} // namespace

QString readTextPreview(const QString& path)
{
    try {
        return decodePreview(readPreviewHead(path));
    } catch (const FileOperationError& error) {
        return QStringLiteral("Не удалось прочитать файл: ") + error.message();
    }
}

std::optional<QString> readAutoTextPreview(const QString& path)
{
    try {
        const PreviewHead head = readPreviewHead(path);
        if (looksBinary(head.bytes))
            return std::nullopt;
        return decodePreview(head);
    } catch (const FileOperationError&) {
        return std::nullopt;
    }
}

} // namespace orbvane
