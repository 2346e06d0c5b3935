// The bar of open forms of a test's main window, laid out as the shell lays
// it out.
#pragma once

#include "Form.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"

#include <memory>

namespace vorn::test {

inline std::unique_ptr<TWindowsPanelManager> MakeFormsBar(TForm &main)
{
    auto *scroll = new TScrollBox(&main);
    scroll->SetParent(&main);
    auto *buttons = new TPanel(&main);
    buttons->SetParent(scroll);
    auto *arrows = new TPanel(&main);
    arrows->SetParent(&main);
    return std::make_unique<TWindowsPanelManager>(buttons, scroll, arrows, new TImage(&main),
                                                  new TLabel(&main), new TImage(&main), new TImage(&main));
}

} // namespace vorn::test
