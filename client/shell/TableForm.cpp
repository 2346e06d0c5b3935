#include "TableForm.h"

namespace vorn {

TTableForm::TTableForm(TComponent *owner) : TForm(owner), FDescription(CurrentDBDescription()) {}

void TTableForm::Execute() {}

void TTableForm::ExecuteWithKey(double) {}

void TTableForm::ExecuteWithKeyAndParams(const QString &, double) {}

void TTableForm::ExecuteWithParams(const QString &) {}

void TTableForm::PassText(QString) {}

bool ExecuteTableForm(TTableForm &form, int executeType, double key, const QString &params)
{
    switch (executeType) {
    case 1:
        form.Execute();
        return true;
    case 2:
        form.ExecuteWithKey(key);
        return true;
    case 3:
        form.ExecuteWithKeyAndParams(params, key);
        return true;
    case 4:
        form.ExecuteWithParams(params);
        return true;
    default:
        return false;
    }
}

} // namespace vorn
