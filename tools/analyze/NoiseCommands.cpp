/*
 * Turns a command's arguments into a CSV and a set of messages, for three kinds of noise analysis.
 * Each command starts with openSpan, which parses the arguments, loads the frames and works out
 * their spacing once, so that its channels share one sample rate and one set of runs between gaps.
 * A failure on the way is a finished CommandResult, passed on unchanged. Figures for a reader
 * gather in the span's errors text while the CSV is built apart from them; nothing is printed
 * here.
 */
#include "tools/analyze/NoiseCommands.h"

#include "analysis/noise/AllanDeviation.h"
#include "analysis/noise/ChannelStatistics.h"
#include "analysis/noise/FrameSpacing.h"
#include "analysis/noise/SpectralPeaks.h"
#include "analysis/noise/WelchSpectrum.h"
#include "link/Channels.h"
#include "tools/analyze/AnalysisArguments.h"
#include "tools/analyze/RecordingSpan.h"

#include <cmath>
#include <variant>

namespace vantrel::analyze {

namespace {

constexpr char kProgram[] = "vantrel-analyze: ";

QString nameOf(std::size_t channel)
{
    // at() throws on an index outside the table instead of reading past it. The size goes along
    // because a string_view need not end in a null character.
    const std::string_view name = kChannels.at(channel).name;
    return QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
}

// As pandas reads it back: up to ten significant digits, exponents where due.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

// For the messages: four significant digits, so 0.06103515625 reads 0.06104 and 12345.6 reads
// 1.235e+04. Computed values in the CSV go through number(), which keeps all ten digits of the
// first.
QString figure(double value)
{
    return QString::number(value, 'g', 4);
}

// Ends a command whose span was loaded but is too poor to compute from. The text gathered so far
// stays in front, so the frame and gap counts that explain the refusal are still shown, and the
// output is left empty so that no partial CSV appears.
CommandResult refused(const QString &errors, const QString &why)
{
    return {ExitStatus::Refused, {}, errors + QLatin1String(kProgram) + why + u'\n'};
}

// The frames of the span, the channels asked for and how the frames lie.
struct Span {
    AnalysisArguments arguments;
    RecordingSpan recording;
    // Holds for exactly the frames in recording; it would have to be worked out again if those
    // changed.
    noise::FrameSpacing spacing;
    QString errors; // what goes to standard error before the command's own figures

