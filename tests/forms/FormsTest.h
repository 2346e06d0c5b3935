// What the tests of the built forms share: the fixture description loaded as
// the program loads it, the built-in texts, a scripted UI port, a settings
// file of the test's own, the program's form colours and button pictures,
// and a fixed look (Fusion, with the program's fonts that the test main
// installs) so that sizes come out the same on every run.
#pragma once

#include "DescriptionFixture.h"

#include "Form.h"
#include "FormCreator.h"
#include "GridStyles.h"
#include "IniFile.h"
#include "LangResourceContainer.h"
#include "ScriptedUiPort.h"
#include "WindowHelpers.h"

#include <QApplication>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <memory>

namespace vorn::test {

class TFormsTest : public TDescriptionTest {
protected:
    void SetUp() override
    {
        TDescriptionTest::SetUp();
        LoadBuiltInLangResources(0);
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        for (int i = 0; i < 13; ++i) {
            QPixmap picture(16, 16);
            picture.fill(QColor::fromHsv(i * 25, 200, 200));
            Images.Add(picture);
        }
    }

    TFormCreatorOptions Options(TMinderBase *minder = nullptr)
    {
        TFormCreatorOptions options;
        options.DataModule = &Module;
        options.FieldGroups = &Table("mddirTABLES_FIELDS_GROUPS");
        options.FormColors = &Colors;
        options.ButtonImages = &Images;
        options.Minder = minder;
        options.Settings = &Settings;
        return options;
    }

    // The record editor of a table in a window of the given size, made
    // without owner (the test frees it).
    std::unique_ptr<TControl> BuildForm(double tableId, TEditorFormOptions options = {},
                                        TMinderBase *minder = nullptr, QSize size = {720, 560})
    {
        options.PlaceForm = [size](TForm &form) { form.resize(size); };
        TFormCreator creator(Options(minder));
        return std::unique_ptr<TControl>(creator.CreateEditorForm(tableId, options));
    }

    QTemporaryDir Folder;
    TMemIniFile Settings{Folder.filePath(QStringLiteral("vorn.ini"))};
    // The colours of the program's data module.
    TFormColors Colors{
        {14936554, 14936554, 3819856, 3819856, 13818590, 3819856, 13818590, 14870763, 13818590}};
    TImageList Images;
    TScriptedUiPort Port;
    TUiPortScope PortScope{Port};
};

} // namespace vorn::test
