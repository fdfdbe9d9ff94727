#include "dos_stamp.h"

namespace runsupport::host_core {

// Integer arithmetic only: the C library's calendar functions read the
// time zone from the environment and from files, and the programs read
// neither. The civil date of a day count follows the proleptic Gregorian
// calendar, in eras of 400 years.
DosStamp dosStampOf(std::int64_t secondsSinceEpoch) {
    constexpr std::int64_t SecondsPerDay = 86400;
    std::int64_t days = secondsSinceEpoch / SecondsPerDay;
    std::int64_t second = secondsSinceEpoch % SecondsPerDay;
    if (second < 0) {
        second += SecondsPerDay;
        --days;
    }
    days += 719468;  // from 1970-01-01 to 0000-03-01
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthFromMarch + 2) / 5 + 1;
    const std::int64_t month = monthFromMarch < 10 ? monthFromMarch + 3 : monthFromMarch - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    if (year < 1980 || year > 2107) return {};
    return DosStamp{
        static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day),
        static_cast<std::uint16_t>((second / 3600) << 11 | (second / 60 % 60) << 5 |
                                   (second % 60) / 2),
    };
}

}  // namespace runsupport::host_core
