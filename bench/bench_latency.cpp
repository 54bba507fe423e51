// How soon a change reaches the screen: the real main window on a real X
// server, and a unit the benchmark plays itself on a pseudo-terminal, so that
// it knows to the microsecond when a frame's last byte went out. From then on
// it reads the changed row back from the X server (GetImage) until its pixels
// differ from what was there before.
//
// Two cases: a frame after a quiet spell (nothing changed for longer than
// one refresh period), and a change in a 250 Hz stream whose every frame also
// changes another row, so the window is painting all the time. Only the
// probed row's reading and bar are compared, never the rest of the window,
// so the text cursor's blink in the port field is not taken for a change.

#include "app/MainWindow.h"
#include "app/PixelTransfer.h"
#include "bench/support/BenchEnvironment.h"
#include "bench/support/UnitLine.h"
#include "bench/support/WindowDriving.h"
#include "link/Protocol.h"
#include "tests/support/MessageAnswerer.h"
#include "tests/support/PrivateUserDirs.h"
#include "tests/support/RunDriver.h"

#include <QApplication>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>
#include <xcb/xcb.h>

namespace vantrel::bench {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int kPort = 2;
// The row whose change is timed (Yaw); its two values differ in text and bar.
constexpr int kProbedRow = 9;
constexpr std::array<Reading, 2> kProbedValues{200, 800};
// Changes every frame of the stream, keeping the window painting.
constexpr int kBusyRow = 0;
constexpr auto kStreamPeriod = std::chrono::microseconds(4000); // 250 Hz
// A change not on screen by then counts as missed.
constexpr auto kGiveUpAfter = milliseconds(1000);
// Between two reads of the screen, so the X server is not kept from the
// window's own requests.
constexpr auto kPollPause = std::chrono::microseconds(100);

enum class Mode { Quiet, Stream };

struct Options {
    int probes = 100;
    std::vector<Mode> modes{Mode::Quiet, Mode::Stream};
    std::optional<QString> display;
};

std::optional<Options> parseOptions(int argc, char **argv)
{
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--probes" && std::atoi(argv[i + 1]) > 0)
            options.probes = std::atoi(argv[i + 1]);
        else if (name == "--mode" && (value == "quiet" || value == "stream" || value == "both"))
            options.modes = value == "quiet"    ? std::vector{Mode::Quiet}
                            : value == "stream" ? std::vector{Mode::Stream}
                                                : std::vector{Mode::Quiet, Mode::Stream};
        else if (name == "--display" && value.starts_with(':'))
            options.display = QString::fromLocal8Bit(argv[i + 1]);
        else
            return std::nullopt;
    }
    if (argc % 2 == 0)
        return std::nullopt;
    return options;
}

// A rectangle of a window as the X server holds it, read with GetImage on a
// connection of its own.
class ScreenRegion {
public:
    ScreenRegion(xcb_window_t window, const QRect &rect) : m_window(window), m_rect(rect)
    {
        m_connection = xcb_connect(nullptr, nullptr);
    }
    ~ScreenRegion() { xcb_disconnect(m_connection); }
    ScreenRegion(const ScreenRegion &) = delete;
    ScreenRegion &operator=(const ScreenRegion &) = delete;

    [[nodiscard]] bool isValid() const { return xcb_connection_has_error(m_connection) == 0; }

    // The pixels as they are now; empty if the server would not give them.
    std::vector<std::uint8_t> pixels() const
    {
        const xcb_get_image_cookie_t cookie =
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, static_cast<std::int16_t>(m_rect.x()),
                          static_cast<std::int16_t>(m_rect.y()), static_cast<std::uint16_t>(m_rect.width()),
                          static_cast<std::uint16_t>(m_rect.height()), ~0U);
        const std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> reply(
            xcb_get_image_reply(m_connection, cookie, nullptr), &std::free);
        if (!reply)
            return {};
        const int length = xcb_get_image_data_length(reply.get());
        if (length <= 0)
            return {};
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(length));
        std::memcpy(pixels.data(), xcb_get_image_data(reply.get()), pixels.size());
        return pixels;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_window;
    QRect m_rect;
};

struct Samples {
    std::vector<double> milliseconds;
    int missed = 0;
};

