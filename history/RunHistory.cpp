#include "history/RunHistory.h"

namespace vantrel::history {

RunHistory::RunHistory(std::size_t capacity, QObject *parent) : QObject(parent), m_history(capacity) {}

void RunHistory::startRun()
{
    m_history.clear();
    ++m_runNumber;
    emit runStarted();
}

} // namespace vantrel::history
