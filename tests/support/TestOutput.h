// Where tests leave what a person looks at afterwards (pictures of windows):
// $VORN_TEST_OUTPUT, else the build's test-output folder.
#pragma once

#include <QDir>
#include <QString>

namespace vorn::test {

inline QString TestOutputFolder()
{
    const QString folder = qEnvironmentVariableIsEmpty("VORN_TEST_OUTPUT")
                               ? QStringLiteral(VORN_TEST_OUTPUT_DIR)
                               : qEnvironmentVariable("VORN_TEST_OUTPUT");
    QDir().mkpath(folder);
    return folder;
}

} // namespace vorn::test
