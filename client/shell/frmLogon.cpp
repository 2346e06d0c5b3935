/*
 * Asks the user for name, password, accounting delimiter and language, and hands the answers back
 * to the connection store. AskLogonDataWithDialog builds the form on the main thread, fills it
 * from the caller's values, the command line or the saved settings, shows it modally and copies
 * the fields out. Whenever the name is left, the form has the delimiters for that name read again
 * and resets the choice, so a preset delimiter has to be set after that step. The visibility of
 * the additional panel decides whether a new password is compared with its confirmation.
 */
#include "frmLogon.h"

#include "ApplicationTitle.h"
#include "ClientStoreConnectionManager.h"
#include "DataSource.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QApplication>
#include <QCoreApplication>
#include <QShortcut>
#include <QVBoxLayout>

namespace vorn {
namespace {

// Splits the application title into product and server. With the title Prog (Сервер - "main") the
// marker is found at 5: the window caption takes the text from 4 on, which keeps the space before
// the bracket, and the header label takes the 5 characters before it, trimmed to Prog. Without the
// marker the caption gets no server part and the label shows the whole title.
const QString Marker = QString::fromUtf8("(Сервер - \"");

// The top is that of the input field beside the label. The 3 pixels added bring the 17-pixel label
// roughly to the middle of the 22-pixel field.
TLabel *MakeLabel(TfrmLogon *form, TControl *parent, const QString &name, const QString &text, int top)
{
    TLabel *label = MakeControl<TLabel>(form, parent, name);
    label->SetText(text);
    label->SetBounds(12, top + 3, 130, 17);
    return label;
}

} // namespace

// The decimal number holds red in its lowest byte: 15527920 is 0xECEFF0, so red is F0, green EF
// and blue EC. The bytes therefore stand in the opposite order in the QColor. Locked fields are
// painted in this colour as well, to look like part of the window.
const QColor TfrmLogon::WindowColor(0xF0, 0xEF, 0xEC); // 15527920
const QColor TfrmLogon::HeaderColor(0xEA, 0xE9, 0xE3); // 14936554

TfrmLogon::TfrmLogon(TdxMemData *delimiters, TComponent *owner) : TModalForm(owner)
{
    SetName("frmLogon");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    SetColor(WindowColor);

    // The caption shows the server part of the application title.
    const QString title = ApplicationTitle();
    const qsizetype at = title.indexOf(Marker);
    SetCaption(QString::fromUtf8("Вход в систему")
               + (at >= 0 ? title.mid(std::max<qsizetype>(at - 1, 0)) : QString()));

    // With no table passed in, the form makes an empty one of its own, so that the data source has
    // a table for GetDelimitersProc to fill. The form owns it, and it goes with the form.
    if (!delimiters) {
        FOwnDelimiters = new TdxMemData(this);
        delimiters = FOwnDelimiters;
    }
    dsSystemDelimiter = new TDataSource(this);
    dsSystemDelimiter->SetName("dsSystemDelimiter");
    dsSystemDelimiter->SetDataSet(delimiters);
    // The language source has no table until SetLanguages is called.
    dsLanguages = new TDataSource(this);
    dsLanguages->SetName("dsLanguages");

    pnlHeader = MakeControl<TPanel>(this, this, "pnlHeader");
    pnlHeader->SetColor(HeaderColor);
    auto *icon = MakeControl<TImage>(this, pnlHeader, "imgIcon");
    icon->SetPicture(QApplication::windowIcon().pixmap(24, 24));
    icon->SetBounds(10, 7, 24, 24);
    auto *plate = MakeControl<TShape>(this, pnlHeader, "shpCaption");
    plate->SetShape(stRoundRect);
    plate->SetBrushColor(WindowColor);
    plate->SetPenColor(HeaderColor.darker(115));
    plate->SetBounds(42, 6, 344, 26);
    auto *line = MakeControl<TBevel>(this, pnlHeader, "bvlLine");
    line->SetShape(bsBottomLine);
    line->SetBounds(0, 36, 398, 2);
    lblCaption = MakeControl<TLabel>(this, pnlHeader, "lblCaption");
    const qsizetype product = title.indexOf(Marker);
    lblCaption->SetText((product >= 0 ? title.left(product) : title).trimmed());
    QFont bold = lblCaption->font();
    bold.setBold(true);
    lblCaption->setFont(bold);
    lblCaption->SetBounds(48, 10, 330, 18);

    Panel1 = MakeControl<TPanel>(this, this, "Panel1");
    lblDistinguishedName =
        MakeLabel(this, Panel1, "lblDistinguishedName", QString::fromUtf8("Отличительное имя"), 6);
    lblPassword = MakeLabel(this, Panel1, "lblPassword", QString::fromUtf8("Пароль"), 32);
    lblSystemDelimiter =
        MakeLabel(this, Panel1, "lblSystemDelimiter", QString::fromUtf8("Разделитель учета"), 58);
    lblLanguage = MakeLabel(this, Panel1, "lblLanguage", QString::fromUtf8("Язык"), 84);
    edtDistinguishedName = MakeControl<TEdit>(this, Panel1, "edtDistinguishedName");
    edtDistinguishedName->SetBounds(146, 6, 240, 22);
    edtPassword = MakeControl<TEdit>(this, Panel1, "edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->SetBounds(146, 32, 240, 22);
    dleSYSTEM_DELIMITER_ID = MakeControl<TcxLookupComboBox>(this, Panel1, "dleSYSTEM_DELIMITER_ID");
    dleSYSTEM_DELIMITER_ID->Properties()->SetListSource(dsSystemDelimiter);
    dleSYSTEM_DELIMITER_ID->Properties()->SetKeyFieldNames("System_Delimiter_ID");
    dleSYSTEM_DELIMITER_ID->Properties()->SetListFieldNames("System_Delimiter");
    dleSYSTEM_DELIMITER_ID->SetBounds(146, 58, 240, 22);
    dleLANGUAGE_ID = MakeControl<TcxLookupComboBox>(this, Panel1, "dleLANGUAGE_ID");
    dleLANGUAGE_ID->Properties()->SetListSource(dsLanguages);
    dleLANGUAGE_ID->Properties()->SetKeyFieldNames("LANG_SUPPORTED_ID");
    dleLANGUAGE_ID->Properties()->SetListFieldNames("Caption");
    dleLANGUAGE_ID->SetBounds(146, 84, 240, 22);
    // The language is not for the user to choose here; AskLogonDataWithDialog sets it and reads it
    // back from this control.
    dleLANGUAGE_ID->SetEnabled(false);

    pnlAdditional = MakeControl<TPanel>(this, this, "pnlAdditional");
    MakeLabel(this, pnlAdditional, "lblNewPassword", QString::fromUtf8("Новый пароль"), 6);
    MakeLabel(this, pnlAdditional, "lblNewPasswordConfirm", QString::fromUtf8("Подтверждение"), 32);
    edtNewPassword = MakeControl<TEdit>(this, pnlAdditional, "edtNewPassword");
    edtNewPassword->setEchoMode(QLineEdit::Password);
    edtNewPassword->SetBounds(146, 6, 240, 22);
    edtNewPasswordConfirm = MakeControl<TEdit>(this, pnlAdditional, "edtNewPasswordConfirm");
    edtNewPasswordConfirm->setEchoMode(QLineEdit::Password);
    edtNewPasswordConfirm->SetBounds(146, 32, 240, 22);
    // Whether this panel is visible is the form's only record that a password change is wanted;
    // btnAdditionalClick and btnOkClick both go by it.
    pnlAdditional->SetVisible(false);

    pnlButtons = MakeControl<TPanel>(this, this, "pnlButtons");
    btnAdditional = MakeControl<TButton>(this, pnlButtons, "btnAdditional");
    btnAdditional->SetText(QString::fromUtf8("Смена пароля..."));
    btnAdditional->SetBounds(12, 9, 120, 25);
    btnOk = MakeControl<TButton>(this, pnlButtons, "btnOk");
    btnOk->SetText("OK");
    btnOk->setDefault(true);
    btnOk->SetBounds(210, 9, 85, 25);
    btnCancel = MakeControl<TButton>(this, pnlButtons, "btnCancel");
    btnCancel->SetText(QString::fromUtf8("Отмена"));
    btnCancel->SetBounds(301, 9, 85, 25);

    Arrange();

    OnShow = [this](TComponent *) { FormShow(); };
    edtDistinguishedName->OnExit = [this](TComponent *) { edtDistinguishedNameExit(); };
    btnAdditional->OnClick = [this](TComponent *sender) { btnAdditionalClick(sender); };
    btnOk->OnClick = [this](TComponent *) { btnOkClick(); };
    btnCancel->OnClick = [this](TComponent *sender) {
        btnAdditionalClick(sender);
        SetModalResult(IDCANCEL);
    };
    // Delete empties the choice, which the store later receives as 0. A locked delimiter is left
    // alone, and setting the key to 0 marks it as handled.
    dleSYSTEM_DELIMITER_ID->OnKeyDown = [this](TComponent *, std::uint16_t &key, TShiftState) {
        if (key == VK_DELETE && !dleSYSTEM_DELIMITER_ID->Properties()->ReadOnly()) {
            dleSYSTEM_DELIMITER_ID->SetEditValue(QVariant());
            key = 0;
        }
    };
    for (TEdit *edit : {edtDistinguishedName, edtPassword, edtNewPassword, edtNewPasswordConfirm})
        connect(edit, &QLineEdit::returnPressed, this, [this] { btnOk->Click(); });
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] { btnCancel->Click(); });
    // A logon asked for during the start-up must not hide behind other windows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            ApplicationEvents1Activate();
    });
}

