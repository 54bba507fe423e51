#pragma once

#include <QString>

namespace vantrel {

// The main window's title, also shown in the title bar of every message box.
inline const QString kApplicationTitle = QStringLiteral("Vantrel Mixer");

} // namespace vantrel
