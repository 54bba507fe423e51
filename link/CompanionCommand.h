#pragma once

// How a hint names one of the project's programs (vantrel-ports,
// vantrel-sim) so that it runs as printed: by name when the shell finds it on
// PATH, else by the full path of the one installed or built beside the
// running program.

#include <QString>

namespace vantrel {

[[nodiscard]] QString companionCommand(const QString &program);

} // namespace vantrel