// The check comes first because showNormal would also bring up a form that is not being shown, for
// instance one that is built but not yet run.
void TfrmLogon::ApplicationEvents1Activate()
{
    if (!isVisible())
        return;
    showNormal();
    raise();
    activateWindow();
}

void TfrmLogon::Arrange()
{
    // The window sizes itself to its visible panels, from top to bottom.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // This constraint keeps the window at the layout's size. On showing, FormShow cuts Panel1 to
    // 85, so the height is 38 + 85 + 43 = 166, and it grows by 61 to 227 while the additional
    // panel is visible.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    const std::pair<TPanel *, int> panels[] = {
        {pnlHeader, 38}, {Panel1, 105}, {pnlAdditional, 61}, {pnlButtons, 43}};
    for (const auto &[panel, height] : panels) {
        panel->setFixedSize(398, height);
        layout->addWidget(panel);
    }
}

// Has to come before a language is set in the combo box, so that the value has a row to be found
// in.
void TfrmLogon::SetLanguages(TdxMemData *languages)
{
    dsLanguages->SetDataSet(languages);
}

bool TfrmLogon::TabStop(const TControl *control)
{
    return (control->Widget()->focusPolicy() & Qt::TabFocus) != 0;
}

// Without the tab stop the control still takes focus by mouse, because ClickFocus remains.
void TfrmLogon::SetTabStop(TControl *control, bool tabStop)
{
    control->Widget()->setFocusPolicy(tabStop ? Qt::StrongFocus : Qt::ClickFocus);
}

