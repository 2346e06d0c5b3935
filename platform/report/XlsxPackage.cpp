#include "XlsxPackage.h"

#include "DataFolder.h"
#include "UiPort.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <zip.h>

#include <cstdio>
#include <stdexcept>

namespace vorn {
namespace {

[[noreturn]] void Fail(const QString &text)
{
    throw std::runtime_error(text.toStdString());
}

// A conversion that has not ended by then never will: a first start of the
// converter on a loaded machine takes a few seconds.
constexpr int ConversionTimeoutMs = 120000;

QByteArray ReadWhole(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Шаблон %1 не открывается: %2").arg(fileName, file.errorString()));
    return file.readAll();
}

bool IsZip(const QByteArray &data)
{
    return data.startsWith("PK\x03\x04");
}

bool IsCompoundFile(const QByteArray &data)
{
    return data.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

// The conversion takes seconds on a loaded machine: where a person waits
// for it (the program's own thread with a UI port), she is told what runs
// and the windows stay painted. False when it ran out of time.
bool WaitForConverter(QProcess &converter, const QString &layoutFile)
{
    const QCoreApplication *application = QCoreApplication::instance();
    if (!HasUiPort() || !application || QThread::currentThread() != application->thread())
        return converter.waitForFinished(ConversionTimeoutMs);
    QElapsedTimer elapsed;
    elapsed.start();
    bool finished = false;
    WaitFor(QStringLiteral("Макет %1 переводится в формат .xlsx…\nЭто делается один раз для "
                           "каждого макета и может занять несколько секунд.")
                .arg(QFileInfo(layoutFile).fileName()),
            [&] {
                finished = converter.waitForFinished(0) || converter.state() == QProcess::NotRunning;
                return finished || elapsed.elapsed() >= ConversionTimeoutMs;
            });
    return finished;
}

// Runs the converter over a copy of the layout under a name of our own, in
// a folder of its own with its own profile and home, so that neither the
// layout's name nor a converter the person has open can change what it
// does; returns the ".xlsx" it wrote.
QByteArray Convert(const QByteArray &layout, const QString &layoutFile)
{
    const QString program = LayoutConverterProgram();
    if (program.isEmpty())
        Fail(
            QStringLiteral("Шаблон %1 в формате Excel 97-2003 не прочитать: не найдена программа LibreOffice "
                           "(soffice), которая переводит его в формат .xlsx")
                .arg(layoutFile));
    QTemporaryDir work(QDir(PrivateTempFolder()).filePath(QStringLiteral("convert-XXXXXX")));
    if (!work.isValid())
        Fail(QStringLiteral("Нет временной папки для шаблона %1").arg(layoutFile));
    const QDir folder(work.path());
    QFile copy(folder.filePath(QStringLiteral("layout.xls")));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(layout) != layout.size() || !copy.flush())
        Fail(QStringLiteral("Шаблон %1 не скопирован во временную папку").arg(layoutFile));
    copy.close();
    folder.mkpath(QStringLiteral("home"));
    folder.mkpath(QStringLiteral("out"));

    // The converter now and then dies on its way up on a loaded machine (its
    // first start, making its profile): a second run then converts.
    QString failure;
    for (int attempt = 0; attempt < 2; ++attempt) {
        QProcess converter;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), folder.filePath(QStringLiteral("home")));
        environment.insert(QStringLiteral("TMPDIR"), work.path());
        converter.setProcessEnvironment(environment);
        converter.setWorkingDirectory(work.path());
        converter.setProcessChannelMode(QProcess::MergedChannels);
        converter.start(program, {QStringLiteral("-env:UserInstallation=")
                                      + QUrl::fromLocalFile(folder.filePath(QStringLiteral("profile")))
                                            .toString(QUrl::FullyEncoded),
                                  QStringLiteral("--headless"), QStringLiteral("--invisible"),
                                  QStringLiteral("--norestore"), QStringLiteral("--nologo"),
                                  QStringLiteral("--nodefault"), QStringLiteral("--nolockcheck"),
                                  QStringLiteral("--convert-to"),
                                  QStringLiteral("xlsx:Calc MS Excel 2007 XML"), QStringLiteral("--outdir"),
                                  folder.filePath(QStringLiteral("out")), copy.fileName()});
        if (!converter.waitForStarted(ConversionTimeoutMs))
            Fail(QStringLiteral("Программа %1 не запускается: %2").arg(program, converter.errorString()));
        if (!WaitForConverter(converter, layoutFile)) {
            converter.kill();
            converter.waitForFinished(5000);
            Fail(QStringLiteral("Шаблон %1 не переведен в формат .xlsx за %2 с")
                     .arg(layoutFile)
                     .arg(ConversionTimeoutMs / 1000));
        }
        QFile converted(folder.filePath(QStringLiteral("out/layout.xlsx")));
        const QByteArray result = converted.open(QIODevice::ReadOnly) ? converted.readAll() : QByteArray();
        if (converter.exitStatus() == QProcess::NormalExit && converter.exitCode() == 0 && IsZip(result))
            return result;
        failure = QString::fromLocal8Bit(converter.readAll()).trimmed().right(500);
    }
    Fail(QStringLiteral("Шаблон %1 не переведен в формат .xlsx: %2").arg(layoutFile, failure));
}

struct TZipCloser {
    zip_t *Zip = nullptr;
    ~TZipCloser()
    {
        if (Zip)
            zip_discard(Zip);
    }
};

} // namespace

