#pragma once

// vantrel-analyze's noise commands, each from the arguments after its
// command word to its result: standard output only a CSV (a header line
// and rows), the figures and messages on standard error.
//
//   noise FILE      one row a channel: Channel, Frames, Mean, Standard
//                   deviation, Least, Greatest, Frames lost
//   spectrum FILE   Frequency (Hz) and one column a channel: the power
//                   spectral density, counts^2/Hz, one-sided
//   adev FILE       Tau (s) and one column a channel: the overlapping Allan
//                   deviation, counts

#include "tools/analyze/CommandResult.h"

#include <QString>
#include <QStringList>

namespace vantrel::analyze {

[[nodiscard]] CommandResult runNoise(const QStringList &arguments);
[[nodiscard]] CommandResult runSpectrum(const QStringList &arguments);
[[nodiscard]] CommandResult runAdev(const QStringList &arguments);

// The paragraphs of the usage text for these three commands.
[[nodiscard]] QString noiseCommandsUsage();

} // namespace vantrel::analyze
