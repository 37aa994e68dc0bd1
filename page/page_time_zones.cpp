// page_time_zones.cpp - see page_time_zones.h.
#include "page_time_zones.h"

#include <cstring>

#include "page_time.h"

namespace {

// Today's rules for every year: the European Union's since 1996, the United States' since 2007,
// south-eastern Australia's since 2008.
enum class daylight { none, europe, north_america, australia };

// One zone: its offset while daylight saving is off, kept in minutes because some zones are not
// whole hours (Asia/Kolkata is 330), and the rule in_daylight uses to decide when an hour is
// added.
struct zone_row {
    const char *name;
    int standard_minutes;  // east of UTC
    daylight rule;
};

// A row's index is the zone number read_zone_suffix hands out and utc_from_zone_time takes back.
// Two spellings of one zone, as Europe/Kiev and Europe/Kyiv, need a row each, since the name is
// matched whole.
constexpr zone_row k_zones[] = {
    {"UTC", 0, daylight::none},
    {"Etc/UTC", 0, daylight::none},
    {"Europe/London", 0, daylight::europe},
    {"Europe/Dublin", 0, daylight::europe},
    {"Europe/Lisbon", 0, daylight::europe},
    {"Europe/Paris", 60, daylight::europe},
    {"Europe/Berlin", 60, daylight::europe},
    {"Europe/Amsterdam", 60, daylight::europe},
    {"Europe/Brussels", 60, daylight::europe},
    {"Europe/Madrid", 60, daylight::europe},
    {"Europe/Rome", 60, daylight::europe},
    {"Europe/Vienna", 60, daylight::europe},
    {"Europe/Zurich", 60, daylight::europe},
    {"Europe/Stockholm", 60, daylight::europe},
    {"Europe/Oslo", 60, daylight::europe},
    {"Europe/Copenhagen", 60, daylight::europe},
    {"Europe/Warsaw", 60, daylight::europe},
    {"Europe/Prague", 60, daylight::europe},
    {"Europe/Budapest", 60, daylight::europe},
    {"Europe/Athens", 120, daylight::europe},
    {"Europe/Helsinki", 120, daylight::europe},
    {"Europe/Bucharest", 120, daylight::europe},
    {"Europe/Kiev", 120, daylight::europe},
    {"Europe/Kyiv", 120, daylight::europe},
    {"Europe/Istanbul", 180, daylight::none},
    {"Europe/Moscow", 180, daylight::none},
    {"America/New_York", -300, daylight::north_america},
    {"America/Toronto", -300, daylight::north_america},
    {"America/Chicago", -360, daylight::north_america},
    {"America/Denver", -420, daylight::north_america},
    {"America/Phoenix", -420, daylight::none},
    {"America/Los_Angeles", -480, daylight::north_america},
    {"America/Vancouver", -480, daylight::north_america},
    {"America/Anchorage", -540, daylight::north_america},
    {"America/Mexico_City", -360, daylight::none},
    {"America/Sao_Paulo", -180, daylight::none},
    {"America/Argentina/Buenos_Aires", -180, daylight::none},
    {"Pacific/Honolulu", -600, daylight::none},
    {"Africa/Cairo", 120, daylight::none},
    {"Africa/Johannesburg", 120, daylight::none},
    {"Africa/Lagos", 60, daylight::none},
    {"Africa/Nairobi", 180, daylight::none},
    {"Asia/Dubai", 240, daylight::none},
    {"Asia/Karachi", 300, daylight::none},
    {"Asia/Kolkata", 330, daylight::none},
    {"Asia/Dhaka", 360, daylight::none},
    {"Asia/Bangkok", 420, daylight::none},
    {"Asia/Jakarta", 420, daylight::none},
    {"Asia/Shanghai", 480, daylight::none},
    {"Asia/Hong_Kong", 480, daylight::none},
    {"Asia/Singapore", 480, daylight::none},
    {"Asia/Taipei", 480, daylight::none},
    {"Asia/Manila", 480, daylight::none},
    {"Asia/Seoul", 540, daylight::none},
    {"Asia/Tokyo", 540, daylight::none},
    {"Australia/Perth", 480, daylight::none},
    {"Australia/Brisbane", 600, daylight::none},
    {"Australia/Sydney", 600, daylight::australia},
    {"Australia/Melbourne", 600, daylight::australia},
};

// The day (from 1970) of the `which`-th Sunday of a month (1, 2, …; -1 the last).
int64_t sunday_of(int64_t year, int month, int which) {
    civil_time first = {year, month, 1, 0, 0, 0};
    // Midnight divides by 86400 exactly, so days before 1970 are not rounded the wrong way.
    int64_t day = seconds_from_civil(first) / 86400;
    // Adding 11 makes day 0 come out as 4, and keeps the sum positive when % leaves as little as
    // -6 for days before 1970.
    int64_t weekday = ((day % 7) + 11) % 7;  // Sunday 0 (1970-01-01 a Thursday)
    // The outer % 7 keeps a first that is itself a Sunday. 1 March 2011 is a Tuesday (2), so 5
    // days on gives the 6th, and `which` 2 gives the 13th.
    int64_t sunday = day + (7 - weekday) % 7;
    if (which > 0) return sunday + 7 * (which - 1);
    civil_time next = {month == 12 ? year + 1 : year, month == 12 ? 1 : month + 1, 1, 0, 0, 0};
    // The month's last day is the one before the next month's first, so month lengths and leap
    // years need no table. 31 March 2011 is a Thursday (4), and stepping back 4 gives the 27th.
    int64_t last = seconds_from_civil(next) / 86400 - 1;
    int64_t last_weekday = ((last % 7) + 11) % 7;
    return last - last_weekday;
}

// Whether daylight saving holds at `utc` under `rule` for a zone `standard` seconds east.
bool in_daylight(daylight rule, int64_t standard, int64_t utc) {
    // The year is read off the zone's own standard clock, because the Sundays below are local
    // dates.
    int64_t year = civil_from_seconds(utc + standard).year;
    switch (rule) {
        case daylight::none: return false;
        case daylight::europe:  // 01:00 UTC, last Sunday of March to last of October
            // The change comes at one instant for all of these zones, so `standard` plays no part.
            return utc >= sunday_of(year, 3, -1) * 86400 + 3600 &&
                   utc < sunday_of(year, 10, -1) * 86400 + 3600;
        case daylight::north_america:  // 02:00 local, second Sunday of March to first of November
            // Subtracting `standard` turns local time into UTC: New York's -18000 puts the start
            // at 07:00 UTC. The end is 02:00 on the daylight clock, which is 01:00 standard, hence
            // 3600.
            return utc >= sunday_of(year, 3, 2) * 86400 + 7200 - standard &&
                   utc < sunday_of(year, 11, 1) * 86400 + 3600 - standard;
        case daylight::australia:  // 02:00 local, first Sunday of October to first of April
            // Southern summer runs across New Year, so the two ends are joined by "or": the year's
            // start and its end are both in daylight time.
            return utc < sunday_of(year, 4, 1) * 86400 + 7200 - standard ||
                   utc >= sunday_of(year, 10, 1) * 86400 + 7200 - standard;
    }
    return false;
}

}  // namespace

