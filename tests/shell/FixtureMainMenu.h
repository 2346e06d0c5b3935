// The data module as the main window finds it after loading: the fixture
// description of the tables, and the fixture main menu with its access.
#pragma once

#include "FixtureTable.h"
#include "MemData.h"
#include "dmMain.h"

#include <QFile>
#include <QString>

#include <stdexcept>

namespace vorn::test {

inline QString ShellFixtureText(const QString &relativePath)
{
    QFile file(FixturesDir() + '/' + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + relativePath.toStdString());
    return QString::fromUtf8(file.readAll());
}

inline void LoadFixtureDescriptionAndMenu(TdmMain &dm)
{
    for (const char *table :
         {"mddirTABLES", "mddirTABLES_FIELDS", "mddirTABLES_REFERENCES", "mddirSYSTEM_TRIGGERS", "mddirDIRECTORIES"}) {
        auto *data = dm.FindComponent<TdxMemData>(QString::fromLatin1(table));
        if (!data) {
            data = new TdxMemData(&dm);
            data->SetName(QString::fromLatin1(table));
        }
        LoadFixtureTable(*data, ShellFixtureText(QStringLiteral("description/%1.tsv").arg(table)));
    }
    LoadDBDescriptionFrom(dm);
    LoadFixtureTable(*dm.mddirMAIN_MENU_ITEMS, ShellFixtureText("menu/mddirMAIN_MENU_ITEMS.tsv"));
    LoadFixtureTable(*dm.mdUserRolesMenuAccess, ShellFixtureText("menu/mdUserRolesMenuAccess.tsv"));
}

} // namespace vorn::test