// Read-only state, tab stop and colour change together, so a locked delimiter is skipped by the
// Tab key and looks locked. Unlocking restores all three.
void TfrmLogon::LockDelimiter(bool locked)
{
    dleSYSTEM_DELIMITER_ID->Properties()->SetReadOnly(locked);
    SetTabStop(dleSYSTEM_DELIMITER_ID, !locked);
    dleSYSTEM_DELIMITER_ID->SetColor(locked ? WindowColor : QColor(Qt::white));
}

void TfrmLogon::FormShow()
{
    // The language row stays hidden below the panel's edge.
    Panel1->setFixedHeight(85);
    // The name gets the focus only if it can be typed in and is still empty; otherwise the
    // password is the next thing to enter. The caller sets the name's enabled and read-only state
    // before showing the form, so it can be relied on here.
    if (!edtDistinguishedName->ReadOnly() && edtDistinguishedName->Enabled()
        && edtDistinguishedName->Text().isEmpty())
        edtDistinguishedName->SetFocus();
    else
        edtPassword->SetFocus();
}

// Runs when the name loses focus, and is also called directly by btnOkClick and
// AskLogonDataWithDialog. Exactly one row is chosen for the user and locked; with none, or with
// two or more, the choice is emptied and left open. An earlier choice is therefore lost on each
// run, even if the name has not changed.
void TfrmLogon::edtDistinguishedNameExit()
{
    TdxMemData *table = dsSystemDelimiter->DataSet();
    if (!table)
        return;
    // Without a callback the table keeps the rows it has, and the steps below still apply to them.
    if (GetDelimitersProc)
        GetDelimitersProc(edtDistinguishedName->Text(), *table);
    // The drop-down lists the rows just read, whichever way the choice goes:
    // a list left with the rows it had before (none) does not open.
    dleSYSTEM_DELIMITER_ID->Properties()->LoadRecords();
    if (table->Active() && table->RecordCount() == 1) {
        // The cursor may stand anywhere after the rows were read, so it is put on the single row
        // before its id is taken.
        table->First();
        dleSYSTEM_DELIMITER_ID->SetEditValue(table->FieldByName(u"SYSTEM_DELIMITER_ID").Value());
        LockDelimiter(true);
    } else {
        dleSYSTEM_DELIMITER_ID->SetEditValue(QVariant());
        LockDelimiter(false);
    }
}

