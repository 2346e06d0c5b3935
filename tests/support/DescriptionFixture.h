// The fixture description (tests/fixtures/description) loaded as the program
// loads it: the reference books as data sets on a stand-in for the central
// data module, found by name and handed to LoadDBDescription.
#pragma once

#include "DBDescription.h"
#include "FixtureTable.h"
#include "MemData.h"
#include "Printers.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn::test {

class TDescriptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ReadFixtureTables(FixturesDir() + "/description", &Module);
        Load();
    }
    void TearDown() override { SetDBDescription(nullptr); }

    TdxMemData &Table(const QString &name)
    {
        auto *dataSet = Module.FindComponent<TdxMemData>(name);
        if (!dataSet)
            throw std::runtime_error("no data set " + name.toStdString());
        return *dataSet;
    }

    void Load()
    {
        LoadDBDescription(Table("mddirTABLES"), Table("mddirTABLES_FIELDS"), Table("mddirTABLES_REFERENCES"),
                          Table("mddirSYSTEM_TRIGGERS"), Table("mddirDIRECTORIES"));
    }

    // Replaces a data set's rows and fields by a table in the fixture text form.
    void Replace(const QString &name, const QString &text) { LoadFixtureTable(Table(name), text, name); }

    TComponent Module;
};

} // namespace vorn::test
