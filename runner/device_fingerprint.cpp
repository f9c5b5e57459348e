/*
 * Maps a machine-id text to a UUID string, or to nothing as soon as the text fails a check. The
 * hex digits are decoded to a 16-byte key before hashing.
 */
#include "runner/device_fingerprint.h"

#include <QFile>
#include <QMessageAuthenticationCode>

#include <cctype>

namespace orbvane {
namespace {

std::optional<QByteArray> idBytes(const QByteArray& hex)
{
    if (hex.size() != 32)
        return std::nullopt;
    // fromHex() skips characters that are not hex digits, so without this check a stray one would
    // silently give a shorter key.
    for (const char c : hex) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return std::nullopt;
    }
    return QByteArray::fromHex(hex);
}

} // namespace

std::optional<QString> DeviceFingerprint::fromMachineIdFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return fromMachineId(file.read(64).trimmed());
}

std::optional<QString> DeviceFingerprint::fromMachineId(const QByteArray& machineId)
{
    const auto key = idBytes(machineId);
    // An all-zero id is systemd's "not set yet", shared by every such machine.
    if (!key || *key == QByteArray(16, '\0'))
        return std::nullopt;
    const QByteArray appId = QByteArray::fromHex(kAppId);
    QByteArray id = QMessageAuthenticationCode::hash(appId, *key, QCryptographicHash::Sha256).left(16);
    // Version and variant bits: 0xAB in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
    id[6] = char((id[6] & 0x0F) | 0x40);
    id[8] = char((id[8] & 0x3F) | 0x80);
    const QByteArray hex = id.toHex().toUpper();
    return QString::fromLatin1(hex.mid(0, 8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-' +
                               hex.mid(20, 12));
}

} // namespace orbvane
