// External report libraries: loaded only from the plug-in folder by a bare
// name, handed the data module, the two stores and a copy of the report id.
#include "ClientStoreReports.h"
#include "ExternalReportLibrary.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using namespace vorn;

namespace {

// Checks which libraries TExternalReportLibrary agrees to load and what it hands to their
// functions. The test libraries record their calls in an environment variable, which Calls reads
// back and SetUp clears, so that a test sees its own calls alone. Pointer prints addresses as text
// to compare with that record. Within a test the order is Load, then the data module, then the
// report functions.
QString Pointer(const void *pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return QString::fromLatin1(buffer);
}

class ExternalReportLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("VORN_TEST_REPORT_CALLS");
        // A skip leaves SetUp at once, so the store below is not created.
        if (!QFile::exists(TExternalReportLibrary::PluginFolder() + "/libvorn_test_report.so"))
            GTEST_SKIP() << "the test libraries are not in the plug-in folder set at build time";
        FReports = TClientStoreReports::Create(TReconnectProc(), TSessionHeaderProc(), nullptr, nullptr);
    }
    void TearDown() override { TClientStoreReports::SetInstance(nullptr); }

    static QString Calls()
    {
        const char *calls = std::getenv("VORN_TEST_REPORT_CALLS");
        return calls ? QString::fromLatin1(calls) : QString();
    }

    std::shared_ptr<TClientStoreReports> FReports;
    // Only its address is used, so a plain int will do for a data module.
    int FDataModule = 0;
};

TEST_F(ExternalReportLibraryTest, ARunGetsTheDataModuleTheStoresAndACopyOfTheId)
{
    TExternalReportLibrary library;
    ASSERT_TRUE(library.Load("libvorn_test_report.so")) << library.ErrorText().toStdString();
    EXPECT_TRUE(library.SetDataModule(&FDataModule));
    // A named variable, so that a change made by the library to the caller's id would show below.
    double id = 42;
    // The two stores are the same object, which is why its address is expected twice in the
    // record. The missing function further down adds nothing to it.
    EXPECT_TRUE(library.Run("RunReport", FReports.get(), TClientStoreReports::Instance(), id));
    EXPECT_EQ(id, 42);
    EXPECT_TRUE(library.Settings("ReportSettings", FReports.get(), 42));
    EXPECT_FALSE(library.Run("NoSuchFunction", nullptr, nullptr, 1));
    library.Release();
    const QString store = Pointer(FReports.get());
    EXPECT_EQ(Calls(), "SetDataModule " + Pointer(&FDataModule) + ";RunReport " + store + " " + store
                           + " 42.000000;ReportSettings " + store + " 42.000000;");
}

TEST_F(ExternalReportLibraryTest, ALibraryWithoutSetDataModuleStillRuns)
{
    TExternalReportLibrary library;
    ASSERT_TRUE(library.Load("libvorn_test_report_plain.so"));
    EXPECT_FALSE(library.SetDataModule(&FDataModule));
    EXPECT_TRUE(library.Run("RunReport", nullptr, FReports.get(), 7));
    EXPECT_TRUE(Calls().startsWith("RunReport "));
}

TEST_F(ExternalReportLibraryTest, OnlyBareNamesInThePluginFolderLoad)
{
    // A copy of a good library outside the plug-in folder, reached by a path.
    QTemporaryDir elsewhere;
    // A library that would load from its proper place, so the refusal is due to the path.
    const QString copy = elsewhere.filePath("libvorn_test_report.so");
    ASSERT_TRUE(QFile::copy(TExternalReportLibrary::PluginFolder() + "/libvorn_test_report.so", copy));
    // Separators of both kinds, double dots and an empty name are refused. The last name holds a
    // zero character: cut there, as a C string would be, it would name the good library.
    const QString refused[] = {
        copy,
        "../reports/libvorn_test_report.so",
        "sub/libvorn_test_report.so",
        "..",
        "lib..so",
        "C:\\Reports\\Report.dll",
        "",
        QString("libvorn_test_report.so") + QChar(0) + "x",
    };
    for (const QString &name : refused) {
        SCOPED_TRACE(name.toStdString());
        TExternalReportLibrary library;
        EXPECT_FALSE(library.Load(name));
        EXPECT_FALSE(library.IsLoaded());
        EXPECT_FALSE(library.ErrorText().isEmpty());
    }
    TExternalReportLibrary library;
    EXPECT_FALSE(library.Load("Report.dll")); // a bare name that is not there
    EXPECT_FALSE(library.ErrorText().isEmpty());
    // No refused name got as far as running a report function.
    EXPECT_TRUE(Calls().isEmpty());
}

} // namespace