// Takes the last word and looks it up in k_zones. "2011-11-12 23:00 Europe/Paris" has *n go from
// 29 to 16 and *zone become 5. Both are written only on a match.
bool read_zone_suffix(const char *p, uint64_t *n, int *zone) {
    uint64_t end = *n, start = end;
    while (start != 0 && !is_wiki_space(p[start - 1])) --start;
    // A zone name with nothing before it, or text ending in white space, is not a suffix.
    if (start == 0 || start == end) return false;
    for (size_t i = 0; i < std::size(k_zones); ++i) {
        const char *name = k_zones[i].name;
        uint64_t k = std::strlen(name), j = 0;
        // Equal lengths are required first, which also keeps p[start + j] inside the text.
        if (k != end - start) continue;
        while (j < k && ascii_lower(p[start + j]) == ascii_lower(name[j])) ++j;
        if (j != k) continue;
        while (start != 0 && is_wiki_space(p[start - 1])) --start;
        *n = start;
        *zone = static_cast<int>(i);
        return true;
    }
    return false;
}

// `zone` must be an index read_zone_suffix gave. Noon on 1 July 2011 in Paris is first 11:00 UTC,
// then 10:00 as daylight time holds. An hour that occurs twice in autumn is taken as standard
// time: 02:30 on 30 October 2011 gives 01:30 UTC, already past the change.
int64_t utc_from_zone_time(int zone, int64_t local) {
    const zone_row &z = k_zones[zone];
    int64_t standard = z.standard_minutes * 60;
    int64_t utc = local - standard;
    // Read as standard time first; a time in the daylight months is an hour further on.
    if (in_daylight(z.rule, standard, utc)) utc -= 3600;
    return utc;
}
