// What the tests of the template model share: the test application server in
// the test's process with a copy of the fixtures, the dynamic-forms and
// report-template stores, the fixture description, and readers of what the
// server was sent.
#pragma once

#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "DBDescription.h"
#include "FixtureStoreTest.h"
#include "MemData.h"
#include "Packer.h"
#include "TextUtils.h"
#include "dmQB.h"

#include <QFile>
#include <QList>
#include <QPair>
#include <QStringList>

#include <memory>
#include <ostream>

// Failures show texts as texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vorn::test {

class TTemplateTest : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        FDynoforms = MakeStore<TClientStoreDynoforms>();
        FQubrix = MakeStore<TClientStoreQubrix>();
        ReadFixtureTables(FFixtures.filePath("description"), &FDescription);
        const auto table = [this](const char *name) {
            return FDescription.FindComponent<TdxMemData>(QLatin1String(name));
        };
        LoadDBDescription(*table("mddirTABLES"), *table("mddirTABLES_FIELDS"),
                          *table("mddirTABLES_REFERENCES"), *table("mddirSYSTEM_TRIGGERS"),
                          *table("mddirDIRECTORIES"));
        FServer.ClearJournal();
    }
    void TearDown() override
    {
        FModel.reset();
        FDynoforms.reset();
        FQubrix.reset();
        TClientStoreDynoforms::SetInstance(nullptr);
        TClientStoreQubrix::SetInstance(nullptr);
        SetDBDescription(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // The templates' categories book of the central module, as the program
    // reads it at its start.
    static void AddCategories(TComponent &module, const QList<QPair<int, QString>> &rows)
    {
        auto *categories = new TdxMemData(&module);
        categories->SetName(QStringLiteral("mddirTEMPLATE_CATEGORIES"));
        categories->CreateField(QStringLiteral("TEMPLATE_CATEGORY_ID"), ftInteger);
        categories->CreateField(QStringLiteral("TEMPLATE_CATEGORY"), ftString, 100);
        categories->Open();
        for (const auto &[id, name] : rows)
            categories->AppendRecord({id, name});
    }

    TdmQB &Model()
    {
        if (!FModel)
            FModel = std::make_unique<TdmQB>();
        return *FModel;
    }

    // Loads a template in both steps, as its owners do.
    bool Load(TdmQB &model, double templateId)
    {
        return model.LoadTemplate(CreateTempFileName(".adtg"), templateId)
               && model.LoadTemplateSQLsAndParameters();
    }

    // The layout files an owner writes before a save, from the model's streams.
    static void WriteLayoutFiles(TdmQB &model)
    {
        WriteFile(model.TemplateFileName + ".xls", model.XLSTemplateStream());
        WriteFile(model.TemplateFileName + ".fr3", model.FRTemplateStream());
        WriteFile(model.TemplateFileName + ".jrxml", model.PlaintextTemplateStream());
    }

    static void WriteFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    static QByteArray ReadFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The requests that change the server, one line each: the operation and
    // the table ("SetTableRecords QB_TEMPLATE_SQLS"), with the blob field of
    // a blob upload ("SetBlob QB_TEMPLATES.TEMPLATE_BODY").
    QStringList Writes() const
    {
        QStringList lines;
        for (const QJsonObject &entry : FServer.Journal()) {
            const QString operation = entry["operation"].toString();
            TSentPacket packet(entry);
            if (operation == u"SetTableRecords")
                lines << operation + u' ' + GetTableNameByID(packet->GetDouble("Set_In_Table_Id"));
            else if (operation == u"DelTableRecord")
                lines << operation + u' ' + GetTableNameByID(packet->GetDouble("Del_In_Table_Id"));
            else if (operation == u"SetBlob")
                lines << operation + u' ' + GetTableNameByID(packet->GetDouble("Table_ID")) + u'.'
                             + packet->GetString("Blob_Field_Name");
            else if (operation == u"SetTemplateBody")
                lines << operation;
        }
        return lines;
    }

    // The packet of a journalled request, parsed.
    struct TSentPacket {
        explicit TSentPacket(const QJsonObject &entry) : Text(entry["packet"].toString().toUtf8()) {}
        QByteArray Text;
        TPacker Packer{&Text};
        TPacker *operator->() { return &Packer; }
    };
    QList<QJsonObject> Sent(const QString &operation, const QString &table = {}) const
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : Requests(operation)) {
            TSentPacket packet(entry);
            double tableId = 0;
            for (const char *name : {"Set_In_Table_Id", "Del_In_Table_Id", "Table_ID"})
                if (packet->HasParameter(QLatin1String(name)))
                    tableId = packet->GetDouble(QLatin1String(name));
            if (table.isEmpty() || GetTableNameByID(tableId) == table)
                found << entry;
        }
        return found;
    }

    // The cached book of the regions, as the data module keeps it; the
    // clients' book is left for the lookups to fetch.
    static void AddCachedRegions(TComponent &owner)
    {
        auto *regions = new TdxMemData(&owner);
        regions->SetName(QStringLiteral("mddirREGIONS"));
        regions->CreateField(QStringLiteral("REGION_ID"), ftFloat);
        regions->CreateField(QStringLiteral("REGION"), ftWideString, 60);
        regions->Open();
        regions->AppendRecord({1.0, QStringLiteral("Алматинская")});
        regions->AppendRecord({2.0, QStringLiteral("Акмолинская")});
    }

    std::shared_ptr<TClientStoreDynoforms> FDynoforms;
    std::shared_ptr<TClientStoreQubrix> FQubrix;
    TComponent FDescription;
    std::unique_ptr<TdmQB> FModel;
};

} // namespace vorn::test
