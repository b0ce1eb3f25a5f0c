// Dates as text with ICU's formats and week rules, at the C library's UTC offset for each date.

#include "Base/DateText.h"

#include "Base/LocalCalendar.h"

#include "../Text/IcuSupport.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtfmtsym.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace vexo::base {

namespace {

// Writes dates, weekday names and relative times in the process's default locale. Absolute dates
// run from formatLocal, which finds the UTC offset for that instant, through format, which sets
// this offset on a formatter cached per thread and style. Weekday names, the first weekday and
// relative texts build their ICU objects on every call. The locale is read each time, so a change
// shows at the next call. When ICU fails, callers get empty text, English names or Sunday instead
// of an error.
enum class DateStyle { shortTime, dateTime, dateTimeSeconds, numericDateTime, clock, monthDayTime, weekdayMonthDayTime, weekday };

icu::Locale formatLocale() { return icu::Locale::getDefault(); }

// Formatters cost far more to make than to use: one of each style per thread, made again when the
// default locale changes.
icu::DateFormat* formatter(DateStyle style) {
    // Per thread, because format changes the time zone of the cached object before each use; a
    // shared one would need a lock. The cache owns the returned pointer, which dies when this
    // thread next sees another locale.
    thread_local std::string localeName;
    thread_local std::map<DateStyle, std::unique_ptr<icu::DateFormat>> formatters;
    icu::Locale locale = formatLocale();
    if (localeName != locale.getName()) {
        formatters.clear();
        localeName = locale.getName();
    }
    // The lookup creates an empty slot. A style whose formatter could not be made stays null and
    // is tried again at the next call.
    std::unique_ptr<icu::DateFormat>& slot = formatters[style];
    if (slot) return slot.get();
    UErrorCode status = U_ZERO_ERROR;
    // A skeleton names only the wanted fields; the generator picks their order and punctuation for
    // the locale. "j" stands for the hour in the locale's preferred 12 or 24 hour cycle.
    auto fromSkeleton = [&](const char* skeleton) -> icu::DateFormat* {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        if (U_FAILURE(status)) return nullptr;
        icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString(skeleton), status);
        if (U_FAILURE(status)) return nullptr;
        return new icu::SimpleDateFormat(pattern, locale, status);
    };
    switch (style) {
    case DateStyle::shortTime: slot.reset(icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)); break;
    case DateStyle::dateTime:
        slot.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
        break;
    case DateStyle::dateTimeSeconds:
        slot.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kMedium, locale));
        break;
    case DateStyle::numericDateTime: slot.reset(fromSkeleton("yMdjmm")); break;
    // A fixed format reads the same everywhere only in the POSIX locale (digits, no day period).
    case DateStyle::clock:
        slot.reset(new icu::SimpleDateFormat(icu::UnicodeString("HH:mm:ss"), icu::Locale("en_US_POSIX"), status));
        break;
    case DateStyle::monthDayTime: slot.reset(fromSkeleton("MMMdjmm")); break;
    case DateStyle::weekdayMonthDayTime: slot.reset(fromSkeleton("EEEMMMdjmm")); break;
    case DateStyle::weekday: slot.reset(fromSkeleton("EEE")); break;
    }
    // A constructor can report failure and still leave an object behind; dropping it keeps a
    // half-made formatter out of the cache.
    if (U_FAILURE(status)) slot.reset();
    return slot.get();
}

std::string format(DateStyle style, double millisecondsSinceEpoch, std::int64_t offsetSeconds) {
    icu::DateFormat* date = formatter(style);
    if (!date) return {};
    // Set on every call, since the cached formatter still holds the zone of the previous date. ICU
    // wants milliseconds: an offset of 3600 becomes 3600000.
    date->setTimeZone(icu::SimpleTimeZone(static_cast<int32_t>(offsetSeconds * 1000), icu::UnicodeString("local")));
    icu::UnicodeString text;
    date->format(millisecondsSinceEpoch, text);
    return icu_support::toUTF8(text);
}

std::string formatLocal(DateStyle style, Date date) {
    // Floor, not truncation, puts instants before 1970 in the right second: -0.5 s belongs to
    // second -1. The milliseconds passed on keep their fraction.
    auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    double milliseconds = std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
    // The offset belongs to the date shown, not to the present, so a summer date read in winter
    // keeps its summer time.
    return format(style, milliseconds, LocalZone().offset(seconds));
}

}  // namespace

std::string shortTime(Date date) { return formatLocal(DateStyle::shortTime, date); }

std::string shortTimeOfDay(int hour, int minute) {
    // Treats the time as an instant on 1970-01-01 with offset 0, so no zone rule can shift it:
    // 14:30 becomes 52200000 ms and prints as 14:30 in the locale's form.
    return format(DateStyle::shortTime, (hour * 3600.0 + minute * 60.0) * 1000, 0);
}

std::string abbreviatedDateTime(Date date) { return formatLocal(DateStyle::dateTime, date); }

std::string abbreviatedDateTimeSeconds(Date date) { return formatLocal(DateStyle::dateTimeSeconds, date); }

std::string numericDateTime(Date date) { return formatLocal(DateStyle::numericDateTime, date); }

std::string clockTime(Date date) { return formatLocal(DateStyle::clock, date); }

std::string monthDayTime(Date date) { return formatLocal(DateStyle::monthDayTime, date); }

std::string weekdayMonthDayTime(Date date) { return formatLocal(DateStyle::weekdayMonthDayTime, date); }

