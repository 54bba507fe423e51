/*
 * Turns the words after a command into a checked AnalysisArguments, or into a CommandResult that
 * carries the complaint and status 2. parseAnalysisArguments walks the words once, converts values
 * through channelNamed and seconds, and stops at the first bad one. Checks that need the whole
 * line, such as the operand count and --from against --to, wait until the walk is over.
 */
#include "tools/analyze/AnalysisArguments.h"

#include "analysis/noise/WelchSpectrum.h"
#include "link/Channels.h"

#include <cmath>

namespace vantrel::analyze {

namespace {

std::optional<std::size_t> channelNamed(const QString &name)
{
    for (std::size_t k = 0; k < kChannels.size(); ++k)
        if (name == QLatin1String(kChannels[k].name.data(), static_cast<qsizetype>(kChannels[k].name.size())))
            return k;
    return std::nullopt;
}

QString channelList()
{
    QStringList names;
    for (const Channel &channel : kChannels)
        names << QLatin1String(channel.name.data(), static_cast<qsizetype>(channel.name.size()));
    return names.join(QStringLiteral(", "));
}

QString segmentList()
{
    QStringList lengths;
    for (const std::size_t length : noise::kSegmentLengths)
        lengths << QString::number(length);
    return lengths.join(QStringLiteral(", "));
}

std::optional<double> seconds(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

CommandResult usageError(const QString &message)
{
    return {ExitStatus::BadArguments,
            {},
            QStringLiteral("vantrel-analyze: %1\nRun vantrel-analyze --help for more.\n").arg(message)};
}

std::variant<AnalysisArguments, CommandResult> parseAnalysisArguments(const QStringList &arguments, OwnOption own)
{
    AnalysisArguments parsed;
    QStringList operands;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString name = arguments[i];
        std::optional<QString> value;
        // Splits "--from=2.5" into "--from" and "2.5" at the first '='; a word without leading
        // "--", such as "a=b.csv", stays whole.
        if (const qsizetype equals = name.indexOf(u'='); name.startsWith(u"--") && equals > 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        if (!name.startsWith(u'-') || name == u"-") {
            operands << arguments[i];
            continue;
        }
        if (own == OwnOption::Band && name == u"--band" && !value) {
            parsed.band = true;
            continue;
        }
        // An option that belongs to another command fails here, so the branches below need not
        // look at own again.
        const bool takesValue = name == u"--channel" || name == u"--from" || name == u"--to" ||
                                (own == OwnOption::Segment && name == u"--segment");
        if (!takesValue)
            return usageError(QStringLiteral("unknown option '%1'").arg(arguments[i]));
        if (!value) {
            if (i + 1 == arguments.size())
                return usageError(QStringLiteral("missing value after '%1'").arg(name));
            // The next word is taken whatever it looks like: "--from -1" reads "-1" as the value,
            // and seconds then refuses it.
            value = arguments[++i];
        }
        if (name == u"--channel") {
            const std::optional<std::size_t> channel = channelNamed(*value);
            if (!channel)
                return usageError(QStringLiteral("no channel '%1': the channels are %2").arg(*value, channelList()));
            parsed.channels.push_back(*channel);
        } else if (name == u"--segment") {
            bool ok = false;
            const qulonglong length = value->toULongLong(&ok);
            if (!ok || std::find(noise::kSegmentLengths.begin(), noise::kSegmentLengths.end(), length) ==
                           noise::kSegmentLengths.end())
                return usageError(
                    QStringLiteral("invalid value '%1' for --segment: one of %2 frames").arg(*value, segmentList()));
            parsed.segment = length;
        } else {
            // Only --from and --to are left; emplace makes the optional hold a double, so that
            // both arms below give one to assign to.
            const std::optional<double> time = seconds(*value);
            if (!time)
                return usageError(QStringLiteral("invalid value '%1' for %2: seconds, 0 or more").arg(*value, name));
            (name == u"--from" ? parsed.from : parsed.to.emplace()) = *time;
        }
    }
    if (operands.size() != 1)
        return usageError(operands.isEmpty() ? QStringLiteral("no recording given")
                                             : QStringLiteral("one recording at a time, not '%1'").arg(operands[1]));
    // Equal times are refused too, and since from is at least 0, "--to 0" is never accepted.
    if (parsed.to && *parsed.to <= parsed.from)
        return usageError(QStringLiteral("--to must come after --from"));
    parsed.path = operands.front();
    // Filled in after the walk, so that a single --channel replaces the default instead of adding
    // to it.
    if (parsed.channels.empty())
        for (std::size_t k = 1; k < kChannels.size(); ++k)
            parsed.channels.push_back(k);
    return parsed;
}

} // namespace vantrel::analyze
