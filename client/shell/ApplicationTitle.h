// The application title and the main window caption built from it: the
// product's full name, the server part set after each connection, and the
// program's version and file time.
#pragma once

#include <QString>

namespace vorn {

inline constexpr auto ProductFullName = "Vorn";

// The title: the product's full name and one blank at start, with a server
// part "(Сервер - "…")" after a connection. Any thread may read or set it;
// the application's display name follows it.
QString ApplicationTitle();
void SetApplicationTitle(const QString &title);

// "(Версия 1.0.0.0 от dd.mm.yyyy hh:nn:ss)" of the program file.
QString VersionCaptionPart();

// The title followed by the version part, as the main window shows it.
QString MainWindowCaption();

// The caption a running instance connected to that server shows right
// after start-up: the bare title, the server part, the version part.
QString MainWindowCaptionForServer(const QString &serverName);

} // namespace vorn
