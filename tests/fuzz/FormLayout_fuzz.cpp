// libFuzzer target for record-form layouts: any text given as a table's
// layout must build, or fail with the one logged error, without a crash or
// a hang; whatever was built must arrange at any width and go with its
// form.
#include "CxEditors.h"
#include "Form.h"
#include "FormCreatorXML.h"
#include "StdControls.h"

#include <QApplication>

#include <cstdint>
#include <memory>

using namespace vorn;

// Fontconfig keeps what it once matched out of reach of the leak check; the
// program never calls it itself.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Lives as long as the process and is never destroyed: destroyed at exit,
    // it would leave the main thread's font caches behind for the leak check.
    static const QApplication *application = new QApplication(*argc, *argv);
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    auto form = std::make_unique<TForm>();
    form->resize(600, 400);
    auto *layout = new TFormCreatorXML(form.get(), 130);
    // Every field and trigger gets a plain editor; grids find no reference.
    layout->OnFieldControl = [](TFormCreatorXML &owner, TControl *parent, const QString &, double,
                                const QString &) -> TComponent * {
        auto *editor = new TcxTextEdit(owner.Owner());
        editor->SetParent(parent);
        editor->SetHeight(21);
        return editor;
    };
    layout->BuildLayout(nullptr, text);
    form->resize(317, 400);
    layout->Arrange();
    layout->SetControlsVisible({QStringLiteral("pnlBody")}, false);
    return 0;
}
