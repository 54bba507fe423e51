#include "app/PortNumberText.h"

#include <limits>

namespace vantrel {

std::optional<std::int16_t> parsePortNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype position = 0;
    bool negative = false;
    if (position < trimmed.size() && (trimmed[position] == u'-' || trimmed[position] == u'+')) {
        negative = trimmed[position] == u'-';
        ++position;
    }
    if (position == trimmed.size())
        return std::nullopt; // no digits: empty, or a sign alone

    // The magnitude may reach 32768 only for a negative number.
    const int limit = negative ? -static_cast<int>(std::numeric_limits<std::int16_t>::min())
                               : std::numeric_limits<std::int16_t>::max();
    int magnitude = 0;
    for (; position < trimmed.size(); ++position) {
        const QChar c = trimmed[position];
        // ASCII digits only: other scripts' digits are not a port number.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        magnitude = magnitude * 10 + (c.unicode() - u'0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<std::int16_t>(negative ? -magnitude : magnitude);
}

} // namespace vantrel
