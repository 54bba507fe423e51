#pragma once

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace vantrel {

// Digits only: no sign, no blanks, nothing Qt's number parsing would forgive.
[[nodiscard]] inline std::optional<int> parseDigitsOnly(QStringView text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace vantrel
