// Fixture tables: readable text files that the tests and the test application
// server turn into in-memory data sets.
//
// One file per table, named after its data set ("mddirTABLES.tsv"), UTF-8.
// Empty lines and lines starting with "#" are comments. The first other line
// names the columns, separated by tabs, each as name:type with type one of
//   string, widestring (optionally with a size: "string(40)"; 255 otherwise),
//   memo, widememo, integer, largeint, float, currency, boolean, date, time,
//   datetime, blob.
// Every further line is a row of exactly one cell per column, separated by
// tabs. A column written with a leading "-" ("-CLAIM_ID:float") is one the
// server marks hidden. An empty cell is NULL; numbers use "."; dates read
// "dd.mm.yyyy hh:nn:ss"; booleans 1 or 0; "\t", "\n", "\r" and "\\" stand
// for a tab, a line break, a carriage return and a backslash.
#pragma once

#include <QString>

#include <memory>

namespace vorn {
class TComponent;
class TdxMemData;
} // namespace vorn

namespace vorn::test {

// The source tree's folder of fixtures (tests/fixtures).
QString FixturesDir();

// Replaces the data set's fields and rows by the table of the text. Malformed
// text raises std::runtime_error naming the source and the line.
void LoadFixtureTable(TdxMemData &dataSet, const QString &text,
                      const QString &source = QStringLiteral("text"));
// One file as a data set named after the file's base name.
std::unique_ptr<TdxMemData> ReadFixtureTable(const QString &filePath);
// Every *.tsv of the folder as a data set owned by owner and named after its
// file, as the central data module holds them.
void ReadFixtureTables(const QString &folder, TComponent *owner);

} // namespace vorn::test