std::string abbreviatedWeekday(Date date) { return formatLocal(DateStyle::weekday, date); }

std::array<std::string, 7> shortWeekdaySymbols() {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(formatLocale(), status);
    // English names stand in when ICU has no symbols. Index 0 is Sunday whatever day the locale's
    // week starts on; firstWeekday tells callers where to begin.
    std::array<std::string, 7> out{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    if (U_FAILURE(status)) return out;
    int32_t count = 0;
    const icu::UnicodeString* names = symbols.getShortWeekdays(count);
    // Indexed by UCAL_SUNDAY (1) ... UCAL_SATURDAY (7); slot 0 is empty.
    for (int32_t day = 1; day < count && day <= 7; ++day) out[static_cast<std::size_t>(day - 1)] = icu_support::toUTF8(names[day]);
    return out;
}

namespace {

// `out` arrives holding the fallback names and is overwritten day by day, so a failure or a short
// list leaves the English ones in place.
std::array<std::string, 7> weekdayNames(icu::DateFormatSymbols::DtWidthType width, std::array<std::string, 7> out) {
    UErrorCode status = U_ZERO_ERROR;
    icu::DateFormatSymbols symbols(formatLocale(), status);
    if (U_FAILURE(status)) return out;
    int32_t count = 0;
    // The names belong to `symbols` and are converted while it is still alive.
    const icu::UnicodeString* names = symbols.getWeekdays(count, icu::DateFormatSymbols::FORMAT, width);
    for (int32_t day = 1; day < count && day <= 7; ++day) out[static_cast<std::size_t>(day - 1)] = icu_support::toUTF8(names[day]);
    return out;
}

}  // namespace

std::array<std::string, 7> veryShortWeekdaySymbols() {
    // Narrow names repeat, as "S" and "T" do here, so a day must be told by its index and not by
    // its text.
    return weekdayNames(icu::DateFormatSymbols::NARROW, {"S", "M", "T", "W", "T", "F", "S"});
}

std::array<std::string, 7> weekdaySymbols() {
    return weekdayNames(icu::DateFormatSymbols::WIDE,
                    {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"});
}

int firstWeekday() {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(formatLocale(), status));
    // Days count from 1 for Sunday to 7 for Saturday, as in weekday(CivilDay); both failures fall
    // back to Sunday.
    if (U_FAILURE(status)) return 1;
    UCalendarDaysOfWeek first = calendar->getFirstDayOfWeek(status);
    return U_FAILURE(status) ? 1 : static_cast<int>(first);
}

namespace {

// `named` lets ICU use words such as "yesterday"; `abbreviatedNumeric` keeps the number, as in "1
// day ago", with shortened unit names.
enum class RelativeForm { named, abbreviatedNumeric };

std::string relativeText(Date date, Date now, RelativeForm form) {
    double seconds = std::chrono::duration<double>(date - now).count();
    double magnitude = std::fabs(seconds);
    struct Unit {
        double length;
        URelativeDateTimeUnit unit;
    };
    // Ordered from longest to shortest because the first unit that fits wins. Years and months
    // have fixed lengths of 365 and 30 days, so 360 days read as 12 months.
    static constexpr Unit units[] = {{365 * 86400.0, UDAT_REL_UNIT_YEAR}, {30 * 86400.0, UDAT_REL_UNIT_MONTH},
                                     {7 * 86400.0, UDAT_REL_UNIT_WEEK},   {86400.0, UDAT_REL_UNIT_DAY},
                                     {3600.0, UDAT_REL_UNIT_HOUR},        {60.0, UDAT_REL_UNIT_MINUTE}};
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    double count = std::trunc(seconds);
    for (const Unit& candidate : units) {
        if (magnitude >= candidate.length) {
            unit = candidate.unit;
            // Truncation counts only completed units: -5400 s is -1.5 hours and becomes -1. The
            // sign tells past from future.
            count = std::trunc(seconds / candidate.length);
            break;
        }
    }
    // trunc turns -0.4 into -0.0, which compares equal to 0 and so is replaced here.
    if (count == 0) count = 0.0;  // no "-0"
    UErrorCode error = U_ZERO_ERROR;
    const bool named = form == RelativeForm::named;
    icu::RelativeDateTimeFormatter relative(formatLocale(), nullptr, named ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
                                            UDISPCTX_CAPITALIZATION_NONE, error);
    icu::UnicodeString text;
    if (named) relative.format(count, unit, text, error);
    else relative.formatNumeric(count, unit, text, error);
    // One error code runs through the constructor and the format call; ICU calls do nothing once
    // it holds a failure, so a single check is enough.
    if (U_FAILURE(error)) return {};
    return icu_support::toUTF8(text);
}

}  // namespace

std::string relativeDate(Date date, Date now) { return relativeText(date, now, RelativeForm::named); }

std::string abbreviatedRelativeDate(Date date, Date now) {
    return relativeText(date, now, RelativeForm::abbreviatedNumeric);
}

// The old name is saved before the switch. The default locale is process-wide, so other threads
// see the change too, and nested instances must end in reverse order to restore the first locale.
LocaleForTesting::LocaleForTesting(const std::string& name) : previous_(icu::Locale::getDefault().getName()) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(name.c_str()), status);
}

LocaleForTesting::~LocaleForTesting() {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale(previous_.c_str()), status);
}

}  // namespace vexo::base
