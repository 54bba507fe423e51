#pragma once

// Gives a test process its own runtime directory, so the port directory it
// and its simulated units use is private to it and gone when it ends.

#include <QTemporaryDir>

namespace vantrel::test {

class PrivateRuntimeDir {
public:
    PrivateRuntimeDir();
    [[nodiscard]] QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace vantrel::test
