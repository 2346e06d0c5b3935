// The splash window: its layout, its publication while it lives, and updates
// from the loading thread while the main thread keeps processing events.
#include "LoadingProgress.h"
#include "StdControls.h"
#include "frmLoading.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vorn;

namespace {

TEST(FrmLoadingTest, IsLaidOutAndPublishedWhileItLives)
{
    {
        TfrmLoading form;
        EXPECT_EQ(frmLoading.load(), &form);
        EXPECT_EQ(LoadingProgress(), &form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.width(), 328);
        EXPECT_EQ(form.gBar->Top(), form.Text->Height());
        EXPECT_EQ(form.height(), form.gBar->Top() + form.gBar->Height() + 2);
        EXPECT_FALSE(form.Image1->Visible());
        EXPECT_EQ(form.FindComponent("gBar"), form.gBar);
    }
    EXPECT_EQ(frmLoading.load(), nullptr);
    EXPECT_EQ(LoadingProgress(), nullptr);
}

TEST(FrmLoadingTest, TheLoadingThreadUpdatesTheGaugeWhileTheMainThreadWaits)
{
    TfrmLoading form;
    std::atomic<bool> done = false;
    std::thread loader([&] {
        TLoadingProgress *progress = LoadingProgress();
        progress->ShowForm();
        progress->StepCount = 40;
        progress->Renew();
        EXPECT_EQ(form.gBar->Progress(), 40); // the change was made before Renew returned
        progress->StepCount = 140;
        progress->Renew();
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    loader.join();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.gBar->Progress(), 100);
}

} // namespace
