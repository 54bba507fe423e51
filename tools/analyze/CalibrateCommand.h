#pragma once

// vantrel-analyze calibrate FILE.csv [--output FILE.json]: the magnetometer's
// and the accelerometer's calibration from a recording (any file the History
// window's Open… takes), printed as figures and, with --output, written as
// the calibration file (analysis/calibration/CalibrationFile.h). Accepted:
// exit 0; refused (too little coverage, too few points): exit 1, saying why,
// and the file says so too.

#include "tools/analyze/CommandResult.h"

#include <QString>
#include <QStringList>

namespace vantrel::analyze {

// `arguments` are those after the word "calibrate".
[[nodiscard]] CommandResult runCalibrate(const QStringList &arguments);

// The command's paragraph of the usage text.
[[nodiscard]] QString calibrateUsage();

} // namespace vantrel::analyze
