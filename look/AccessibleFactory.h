#pragma once

// Gives a widget class its own accessible interface. The toolkit asks every
// installed factory for every object, so each is installed once a program.

#include <QAccessible>
#include <QLatin1String>
#include <QString>

namespace vantrel {

template <QAccessible::InterfaceFactory Factory>
void installAccessibleFactoryOnce()
{
    static const bool installed = (QAccessible::installFactory(Factory), true);
    Q_UNUSED(installed)
}

// The factory for a class whose interface needs only the widget.
template <typename Widget, typename Accessible>
QAccessibleInterface *accessibleFor(const QString &className, QObject *object)
{
    if (className == QLatin1String(Widget::staticMetaObject.className()))
        if (auto *widget = qobject_cast<Widget *>(object))
            return new Accessible(widget);
    return nullptr;
}

} // namespace vantrel
