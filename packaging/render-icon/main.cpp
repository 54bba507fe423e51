// vantrel-render-icon: a build step that writes the application icon as PNG
// files laid out like an icon theme, DIR/NxN/apps/vantrel-mixer.png, with the
// drawing code the window uses for its own icon.

#include "app/ApplicationIcon.h"
#include "app/ProgramStart.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QStringList>

#include <cstdio>

namespace {

constexpr int kLargestSize = 1024;

} // namespace

int main(int argc, char *argv[])
{
    // A build runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    vantrel::passOverRuntimeDirectoryWarning();
    const QGuiApplication app(argc, argv);

    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "Usage: vantrel-render-icon DIR SIZE...\n");
        return 2;
    }
    const QDir output(arguments.at(1));
    for (const QString &sizeText : arguments.mid(2)) {
        bool ok = false;
        const int size = sizeText.toInt(&ok);
        if (!ok || size < 1 || size > kLargestSize) {
            std::fprintf(stderr, "vantrel-render-icon: '%s' is no icon size (1 to %d)\n", qPrintable(sizeText),
                         kLargestSize);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString path = output.filePath(folder + QStringLiteral("/vantrel-mixer.png"));
        if (!output.mkpath(folder) || !vantrel::renderApplicationIcon(size).save(path, "PNG")) {
            std::fprintf(stderr, "vantrel-render-icon: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
