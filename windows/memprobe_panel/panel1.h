#pragma once

#include "contracts/sdram_access.h"
#include "kits/formkit/handler_guard.h"
#include "kits/formkit/window_lifecycle.h"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTextCursor;

namespace formkit {
class Label;
class MessagePresenter;
} // namespace formkit

struct Panel1Deps
{
    // Puts a Yes/No question to the user in a box of the window; true for Yes.
    using AskUser = std::function<bool(const std::string& question)>;
    // Creates the SDRAM access component, handing it the window's way to ask the user (for a
    // component that must ask before it acts); may throw formkit::ComponentError.
    std::function<std::unique_ptr<SdramAccess>(AskUser askUser)> createSdram;
    formkit::MessagePresenter* messages = nullptr;
    // Ends the program with an exit code, after a fatal error.
    std::function<void(int)> endProgram;
};

// The SDRAM demo window: transfer settings, Read, Write, Help and the hex dump. Any of its
// procedures may unwind its handler (a failed component call, a window that went while a box
// was open): the helpers where that starts say so in their names (...OrUnwind).
class panel1 final : public QWidget
{
    Q_OBJECT

public:
    explicit panel1(Panel1Deps deps, QWidget* parent = nullptr);
    ~panel1() override;

    // The window's start-up: creates and opens the component, titles the window, selects
    // BAR 1.
    void load();
    // Closes the window as its close button does (from outside: a signal, say), the program
    // then ending with exitCode.
    void requestClose(int exitCode) { m_life.requestClose(exitCode); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The settings as their labels name them, for the messages about unusable numbers.
    static constexpr const char* kWords = "Words to Transfer";
    static constexpr const char* kPattern = "Byte Pattern";
    static constexpr const char* kOffset = "Word Offset";
    static constexpr const char* kIncrement = "Pattern Increment";
    // How often BAR 0 is asked for before the window gives up on it.
    static constexpr int kBar0Tries = 3;

    // What a Read or a Write hands the component.
    struct Transfer
    {
        std::int32_t byteOffset = 0;
        std::int32_t byteCount = 0;
        std::int32_t wordOffset = 0;
        // A Write's only.
        std::int32_t pattern = 0;
        std::int32_t increment = 0;
    };
    enum class Direction
    {
        Read,
        Write
    };

    struct DumpPlan
    {
        int count = 0;
        std::int32_t base = 0;
    };

    // panel1.cpp: the window, its lifecycle, help and messages
    void createControls();
    void connectHandlers();
    // Runs one handler the way every event of this window runs: through the one guard,
    // and not at all once the window is ending.
    void guarded(const std::function<void()>& handler);
    void Form_Load();
    void Form_Unload();
    void btnHelp_Click();
    void sdram_DisplayMessage(const QString& msg, const QString& source);
    void EnableTransferControls(std::int16_t enabled);
    // CloseSdram, when the window holds a component; with report a failed call is thrown.
    void closeSdram(bool report);
    // The component, or Abandoned once the window has closed or the program is ending.
    SdramAccess& componentOrUnwind();
    // A message box titled with the program's name.
    void sayOrUnwind(const QString& text);
    // Lays out the words appended to the dump so far, before a message box goes up.
    void showDumpSoFar();
    // A setting's number, or empty after telling the user why it cannot be used.
    std::optional<double> readSettingOrUnwind(const char* setting, const QString& text);
    // A setting's number times factor as handed to the component, or empty after telling
    // the user why it cannot be.
    std::optional<std::int32_t> handOnOrUnwind(const char* setting, const QString& text,
                                               int factor);
    // The settings of a transfer as handed to the component, every one checked before
    // anything changes, in the order the window reads them (a Write's pattern first, its
    // increment after the offset); empty after telling the user why one cannot be used.
    std::optional<Transfer> transferOrUnwind(Direction direction);

    // bar_and_range.cpp
    void radioBar0_Click();
    void radioBar1_Click();
    void txtOffset_LostFocus();
    void txtWords_Change();

    // block_write.cpp
    void btnWrite_Click();

    // block_read.cpp
    void btnRead_Click();
    void btnShow_Click();
    std::optional<DumpPlan> dumpPlanOrUnwind();

    Panel1Deps m_deps;
    std::unique_ptr<SdramAccess> sdram;
    formkit::WindowLifecycle m_life;
    int m_bar0Tries = 0;
    // The end of the dump while the display appends words to it, and how many displays have
    // started (one run inside a message box rebuilds the dump under the one that raised it).
    QTextCursor* m_dumpEnd = nullptr;
    int m_displays = 0;

    formkit::Label* lblBytes = nullptr;
    QLineEdit* txtWords = nullptr;
    QPushButton* btnRead = nullptr;
    QPushButton* btnWrite = nullptr;
    formkit::Label* lblPatter = nullptr;
    QLineEdit* txtPattern = nullptr;
    QRadioButton* radioBar0 = nullptr;
    QRadioButton* radioBar1 = nullptr;
    QButtonGroup* m_barGroup = nullptr;
    formkit::Label* lblOffset = nullptr;
    QLineEdit* txtOffset = nullptr;
    QPushButton* btnShow = nullptr;
    QPushButton* btnHelp = nullptr;
    formkit::Label* Label1 = nullptr;
    QLineEdit* txtInc = nullptr;
    formkit::Label* Label2 = nullptr;
    QPlainTextEdit* txtShow = nullptr;
    formkit::Label* lblComplete = nullptr;
    formkit::Label* lblRead = nullptr;
};
