/*
 * Builds the template properties dialog in code: controls, layout and the lists behind its two
 * combo boxes. The constructor creates the data sources, places the controls, binds the export
 * format list and then calls FormCreate, which binds the category list to a table looked up by
 * name in dmMain. A click on OK and an Enter key that reaches the form both go through btnOkClick,
 * so the name check covers both. Two free functions translate between a check box state and a
 * value that can be 1, 0 or null.
 */
#include "frmReportSettings.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DataSource.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

namespace vorn {

namespace {

// Gives null when dmMain does not exist yet as well as when it has no such table, so a caller must
// be ready to work without the reference book.
TdxMemData *CentralTable(const QString &name)
{
    return dmMain ? dmMain->FindComponent<TdxMemData>(name) : nullptr;
}

} // namespace

QVariant CheckBoxValue(const TcxCheckBox &box)
{
    switch (box.checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::Unchecked:
        return 0;
    // The undetermined state becomes an invalid QVariant, for which isNull is true, so
    // SetCheckBoxValue can bring the same state back on a three-state box.
    default:
        return {};
    }
}

// Null survives only on a three-state box. On a two-state one it falls to the second branch, where
// toInt gives 0, so the box shows unticked and reads back as 0. Only 1 ticks the box: a value of 2
// or -1 shows as unticked too.
void SetCheckBoxValue(TcxCheckBox &box, const QVariant &value)
{
    if (value.isNull() && box.isTristate())
        box.setCheckState(Qt::PartiallyChecked);
    else
        box.setCheckState(value.toInt() == 1 ? Qt::Checked : Qt::Unchecked);
}

TfrmReportSettings::TfrmReportSettings(TComponent *owner) : TModalForm(owner)
{
    SetName(QStringLiteral("frmReportSettings"));
    SetCaption(QStringLiteral("Свойства шаблона"));
    SetBorderStyle(bsDialog);

    mdReportExportFormat = new TdxMemData(this);
    mdReportExportFormat->SetName(QStringLiteral("mdReportExportFormat"));
    mdReportExportFormat->CreateField(QStringLiteral("Id"), ftInteger);
    mdReportExportFormat->CreateField(QStringLiteral("Value"), ftString, 30)
        .SetDisplayLabel(QStringLiteral("Формат отчета"));
    mdReportExportFormat->Open();
    // The numbers are the keys the combo box works with when this table is its source; the texts
    // are only shown. A format can be renamed freely, but a new number changes what a chosen
    // format means to the caller.
    const std::pair<int, const char16_t *> formats[] = {
        {1, u"Excel"},
        {2, u"FastReport"},
        {3, u"Excel и FastReport"},
        {4, u"Plaintext (html, xml, txt)"},
        {5, u"Предпросмотр FastReport"},
    };
    for (const auto &[id, value] : formats)
        mdReportExportFormat->AppendRecord({id, QString::fromUtf16(value)});
    mdReportExportFormat->First();
    dsReportExportFormat = new TDataSource(this);
    dsReportExportFormat->SetName(QStringLiteral("dsReportExportFormat"));
    dsTemplateCategories = new TDataSource(this);
    dsTemplateCategories->SetName(QStringLiteral("dsTemplateCategories"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(10, 10, 10, 10);
    lblTemplateName =
        MakeLabel(this, this, QStringLiteral("lblTemplateName"), QStringLiteral("Название шаблона"));
    edtTemplateName = MakeControl<TcxTextEdit>(this, this, QStringLiteral("edtTemplateName"));
    lblTemplateCategory =
        MakeLabel(this, this, QStringLiteral("lblTemplateCategory"), QStringLiteral("Категория отчета"));
    dleTemplateCategory = MakeControl<TcxLookupComboBox>(this, this, QStringLiteral("dleTemplateCategory"));
    lblReportExportFormat =
        MakeLabel(this, this, QStringLiteral("lblReportExportFormat"), QStringLiteral("Формат отчета"));
    dleReportExportFormat =
        MakeControl<TcxLookupComboBox>(this, this, QStringLiteral("dleReportExportFormat"));
    cbRunOnceForGroup = MakeControl<TcxCheckBox>(this, this, QStringLiteral("cbRunOnceForGroup"));
    cbRunOnceForGroup->SetCaption(QStringLiteral("Выполнять один раз для группы"));
    // The box starts undetermined, so CheckBoxValue gives null for it until a value is set or the
    // user clicks it.
    cbRunOnceForGroup->setTristate(true);
    cbRunOnceForGroup->setCheckState(Qt::PartiallyChecked);
    cbTemplateVersion2 = MakeControl<TcxCheckBox>(this, this, QStringLiteral("cbTemplateVersion2"));
    cbTemplateVersion2->SetCaption(QStringLiteral("Использовать тип шаблона 2"));
    lblRevision = MakeLabel(this, this, QStringLiteral("lblRevision"), QStringLiteral("Версия шаблона: "));
    lRevision = MakeLabel(this, this, QStringLiteral("lRevision"), QString());
    lblDescription =
        MakeLabel(this, this, QStringLiteral("lblDescription"), QStringLiteral("Описание шаблона"));
    edtDescription = MakeControl<TcxMemo>(this, this, QStringLiteral("edtDescription"));
    edtDescription->Properties()->SetScrollBars(ssVertical);
    btnOk = MakeControl<TcxButton>(this, this, QStringLiteral("btnOk"));
    btnOk->SetCaption(QStringLiteral("OK"));
    btnOk->SetNativeStyle(true);
    btnCancel = MakeControl<TcxButton>(this, this, QStringLiteral("btnCancel"));
    btnCancel->SetCaption(QStringLiteral("Отмена"));
    btnCancel->SetNativeStyle(true);
    // Cancel closes through its modal result alone. OK gets none here, because btnOkClick has to
    // accept the name first.
    btnCancel->SetModalResult(mrCancel);

    grid->addWidget(lblTemplateName, 0, 0);
    grid->addWidget(edtTemplateName, 0, 1, 1, 2);
    grid->addWidget(lblTemplateCategory, 1, 0);
    grid->addWidget(dleTemplateCategory, 1, 1, 1, 2);
    grid->addWidget(lblReportExportFormat, 2, 0);
    grid->addWidget(dleReportExportFormat, 2, 1, 1, 2);
    grid->addWidget(cbRunOnceForGroup, 3, 0, 1, 3);
    grid->addWidget(cbTemplateVersion2, 4, 0, 1, 3);
    auto *revision = new QHBoxLayout;
    revision->addWidget(lblRevision);
    revision->addWidget(lRevision);
    revision->addStretch();
    grid->addLayout(revision, 5, 0, 1, 3);
    grid->addWidget(lblDescription, 6, 0, 1, 3);
    grid->addWidget(edtDescription, 7, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    grid->addLayout(buttons, 8, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    btnOk->setMinimumWidth(80);
    btnCancel->setMinimumWidth(80);

    // The server's reference book of template types names the formats it
    // knows; the built-in five serve a server without it.
    auto *exportFormat = dleReportExportFormat->Properties();
    if (TdxMemData *types = CentralTable(QStringLiteral("mddirQB_TEMPLATE_TYPES"))) {
        dsReportExportFormat->SetDataSet(types);
        exportFormat->SetKeyFieldNames(QStringLiteral("QB_TEMPLATE_TYPE_ID"));
        exportFormat->SetListFieldNames(QStringLiteral("QB_TEMPLATE_TYPE"));
    } else {
        // The built-in table calls its fields differently, so the data set and both field names
        // are switched together; names from the other branch would not exist in this table.
        dsReportExportFormat->SetDataSet(mdReportExportFormat);
        exportFormat->SetKeyFieldNames(QStringLiteral("Id"));
        exportFormat->SetListFieldNames(QStringLiteral("Value"));
    }
    exportFormat->SetListSource(dsReportExportFormat);

    btnOk->OnClick = [this](TComponent *sender) { btnOkClick(sender); };
    resize(440, 340);
    // Called by hand once dleTemplateCategory and dsTemplateCategories exist, since it uses both.
    FormCreate(this);
    // Centres on the part of the screen free of task bars, and must follow resize because rect()
    // supplies the dialog's half size. With 1920 by 1040 free from the origin and a 440 by 340
    // dialog, (959, 519) minus (219, 169) gives (740, 350).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Runs inside the constructor, so a missing category book is reported before the dialog is shown.
// The dialog is still built then, with a category list that has no data set behind it.
void TfrmReportSettings::FormCreate(TComponent *)
{
    auto *category = dleTemplateCategory->Properties();
    category->SetKeyFieldNames(QStringLiteral("TEMPLATE_CATEGORY_ID"));
    category->SetListFieldNames(QStringLiteral("TEMPLATE_CATEGORY"));
    category->SetListSource(dsTemplateCategories);
    TdxMemData *categories = CentralTable(QStringLiteral("mddirTEMPLATE_CATEGORIES"));
    if (!categories) {
        UiPort().ShowMessage(QStringLiteral("Не найден справочник \"TEMPLATE_CATEGORIES\"!!!"));
        return;
    }
    dsTemplateCategories->SetDataSet(categories);
}

void TfrmReportSettings::btnOkClick(TComponent *)
{
    // Trimming serves the test only: a name of blanks is refused, while blanks around a real name
    // stay in the control as typed.
    if (edtTemplateName->Text().trimmed().isEmpty()) {
        UiPort().MessageBox(QStringLiteral("Название шаблона не может быть пустым"),
                            QStringLiteral("Ограничение"), MB_ICONERROR);
        edtTemplateName->SetFocus();
        return;
    }
    SetModalResult(mrOk);
}

// Receives only the keys that the focused control did not take itself. Enter and Escape end here
// and are not passed on to TModalForm.
void TfrmReportSettings::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Clicking the button, rather than setting the modal result, keeps the check for an empty
        // name in the path.
        btnOk->Click();
        return;
    case Qt::Key_Escape:
        btnCancel->Click();
        return;
    default:
        TModalForm::keyPressEvent(event);
    }
}

} // namespace vorn
