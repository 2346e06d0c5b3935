// An external report library for the tests: each entry point appends what it
// was given to the environment variable VORN_TEST_REPORT_CALLS, which the test
// reads after the library has been released again. The throwing variant's
// run and settings fail after recording their call.
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

void Record(const std::string &entry)
{
    const char *previous = std::getenv("VORN_TEST_REPORT_CALLS");
    const std::string calls = (previous ? std::string(previous) : std::string()) + entry + ";";
    setenv("VORN_TEST_REPORT_CALLS", calls.c_str(), 1);
}

std::string Text(const void *pointer)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return buffer;
}

} // namespace

extern "C" {

#ifndef VORN_WITHOUT_SET_DATA_MODULE
__attribute__((visibility("default"))) void SetDataModule(void *dataModule)
{
    Record("SetDataModule " + Text(dataModule));
}
#endif

__attribute__((visibility("default"))) void RunReport(void *dynoforms, void *reports, double *reportId)
{
    Record("RunReport " + Text(dynoforms) + " " + Text(reports) + " " + std::to_string(*reportId));
    *reportId = -1; // the caller's id must not change
#ifdef VORN_TEST_REPORT_THROWS
    throw std::runtime_error("the report failed");
#endif
}

__attribute__((visibility("default"))) void ReportSettings(void *dynoforms, double *reportId)
{
    Record("ReportSettings " + Text(dynoforms) + " " + std::to_string(*reportId));
#ifdef VORN_TEST_REPORT_THROWS
    // Not a std::exception: the caller has no text to read from it.
    throw 42;
#endif
}
}
