#include "core/files/text_preview.h"

#include "core/files/file_kinds.h"
#include "core/files/file_operation_error.h"

#include <QFile>

namespace orbvane {
namespace {

const QString kCutSuffix = QStringLiteral("\n\n… (показан первый 1 МБ)");

struct Head {
    QByteArray bytes;
    bool cut = false;
};

// The first kTextPreviewBytes of PATH.
Head readHead(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw FileOperationError(file.errorString());
    const qint64 size = file.size();
    Head head;
    head.bytes = file.read(kTextPreviewBytes);
    if (file.error() != QFileDevice::NoError)
        throw FileOperationError(file.errorString());
    head.cut = size > kTextPreviewBytes;
    return head;
}

QString decode(const Head& head)
{
    QString text = QString::fromUtf8(head.bytes);
    if (head.cut)
        text += kCutSuffix;
    return text;
}

} // namespace

QString readTextPreview(const QString& path)
{
    try {
        return decode(readHead(path));
    } catch (const FileOperationError& error) {
        return QStringLiteral("Не удалось прочитать файл: ") + error.message();
    }
}

std::optional<QString> readAutoTextPreview(const QString& path)
{
    try {
        const Head head = readHead(path);
        if (looksBinary(head.bytes))
            return std::nullopt;
        return decode(head);
    } catch (const FileOperationError&) {
        return std::nullopt;
    }
}

} // namespace orbvane
