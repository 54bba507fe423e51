#pragma once

// A window the tool adds beside the main window, as assistive technology
// sees it: a window (a frame, as the main window is), named by its title,
// rather than the filler a plain widget is.

#include <QAccessibleWidget>

namespace vantrel {

class WindowAccessible : public QAccessibleWidget {
public:
    explicit WindowAccessible(QWidget *window) : QAccessibleWidget(window, QAccessible::Window) {}
};

} // namespace vantrel
