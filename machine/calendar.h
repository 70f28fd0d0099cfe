// Calendar dates for the date built-ins: date values, their fields, masks that format and parse.
//
// A date value counts seconds from 1970-01-01 00:00:00 to a date and time of one local
// calendar: the proleptic Gregorian one, computed here from the value alone, without time
// zones or daylight-saving shifts. Only the machine's reading of "now" asks the platform.
#pragma once

#include <cstdint>
#include <optional>

#include "language/text.h"

namespace qz::calendar {

// The result of every date that cannot be made.
inline constexpr std::int64_t kInvalidDate = -1;
// 2038-01-19 03:14:07, the last second a signed 32-bit count of seconds reaches.
inline constexpr std::int64_t kLastDate = 2147483647;

// Calendar fields, unchecked: month and day count from 1.
struct DateTime {
    std::int64_t year = 1970;
    std::int64_t month = 1;
    std::int64_t day = 1;
    std::int64_t hour = 0;
    std::int64_t minute = 0;
    std::int64_t second = 0;
};

// The date value of the fields, or kInvalidDate for an impossible date (month outside 1..12,
// day beyond its month, hour above 23, minute or second above 59, any field negative) or one
// outside 0..kLastDate.
std::int64_t dateValue(const DateTime& fields);
// The fields of any date value, values outside the valid range included.
DateTime dateFields(std::int64_t value);

// The mask with %yyyy, %yy, %mm, %dd, %hh, %ii and %ss (letters in any case) replaced by the
// fields of value; nothing when the result would pass maxLength code units.
std::optional<Text> format(TextView mask, std::int64_t value, std::size_t maxLength);
// The date value the text holds when read through mask, or kInvalidDate.
std::int64_t parse(TextView mask, TextView text);

// The machine's local date and time now, read once from the platform, as a date value.
std::int64_t localNow();

}  // namespace qz::calendar
