#pragma once

#include "message_recorder.h"
#include "recording_sdram.h"
#include "windows/memprobe_panel/panel1.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

#include <functional>
#include <memory>

// panel1 on a RecordingSdram and a MessageRecorder, shown and active. log merges the
// component calls with the messages ("box: <text>") in the order they happened.
class Panel1Rig
{
public:
    Panel1Rig();

    // Builds the window, loads it, shows it and makes it the active window; on the
    // recording SDRAM, or on the component createSdram makes.
    void start(decltype(Panel1Deps::createSdram) createSdram = {});
    // Forgets what start-up (or an earlier step) recorded.
    void forget();

    template <class T> T* control(const char* name) const
    {
        auto* found = window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("panel1 has no %s named %s", T::staticMetaObject.className(), name);
        return found;
    }
    QLineEdit* text(const char* name) const { return control<QLineEdit>(name); }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }
    QRadioButton* radio(const char* name) const { return control<QRadioButton>(name); }
    QLabel* label(const char* name) const { return control<QLabel>(name); }
    QPlainTextEdit* dump() const { return control<QPlainTextEdit>("txtShow"); }

    // A person's mouse click in the middle of the control (focus moves with it).
    void click(QWidget* control) const;
    // Puts focus into a text box, selects its text and types over it, key by key.
    void typeOver(QLineEdit* box, const QString& keys) const;
    // The rows of the dump as the text box holds them.
    QStringList dumpRows() const;
    QStringList messageTexts() const { return messages.texts(); }

    SdramScript sdram;
    MessageRecorder messages;
    QStringList log;
    QList<int> endCodes;
    bool creationFails = false;
    std::unique_ptr<panel1> window;
};
