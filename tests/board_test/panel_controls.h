#pragma once

#include "kits/formkit/controls.h"

#include <QCheckBox>
#include <QList>
#include <QPushButton>
#include <QRadioButton>
#include <QString>
#include <QWidget>
#include <QtGlobal>

// A window's control as a person's test finds it: by the object name the window gives it
// ("btnLED"), or by its group's name and index ("chkLED[1]"). A name that is not there (or
// a control of another kind) ends the test program, naming it, so a renamed control is
// never a test that passes by finding nothing.
template <class T = QWidget> T* named(const QWidget& window, const QString& name)
{
    T* found = window.findChild<T*>(name);
    if (!found)
        qFatal("%s has no %s named %s", qPrintable(window.objectName()),
               T::staticMetaObject.className(), qPrintable(name));
    return found;
}

template <class T = QWidget> T* named(const QWidget& window, const QString& group, int index)
{
    return named<T>(window, QStringLiteral("%1[%2]").arg(group).arg(index));
}

// Every member of an indexed group, in index order: [0], [1], ... up to the first missing.
template <class T = QWidget> QList<T*> controlGroup(const QWidget& window, const QString& name)
{
    QList<T*> members;
    while (T* member = window.findChild<T*>(QStringLiteral("%1[%2]").arg(name).arg(members.size())))
        members << member;
    if (members.isEmpty())
        qFatal("%s has no group named %s", qPrintable(window.objectName()), qPrintable(name));
    return members;
}

// The verdict pairs of the test panel's Test Status board, LED to serial: [0] Pass, [1] Fail.
inline QList<QList<QCheckBox*>> verdictPairs(const QWidget& panel)
{
    QList<QList<QCheckBox*>> pairs;
    for (const char* name : {"chkLED", "chkButton", "chkDIP", "chk7Seg", "chkSerial"})
        pairs << controlGroup<QCheckBox>(panel, QLatin1String(name));
    return pairs;
}