QString LayoutConverterProgram()
{
    const QString given = qEnvironmentVariable("VORN_SOFFICE");
    if (!given.isEmpty())
        return given;
    return QStandardPaths::findExecutable(QStringLiteral("soffice"));
}

QString XlsxLayoutFile(const QString &layoutFile)
{
    const QByteArray layout = ReadWhole(layoutFile);
    if (IsZip(layout))
        return layoutFile;
    if (!IsCompoundFile(layout))
        Fail(QStringLiteral("Шаблон %1 не читается: это не книга Excel").arg(layoutFile));
    const QDir cache(QDir(PrivateTempFolder()).filePath(QStringLiteral("layouts")));
    cache.mkpath(QStringLiteral("."));
    const QString cached = cache.filePath(
        QString::fromLatin1(QCryptographicHash::hash(layout, QCryptographicHash::Sha256).toHex())
        + QStringLiteral(".xlsx"));
    if (QFile::exists(cached))
        return cached;
    const QByteArray converted = Convert(layout, layoutFile);
    // Written under a name of its own and renamed: a second program
    // converting the same layout at the same time never reads half a file.
    QFile part(cached + QStringLiteral(".%1.part").arg(QCoreApplication::applicationPid()));
    if (!part.open(QIODevice::WriteOnly) || part.write(converted) != converted.size() || !part.flush())
        Fail(QStringLiteral("Не удается записать %1").arg(part.fileName()));
    part.close();
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(cached).constData())
        != 0) {
        part.remove();
        Fail(QStringLiteral("Не удается записать %1").arg(cached));
    }
    return cached;
}

TXlsxPackage::TXlsxPackage(const QString &fileName) : FFileName(fileName)
{
    int error = 0;
    TZipCloser zip{zip_open(QFile::encodeName(fileName).constData(), ZIP_RDONLY, &error)};
    if (!zip.Zip)
        Fail(QStringLiteral("Шаблон %1 не читается: это не книга .xlsx").arg(fileName));
    const zip_int64_t count = zip_get_num_entries(zip.Zip, 0);
    // A layout is a few megabytes at most; one that unpacks to more than
    // this is not read.
    constexpr zip_uint64_t MaxUnpacked = 512u * 1024 * 1024;
    zip_uint64_t unpacked = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.Zip, zip_uint64_t(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
            || !(stat.valid & ZIP_STAT_NAME))
            Fail(QStringLiteral("Шаблон %1 не читается").arg(fileName));
        unpacked += stat.size;
        if (stat.size > MaxUnpacked || unpacked > MaxUnpacked)
            Fail(QStringLiteral("Шаблон %1 слишком велик").arg(fileName));
        TPart part{QString::fromUtf8(stat.name), QByteArray(qsizetype(stat.size), Qt::Uninitialized)};
        if (part.Name.endsWith(u'/'))
            continue;
        zip_file_t *entry = zip_fopen_index(zip.Zip, zip_uint64_t(i), 0);
        const zip_int64_t read = entry ? zip_fread(entry, part.Data.data(), stat.size) : -1;
        if (entry)
            zip_fclose(entry);
        if (read != zip_int64_t(stat.size))
            Fail(QStringLiteral("Шаблон %1 не читается: часть %2 повреждена").arg(fileName, part.Name));
        FParts.push_back(std::move(part));
    }
}

const QByteArray *TXlsxPackage::Part(const QString &name) const
{
    for (const TPart &part : FParts)
        if (part.Name == name)
            return &part.Data;
    return nullptr;
}

void TXlsxPackage::SetPart(const QString &name, QByteArray data)
{
    for (TPart &part : FParts)
        if (part.Name == name) {
            part.Data = std::move(data);
            return;
        }
    FParts.push_back({name, std::move(data)});
}

void TXlsxPackage::RemovePart(const QString &name)
{
    std::erase_if(FParts, [&](const TPart &part) { return part.Name == name; });
}

void TXlsxPackage::Save(const QString &fileName) const
{
    const QString partName = fileName + QStringLiteral(".part");
    const QByteArray path = QFile::encodeName(partName);
    int error = 0;
    TZipCloser zip{zip_open(path.constData(), ZIP_CREATE | ZIP_TRUNCATE, &error)};
    auto fail = [&](const char *reason) {
        const QString text = QStringLiteral("Файл %1 не записан: %2")
                                 .arg(fileName, QString::fromUtf8(zip.Zip ? zip_strerror(zip.Zip) : reason));
        if (zip.Zip)
            zip_discard(std::exchange(zip.Zip, nullptr));
        QFile::remove(partName);
        Fail(text);
    };
    if (!zip.Zip)
        fail("не создается");
    for (const TPart &part : FParts) {
        // The buffers live as long as the package, past zip_close.
        zip_source_t *source =
            zip_source_buffer(zip.Zip, part.Data.constData(), zip_uint64_t(part.Data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(zip.Zip, part.Name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            fail("");
        }
        // Level 1: a sheet of many rows comes out about a fifth larger than
        // at the default level, in a quarter of the time.
        zip_set_file_compression(zip.Zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 1);
    }
    if (zip_close(zip.Zip) != 0)
        fail("");
    zip.Zip = nullptr;
    if (std::rename(path.constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(partName);
        Fail(QStringLiteral("Файл %1 не записан: его заменить нельзя").arg(fileName));
    }
}

} // namespace vorn
