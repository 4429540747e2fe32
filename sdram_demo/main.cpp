#include "formkit/message_presenter.h"
#include "formkit/placement.h"
#include "panel1.h"
#include "sdram_bench_view.h"
#include "sdram_model.h"
#include "virtual_sdram.h"

#include <QApplication>

#include <optional>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MemProbe"));

    SdramModel sdramModel;
    formkit::MessageBoxPresenter messages;
    std::optional<int> ended;
    Panel1Deps deps;
    deps.createSdram = [&sdramModel] { return std::make_unique<VirtualSdram>(sdramModel); };
    deps.messages = &messages;
    deps.endProgram = [&ended](int code) {
        ended = code;
        QCoreApplication::exit(code);
    };

    panel1 window(std::move(deps));
    SdramBenchView bench(sdramModel);
    window.load();
    // A fatal error during the start-up ends the program before its event loop runs.
    if (ended)
        return *ended;
    window.show();
    formkit::showBeside(&bench, &window);
    return QApplication::exec();
}
