/*
 * Wraps a stdio stream that stays null for an empty path, which turns write() and flush() into
 * no-ops.
 */
#include "tools/sim/RecordFile.h"

#include <cerrno>
#include <system_error>

namespace vantrel::sim {

RecordFile::RecordFile(const std::string &path)
{
    if (path.empty())
        return;
    // Mode w empties an existing file; e, a C library extension, sets close-on-exec so that
    // executed programs do not inherit the descriptor.
    m_file = std::fopen(path.c_str(), "we");
    if (!m_file)
        throw std::system_error(errno, std::generic_category(), "cannot create " + path);
}

RecordFile::~RecordFile()
{
    if (m_file)
        std::fclose(m_file);
}

void RecordFile::write(const std::string &line)
{
    if (!m_file)
        return;
    std::fputs(line.c_str(), m_file);
    std::fputc('\n', m_file);
}

void RecordFile::write(const std::vector<std::string> &lines)
{
    for (const std::string &line : lines)
        write(line);
}

void RecordFile::flush()
{
    if (m_file)
        std::fflush(m_file);
}

} // namespace vantrel::sim
