// The editor of a template's plain-text layout ("Редактор текста"): the
// layout text, and a tree of the report's data sets and their fields from
// which a double click inserts a placeholder at the caret. Saving writes the
// layout file in Windows-1251 or as UTF-8 with its byte-order mark. It also
// stands in for the visual designer of printer layouts, which the program
// does not have; there it previews the text being edited.
#pragma once

#include "Form.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn {

class TDataSource;
class TLabel;
class TMemo;
class TPanel;
class TSpeedButton;
class TcxDBTreeList;
class TdxMemData;

class TfrmPlainTextEditor : public TForm {
    Q_OBJECT
public:
    explicit TfrmPlainTextEditor(TComponent *owner = nullptr);

    TPanel *pnlTop;
    TLabel *lblHeading;
    TSpeedButton *btnMySave;
    TSpeedButton *cxButton1;
    // Shown only when Preview is set.
    TSpeedButton *btnPreview;
    TMemo *memTemplate;
    TcxDBTreeList *cxDBTreeList1;
    TdxMemData *mdDatasetsTree; // id, parent_id, item
    TDataSource *dsDatasetsTree;

    // The layout file the saves replace; set before showing.
    QString FileName;
    // The placeholder a double click inserts for a tree row: a data set's
    // own row (parent 0) has no field name. Unset, it is the plain-text
    // layout's "<TEMP_VAR [PARAM.]item>"; an empty placeholder inserts
    // nothing.
    std::function<QString(const QString &dataSetName, const QString &fieldName)> Placeholder;
    // Draws the layout as the editor holds it now, saved or not; set before
    // showing. What it throws is told to the person.
    std::function<void(const QString &layoutText)> Preview;
    void SetPreview(std::function<void(const QString &layoutText)> preview);

    // Reads FileName's text (UTF-8, with or without the byte-order mark, or
    // Windows-1251) into the editor. A file that does not exist yet is a
    // layout still to be written: the editor starts empty, and the first
    // save creates it.
    void LoadFromFile(const QString &fileName);
    // One top row per data set, its fields under it: by the data sets' own
    // names, or by names given with the field names.
    void FillDatasetsTree(const QList<const TdxMemData *> &dataSets);
    void FillDatasetsTree(const QList<QPair<QString, QStringList>> &dataSets);

    void mdDatasetsTreeBeforePost(TdxMemData &dataSet);
    void cxDBTreeList1DblClick(TComponent *sender);
    // A file that cannot be written, or text the code page cannot hold,
    // leaves the file as it was and is told to the person.
    void btnMySaveClick(TComponent *sender);
    void cxButton1Click(TComponent *sender);
    void btnPreviewClick(TComponent *sender);
    // Text typed since the last load or save is not lost to the window's
    // close box: the person saves it (in the coding the file had), leaves it,
    // or goes on editing; a save that fails keeps the editor open.
    void FormCloseQuery(TComponent *sender, bool &canClose);
    void FormClose(TComponent *sender, TCloseAction &action);
    // The text differs from what the file holds since the last load or save.
    bool Modified() const;

private:
    // False when the text was not written (the person was told why).
    bool Save(bool utf8);

    // The text as last loaded or saved, and whether that was as UTF-8.
    QString FSavedText;
    bool FSavedUtf8 = false;

    int FNextTreeId = 1;
};

// Shows the editor modally and returns when it is closed (and freed). Tests
// put their own runner in place, which gets the editor instead; the runner
// returned is the previous one, empty for the window.
using TLayoutEditorRunner = std::function<void(TfrmPlainTextEditor &editor)>;
TLayoutEditorRunner SetLayoutEditorRunner(TLayoutEditorRunner runner);
void RunLayoutEditor(TfrmPlainTextEditor &editor);

// The placeholder of the plain-text layout: "<TEMP_VAR PARAM.Q1>" for a data
// set, "<TEMP_VAR FIELD>" for a field.
QString PlainTextPlaceholder(const QString &item, bool dataSetRow);
// The editor's lines as the layout file holds them: each line ended by CR LF,
// in Windows-1251 or as UTF-8 after the byte-order mark. A text whose XML
// declaration names UTF-8 is written in UTF-8 either way (without the mark
// for Windows-1251's button); one written as UTF-8 gets a declaration naming
// UTF-8. Raises a clear error naming the characters Windows-1251 has no byte
// for, rather than writing them as "?".
QByteArray EncodeLayoutText(const QString &text, bool utf8);

} // namespace vorn
