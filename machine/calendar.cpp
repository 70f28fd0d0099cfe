// The calendar of date values: fields, masks and parsing.
#include "machine/calendar.h"

#include <algorithm>
#include <ctime>

namespace qz::calendar {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// Dates before 1970 or after 2038 never make a valid value; refusing their years first keeps
// the day arithmetic far from overflow whatever the fields hold.
constexpr std::int64_t kFirstYear = 1970;
constexpr std::int64_t kLastYear = 2038;

// The mask tokens after "%", longest first so that %yyyy is not read as %yy.
enum class Field { Year4, Year2, Month, Day, Hour, Minute, Second };
struct Token {
    Field field;
    const char16_t* letters;
    std::size_t maxDigits;  // digits parse reads at most
};
constexpr Token kTokens[] = {
    {Field::Year4, u"yyyy", 4}, {Field::Year2, u"yy", 2}, {Field::Month, u"mm", 2},
    {Field::Day, u"dd", 2},     {Field::Hour, u"hh", 2},  {Field::Minute, u"ii", 2},
    {Field::Second, u"ss", 2},
};

bool isLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

std::int64_t daysInMonth(std::int64_t year, std::int64_t month) {
    static const std::int64_t kLengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kLengths[month - 1];
}

std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// Days from 1970-01-01 to the date; the year runs from March so that February comes last.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    const std::int64_t shiftedYear = month <= 2 ? year - 1 : year;
    const std::int64_t era = floorDivide(shiftedYear, 400);
    const std::int64_t yearOfEra = shiftedYear - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of daysFromCivil for any day count.
void civilFromDays(std::int64_t days, DateTime& fields) {
    const std::int64_t shifted = days + 719468;
    const std::int64_t era = floorDivide(shifted, 146097);
    const std::int64_t dayOfEra = shifted - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    fields.day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    fields.month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    fields.year = yearOfEra + era * 400 + (fields.month <= 2 ? 1 : 0);
}

bool isPossible(const DateTime& fields) {
    if (fields.year < kFirstYear || fields.year > kLastYear) return false;
    if (fields.month < 1 || fields.month > 12) return false;
    if (fields.day < 1 || fields.day > daysInMonth(fields.year, fields.month)) return false;
    return fields.hour >= 0 && fields.hour <= 23 && fields.minute >= 0 && fields.minute <= 59 &&
           fields.second >= 0 && fields.second <= 59;
}

// The token that starts at mask[at], the "%" already passed; nullptr when none does.
const Token* tokenAt(TextView mask, std::size_t at) {
    for (const Token& token : kTokens) {
        const TextView letters(token.letters);
        if (mask.size() - at < letters.size()) continue;
        bool matches = true;
        for (std::size_t i = 0; i < letters.size() && matches; ++i)
            matches = toLowerUnit(mask[at + i]) == letters[i];
        if (matches) return &token;
    }
    return nullptr;
}

// At least `width` digits, zeros in front; a negative number keeps its sign in front of them.
Text paddedNumber(std::int64_t number, std::size_t width) {
    Text digits = decimal(number < 0 ? -number : number);
    if (digits.size() < width) digits.insert(0, width - digits.size(), u'0');
    return number < 0 ? u"-" + digits : digits;
}

Text fieldText(Field field, const DateTime& fields) {
    switch (field) {
        case Field::Year4: return paddedNumber(fields.year, 4);
        case Field::Year2: return paddedNumber((fields.year % 100 + 100) % 100, 2);
        case Field::Month: return paddedNumber(fields.month, 2);
        case Field::Day: return paddedNumber(fields.day, 2);
        case Field::Hour: return paddedNumber(fields.hour, 2);
        case Field::Minute: return paddedNumber(fields.minute, 2);
        case Field::Second: return paddedNumber(fields.second, 2);
    }
    return Text();
}

void setField(Field field, std::int64_t number, DateTime& fields) {
    switch (field) {
        case Field::Year4: fields.year = number; break;
        // A two-digit year below 70 lies in this century, the others in the last.
        case Field::Year2: fields.year = number < 70 ? 2000 + number : 1900 + number; break;
        case Field::Month: fields.month = number; break;
        case Field::Day: fields.day = number; break;
        case Field::Hour: fields.hour = number; break;
        case Field::Minute: fields.minute = number; break;
        case Field::Second: fields.second = number; break;
    }
}

}  // namespace

std::int64_t dateValue(const DateTime& fields) {
    if (!isPossible(fields)) return kInvalidDate;
    const std::int64_t days = daysFromCivil(fields.year, fields.month, fields.day);
    const std::int64_t value =
        days * kSecondsPerDay + fields.hour * 3600 + fields.minute * 60 + fields.second;
    return value >= 0 && value <= kLastDate ? value : kInvalidDate;
}

DateTime dateFields(std::int64_t value) {
    DateTime fields;
    const std::int64_t days = floorDivide(value, kSecondsPerDay);
    // The remainder taken directly: days * kSecondsPerDay overflows for the lowest values.
    std::int64_t secondOfDay = value % kSecondsPerDay;
    if (secondOfDay < 0) secondOfDay += kSecondsPerDay;
    civilFromDays(days, fields);
    fields.hour = secondOfDay / 3600;
    fields.minute = secondOfDay / 60 % 60;
    fields.second = secondOfDay % 60;
    return fields;
}

std::optional<Text> format(TextView mask, std::int64_t value, std::size_t maxLength) {
    const DateTime fields = dateFields(value);
    Text result;
    for (std::size_t at = 0; at < mask.size();) {
        const Token* token = mask[at] == u'%' ? tokenAt(mask, at + 1) : nullptr;
        if (token != nullptr) {
            result += fieldText(token->field, fields);
            at += 1 + TextView(token->letters).size();
        } else {
            result += mask[at++];
        }
        if (result.size() > maxLength) return std::nullopt;
    }
    return result;
}

std::int64_t parse(TextView mask, TextView text) {
    if (mask.empty() || text.empty()) return kInvalidDate;
    DateTime fields;
    std::size_t read = 0;  // position in text
    for (std::size_t at = 0; at < mask.size();) {
        const bool percent = mask[at] == u'%';
        const Token* token = percent ? tokenAt(mask, at + 1) : nullptr;
        if (token != nullptr) {
            std::int64_t number = 0;
            std::size_t digits = 0;
            while (digits < token->maxDigits && read < text.size() && isAsciiDigit(text[read])) {
                number = number * 10 + (text[read++] - u'0');
                ++digits;
            }
            if (digits == 0) return kInvalidDate;
            setField(token->field, number, fields);
            at += 1 + TextView(token->letters).size();
        } else if (percent) {
            // "%" and the character after it stand for any one character of the text.
            if (read >= text.size()) return kInvalidDate;
            ++read;
            at += 2;
        } else {
            if (read >= text.size() || text[read] != mask[at]) return kInvalidDate;
            ++read;
            ++at;
        }
    }
    return read == text.size() ? dateValue(fields) : kInvalidDate;
}

std::int64_t localNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    if (localtime_r(&now, &parts) == nullptr) return kInvalidDate;
    DateTime fields;
    fields.year = std::int64_t{parts.tm_year} + 1900;
    fields.month = std::int64_t{parts.tm_mon} + 1;
    fields.day = parts.tm_mday;
    fields.hour = parts.tm_hour;
    fields.minute = parts.tm_min;
    // A leap second counts as the last ordinary second of its minute.
    fields.second = std::min(parts.tm_sec, 59);
    return dateValue(fields);
}

}  // namespace qz::calendar
