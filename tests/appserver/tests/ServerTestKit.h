// What the protocol tests of the test application server share: a packet
// filled by a function, and a copy of the fixture folder a test may edit.
#pragma once

#include "Fixtures.h"
#include "Packer.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <functional>

namespace vorn::test {

inline QByteArray PacketOf(const std::function<void(TPacker &)> &fill)
{
    QByteArray body;
    TPacker packer(&body);
    packer.AutoUpdate = false;
    fill(packer);
    packer.GetPacket();
    return body;
}

// Copies the default fixture folder, with its subfolders, into to; the
// file that could not be copied, or an empty text.
inline QString CopyDefaultFixtures(const QString &to)
{
    const QString from = QString::fromStdString(DefaultFixturesFolder());
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return target;
    }
    return {};
}

} // namespace vorn::test