// The button works as a switch: the new state is the opposite of the panel's present visibility.
void TfrmLogon::btnAdditionalClick(TComponent *)
{
    const bool show = !pnlAdditional->Visible();
    pnlAdditional->SetVisible(show);
    if (show) {
        edtNewPassword->SetFocus();
    } else {
        // What was typed as a new password is passed on only while the panel shows.
        edtNewPassword->SetText(QString());
        btnOk->SetFocus();
    }
}

void TfrmLogon::btnOkClick()
{
    // Pressing Enter in the name field gets here without leaving the field, so its exit step has
    // not run. Moving the focus triggers it, and the delimiters belong to the typed name before
    // the dialog closes.
    if (edtDistinguishedName->Focused()) {
        btnOk->SetFocus();
        // An inactive window gets no focus events: the name is still read.
        if (edtDistinguishedName->Focused() || !isActiveWindow())
            edtDistinguishedNameExit();
    }
    // The comparison counts only while the panel shows. Two empty fields are equal and pass, in
    // which case the new password handed back is empty.
    if (pnlAdditional->Visible() && edtNewPassword->Text() != edtNewPasswordConfirm->Text()) {
        UiPort().MessageBox(QString::fromUtf8("Неправильное подтверждение нового пароля"),
                            QString::fromUtf8("Внимание"), MB_ICONERROR);
        edtNewPassword->SetText(QString());
        edtNewPasswordConfirm->SetText(QString());
        edtNewPassword->SetFocus();
        // Returning without a modal result keeps the dialog open for another try.
        return;
    }
    SetModalResult(IDOK);
}

// The prefix is compared without regard to case, and the rest is trimmed: "/username: operator "
// gives "operator". If the prefix occurs several times the last one wins, and without it the
// result is empty.
QString CommandLineUserName(const QStringList &arguments)
{
    static const QString Prefix = QStringLiteral("/USERNAME:");
    QString name;
    for (const QString &argument : arguments)
        if (argument.left(Prefix.size()).toUpper() == Prefix)
            name = argument.mid(Prefix.size()).trimmed();
    return name;
}

