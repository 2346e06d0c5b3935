#include "ConnectionInformation.h"

#include <QCryptographicHash>

namespace vorn {

QString SessionLogTag(const TConnectionInformation &session)
{
    if (session.PIN.isEmpty())
        return {};
    // Eight hex digits tell a log's sessions apart and give nothing away.
    const QByteArray digest = QCryptographicHash::hash(session.PIN.toUtf8(), QCryptographicHash::Sha256);
    return "PIN#" + QString::fromLatin1(digest.toHex().left(8));
}

} // namespace vorn
