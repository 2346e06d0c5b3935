// The files of the table export: the rows of one read written as UTF-8 XML
// into the exchange folder, with a copy kept in the archive folder.
#pragma once

#include "DateTime.h"

#include <QString>

namespace vorn {

class TdxMemData;

// What one export file is made of besides its rows. The folders must exist;
// the file name is a bare name.
struct TExportFileTarget {
    QString ExchangeFolder;
    QString ArchiveFolder;
    QString FileName;
    QString TableName;
    double TableID = 0;
    // The rows' change-date and creation-date fields; either may be empty.
    QString ChangeField;
    QString CreateField;
};

// Writes the rows as
//   <Table Name="…" ID="…"><Fields><Field Name="…" Type="…"/>…</Fields>
//   <Rows><Row FIELD="value" …/>…</Rows></Table>
// where a row carries its non-null values only (numbers with ".", dates in
// ISO 8601, binary values in base 64). The exchange file appears whole or
// not at all. Returns the latest value of the two date fields among the rows
// written, 0 when there is none; raises std::runtime_error naming the file
// when it cannot be written, or when either folder holds a file of its name
// already, which is left as it is (nothing is then left in either folder
// under the file's name by this call).
TDateTime WriteExportFile(const TExportFileTarget &target, const TdxMemData &rows);

} // namespace vorn