// The name, password, language and new password are written back however the dialog was closed, so
// the caller has to go by the returned value, which is true only after OK.
bool AskLogonDataWithDialog(TClientStoreConnectionManager &store, QString &name, QString &password,
                            double &language, QString &newPassword, bool relogon)
{
    bool confirmed = false;
    // The lambda refers to this function's variables and parameters by reference, and confirmed is
    // read right after it, so the call must not return before the lambda has finished.
    RunOnMainThread([&] {
        // The store's own table comes first, then the main module's; if there is neither, null
        // makes the form create its own.
        TfrmLogon form(store.DelimiterTable ? store.DelimiterTable
                       : dmMain             ? dmMain->mddirSYSTEM_DELIMITER
                                            : nullptr);
        form.GetDelimitersProc = [&store](const QString &logonName, TdxMemData &table) {
            return store.GetSystemDelimiter(logonName, table);
        };
        TdxMemData *languages = store.LanguageTable ? store.LanguageTable
                                : dmMain            ? dmMain->mdLANGUAGES
                                                    : nullptr;
        TSystemSettings *settings = SystemSettings();
        // The name stays editable only if neither the caller nor the command line supplied one.
        bool nameEnabled = false;
        if (relogon) {
            form.edtDistinguishedName->SetText(name);
            // The exit step loads the delimiters for the name and resets the choice, so the
            // store's delimiter is set after it. In the reverse order it would be wiped out.
            form.edtDistinguishedNameExit();
            if (store.LogonDelimiterID > 0)
                form.dleSYSTEM_DELIMITER_ID->SetEditValue(store.LogonDelimiterID);
            form.SetLanguages(languages);
            if (language > 0)
                form.dleLANGUAGE_ID->SetEditValue(language);
            // The same user logs on again: nothing but the password changes.
            form.dleSYSTEM_DELIMITER_ID->Properties()->SetReadOnly(true);
            form.dleLANGUAGE_ID->Properties()->SetReadOnly(true);
            form.LockDelimiter(true);
            form.edtDistinguishedName->SetReadOnly(true);
            form.edtDistinguishedName->SetColor(TfrmLogon::WindowColor);
        } else {
            // A name on the command line replaces the caller's. If there is still none, the last
            // saved name is proposed and may be changed.
            const QString proposed = CommandLineUserName(QCoreApplication::arguments());
            if (!proposed.isEmpty())
                name = proposed;
            if (name.isEmpty()) {
                name = settings ? settings->ReadValue("DistinguishedName", false) : QString();
                nameEnabled = true;
            }
            // A language of 0 means that none was given. A stored text that is not a number also
            // converts to 0, so nothing is selected then, and the language read back below falls
            // to 1.
            if (language == 0 && settings) {
                const QString stored = settings->ReadValue("Language", false);
                if (!stored.isEmpty())
                    language = stored.toDouble();
            }
            form.edtDistinguishedName->SetText(name);
            form.edtDistinguishedNameExit();
            form.SetLanguages(languages);
            if (language > 0)
                form.dleLANGUAGE_ID->SetEditValue(language);
        }
        // Has to be set before ShowModal, because FormShow looks at it to place the focus.
        form.edtDistinguishedName->SetEnabled(nameEnabled);
        form.edtPassword->SetText(QString());
        confirmed = form.ShowModal() == IDOK;

        name = form.edtDistinguishedName->Text();
        password = form.edtPassword->Text();
        newPassword = form.edtNewPassword->Text();
        const QVariant delimiter = form.dleSYSTEM_DELIMITER_ID->EditValue();
        // An empty choice is stored as 0, which a later relogon takes as no delimiter to preset.
        store.LogonDelimiterID = delimiter.isNull() ? 0 : delimiter.toDouble();
        const QVariant chosen = form.dleLANGUAGE_ID->EditValue();
        // With no language selected, 1 is returned and saved.
        language = chosen.isNull() ? 1 : chosen.toDouble();
        if (settings) {
            settings->SetValue("DistinguishedName", name);
            settings->SetValue("Language", QString::number(language));
        }
        // The typed passwords leave the window's fields before it goes.
        form.edtPassword->SetText(QString());
        form.edtNewPassword->SetText(QString());
        form.edtNewPasswordConfirm->SetText(QString());
    });
    return confirmed;
}

} // namespace vorn