// Plays the unit from a thread of its own: once the host has sent 0x23 it
// runs each mode's probes, then sets done(). Frames carry fixed readings
// except the busy row's count (stream) and the probed row at each probe.
class LatencyProbe {
public:
    LatencyProbe(const Options &options, UnitLine &line, xcb_window_t window, const QRect &probedRegion)
        : m_options(options), m_line(line), m_screen(window, probedRegion)
    {
    }
    ~LatencyProbe()
    {
        m_cancelled = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    LatencyProbe(const LatencyProbe &) = delete;
    LatencyProbe &operator=(const LatencyProbe &) = delete;

    [[nodiscard]] bool screenReadable() const { return m_screen.isValid() && !m_screen.pixels().empty(); }
    void start()
    {
        m_thread = std::thread([this] { run(); });
    }
    [[nodiscard]] bool done() const { return m_done; }
    [[nodiscard]] const Samples &samples(Mode mode) const { return m_samples[mode == Mode::Quiet ? 0 : 1]; }

private:
    void run()
    {
        while (!m_cancelled && m_line.receive(milliseconds(50)).find('\x23') == std::string::npos) {
        }
        // A first frame, so the status line has changed before anything is timed.
        send();
        pause(milliseconds(300));
        for (const Mode mode : m_options.modes)
            for (int i = 0; i < m_options.probes && !m_cancelled; ++i)
                probe(mode, m_samples[mode == Mode::Quiet ? 0 : 1]);
        m_done = true;
    }

    void probe(Mode mode, Samples &samples)
    {
        std::uniform_int_distribution<int> spell(50, 150); // ms; a refresh period is about 16
        std::uniform_int_distribution<int> framesBetween(20, 60);
        if (mode == Mode::Quiet)
            pause(milliseconds(spell(m_random)));
        else
            stream(framesBetween(m_random));

        const std::vector<std::uint8_t> before = m_screen.pixels();
        m_probedValue = kProbedValues[static_cast<std::size_t>(++m_probes % 2)];
        const Clock::time_point sent = send();
        m_nextFrame = sent + kStreamPeriod;
        for (;;) {
            if (m_screen.pixels() != before) {
                samples.milliseconds.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                return;
            }
            if (Clock::now() - sent > kGiveUpAfter || m_cancelled) {
                ++samples.missed;
                return;
            }
            if (mode == Mode::Stream && Clock::now() >= m_nextFrame) {
                (void)send();
                m_nextFrame += kStreamPeriod;
            }
            std::this_thread::sleep_for(kPollPause);
        }
    }

    // `frames` frames of the stream, each on its time.
    void stream(int frames)
    {
        for (int i = 0; i < frames && !m_cancelled; ++i) {
            std::this_thread::sleep_until(m_nextFrame);
            (void)send();
            m_nextFrame = std::max(m_nextFrame + kStreamPeriod, Clock::now());
        }
        std::this_thread::sleep_until(m_nextFrame);
    }

    // Sends one frame; returns when its last byte was written.
    Clock::time_point send()
    {
        Readings readings{};
        readings.fill(512);
        readings[kBusyRow] = m_count++ & 0xFFFF;
        readings[kProbedRow] = m_probedValue;
        const Frame frame = encodeFrame(readings);
        std::size_t written = 0;
        while (written < frame.size() && !m_cancelled) {
            written += m_line.writeSome(frame.data() + written, frame.size() - written);
            if (written < frame.size())
                m_line.waitUntilWritable(milliseconds(10));
        }
        return Clock::now();
    }

    void pause(milliseconds length)
    {
        std::this_thread::sleep_for(length);
        m_nextFrame = Clock::now();
    }

    const Options &m_options;
    UnitLine &m_line;
    ScreenRegion m_screen;
    std::mt19937 m_random{13};
    Reading m_count = 0;
    Reading m_probedValue = kProbedValues[0];
    int m_probes = 0;
    Clock::time_point m_nextFrame = Clock::now();
    std::array<Samples, 2> m_samples;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_cancelled = false;
    std::thread m_thread;
};

// The probed row's reading and bar, in the top-level window's coordinates:
// the only pixels compared.
QRect probedRegion(Main &window)
{
    ChannelDisplay &channels = window.channels();
    const QRect row = channels.readingRect(kProbedRow).united(channels.trackRect(kProbedRow)).toAlignedRect();
    return QRect(channels.mapTo(&window, row.topLeft()), row.size());
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

void report(const char *name, const Samples &samples)
{
    std::printf("%s: %zu changes timed, %d not on screen within %lld ms\n", name, samples.milliseconds.size(),
                samples.missed, static_cast<long long>(kGiveUpAfter.count()));
    if (samples.milliseconds.empty())
        return;
    std::printf("%s: median %.2f ms, 90th percentile %.2f ms, worst %.2f ms, best %.2f ms\n", name,
                percentile(samples.milliseconds, 0.5), percentile(samples.milliseconds, 0.9),
                percentile(samples.milliseconds, 1.0), percentile(samples.milliseconds, 0.0));
}

int run(int argc, char **argv)
{
    const std::optional<Options> options = parseOptions(argc, argv);
    if (!options) {
        std::fputs("Usage: bench_latency [--probes N] [--mode quiet|stream|both] [--display :N]\n"
                   "Times N changes (default 100) from the frame's last byte written to the\n"
                   "pseudo-terminal until the changed pixels are on the X server: after a\n"
                   "quiet spell, and in a 250 Hz stream. Runs its own Xvfb unless --display\n"
                   "names one already running.\n",
                   stderr);
        return 2;
    }
    const test::PrivateUserDirs dirs;
    VirtualDisplay display;
    if (!display.start(options->display)) {
        std::fputs("bench_latency: no X server (Xvfb did not start, or none on --display)\n", stderr);
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    sendPixelsThroughTheConnection(); // as the program does
    QApplication application(argc, argv);

    std::optional<UnitLine> line;
    try {
        line.emplace(kPort);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_latency: cannot set up the line: %s\n", error.what());
        return 1;
    }
    Main window;
    window.show();
    if (!waitUntilExposed(window)) {
        std::fputs("bench_latency: the window was never exposed\n", stderr);
        return 1;
    }
    chooseFrequency(window, 250);

    LatencyProbe probe(*options, *line, static_cast<xcb_window_t>(window.winId()), probedRegion(window));
    if (!probe.screenReadable()) {
        std::fputs("bench_latency: cannot read the window back from the X server\n", stderr);
        return 1;
    }
    std::optional<test::MessageAnswerer> answerer;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (probe.done() && !answerer) {
            answerer.emplace();
            test::clickStop(window);
        }
    });
    watch.start(50);
    probe.start();
    clickStart(window);

    std::printf("screen refresh rate: %.1f Hz\n", window.screen()->refreshRate());
    for (const Mode mode : options->modes)
        report(mode == Mode::Quiet ? "after a quiet spell" : "in a 250 Hz stream", probe.samples(mode));
    bool allSeen = true;
    for (const Mode mode : options->modes)
        allSeen = allSeen && probe.samples(mode).missed == 0;
    return allSeen ? 0 : 3;
}

} // namespace

} // namespace vantrel::bench

int main(int argc, char **argv)
{
    return vantrel::bench::run(argc, argv);
}
