// External report libraries: report code kept in shared libraries that the
// reference book of external reports names. They are loaded for one command
// and released after it, only from the program's own plug-in folder and only
// by a bare file name, so a name from the server can never point elsewhere.
#pragma once

#include <QString>

namespace vorn {

class TClientRemoteObjectStore;
class TClientStoreReports;

// The entry points a library may export, under the names the reference book
// gives (all but "SetDataModule").
extern "C" {
using TSetDataModuleEntry = void (*)(void *dataModule);
using TExternalReportRunEntry = void (*)(TClientRemoteObjectStore *dynoforms, TClientStoreReports *reports,
                                         double *reportId);
using TExternalReportSettingsEntry = void (*)(TClientRemoteObjectStore *dynoforms, double *reportId);
}

class TExternalReportLibrary {
public:
    TExternalReportLibrary() = default;
    ~TExternalReportLibrary() { Release(); }
    TExternalReportLibrary(const TExternalReportLibrary &) = delete;
    TExternalReportLibrary &operator=(const TExternalReportLibrary &) = delete;

    // The folder set at build time, else "../lib/vorn/reports" beside the
    // program's own folder.
    static QString PluginFolder();
    // Replaces the plug-in folder (tests); an empty one restores the built-in.
    static void SetPluginFolder(const QString &folder);
    // Why a library file, or the folder it lies in, may not be loaded: it is
    // writable by others than its owner, or owned by neither root nor the
    // user running the program. Empty when it may.
    static QString UnsafeFileReason(const QString &path);
    // A file name without any folder part and without "..".
    static bool IsBareFileName(const QString &fileName);

    // False, with ErrorText, when the name is refused, the library or the
    // plug-in folder is unsafe (UnsafeFileReason) or the library does not
    // load from the plug-in folder.
    bool Load(const QString &fileName);
    void Release();
    bool IsLoaded() const { return FHandle != nullptr; }
    const QString &ErrorText() const { return FErrorText; }
    bool HasExport(const QString &name) const;

    // Hands the library the central data module when it exports
    // "SetDataModule"; false when it does not.
    bool SetDataModule(void *dataModule);
    // Call the named export with the stores and the address of a copy of
    // the report's id; false when the library lacks the export.
    bool Run(const QString &functionName, TClientRemoteObjectStore *dynoforms, TClientStoreReports *reports,
             double reportId);
    bool Settings(const QString &functionName, TClientRemoteObjectStore *dynoforms, double reportId);

private:
    void *Export(const QString &name) const;

    void *FHandle = nullptr;
    QString FErrorText;
};

} // namespace vorn
