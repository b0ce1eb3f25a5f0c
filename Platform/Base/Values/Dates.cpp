// ISO 8601 reading and writing, reference-date seconds and the local date-time forms.

#include "Base/Dates.h"

#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

namespace vexo::base {

namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

// 2001-01-01T00:00:00Z as seconds since the Unix epoch.
constexpr std::int64_t referenceDateUnixSeconds = 978307200;

// A cursor that parseISO8601 moves from left to right over text it does not own. number and
// literal advance only on success, so an optional part can be tried and passed over without
// stepping back.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // Takes exactly `width` digits, with no sign or spaces; on failure `out` and the position stay
    // as they were.
    bool number(int width, int& out) {
        // pos_ never passes the end, so this unsigned subtraction cannot wrap.
        if (text_.size() - pos_ < static_cast<std::size_t>(width)) return false;
        int value = 0;
        for (int i = 0; i < width; ++i) {
            char c = text_[pos_ + i];
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        pos_ += width;
        out = value;
        return true;
    }

    bool literal(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    bool atDigit() const { return pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; }
    // Has no bounds check of its own; call it only after atDigit has returned true.
    char next() { return text_[pos_++]; }
    bool atEnd() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Nanoseconds of a fraction that starts after the point; at least one digit, any number of them.
bool readFraction(Reader& reader, std::int64_t& nanos) {
    if (!reader.atDigit()) return false;
    nanos = 0;
    // The first digit counts 100000000 ns, so ".25" gives 200000000 + 50000000. After nine digits
    // the scale is 0: further digits are consumed but add nothing, which truncates rather than
    // rounds.
    std::int64_t scale = 100'000'000;
    while (reader.atDigit()) {
        int digit = reader.next() - '0';
        nanos += digit * scale;
        scale /= 10;
    }
    return true;
}

// Offset east of UTC in seconds: "Z", "+hh:mm", "-hh:mm", "+hhmm" or "-hhmm".
bool readZone(Reader& reader, int& offsetSeconds) {
    if (reader.literal('Z')) {
        offsetSeconds = 0;
        return true;
    }
    int sign = 0;
    if (reader.literal('+')) sign = 1;
    else if (reader.literal('-')) sign = -1;
    else return false;
    int hours = 0;
    int minutes = 0;
    if (!reader.number(2, hours)) return false;
    // The colon is optional, so the result is ignored on purpose.
    reader.literal(':');
    if (!reader.number(2, minutes)) return false;
    if (hours > 23 || minutes > 59) return false;
    // "-05:30" gives -(18000 + 1800) = -19800.
    offsetSeconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

std::optional<Date> dateFromUnixNanoseconds(std::int64_t unixSeconds, std::int64_t nanos) {
    // One second less than the type can hold leaves room for the nanoseconds added below.
    constexpr std::int64_t maxSeconds = std::numeric_limits<Date::rep>::max() / 1'000'000'000 - 1;
    // The bound above is right only while Date counts nanoseconds; another duration must stop the
    // build here.
    static_assert(std::is_same_v<Date::duration, nanoseconds>);
    if (unixSeconds > maxSeconds || unixSeconds < -maxSeconds) return std::nullopt;
    return Date(nanoseconds(unixSeconds * 1'000'000'000 + nanos));
}

struct Civil {
    std::chrono::year_month_day day;
    std::chrono::hh_mm_ss<nanoseconds> time;
};

// Splits in UTC. Flooring to days keeps the time of day positive before 1970: one second before
// the epoch is 1969-12-31 23:59:59.
Civil civil(Date date) {
    auto days = std::chrono::floor<std::chrono::days>(date);
    return {std::chrono::year_month_day(days), std::chrono::hh_mm_ss<nanoseconds>(date - days)};
}

void appendDateTime(std::string& out, const std::tm& tm) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    out += buffer;
}

std::tm localParts(Date date) {
    // Floors first because to_time_t may round or truncate, and the seconds must agree with
    // millisecondsOf.
    time_t whole = std::chrono::system_clock::to_time_t(std::chrono::floor<seconds>(date));
    std::tm tm{};
    localtime_r(&whole, &tm);
    return tm;
}

int millisecondsOf(Date date) {
    // The rest lies between 0 and just under one second, also before 1970: -0.25 s floors to -1
    // and leaves 750 ms. Finer digits are cut, so 1000 cannot appear.
    auto rest = date - std::chrono::floor<seconds>(date);
    return static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(rest).count());
}

}  // namespace

std::optional<Date> parseISO8601(std::string_view text, FractionalSeconds fraction) {
    Reader reader(text);
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!(reader.number(4, year) && reader.literal('-') && reader.number(2, month) && reader.literal('-') &&
          reader.number(2, day) && reader.literal('T') && reader.number(2, hour) && reader.literal(':') &&
          reader.number(2, minute) && reader.literal(':') && reader.number(2, second)))
        return std::nullopt;

    std::int64_t nanos = 0;
    bool hasFraction = reader.literal('.');
    if (hasFraction && !readFraction(reader, nanos)) return std::nullopt;
    // A fraction is refused when forbidden and demanded when required; any other setting accepts
    // both forms.
    if (hasFraction && fraction == FractionalSeconds::forbidden) return std::nullopt;
    if (!hasFraction && fraction == FractionalSeconds::required) return std::nullopt;

    int offset = 0;
    // Text after the zone makes the whole parse fail, and so does a missing zone.
    if (!readZone(reader, offset) || !reader.atEnd()) return std::nullopt;

    std::chrono::year_month_day ymd{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    // ok() refuses days such as 30 February. A leap second written as 60 is refused too.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;

    std::int64_t days = std::chrono::sys_days(ymd).time_since_epoch().count();
    // The fields show local time, which is UTC plus the offset, so the offset is subtracted:
    // 01:00:00+01:00 on 1970-01-01 gives 3600 - 3600 = 0. `days` is 64 bits wide and keeps the
    // product from overflowing.
    std::int64_t unixSeconds = days * 86400 + hour * 3600 + minute * 60 + second - offset;
    // A valid calendar date can still fail here: year 9999 lies beyond what nanoseconds in 64 bits
    // can reach.
    return dateFromUnixNanoseconds(unixSeconds, nanos);
}

std::string formatISO8601(Date date, ISO8601Format format) {
    Civil parts = civil(date);
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d",
                               static_cast<int>(parts.day.year()), static_cast<unsigned>(parts.day.month()),
                               static_cast<unsigned>(parts.day.day()), static_cast<int>(parts.time.hours().count()),
                               static_cast<int>(parts.time.minutes().count()),
                               static_cast<int>(parts.time.seconds().count()));
    std::string out(buffer, static_cast<std::size_t>(length));
    if (format.milliseconds) {
        std::snprintf(buffer, sizeof buffer, ".%03d", millisecondsOf(date));
        out += buffer;
    }
    out += 'Z';
    return out;
}

std::string formatISO8601Local(Date date) {
    std::tm tm = localParts(date);
    std::string out;
    appendDateTime(out, tm);
    char buffer[24];
    std::snprintf(buffer, sizeof buffer, ".%03d", millisecondsOf(date));
    out += buffer;
    long offset = tm.tm_gmtoff;
    // Any zone that is at offset 0 on this date gets 'Z', not just UTC itself.
    if (offset == 0) {
        out += 'Z';
        return out;
    }
    char sign = offset < 0 ? '-' : '+';
    // Dividing the magnitude keeps both parts positive: -12600 becomes "-03:30".
    long magnitude = offset < 0 ? -offset : offset;
    std::snprintf(buffer, sizeof buffer, "%c%02ld:%02ld", sign, magnitude / 3600, magnitude / 60 % 60);
    out += buffer;
    // Historic local mean times have offsets with seconds; keep them rather than round.
    if (magnitude % 60 != 0) {
        std::snprintf(buffer, sizeof buffer, ":%02ld", magnitude % 60);
        out += buffer;
    }
    return out;
}

// Carries neither fraction nor zone, so parseISO8601 will not read it back.
std::string formatLocalDateTime(Date date) {
    std::string out;
    appendDateTime(out, localParts(date));
    return out;
}

double secondsSinceReferenceDate(Date date) {
    // The subtraction is done in whole nanoseconds; precision is lost only in the final step to
    // double.
    auto sinceReference = date.time_since_epoch() - seconds(referenceDateUnixSeconds);
    return std::chrono::duration<double>(sinceReference).count();
}

std::optional<Date> dateFromReferenceSeconds(double value) {
    constexpr double limit = 9.2e9;  // seconds that nanosecond time points hold, with a margin
    // NaN and infinity must go before llround, which has no defined result for them.
    if (!std::isfinite(value) || std::fabs(value) > limit) return std::nullopt;
    std::int64_t nanos = std::llround(value * 1e9);
    std::int64_t unixNanos = 0;
    // The limit covers `value` alone. Moving to the 1970 epoch adds about 0.98e9 s, so 9e9 passes
    // the first check and is caught here.
    if (__builtin_add_overflow(nanos, referenceDateUnixSeconds * 1'000'000'000, &unixNanos)) return std::nullopt;
    return Date(nanoseconds(unixNanos));
}

}  // namespace vexo::base
