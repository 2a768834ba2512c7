#include "core/mediafingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

QString CMediaFingerprint::HashFileHead(const QString& mediaPath) const
{
    if (mediaPath.isEmpty() || !QFileInfo(mediaPath).isFile())
        return {};
    QFile media(mediaPath);
    if (!media.open(QIODevice::ReadOnly))
        return {};
    QByteArray head;
    // A read may deliver less than asked before the end; keep reading until the head is whole.
    while (head.size() < kHeadBytes) {
        const QByteArray part = media.read(kHeadBytes - head.size());
        if (part.isEmpty()) {
            if (media.error() != QFileDevice::NoError)
                return {};
            break;
        }
        head += part;
    }
    return QString::fromLatin1(QCryptographicHash::hash(head, QCryptographicHash::Sha1).toHex());
}
