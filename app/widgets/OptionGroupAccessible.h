#pragma once

// How assistive technology sees an OptionGroup: the container lists one
// grouping, named after the group, where the options would be; the grouping
// holds the options in their order and says which one is chosen; each option
// names the grouping as its parent. Nothing changes for the widgets.

#include <QString>

class QAccessibleInterface;
class QObject;

namespace vantrel {

// What the grouping says when no option is chosen.
inline const QString kNoOptionChosen = QStringLiteral("none chosen");

// For QAccessible::installFactory; OptionGroup installs it once.
QAccessibleInterface *optionGroupAccessibleFactory(const QString &className, QObject *object);

} // namespace vantrel
