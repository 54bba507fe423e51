#pragma once

// What a run's history holds, as the tests compare it with the frames shown.

#include "history/RunHistory.h"
#include "link/Protocol.h"

#include <vector>

namespace vantrel::test {

// The readings of every frame the history holds, oldest first.
std::vector<Readings> historyReadings(const history::RunHistory &history);

} // namespace vantrel::test
