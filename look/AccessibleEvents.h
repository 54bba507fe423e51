#pragma once

// The one way the window's own accessibility events go out. The toolkit
// passes an event on only while assistive technology listens; an observer
// sees every event as it is sent, listener or not. Tests install one: the
// toolkit's offscreen platform has no accessibility back end, so nothing
// would reach an update handler installed with the toolkit itself.

#include <functional>

class QAccessibleEvent;

namespace vantrel {

// Whether an event would reach anyone: worth the work of making it.
[[nodiscard]] bool accessibleEventsWanted();
void sendAccessibleEvent(QAccessibleEvent &event);

using AccessibleEventObserver = std::function<void(QAccessibleEvent &)>;
// Replaces the observer; an empty one removes it.
void setAccessibleEventObserver(AccessibleEventObserver observer);

} // namespace vantrel
