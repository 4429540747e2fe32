#pragma once

#include <QString>

namespace formkit {

// Keeps Qt's own lines (a platform plugin's notes, "XDG_RUNTIME_DIR not set", ...) off
// standard error, so that a scripted run's standard error carries the program's lines only.
// A developer who wants them sets VELMORA_QT_MESSAGES=1. Qt's fatal lines always get through.
void keepQtMessagesOff();

// Held while the QApplication is made. Qt's lines of that moment are held back and handed on
// once the application exists; where no window system can be opened (Qt would abort), one line
// says so and how to run the program without a display, and the program ends with status 1.
class DisplayOpening
{
public:
    explicit DisplayOpening(const QString& program);
    ~DisplayOpening();
    DisplayOpening(const DisplayOpening&) = delete;
    DisplayOpening& operator=(const DisplayOpening&) = delete;
};

// The one line for no display: what the environment names, and how to run without one.
QString noDisplayLine(const QString& program);

} // namespace formkit
