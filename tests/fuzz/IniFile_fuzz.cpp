// libFuzzer target for ini files: any bytes must read without a crash or a
// hang; every value must read back under every type and write back as it
// is, and the text written must read again to the same text.
#include "IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace vorn;

namespace {

void Check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "ini file broken: %s\n", what);
        std::abort();
    }
}

QString FileName()
{
    static const QTemporaryDir folder;
    Check(folder.isValid(), "no temporary folder");
    return folder.filePath(QStringLiteral("fuzz.ini"));
}

void Write(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    Check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size(),
          "a file cannot be written");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString fileName = FileName();
    Write(fileName, QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    TMemIniFile ini(fileName);
    const QString text = ini.Text();
    for (const QString &section : ini.ReadSections()) {
        Check(ini.SectionExists(section), "a listed section is missing");
        for (const QString &ident : ini.ReadSection(section)) {
            Check(ini.ValueExists(section, ident), "a listed value is missing");
            const QString value = ini.ReadString(section, ident, QString());
            ini.ReadInteger(section, ident, 0);
            ini.ReadBool(section, ident, false);
            ini.ReadFloat(section, ident, 0);
            try {
                ini.WriteString(section, ident, value);
            } catch (const EIniFileError &) {
                continue; // a name a program could not have written
            }
            Check(ini.ReadString(section, ident, QString()) == value, "a value written back reads otherwise");
        }
    }
    Check(ini.Text() == text, "writing the values back changed the text");

    // The bytes UpdateFile writes, without its wait for the disk on every input.
    Write(fileName, text.toUtf8());
    const TMemIniFile again(fileName);
    Check(again.Text() == text, "the written file reads to another text");
    return 0;
}
