// Texts the engine's tests hold to the files in tests/engine/golden.
#pragma once

#include "TestOutput.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <map>

namespace vorn::test {

// Temporary ids (negative, four digits or more) named "new1", "new2" … in
// the order they first appear, so that a text reads the same on every run.
inline QString NameTemporaryIds(const QString &text)
{
    static const QRegularExpression temporary(QStringLiteral("-\\d{4,}"));
    std::map<QString, QString> names;
    QString renamed;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = temporary.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        auto [name, inserted] = names.try_emplace(match.captured(), QString());
        if (inserted)
            name->second = QStringLiteral("new%1").arg(names.size());
        renamed += text.mid(at, match.capturedStart() - at) + name->second;
        at = match.capturedEnd();
    }
    return renamed + text.mid(at);
}

// Compares with tests/engine/golden/<name>.txt (VORN_UPDATE_GOLDEN=1 writes
// it anew; a differing text goes to the test output folder).
inline void ExpectGolden(const QString &name, const QString &text)
{
    QFile file(QDir(QStringLiteral(VORN_ENGINE_GOLDEN_DIR)).filePath(name + QStringLiteral(".txt")));
    if (qEnvironmentVariableIntValue("VORN_UPDATE_GOLDEN") == 1) {
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return;
    }
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QString expected = QString::fromUtf8(file.readAll());
    if (expected != text) {
        QFile actual(QDir(TestOutputFolder()).filePath(name + QStringLiteral(".txt")));
        if (actual.open(QIODevice::WriteOnly))
            actual.write(text.toUtf8());
    }
    EXPECT_EQ(text, expected) << name.toStdString();
}

} // namespace vorn::test
