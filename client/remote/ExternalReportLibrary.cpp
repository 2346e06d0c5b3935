/*
 * Loads one report library at a time with dlopen and calls its exports by name. Load passes the
 * name through IsBareFileName and then the folder and the file through UnsafeFileReason before any
 * library code runs. The calling methods look their entry up through Export on each call, so they
 * return false until a Load has succeeded and again after Release. The plug-in folder override is
 * shared by the whole process.
 */
#include "ExternalReportLibrary.h"

#include "Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorn {

namespace {

QString &PluginFolderOverride()
{
    static QString folder;
    return folder;
}

} // namespace

void TExternalReportLibrary::SetPluginFolder(const QString &folder)
{
    // cleanPath drops a trailing slash, so Load can append "/" and the file name.
    PluginFolderOverride() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString TExternalReportLibrary::UnsafeFileReason(const QString &path)
{
    // stat follows symbolic links, so owner and mode are those of the target.
    struct stat info {};
    if (stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("\"%1\" cannot be examined: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    // Code loaded into the program runs with the user's rights: nobody but
    // the user or root may have been able to put it there.
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return QStringLiteral("\"%1\" belongs to neither root nor the user").arg(path);
    // Mode 0755 passes; 0775 is refused for its group write bit.
    if (info.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("\"%1\" is writable by others than its owner").arg(path);
    return {};
}

QString TExternalReportLibrary::PluginFolder()
{
    if (!PluginFolderOverride().isEmpty())
        return PluginFolderOverride();
#ifdef VORN_REPORT_PLUGIN_DIR
    return QDir::cleanPath(QStringLiteral(VORN_REPORT_PLUGIN_DIR));
#else
    // A program at /opt/vorn/bin/client gives /opt/vorn/lib/vorn/reports.
    const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir::cleanPath(QFileInfo(program).absolutePath() + QStringLiteral("/../lib/vorn/reports"));
#endif
}

bool TExternalReportLibrary::IsBareFileName(const QString &fileName)
{
    // Two dots are refused anywhere, so "a..b.so" fails too.
    return !fileName.isEmpty() && !fileName.contains(QLatin1Char('/'))
           && !fileName.contains(QLatin1Char('\\')) && !fileName.contains(QLatin1String(".."))
           && !fileName.contains(QChar(0));
}

bool TExternalReportLibrary::Load(const QString &fileName)
{
    // Releasing first means a failed Load leaves no library loaded, not the previous one.
    Release();
    FErrorText.clear();
    if (!IsBareFileName(fileName)) {
        FErrorText =
            QStringLiteral("Refused report library name \"%1\": only a file name is allowed").arg(fileName);
        WriteLog("TExternalReportLibrary::Load", FErrorText, llError);
        return false;
    }
    const QString path = PluginFolder() + QLatin1Char('/') + fileName;
    // The folder is checked as well, since whoever can write to it could replace a file that
    // passes.
    for (const QString &checked : {PluginFolder(), path}) {
        if (const QString reason = UnsafeFileReason(checked); !reason.isEmpty()) {
            FErrorText = QStringLiteral("Refused report library: ") + reason;
            WriteLog("TExternalReportLibrary::Load", FErrorText, llError);
            return false;
        }
    }
    // RTLD_NOW makes a library with unresolved functions fail here rather than in the middle of a
    // report. The slash in the path keeps dlopen from searching the system's library folders.
    FHandle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!FHandle) {
        const char *reason = dlerror();
        FErrorText = reason ? QString::fromLocal8Bit(reason) : QStringLiteral("cannot load ") + path;
        WriteLog("TExternalReportLibrary::Load", FErrorText, llError);
        return false;
    }
    return true;
}

void TExternalReportLibrary::Release()
{
    if (FHandle)
        dlclose(FHandle);
    // Clearing the handle lets the destructor call Release again without a second dlclose.
    FHandle = nullptr;
}

void *TExternalReportLibrary::Export(const QString &name) const
{
    // With a null handle dlsym could search the program's own symbols instead of failing.
    if (!FHandle || name.isEmpty())
        return nullptr;
    return dlsym(FHandle, name.toUtf8().constData());
}

bool TExternalReportLibrary::HasExport(const QString &name) const
{
    return Export(name) != nullptr;
}

bool TExternalReportLibrary::SetDataModule(void *dataModule)
{
    const auto entry = reinterpret_cast<TSetDataModuleEntry>(Export(QStringLiteral("SetDataModule")));
    if (!entry)
        return false;
    entry(dataModule);
    return true;
}

bool TExternalReportLibrary::Run(const QString &functionName, TClientRemoteObjectStore *dynoforms,
                                 TClientStoreReports *reports, double reportId)
{
    // The cast cannot check the signature; the named export must really have this type.
    const auto entry = reinterpret_cast<TExternalReportRunEntry>(Export(functionName));
    if (!entry)
        return false;
    // The pointer is to this call's own parameter: the library must not keep it, and changes to it
    // do not reach the caller.
    entry(dynoforms, reports, &reportId);
    return true;
}

bool TExternalReportLibrary::Settings(const QString &functionName, TClientRemoteObjectStore *dynoforms,
                                      double reportId)
{
    const auto entry = reinterpret_cast<TExternalReportSettingsEntry>(Export(functionName));
    if (!entry)
        return false;
    entry(dynoforms, &reportId);
    return true;
}

} // namespace vorn
