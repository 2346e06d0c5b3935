// The splash window of the start-up: the program's title and a progress
// gauge that the loaders on the loading thread raise.
#pragma once

#include "Form.h"
#include "LoadingProgress.h"

#include <QProgressBar>

#include <atomic>

namespace vorn {

class TImage;
class TLabel;
class TPanel;

// A progress bar over a range, as the splash shows it.
class TGauge : public QProgressBar, public TControl {
    Q_OBJECT
    VORN_CONTROL_PROPERTIES
    Q_PROPERTY(int Progress READ Progress WRITE SetProgress)
public:
    explicit TGauge(TComponent *owner = nullptr);
    int Progress() const { return value(); }
    // Clamped to the range.
    void SetProgress(int progress);
};

class TfrmLoading : public TForm, public TLoadingProgress {
    Q_OBJECT
public:
    // Made hidden; publishes itself as frmLoading and as the loaders'
    // progress until it is destroyed.
    explicit TfrmLoading(TComponent *owner = nullptr);
    ~TfrmLoading() override;

    // From any thread: the change runs on the main thread, and the caller
    // waits for it.
    void ShowForm() override;
    void Renew() override;
    // From any thread, as ShowForm: the logon hides the splash while its
    // dialog shows.
    void HideForm();

    void SyncShowForm();
    void SyncRenew();
    void SyncHideForm();
    void ApplicationEvents1Activate();

    TPanel *pnlBody;
    TImage *Image1;
    TLabel *Text;
    TGauge *gBar;

private:
    void OnMainThread(void (TfrmLoading::*change)());
};

// The splash window while it exists; null otherwise. Read by the loaders.
extern std::atomic<TfrmLoading *> frmLoading;

} // namespace vorn
