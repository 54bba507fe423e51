#pragma once

// Writes the record lines (see RecordFormat.h) to the --record file, or
// nowhere when none was asked for. Lines are buffered and reach the file at
// each flush(), which the serving loop calls before it writes to the host and
// before it waits.

#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::sim {

class RecordFile {
public:
    // Throws std::system_error when the file cannot be created.
    explicit RecordFile(const std::string &path);
    ~RecordFile();
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;

    void write(const std::string &line);
    void write(const std::vector<std::string> &lines);
    void flush();

private:
    std::FILE *m_file = nullptr;
};

} // namespace vantrel::sim
