// The report road of a fixture folder that asks for it with the file
// "qubrix/sqlite-world" (the demo world does; the tests' fixtures do not and
// keep their canned answers): the report templates' SQL runs over an
// embedded SQLite copy of the folder's tables, and reports are made with the
// program's own report engines.
#pragma once

#include <QString>

#include <memory>

namespace vorn::test {

class TAppServer;
class TFixtureFolder;

// Whether the fixture folder asks for the report road over its rows.
bool WantsReportWorld(const QString &folder);

// Replaces the canned answers of GetDirectory, GetQueryResult, TestSQL,
// GenerateReport, CheckUserRoleRight and SaveReportToArchive. The tables ("tables/*.tsv")
// are copied into SQLite here, and a table is copied again before a query
// once its rows changed (a row saved or deleted through the table-data
// service, a file edited), so the reports see what the program saved.
// Report files need fonts: the process must have a QGuiApplication.
void InstallReportWorld(TAppServer &server, std::shared_ptr<TFixtureFolder> folder);

} // namespace vorn::test
