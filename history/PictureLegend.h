#pragma once

// What Save Picture… writes: the chart as shown with a legend under it, so
// that the picture tells on its own what it shows. The legend names the run
// or the file opened and the times in view, then, strip by strip, each
// channel shown beside a piece of its line in its colour and dash.

#include "history/FrameStore.h"
#include "link/Channels.h"

#include <QImage>
#include <QString>

#include <bitset>
#include <vector>

namespace vantrel::history {

class ChartWidget;

struct PictureLegend {
    struct StripEntry {
        QString title;
        std::vector<int> channels;
    };
    // "Run, 12.000 s to 22.000 s", or the file's name in place of "Run".
    QString heading;
    // The strips with a channel shown, top to bottom.
    std::vector<StripEntry> strips;
};

// The legend of a view from `start` to `end` with the channels `shown`, of
// a run or of the recording `recordingShown` (empty for a run).
[[nodiscard]] PictureLegend pictureLegend(const std::bitset<kChannelCount> &shown, const QString &recordingShown,
                                          Microseconds start, Microseconds end);
[[nodiscard]] PictureLegend pictureLegend(const ChartWidget &chart);

// The chart as shown, with its legend under it.
[[nodiscard]] QImage savedPicture(ChartWidget &chart);

} // namespace vantrel::history
