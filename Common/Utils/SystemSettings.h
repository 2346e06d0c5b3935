// The program's settings: string values of one key, read with or without a
// cache, written through at once. The keys of the original registry live in
// settings files: the user's key in the per-user file, the machine's keys in
// the system-wide file.
#pragma once

#include <QString>

#include <mutex>
#include <stdexcept>
#include <vector>

namespace vorn {

enum class TRegistryRoot { CurrentUser, LocalMachine };

// A settings file could not be written (or a key could not be created).
class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TRegistryItem {
    QString Name;
    QString Value;
};

class TSystemSettings {
public:
    TSystemSettings(TRegistryRoot root, const QString &keyPath);
    // A store on a file of the caller's choosing (tests, tools).
    TSystemSettings(const QString &filePath, const QString &keyPath);

    QString GetValue(const QString &name) { return ReadValue(name, true); }
    QString ReadValue(const QString &name, bool useCache);
    void SetValue(const QString &name, const QString &value);

    const QString &FilePath() const { return FFilePath; }

private:
    QString FFilePath;
    QString FKeyPath;
    std::mutex FLock;
    std::vector<TRegistryItem> FCache;
};

// The key of the program's per-user settings.
inline constexpr auto ClientKeyPath = "SoftWare\\vorn\\Client";
// The key of the cryptographic provider, whose "Image Path" names its library.
inline constexpr auto CryptoProviderKeyPath =
    "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\Tumar CSP";

// The readers' defaults of the program's key (an empty value means the
// default). Values whose reader writes the default back get it written into
// the store on that first read; the others only use it. "VANTEL_PORT" and
// "MaxInflatedSizeMB" fall back to their defaults whenever they are not a
// positive number.
QString ReadSettingOrDefault(TSystemSettings &settings, const QString &name, bool useCache);

// The process-wide store on the program's key. The shell sets it at start-up;
// it stays null until then.
TSystemSettings *SystemSettings();
void SetSystemSettings(TSystemSettings *settings);

} // namespace vorn