    // A std::span owns nothing, so the result must not outlive the recording held here.
    [[nodiscard]] std::span<const Reading> values(std::size_t channel) const
    {
        return recording.frames.channel(channel);
    }
};

// "2500 frames from 0 s to 9.996 s, 250 frames/s (Count against the
// times), 3 frames lost in 2 gaps"
QString spanLine(const Span &span)
{
    // front() and back() need at least one frame, which holds because loadSpan refuses an empty
    // span. Times are whole microseconds: a last frame at 9996000 prints as 9.996.
    const std::span<const std::int64_t> times = span.recording.frames.microseconds();
    return QLatin1String(kProgram) +
           QStringLiteral("%1 frames from %2 s to %3 s, %4 frames/s (Count against the times), %5 frames lost in "
                          "%6 gaps\n")
               .arg(span.recording.frames.size())
               .arg(1e-6 * static_cast<double>(times.front()), 0, 'f', 3)
               .arg(1e-6 * static_cast<double>(times.back()), 0, 'f', 3)
               .arg(span.spacing.sampleRate, 0, 'f', 3)
               .arg(span.spacing.framesLost)
               .arg(span.spacing.gaps());
}

// The first half shared by the commands; own names the option a command takes beyond the common
// ones. The result is either a Span ready for use or the CommandResult to hand back, so callers
// test for the second before std::get<Span>, which would throw on it.
std::variant<Span, CommandResult> openSpan(const QStringList &arguments, OwnOption own)
{
    std::variant<AnalysisArguments, CommandResult> parsed = parseAnalysisArguments(arguments, own);
    if (auto *error = std::get_if<CommandResult>(&parsed))
        return *error;
    Span span;
    span.arguments = std::get<AnalysisArguments>(std::move(parsed));
    // loadSpan takes the path and the time limits from the parsed arguments, so these have to be
    // in place first.
    std::variant<RecordingSpan, CommandResult> loaded = loadSpan(span.arguments);
    if (auto *error = std::get_if<CommandResult>(&loaded))
        return *error;
    span.recording = std::get<RecordingSpan>(std::move(loaded));
    // Only the frames kept by --from and --to are passed, so the rate, the gaps and the losses are
    // those of the span, not of the whole recording.
    span.spacing = noise::frameSpacing(span.recording.frames.counts(), span.recording.frames.microseconds());
    // The note is either empty or a whole line with its line end, so the two join without a
    // separator.
    span.errors = span.recording.note + spanLine(span);
    return span;
}

// Builds the header line: the first column, then for each channel one column per suffix. The
// default list holds one empty suffix, giving one plain column a channel; an empty list would give
// none. With the suffixes of --band, Acc X becomes "Acc X,Acc X low,Acc X high". Rows must be
// written in this same order, channel by channel.
QString header(const QString &first, const Span &span, const QStringList &perChannel = {QString()})
{
    QStringList columns{first};
    for (const std::size_t channel : span.arguments.channels)
        for (const QString &suffix : perChannel)
            columns << nameOf(channel) + suffix;
    return columns.join(u',') + u'\n';
}

} // namespace

// Unlike the other two commands this one needs no sample rate and no run free of gaps, so it goes
// on with whatever frames openSpan accepted.
CommandResult runNoise(const QStringList &arguments)
{
    std::variant<Span, CommandResult> opened = openSpan(arguments, OwnOption::None);
    if (auto *error = std::get_if<CommandResult>(&opened))
        return *error;
    const Span &span = std::get<Span>(opened);
    QString csv = QStringLiteral("Channel,Frames,Mean,Standard deviation,Least,Greatest,Frames lost\n");
    for (const std::size_t channel : span.arguments.channels) {
        const noise::ChannelStatistics statistics = noise::channelStatistics(span.values(channel));
        // Frames lost belongs to the span, so the same number stands in each row. The call with
        // two strings fills %3 and %4 together, the lowest markers still open.
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7\n")
                   .arg(nameOf(channel))
                   .arg(statistics.frames)
                   .arg(number(statistics.mean), number(statistics.standardDeviation))
                   .arg(statistics.least)
                   .arg(statistics.greatest)
                   .arg(span.spacing.framesLost);
    }
    return {ExitStatus::Done, csv, span.errors};
}

CommandResult runSpectrum(const QStringList &arguments)
{
    std::variant<Span, CommandResult> opened = openSpan(arguments, OwnOption::Segment);
    if (auto *error = std::get_if<CommandResult>(&opened))
        return *error;
    Span &span = std::get<Span>(opened);
    // A length given with --segment wins; otherwise one is chosen from the runs between gaps, and
    // that choice can come back empty.
    const std::optional<std::size_t> length =
        span.arguments.segment ? span.arguments.segment : noise::defaultSegmentLength(span.spacing.segments);
    const std::size_t longest = span.spacing.longestSegment();
    // The test for a missing length must come first, since the next one dereferences it. With
    // --segment 1024 and a longest run of 1000 frames no window fits, and the message names both
    // numbers.
    if (!length || noise::windowCount(span.spacing.segments, *length) == 0 || span.spacing.sampleRate <= 0)
        return refused(span.errors, QStringLiteral("no run of frames without a gap holds a window of %1 frames "
                                                   "(the longest holds %2)")
                                        .arg(length.value_or(noise::kSegmentLengths.front()))
                                        .arg(longest));

    // One spectrum a channel, in the order of the arguments, so an index into spectra is also an
    // index into channels. All are made from the same runs, rate and window length; that is why
    // the first can supply the window count, the bin width and the frequencies for the rest. At
    // 250 frames/s and 4096 frames a window the bins are 0.06104 Hz apart.
    std::vector<noise::Spectrum> spectra;
    for (const std::size_t channel : span.arguments.channels)
        spectra.push_back(
            noise::welchSpectrum(span.values(channel), span.spacing.segments, span.spacing.sampleRate, *length));
    const noise::Spectrum &first = spectra.front();
    span.errors += QLatin1String(kProgram) + QStringLiteral("Welch: Hann windows of %1 frames, each half over the "
                                                            "last, %2 averaged; bins of %3 Hz\n")
                                                 .arg(*length)
                                                 .arg(first.windows)
                                                 .arg(figure(first.binWidth));
    for (std::size_t c = 0; c < spectra.size(); ++c) {
        // Power is in counts^2 and a sine of amplitude A has A^2 / 2, so a peak of 8 counts^2 is
        // described as a sine of 4 counts.
        const std::vector<noise::SpectralPeak> peaks = noise::strongestPeaks(spectra[c]);
        QStringList described;
        for (const noise::SpectralPeak &peak : peaks)
            described << QStringLiteral("%1 Hz, %2 counts^2 (a sine of %3 counts)")
                             .arg(figure(peak.frequency), figure(peak.power), figure(peak.amplitude()));
        span.errors += QLatin1String(kProgram) + nameOf(span.arguments.channels[c]) + QStringLiteral(": ") +
                       (peaks.empty() ? QStringLiteral("no peak 10 dB above its floor")
                                      : QStringLiteral("peaks at ") + described.join(QStringLiteral("; "))) +
                       u'\n';
    }

    QString csv = header(QStringLiteral("Frequency (Hz)"), span);
    // One row a frequency bin, with the spectra read side by side at the same index; this relies
    // on each being as long as the first.
    for (std::size_t k = 0; k < first.density.size(); ++k) {
        csv += number(first.frequency(k));
        for (const noise::Spectrum &spectrum : spectra)
            csv += u',' + number(spectrum.density[k]);
        csv += u'\n';
    }
    return {ExitStatus::Done, csv, span.errors};
}

CommandResult runAdev(const QStringList &arguments)
{
    std::variant<Span, CommandResult> opened = openSpan(arguments, OwnOption::Band);
    if (auto *error = std::get_if<CommandResult>(&opened))
        return *error;
    Span &span = std::get<Span>(opened);
    // The averaging times, in frames, are picked once from the whole span and used for each
    // channel, so that the curves share their tau column. For 2500 frames spanned the longest is a
    // tenth, 250 frames, or 1 s at 250 frames/s.
    const std::vector<std::size_t> averaged = noise::averagingFrames(span.spacing.framesSpanned);
    std::vector<std::vector<noise::AllanPoint>> curves;
    for (const std::size_t channel : span.arguments.channels)
        curves.push_back(
            noise::allanDeviation(span.values(channel), span.spacing.segments, span.spacing.sampleRate, averaged));
    // This has to precede the readouts: below, the lowest point is dereferenced without a test,
    // and an empty curve has none. The first curve can speak for the others because they come from
    // the same runs and averaging times.
    if (span.spacing.sampleRate <= 0 || curves.front().empty())
        return refused(span.errors, QStringLiteral("too few frames for an Allan deviation: it takes 10 frames "
                                                   "spanned, and 2 without a gap"));

    for (std::size_t c = 0; c < curves.size(); ++c) {
        const noise::AllanReadout readout = noise::allanReadout(
            span.values(span.arguments.channels[c]), span.spacing.segments, span.spacing.sampleRate, curves[c]);
        // A deviation at tau = 1 s compares two neighbouring averages of 1 s each, so it takes 2 s
        // without a gap. A shorter recording still gets its curve and its lowest point, only not
        // this figure.
        const QString white = readout.atOneSecond
                                  ? QStringLiteral("%1 counts at tau %2 s (white noise)")
                                        .arg(figure(readout.atOneSecond->deviation), figure(readout.atOneSecond->tau))
                                  : QStringLiteral("no run of frames without a gap spans 2 s (white noise)");
        span.errors += QLatin1String(kProgram) + nameOf(span.arguments.channels[c]) + QStringLiteral(": ") + white +
                       QStringLiteral("; lowest %1 counts at tau %2 s (bias instability)\n")
                           .arg(figure(readout.lowest->deviation), figure(readout.lowest->tau));
    }

    // The suffixes follow the order in which the rows below write their values: deviation, low,
    // high. Change one and the other must change with it, or the columns get the wrong names.
    const QStringList perChannel = span.arguments.band
                                       ? QStringList{QString(), QStringLiteral(" low"), QStringLiteral(" high")}
                                       : QStringList{QString()};
    QString csv = header(QStringLiteral("Tau (s)"), span, perChannel);
    for (std::size_t i = 0; i < curves.front().size(); ++i) {
        csv += number(curves.front()[i].tau);
        for (const std::vector<noise::AllanPoint> &curve : curves) {
            csv += u',' + number(curve[i].deviation);
            if (span.arguments.band)
                csv += u',' + number(curve[i].low) + u',' + number(curve[i].high);
        }
        csv += u'\n';
    }
    return {ExitStatus::Done, csv, span.errors};
}

QString noiseCommandsUsage()
{
    // The limits and formulas are written out as text, so a change to the analysis has to be
    // repeated here. As a check on the formulas, white noise of 3 counts at 250 frames/s lies at 2
    // * 9 / 250 = 0.072 counts^2/Hz and has an Allan deviation of 3 / sqrt(250), about 0.19
    // counts, at 1 s.
    return QStringLiteral("  noise FILE [--channel NAME]... [--from S] [--to S]\n"
                          "      One row a channel: Channel, Frames, Mean, Standard deviation, Least,\n"
                          "      Greatest, Frames lost. Mean = sum(x) / n and standard deviation =\n"
                          "      sqrt(sum((x - mean)^2) / (n - 1)), in counts; frames lost from Count,\n"
                          "      which rises by one a frame and wraps after 65535.\n"
                          "  spectrum FILE [--channel NAME]... [--segment N] [--from S] [--to S]\n"
                          "      Frequency (Hz) and one column a channel: the power spectral density in\n"
                          "      counts^2/Hz, one-sided, by Welch's method: Hann windows of N frames\n"
                          "      (64 to 65536, a power of two; by default the longest up to 4096 that\n"
                          "      gives 8 windows), each half over the last, never across a gap, each\n"
                          "      window's mean taken off; P(f) = c |X(f)|^2 / (fs sum w^2), c = 2 but\n"
                          "      1 at 0 Hz and fs/2, averaged over the windows; bins of fs / N Hz.\n"
                          "      White noise of standard deviation s lies at 2 s^2 / fs. Standard error\n"
                          "      lists each channel's strongest peaks: the frequency (the main lobe's\n"
                          "      centroid) and the power, fs / N times the density summed over the five\n"
                          "      bins of the lobe less the floor around it, in counts^2 (a sine of\n"
                          "      amplitude A gives A^2 / 2).\n"
                          "  adev FILE [--channel NAME]... [--band] [--from S] [--to S]\n"
                          "      Tau (s) and one column a channel: the overlapping Allan deviation in\n"
                          "      counts, at about ten averaging times a decade from one frame to a\n"
                          "      tenth of the span: ADEV(tau)^2 = sum (S(i+2m) - 2 S(i+m) + S(i))^2 /\n"
                          "      (2 m^2 T), tau = m / fs, S the running sum of the readings, over the\n"
                          "      T terms that span no gap, of every run of frames between gaps pooled.\n"
                          "      White noise of standard deviation s gives s / sqrt(tau fs), a random\n"
                          "      walk of K counts/sqrt(s) gives K sqrt(tau / 3). --band adds NAME low and\n"
                          "      NAME high: the 68.3 % chi-square band, with the equivalent degrees of\n"
                          "      freedom of white noise (Howe, Allan and Barnes). Standard error gives\n"
                          "      each channel's level at tau = 1 s (white noise) and its lowest point\n"
                          "      and tau (bias instability).\n");
}

} // namespace vantrel::analyze
