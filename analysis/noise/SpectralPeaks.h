#pragma once

// The strongest tones of a spectrum (WelchSpectrum.h). A Hann window spreads
// a tone over its main lobe, four bins wide, so a tone's power is the
// density summed over the five bins around its peak, less the noise floor
// under them, times the bin width:
//
//   power = fs / L * sum over k = p - 2 .. p + 2 of (P[k] - floor)   counts^2
//
// where floor is the median density of the sixteen bins beyond the lobe on
// each side. Dividing by the window's own power in the density (sum w^2)
// is what corrects for the window: a tone A sin(2 pi f t) gives power
// A^2 / 2 wherever f falls between bins. Its frequency is the lobe's
// centroid, sum f_k (P[k] - floor) / sum (P[k] - floor) Hz.

#include "analysis/noise/WelchSpectrum.h"

#include <cstddef>
#include <vector>

namespace vantrel::noise {

struct SpectralPeak {
    double frequency = 0; // Hz
    double power = 0;     // counts^2, the tone's mean square
    double density = 0;   // counts^2/Hz at its peak bin

    // The amplitude of the sine of that power: sqrt(2 power) counts.
    [[nodiscard]] double amplitude() const;
};

// A peak stands at least this far above the floor around it (10 dB).
inline constexpr double kPeakOverFloor = 10.0;

// Local maxima of the density at least kPeakOverFloor above their floor,
// whose lobe keeps clear of 0 Hz and the top bin, strongest first, at most
// `most`; none within a lobe of a stronger one.
[[nodiscard]] std::vector<SpectralPeak> strongestPeaks(const Spectrum &spectrum, std::size_t most = 5);

} // namespace vantrel::noise
