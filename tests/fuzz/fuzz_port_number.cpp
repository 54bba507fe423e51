// Fuzzes the port-number field's conversion with any text, read from the
// input bytes both as UTF-8 and as Latin-1, against a plain reference of the
// written forms the field accepts: blanks around an optional sign and ASCII
// decimal digits, with a value in the signed 16-bit range. The field's rule
// then has exactly three outcomes: the number stored as it is (99 or less),
// clamped to 99 (above 99), or the failure path that resets the field to "1".

#include "app/PortNumberText.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool condition, const char *what, const QString &text)
{
    if (condition)
        return;
    std::fprintf(stderr, "port-number conversion: %s for \"%s\"\n", what, text.toUtf8().constData());
    std::abort();
}

// Unicode's white space: the blanks a field may carry around its number.
constexpr char16_t kBlanks[] = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003,
    0x2004, 0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool isBlank(char16_t c)
{
    return std::find(std::begin(kBlanks), std::end(kBlanks), c) != std::end(kBlanks);
}

std::optional<std::int16_t> referenceParse(const QString &text)
{
    const std::u16string whole = text.toStdU16String();
    std::u16string_view rest = whole;
    while (!rest.empty() && isBlank(rest.front()))
        rest.remove_prefix(1);
    while (!rest.empty() && isBlank(rest.back()))
        rest.remove_suffix(1);

    std::string ascii; // from_chars takes a minus sign but not a plus sign
    if (!rest.empty() && (rest.front() == u'+' || rest.front() == u'-')) {
        if (rest.front() == u'-')
            ascii.push_back('-');
        rest.remove_prefix(1);
    }
    if (rest.empty())
        return std::nullopt;
    for (const char16_t c : rest) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ascii.push_back(static_cast<char>(c));
    }
    std::int16_t value = 0;
    const char *const end = ascii.data() + ascii.size();
    const auto [stop, error] = std::from_chars(ascii.data(), end, value);
    if (error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

enum class Outcome { StoredAsIs, ClampedTo99, Failure };

struct FieldResult {
    Outcome outcome = Outcome::Failure;
    std::int16_t comPort = 0;
};

// The field's change handling, with its nested re-conversions of "99" and "1".
FieldResult applyFieldRule(const QString &text)
{
    const std::optional<std::int16_t> number = vantrel::parsePortNumber(text);
    if (!number) {
        const std::optional<std::int16_t> reset = vantrel::parsePortNumber(QStringLiteral("1"));
        require(reset == 1, "the reset text \"1\" does not convert to 1", text);
        return {Outcome::Failure, *reset};
    }
    if (*number > 99) {
        const std::optional<std::int16_t> clamped = vantrel::parsePortNumber(QStringLiteral("99"));
        require(clamped == 99, "the clamped text \"99\" does not convert to 99", text);
        return {Outcome::ClampedTo99, *clamped};
    }
    return {Outcome::StoredAsIs, *number};
}

void check(const QString &text)
{
    const std::optional<std::int16_t> expected = referenceParse(text);
    require(vantrel::parsePortNumber(text) == expected, "result differs from the reference", text);

    const FieldResult result = applyFieldRule(text);
    if (!expected) {
        require(result.outcome == Outcome::Failure && result.comPort == 1, "failure path", text);
    } else if (*expected > 99) {
        require(result.outcome == Outcome::ClampedTo99 && result.comPort == 99, "clamp to 99", text);
    } else {
        require(result.outcome == Outcome::StoredAsIs && result.comPort == *expected, "stored as is", text);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    check(QString::fromUtf8(bytes));
    check(QString::fromLatin1(bytes));
    return 0;
}
