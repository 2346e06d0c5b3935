// The description of the database held by the client and the lookups the rest
// of the program asks it. A load builds a new description aside and swaps it
// in whole, so a reader on another thread never sees half of one.
#pragma once

#include "StringListFast.h"
#include "TableInfo.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace vorn {

class TdxMemData;

// 1 when a is greater, 0 when equal, -1 otherwise (also when either is a NaN).
int CompareDoubles(double a, double b);

// One complete, immutable description: the tables in mddirTABLES order with
// their fields, references and triggers, the reference list by
// Table_Reference_ID, and the indexes by id and name.
class TDBDescription {
public:
    TDBDescription() = default;
    // Takes the tables in their list order (with fields and triggers) and the
    // references in any order. References of a table that is not described stay
    // in the reference list and the link index but belong to no table.
    TDBDescription(std::vector<TTableInfo> tables, std::vector<TTableReference> references);

    TDBDescription(const TDBDescription &) = delete;
    TDBDescription &operator=(const TDBDescription &) = delete;

    const std::vector<TTableInfo> &Tables() const { return FTables; }
    const std::vector<TTableReference> &References() const { return FReferences; }

    const TTableInfo *FindTable(double tableId) const;
    // The name index: A-Z fold, nothing else.
    const TTableInfo *FindTableByName(const QString &name) const;
    // The first field, reference or link reference with that key in its index.
    const TFldInfo *FindField(double fieldId) const;
    const TTableReference *FindReference(double referenceId) const;
    const TTableReference *FindLinkReference(double masterFieldId) const;

private:
    std::vector<TTableInfo> FTables;
    std::vector<TTableReference> FReferences;
    std::vector<const TTableInfo *> FTableIndex;     // by Table_ID
    TStringListFast<const TTableInfo *> FNameIndex;  // Table_Name, A-Z folded
    std::vector<const TFldInfo *> FFieldIndex;       // by Table_Field_ID
    std::vector<const TTableReference *> FLinkIndex; // by Master_Field_ID
};

// The description every lookup reads; an empty one before the first load.
std::shared_ptr<const TDBDescription> CurrentDBDescription();
// Puts a whole description in place of the current one. The one it replaces is
// kept until the next swap, so a pointer taken just before a reload still
// points at memory of a description. What keeps pointers longer (a form built
// from the description) holds the description itself: TTableForm and the
// engine's THookData take CurrentDBDescription() when they are made.
void SetDBDescription(std::shared_ptr<const TDBDescription> description);

// Builds the description from the reference books mddirTABLES,
// mddirTABLES_FIELDS, mddirTABLES_REFERENCES, mddirSYSTEM_TRIGGERS and
// mddirDIRECTORIES and swaps it in. A missing required column raises the data
// set's error and leaves the current description as it was. The data sets'
// current rows move; their controls hear nothing until the load is over.
void LoadDBDescription(TdxMemData &tables, TdxMemData &fields, TdxMemData &references,
                       TdxMemData &systemTriggers, TdxMemData &directories);

// Lookups on the current description. Every pointer stays valid until the
// next load but one; code that keeps one longer asks its own description
// instead. What is not described answers null, 0 or empty text.
const TTableInfo *GetTableInfo(double tableId);
// By the name index (A-Z fold), then by the table list (A-Z and А-Я fold).
double GetTableIDByName(const QString &tableName);
QString GetTableNameByID(double tableId);
QString GetPrimaryKeyField(double tableId);
double GetPrimaryKeyFieldID(double tableId);
const TFldInfo *GetFieldInfo(double fieldId);
// Field names are compared as they are: callers pass upper case.
const TFldInfo *GetFieldInfoByName(const QString &fieldName, double tableId);
double GetFieldIDByName(const QString &fieldName, double tableId);
QString GetFieldNameByID(double fieldId);
QString GetFieldFormatByName(const QString &fieldName, double tableId);
int GetFieldDataType(double fieldId);
const TTableReference *GetLinkReferenceByField(double fieldId);
double GetLinkedTableID(double fieldId);
const TTableReference *GetTableReferenceByID(double referenceId);
// The table's own sub-table reference of type 1 shown in the parent form.
const TTableReference *GetSubTableReference(double tableId, double foreignTableId);
const TTableReference *GetReferenceShownBeforeField(const TTableInfo *table, double fieldId);
// Mode 0: the first reference starting at table id; mode 1: the first whose
// master field is id.
const TTableReference *FindTableReference(double id, int mode);
// The lowest Table_Reference_Id among the rows of the references data set
// (mddirTABLES_REFERENCES) joining the two tables; 0 when none. The data set's
// current row is kept.
double GetTableReferenceID(double masterTableId, double foreignTableId, TdxMemData &references);
// Whether the server keeps the text of the table's field (a name, any case)
// as 8-bit Windows-1251 text, where a character that code page lacks would
// come back as "?": the one judgement of a field's kind that record forms,
// reference-book editors and designers share. Its word is the field type of
// the rows or the reference book of the table the server sent; until it has
// sent some, a one-line text (data type 1) is taken for 8-bit text, as the
// client's own data sets keep the table's texts, and a long text (2) for
// Unicode, as the record's packet carries it. Without a table (a parameter
// form) or a described field, text is Unicode.
bool FieldKeepsAnsiText(double tableId, const QString &fieldName);
// The same for a field of that data type not (yet) described.
bool FieldKeepsAnsiText(double tableId, const QString &fieldName, int dataTypeId);
// True when some field of the table holds the table id of a dynamic link in this field.
bool IsTableIDField(double tableId, double fieldId);
// The presentation of a link (Link_Object_Class_ID): the field's own code, else
// the code of the table its link reference points at, else the table's own.
int GetLinkObjectClassID(const QString &fieldName, double linkTableId, double tableId);

// What a described text field keeps of a text: 8-bit Windows-1251 text or
// any character, and how many characters (0: no limit). A long text keeps
// any character, another text 8-bit text, unless the server sent the
// table's column otherwise, as the record forms' editors of the field
// judge it. None for a field the description does not hold as a text.
struct TDescribedText {
    bool Ansi = false;
    int MaxLength = 0;
};
std::optional<TDescribedText> DescribedTextKeeping(double tableId, const QString &fieldName);
// The words that refuse a text the described field cannot keep whole (its
// characters first, then its length), naming the field by caption; empty
// when the field keeps it or is not described as a text.
QString DescribedTextRefusal(double tableId, const QString &fieldName, const QString &caption,
                             const QString &text);

} // namespace vorn
