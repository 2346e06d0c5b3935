#include "Fixtures.h"

#include "AppServer.h"
#include "ConnectionManagerFixtures.h"
#include "DirectoriesFixtures.h"
#include "DynoformsFixtures.h"
#include "FixtureFolder.h"
#include "MemData.h"
#include "QubrixFixtures.h"

namespace vorn::test {

std::string DefaultFixturesFolder()
{
    return VORN_FIXTURES_FOLDER;
}

std::shared_ptr<TFixtureFolder> InstallFixtures(TAppServer &server, const std::string &folder)
{
    // One line per module's fixtures.
    // Reference-book saves and template deletes change rows that table-data
    // searches read.
    auto tables = std::make_shared<TFixtureFolder>(folder);
    InstallQubrixFixtures(server, QString::fromStdString(folder), [tables](double templateId) {
        std::lock_guard guard(tables->Lock);
        if (TdxMemData *rows = tables->Table(QStringLiteral("tables/QB_TEMPLATES.tsv"));
            rows && rows->Locate(QStringLiteral("QB_TEMPLATE_ID"), templateId))
            rows->Delete();
    });
    InstallASManageFixtures(server, QString::fromStdString(folder));
    const auto logon = InstallConnectionManagerFixtures(server, folder);
    tables->SessionUser = [logon](const std::string &session) { return logon->SessionUser(session); };
    InstallDirectoriesFixtures(server, tables);
    InstallDynoformsFixtures(server, tables);
    return tables;
}

} // namespace vorn::test
