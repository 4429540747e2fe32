#include "accessibility_walk.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QGroupBox>
#include <QHeaderView>
#include <QSet>
#include <QWidget>

namespace {

bool isInnerPart(const QWidget* w)
{
    if (w->objectName().startsWith(QLatin1String("qt_")))
        return true;
    const QWidget* parent = w->parentWidget();
    if (!parent)
        return false;
    // A list's header is read as the list's column headers, not as a widget of its own.
    if (qobject_cast<const QHeaderView*>(w) && qobject_cast<const QAbstractItemView*>(parent))
        return true;
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(parent))
        return area->viewport() == w;
    return parent->objectName().startsWith(QLatin1String("qt_scrollarea_")) &&
           parent->objectName() != QLatin1String("qt_scrollarea_viewport");
}

// Qt reads a widget that has no name of its own by its frame's caption: that says where
// it is, not what it is.
bool borrowsItsFramesCaption(const QWidget* w, const QString& name)
{
    const auto* frame = qobject_cast<const QGroupBox*>(w->parentWidget());
    return frame && w->accessibleName().isEmpty() && name == frame->title();
}

QString describe(const QWidget* w)
{
    return QStringLiteral("%1 '%2'").arg(QLatin1String(w->metaObject()->className()),
                                         w->objectName());
}

void walk(QAccessibleInterface* iface, const QWidget* window, QSet<const QWidget*>& reached,
          QStringList& unnamed)
{
    if (!iface || !iface->isValid())
        return;
    if (auto* w = qobject_cast<QWidget*>(iface->object())) {
        // A control's popup (a combo box's list) is a window of its own.
        if (reached.contains(w) || w->window() != window)
            return;
        reached.insert(w);
        const QString name = iface->text(QAccessible::Name).trimmed();
        if (!isInnerPart(w) && (name.isEmpty() || borrowsItsFramesCaption(w, name)))
            unnamed << describe(w);
        // A list read as "left" says what is chosen, not what is being chosen.
        // Qt gives a list or table its name for every text, its value included: a list
        // holds no value of its own to be read by.
        else if (!isInnerPart(w) && !qobject_cast<const QAbstractItemView*>(w) &&
                 name == iface->text(QAccessible::Value).trimmed())
            unnamed << describe(w) + QStringLiteral(" (read by its value alone)");
    }
    for (int i = 0; i < iface->childCount(); ++i)
        walk(iface->child(i), window, reached, unnamed);
}

} // namespace

QStringList unnamedAccessibleWidgets(QWidget* root)
{
    QStringList unnamed;
    QSet<const QWidget*> reached;
    QAccessibleInterface* rootInterface = QAccessible::queryAccessibleInterface(root);
    if (!rootInterface)
        return {describe(root) + QStringLiteral(" (no accessible interface)")};
    walk(rootInterface, root->window(), reached, unnamed);
    for (const QWidget* w : root->findChildren<QWidget*>()) {
        if (w->window() != root->window() || isInnerPart(w) || reached.contains(w))
            continue;
        unnamed << describe(w) + QStringLiteral(" (not reached through QAccessible)");
    }
    return unnamed;
}
