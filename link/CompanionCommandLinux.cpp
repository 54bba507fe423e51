#include "link/CompanionCommand.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vantrel {

QString companionCommand(const QString &program)
{
    if (!QStandardPaths::findExecutable(program).isEmpty())
        return program;
    // Works without a QCoreApplication, which vantrel-sim has none of.
    const QDir running = QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).dir();
    // Installed, the programs share a folder; in a build tree, tools/ is a
    // sibling of the folders of the window and the tests.
    for (const QString &folder : {QStringLiteral("."), QStringLiteral("../tools")}) {
        const QFileInfo candidate(QDir::cleanPath(running.filePath(folder + u'/' + program)));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.filePath();
    }
    return program;
}

} // namespace vantrel
