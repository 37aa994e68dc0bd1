// page_time.cpp - civil dates from seconds and back (the proleptic Gregorian calendar in 400-year
// eras), the date forms pages write, and PHP's date format codes as #time takes them. Local time
// is UTC: a page has no time zone of its own here.
#include "page_time.h"

#include <cstdio>
#include <cstring>

#include <initializer_list>

#include "page_limits.h"
#include "page_state.h"
#include "page_time_zones.h"
#include "wt_page_contract.h"

namespace {

// Converts between seconds since 1970 and calendar dates, reads the dates that pages write and
// prints them by format codes. read_time strips spaces, a UTC word and a zone, and read_utc_time
// then tries "now", '@' seconds, plain digits, ISO and words in turn, gathering calendar forms in
// a civil_time that seconds_from_civil turns into seconds. append_time_format goes the other way,
// handing letters to append_code, and append_time_variable maps the wiki's date words to such
// formats. append_date_format rewrites a date straight from its civil_time, without going through
// seconds. The state they share is constant tables.
struct time_names {
    const char *code;
    const char *months[12];
    const char *month_abbreviations[12];
    const char *days[7];  // from Sunday
    const char *day_abbreviations[7];
};

// The first row must be English: k_english points at it, and both the fallback and the reading of
// month names depend on that.
constexpr time_names k_time_names[] = {
#include "page_time_names.inc"
};

constexpr const time_names &k_english = k_time_names[0];
constexpr const char *const *k_months = k_english.months;
constexpr const char *const *k_days = k_english.days;

// The names of the language `code` names, English for one without a row.
const time_names &names_of(const char *code, uint64_t n) {
    // The lengths are compared first, so a code that merely begins like a row's does not match.
    for (const time_names &row : k_time_names)
        if (std::strlen(row.code) == n && equals_word(code, n, row.code)) return row;
    return k_english;
}

// C++ division rounds toward zero, which would put times before 1970 on the wrong day.
// floor_div(-1, 86400) is -1, where plain division gives 0.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01, negative before it. Years are counted from March, so the leap day falls
// at the end of a year and does not shift the other months. For 1970-01-01, y becomes 1969, era 4,
// year_of_era 369 and day_of_year 306; day_of_era is 135080, and 584388 + 135080 - 719468 is 0.
int64_t days_from_civil(int64_t y, int m, int d) {
    y -= m <= 2 ? 1 : 0;
    int64_t era = floor_div(y, 400);
    int64_t year_of_era = y - era * 400;
    int64_t month_from_march = m > 2 ? m - 3 : m + 9;
    // (153 * m + 2) / 5 gives the days before a month counted from March: 0, 31, 61, 92 and so on,
    // with no table.
    int64_t day_of_year = (153 * month_from_march + 2) / 5 + d - 1;
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The inverse of days_from_civil. It sets just the year, month and day; the clock fields keep what
// they held.
void civil_from_days(int64_t z, civil_time *t) {
    z += 719468;
    int64_t era = floor_div(z, 146097);
    int64_t day_of_era = z - era * 146097;
    // Takes the leap days out before dividing by 365. The last term serves the era's final day:
    // 146096 - 100 + 4 - 1 is 145999, giving year 399, where 146000 would give 400.
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Inverts the month formula: day_of_year 306 gives 1532 / 153 = 10, which is January, and the
    // day comes out as 1.
    int64_t mp = (5 * day_of_year + 2) / 153;
    t->day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    t->month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March-based year before, so they get one year back.
    t->year = year_of_era + era * 400 + (t->month <= 2 ? 1 : 0);
}

bool is_leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be from 1 to 12, as it indexes the table.
int days_in_month(int64_t y, int m) {
    constexpr int k_lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && is_leap(y) ? 29 : k_lengths[m - 1];
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The month a word names, in full or by its first three letters (any case); 0 for none.
int month_named(const char *p, uint64_t n) {
    // English names only, whatever language the output uses. "Dec" and "December" match, "Sept"
    // does not: it is neither three letters long nor the full name.
    for (int m = 0; m < 12; ++m) {
        const char *name = k_months[m];
        uint64_t k = std::strlen(name);
        if (n != k && n != 3) continue;
        bool same = true;
        for (uint64_t i = 0; i < n && same; ++i) same = ascii_lower(p[i]) == ascii_lower(name[i]);
        if (same) return m + 1;
    }
    return 0;
}

// A date's words and numbers, in order.
struct token {
    // Points into the text being read, so a token is valid only as long as that text.
    const char *p;
    uint64_t n;
    bool number;
    char after;  // the punctuation right after it, or 0
};

// Returns 0 for empty text, for a character that is not a letter, digit, space, tab or comma, and
// for more than `capacity` tokens, so callers refuse all three alike. A change between digits and
// letters ends a token: "25Dec" gives two.
uint64_t tokenize(const char *p, uint64_t n, token *out, uint64_t capacity) {
    uint64_t count = 0;
    for (uint64_t i = 0; i < n;) {
        char c = p[i];
        bool digit = is_digit(c), letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!digit && !letter) {
            if (c != ' ' && c != ',' && c != '\t') return 0;
            if (count != 0 && c == ',') out[count - 1].after = ',';
            ++i;
            continue;
        }
        if (count == capacity) return 0;
        uint64_t start = i;
        while (i < n && (digit ? is_digit(p[i]) : ((p[i] | 32) >= 'a' && (p[i] | 32) <= 'z'))) ++i;
        out[count++] = {p + start, i - start, digit, 0};
    }
    return count;
}

// Stops once the value reaches nine digits, so a long run of digits cannot overflow.
// "20091225123000" read whole would end as 200912251, which is why callers with longer numbers
// slice them or read them themselves. The bytes must be digits.
int64_t number_of(const char *p, uint64_t n) {
    int64_t v = 0;
    for (uint64_t i = 0; i < n && v < 100000000; ++i) v = v * 10 + (p[i] - '0');
    return v;
}

// The month is checked before days_in_month uses it as an index. Year 0 is allowed.
bool valid_date(int64_t y, int64_t m, int64_t d) {
    return y >= 0 && y <= k_latest_year && m >= 1 && m <= 12 && d >= 1 &&
           d <= days_in_month(y, static_cast<int>(m));
}

// "2009-12-25", with "T"/" " and "12:30(:45)" and a "Z" or "+00:00" after it.
bool read_iso(const char *p, uint64_t n, civil_time *t) {
    // The separators are tested at fixed places, so years have exactly four digits and months and
    // days two.
    if (n < 10 || p[4] != '-' || p[7] != '-') return false;
    for (uint64_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (!is_digit(p[i])) return false;
    t->year = number_of(p, 4);
    t->month = static_cast<int>(number_of(p + 5, 2));
    t->day = static_cast<int>(number_of(p + 8, 2));
    t->hour = t->minute = t->second = 0;
    uint64_t i = 10;
    if (i < n && (p[i] == 'T' || p[i] == ' ')) {
        ++i;
        // i is at most n here, so the unsigned n - i cannot wrap.
        if (n - i < 5 || !is_digit(p[i]) || !is_digit(p[i + 1]) || p[i + 2] != ':' ||
            !is_digit(p[i + 3]) || !is_digit(p[i + 4]))
            return false;
        t->hour = static_cast<int>(number_of(p + i, 2));
        t->minute = static_cast<int>(number_of(p + i + 3, 2));
        i += 5;
        // Seconds are optional; a ':' without two digits after it is left unread and fails the
        // final check.
        if (n - i >= 3 && p[i] == ':' && is_digit(p[i + 1]) && is_digit(p[i + 2])) {
            t->second = static_cast<int>(number_of(p + i + 1, 2));
            i += 3;
        }
        if (i < n && p[i] == 'Z') ++i;
        // Zero is the one offset accepted. Text ending in "+01:00" leaves i short of n and is
        // refused, not read as UTC.
        if (n - i == 6 && (p[i] == '+' || p[i] == '-') && std::memcmp(p + i + 1, "00:00", 5) == 0)
            i += 6;
    }
    // The whole text must have been used. On failure *t may already be partly filled, so callers
    // must not use it.
    return i == n && valid_date(t->year, t->month, t->day) && t->hour < 24 && t->minute < 60 &&
           t->second < 60;
}

// "25 December 2009", "December 25, 2009", "December 2009", "2009 December 25", "25 Dec".
bool read_words(const char *p, uint64_t n, int64_t now, civil_time *t) {
    // Room for one token more than is accepted, so a fourth word shows up as a count of 4 and is
    // refused.
    token tokens[4];
    uint64_t count = tokenize(p, n, tokens, 4);
    if (count < 2 || count > 3) return false;
    civil_time today = civil_from_seconds(now);
    // What the text leaves out comes from here: the current year and the first of the month.
    // "December 2009" is 1 December 2009, and "25 Dec" is in the year of `now`.
    int64_t y = today.year, m = 0, d = 1;
    auto num = [&](uint64_t i) { return number_of(tokens[i].p, tokens[i].n); };
    auto month = [&](uint64_t i) {
        return tokens[i].number ? 0 : month_named(tokens[i].p, tokens[i].n);
    };
    if (count == 3 && tokens[0].number && month(1) != 0 && tokens[2].number) {
        // Four digits in front mean the year leads, as in "2009 December 25"; otherwise the first
        // number is the day.
        bool year_first = tokens[0].n == 4;
        y = year_first ? num(0) : num(2);
        d = year_first ? num(2) : num(0);
        m = month(1);
    } else if (count == 3 && month(0) != 0 && tokens[1].number && tokens[2].number) {
        m = month(0), d = num(1), y = num(2);
    } else if (count == 2 && month(0) != 0 && tokens[1].number) {
        m = month(0);
        // After a month, four digits are a year ("December 2009") and other lengths a day
        // ("December 25").
        if (tokens[1].n == 4)
            y = num(1);
        else
            d = num(1);
    } else if (count == 2 && tokens[0].number && month(1) != 0) {
        m = month(1), d = num(0);
    } else {
        return false;
    }
    // Refuses days the month does not have, such as 30 February, instead of carrying them into the
    // next month.
    if (!valid_date(y, m, d)) return false;
    *t = {y, static_cast<int>(m), static_cast<int>(d), 0, 0, 0};
    return true;
}

// width is the least number of characters, filled with zeros: 7 at width 2 is "07", and width 1
// adds nothing.
bool append_number(wt_buf *out, int64_t v, int width) {
    char digits[32];
    int k = std::snprintf(digits, sizeof digits, "%0*lld", width, static_cast<long long>(v));
    return wt_buf_append(out, digits, static_cast<uint64_t>(k));
}

// ISO 8601's week of the year and the year it belongs to.
int iso_week(const civil_time &t, int64_t days, int64_t *week_year) {
    // Day 0 is a Thursday and gives 3. Adding 10 keeps the sum positive for days before 1970,
    // where the remainder can be as low as -6.
    int weekday = static_cast<int>(((days % 7) + 10) % 7);  // Monday 0
    // A week belongs to the year its Thursday falls in. Friday 2021-01-01 has Thursday 2020-12-31,
    // day 365 of its year counted from 0, and 365 / 7 + 1 makes it week 53 of 2020.
    int64_t thursday = days - weekday + 3;
    civil_time th;
    civil_from_days(thursday, &th);
    *week_year = th.year;
    (void)t;
    return static_cast<int>((thursday - days_from_civil(th.year, 1, 1)) / 7 + 1);
}

// Writes one format code for a time in UTC. Names come from `names`, except in 'r', which stays
// English in any language.
bool append_code(char code, int64_t seconds, const time_names &names, wt_buf *out) {
    civil_time t = civil_from_seconds(seconds);
    int64_t days = floor_div(seconds, 86400);
    int weekday = static_cast<int>(((days % 7) + 11) % 7);  // Sunday 0 (1970-01-01 a Thursday)
    // Midnight and noon both show as 12; 13 shows as 1.
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (code) {
        case 'Y': return append_number(out, t.year, 4);
        case 'y': return append_number(out, t.year % 100, 2);
        case 'L': return append_number(out, is_leap(t.year) ? 1 : 0, 1);
        case 'n': return append_number(out, t.month, 1);
        case 'm': return append_number(out, t.month, 2);
        case 'M': return wt_buf_append_str(out, names.month_abbreviations[t.month - 1]);
        case 'F': return wt_buf_append_str(out, names.months[t.month - 1]);
        case 't': return append_number(out, days_in_month(t.year, t.month), 2);
        case 'j': return append_number(out, t.day, 1);
        case 'd': return append_number(out, t.day, 2);
        case 'D': return wt_buf_append_str(out, names.day_abbreviations[weekday]);
        case 'l': return wt_buf_append_str(out, names.days[weekday]);
        case 'N': return append_number(out, weekday == 0 ? 7 : weekday, 1);
        case 'w': return append_number(out, weekday, 1);
        // Counted from 0, so 1 January is 0 and 1 February is 31.
        case 'z': return append_number(out, days - days_from_civil(t.year, 1, 1), 1);
        case 'W': {
            int64_t week_year;
            return append_number(out, iso_week(t, days, &week_year), 2);
        }
        // The year that goes with 'W'. It can differ from 'Y' around New Year: for 2021-01-01 'o'
        // gives 2020 and 'Y' gives 2021.
        case 'o': {
            int64_t week_year;
            iso_week(t, days, &week_year);
            return append_number(out, week_year, 4);
        }
        case 'H': return append_number(out, t.hour, 2);
        case 'G': return append_number(out, t.hour, 1);
        case 'h': return append_number(out, hour12, 2);
        case 'g': return append_number(out, hour12, 1);
        case 'i': return append_number(out, t.minute, 2);
        case 's': return append_number(out, t.second, 2);
        case 'a': return wt_buf_append_str(out, t.hour < 12 ? "am" : "pm");
        case 'A': return wt_buf_append_str(out, t.hour < 12 ? "AM" : "PM");
        case 'U': return append_number(out, seconds, 1);
        case 'c':
            return append_number(out, t.year, 4) && wt_buf_append_char(out, '-') &&
                   append_number(out, t.month, 2) && wt_buf_append_char(out, '-') &&
                   append_number(out, t.day, 2) && wt_buf_append_char(out, 'T') &&
                   append_number(out, t.hour, 2) && wt_buf_append_char(out, ':') &&
                   append_number(out, t.minute, 2) && wt_buf_append_char(out, ':') &&
                   append_number(out, t.second, 2) && wt_buf_append_str(out, "+00:00");
        case 'r':
            // The first three bytes of the English names serve as their abbreviations.
            return wt_buf_append(out, k_days[weekday], 3) && wt_buf_append_str(out, ", ") &&
                   append_number(out, t.day, 2) && wt_buf_append_char(out, ' ') &&
                   wt_buf_append(out, k_months[t.month - 1], 3) && wt_buf_append_char(out, ' ') &&
                   append_number(out, t.year, 4) && wt_buf_append_char(out, ' ') &&
                   append_number(out, t.hour, 2) && wt_buf_append_char(out, ':') &&
                   append_number(out, t.minute, 2) && wt_buf_append_char(out, ':') &&
                   append_number(out, t.second, 2) && wt_buf_append_str(out, " +0000");
        case 'e':
        case 'T': return wt_buf_append_str(out, "UTC");
        case 'O': return wt_buf_append_str(out, "+0000");
        case 'P': return wt_buf_append_str(out, "+00:00");
        case 'Z': return wt_buf_append_char(out, '0');
        // A letter that is no code stands for itself.
        default: return wt_buf_append_char(out, code);
    }
}

}  // namespace

// Rounding the days down keeps `rest` between 0 and 86399 even before 1970: -1 gives day -1 and
// 86399 seconds, which is 1969-12-31 23:59:59.
civil_time civil_from_seconds(int64_t seconds) {
    civil_time t = {};
    int64_t days = floor_div(seconds, 86400);
    int64_t rest = seconds - days * 86400;
    civil_from_days(days, &t);
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

// Checks no ranges; the readers validate the fields before they get here.
int64_t seconds_from_civil(const civil_time &t) {
    return days_from_civil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 +
           t.second;
}

namespace {
bool read_utc_time(const char *p, uint64_t n, int64_t now, int64_t *seconds);
}  // namespace

bool read_time(const char *p, uint64_t n, int64_t now, int64_t *seconds) {
    while (n != 0 && is_wiki_space(*p)) ++p, --n;
    while (n != 0 && is_wiki_space(p[n - 1])) --n;
    // The time is UTC: a date that says so ("2011-11-12 23:00 UTC") reads as without the word.
    if (n >= 3 && (n == 3 || is_wiki_space(p[n - 4])) &&
        (equals_word(p + n - 3, 3, "utc") || equals_word(p + n - 3, 3, "gmt")))
        for (n -= 3; n != 0 && is_wiki_space(p[n - 1]);) --n;
    // One in a zone of its own ("… Europe/Paris") is that zone's local time.
    int zone = -1;
    // The zone is looked for after the UTC word is gone, and n is passed by address so that the
    // zone's name can be cut off before the date is read.
    if (!read_zone_suffix(p, &n, &zone)) return read_utc_time(p, n, now, seconds);
    // The clock time is first read as if it were UTC, then moved by the zone's offset.
    if (!read_utc_time(p, n, now, seconds)) return false;
    *seconds = utc_from_zone_time(zone, *seconds);
    return true;
}

namespace {

bool read_utc_time(const char *p, uint64_t n, int64_t now, int64_t *seconds) {
    // Empty text means now, and so does a lone "UTC", which read_time has cut down to nothing.
    if (n == 0 || equals_word(p, n, "now")) {
        *seconds = now;
        return true;
    }
    civil_time t = civil_from_seconds(now);
    // At most twelve characters follow the '@', so the value fits easily in 64 bits.
    if (p[0] == '@' && n >= 2 && n <= 13) {
        bool negative = p[1] == '-';
        uint64_t start = negative ? 2 : 1;
        // A bare "@-" has no digits.
        if (start == n) return false;
        for (uint64_t i = start; i < n; ++i)
            if (!is_digit(p[i])) return false;
        int64_t v = number_of(p + start, n - start);
        // number_of gives up on long numbers, so these are read again in full.
        if (n - start > 8) {
            v = 0;
            for (uint64_t i = start; i < n; ++i) v = v * 10 + (p[i] - '0');
        }
        *seconds = negative ? -v : v;
        // The lower bound is the first second of year 0, matching the range valid_date allows.
        // *seconds is stored before this check, so it counts only when the result is true.
        return civil_from_seconds(*seconds).year <= k_latest_year && *seconds >= -62167219200;
    }
    bool all_digits = true;
    for (uint64_t i = 0; i < n; ++i) all_digits = all_digits && is_digit(p[i]);
    // Four digits are a year, with today's month and day at midnight.
    if (all_digits && n == 4) {
        t.year = number_of(p, 4);
        t.hour = t.minute = t.second = 0;
        // Today may be 29 February while the year asked for has none.
        if (t.month == 2 && t.day == 29 && !is_leap(t.year)) t.day = 28;
    } else if (all_digits && n == 14) {
        // Year, month, day, hour, minute and second run together: "20091225123000" is 2009-12-25
        // 12:30:00. The "YmdHis" format writes the same form.
        civil_time s = {number_of(p, 4),
                        static_cast<int>(number_of(p + 4, 2)),
                        static_cast<int>(number_of(p + 6, 2)),
                        static_cast<int>(number_of(p + 8, 2)),
                        static_cast<int>(number_of(p + 10, 2)),
                        static_cast<int>(number_of(p + 12, 2))};
        if (!valid_date(s.year, s.month, s.day) || s.hour > 23 || s.minute > 59 || s.second > 59)
            return false;
        t = s;
    } else if (!read_iso(p, n, &t) && !read_words(p, n, now, &t)) {
        return false;
    }
    *seconds = seconds_from_civil(t);
    return true;
}

}  // namespace

// Returns 0 as soon as an append fails, leaving what was written so far in out. Bytes that are not
// ASCII letters are copied, so UTF-8 text in a format passes through whole.
int append_time_format(const char *format, uint64_t n, int64_t seconds, wt_buf *out,
                       const char *language, uint64_t language_length) {
    const time_names &names = names_of(language, language_length);
    for (uint64_t i = 0; i < n; ++i) {
        char c = format[i];
        // The character after a backslash is written as it is, even if it is a code. A backslash
        // at the very end has nothing to escape and is copied itself.
        if (c == '\\' && i + 1 < n) {
            if (!wt_buf_append_char(out, format[++i])) return 0;
        } else if (c == '"') {
            // Quoted text as it is; a quote left open is itself.
            const void *close = std::memchr(format + i + 1, '"', n - i - 1);
            if (close == nullptr) {
                if (!wt_buf_append_char(out, '"')) return 0;
                continue;
            }
            uint64_t end = static_cast<uint64_t>(static_cast<const char *>(close) - format);
            if (!wt_buf_append(out, format + i + 1, end - i - 1)) return 0;
            // The loop's ++i then steps over the closing quote.
            i = end;
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            if (!append_code(c, seconds, names, out)) return 0;
        } else if (!wt_buf_append_char(out, c)) {
            return 0;
        }
    }
    return 1;
}

namespace {
// The date read as t in the order asked for, or as written when none is.
int append_date_in_order(const civil_time &t, bool has_year, const char *date, uint64_t n, bool dmy,
                         bool mdy, bool ymd, bool iso, wt_buf *out);
}  // namespace

int append_date_format(const char *date, uint64_t n, const char *format, uint64_t fn, wt_buf *out) {
    civil_time t;
    bool has_year = true;
    bool read = read_iso(date, n, &t);
    if (!read) {
        token tokens[4];
        uint64_t count = tokenize(date, n, tokens, 4);
        // read_words fills in a missing year without saying so, so the tokens are searched for a
        // four-digit number to learn whether one was written.
        bool any_year = false;
        for (uint64_t i = 0; i < count; ++i)
            any_year = any_year || (tokens[i].number && tokens[i].n == 4);
        // A fixed time instead of the present one keeps the output the same from day to day. The
        // filled-in year is not printed, but it still decides whether 29 February is accepted.
        read = read_words(date, n, k_default_page_time, &t);
        has_year = any_year;
    }
    bool dmy = equals_word(format, fn, "dmy"), mdy = equals_word(format, fn, "mdy"),
         ymd = equals_word(format, fn, "ymd"), iso = equals_word(format, fn, "iso");
    // Text that is no date is copied without the span.
    if (!read) return wt_buf_append(out, date, n);
    // A date read is marked as the wiki marks it, its ISO form ("2009-03-24", "03-24" without a
    // year) in the title.
    bool ok = wt_buf_append_str(out, "<span class=\"mw-formatted-date\" title=\"") &&
              (!has_year || (append_number(out, t.year, 4) && wt_buf_append_char(out, '-'))) &&
              append_number(out, t.month, 2) && wt_buf_append_char(out, '-') &&
              append_number(out, t.day, 2) && wt_buf_append_str(out, "\">") &&
              append_date_in_order(t, has_year, date, n, dmy, mdy, ymd, iso, out) &&
              wt_buf_append_str(out, "</span>");
    return ok ? 1 : 0;
}

namespace {
int append_date_in_order(const civil_time &t, bool has_year, const char *date, uint64_t n, bool dmy,
                         bool mdy, bool ymd, bool iso, wt_buf *out) {
    // An ISO form needs a year, so "25 December" asked for as iso stays as written, as does a date
    // with an unknown format.
    if (!(dmy || mdy || ymd || (iso && has_year))) return wt_buf_append(out, date, n);
    const char *month = k_months[t.month - 1];
    if (iso)
        return append_number(out, t.year, 4) && wt_buf_append_char(out, '-') &&
               append_number(out, t.month, 2) && wt_buf_append_char(out, '-') &&
               append_number(out, t.day, 2);
    bool ok = true;
    if (dmy) {
        ok = append_number(out, t.day, 1) && wt_buf_append_char(out, ' ') &&
             wt_buf_append_str(out, month);
        // Without a year the separator goes too: "24 March", not "24 March" with a trailing space.
        if (has_year) ok = ok && wt_buf_append_char(out, ' ') && append_number(out, t.year, 1);
    } else if (mdy) {
        ok = wt_buf_append_str(out, month) && wt_buf_append_char(out, ' ') &&
             append_number(out, t.day, 1);
        // 2009-03-24 comes out as "March 24, 2009".
        if (has_year) ok = ok && wt_buf_append_str(out, ", ") && append_number(out, t.year, 1);
    } else {
        if (has_year) ok = append_number(out, t.year, 1) && wt_buf_append_char(out, ' ');
        ok = ok && wt_buf_append_str(out, month) && wt_buf_append_char(out, ' ') &&
             append_number(out, t.day, 1);
    }
    return ok ? 1 : 0;
}
}  // namespace

namespace {

// The format of the date or time word `name` (CURRENT… or LOCAL…, any case), or nullptr.
const char *time_variable_format(const char *name, uint64_t n) {
    // LOCAL* is CURRENT*: local time is UTC here. The words are the wiki's in upper case only
    // ({{CurrentMonth}} calls a template).
    if (n > 7 && equals_upper_word(name, 7, "current"))
        name += 7, n -= 7;
    else if (n > 5 && equals_upper_word(name, 5, "local"))
        name += 5, n -= 5;
    else
        return nullptr;
    struct variable {
        const char *word;
        const char *format;
    };
    // Keyed by what follows the prefix: CURRENTMONTHNAME leaves "monthname" and gets "F",
    // CURRENTTIME leaves "time" and gets "H:i".
    constexpr variable k_variables[] = {
        {"year", "Y"},           {"month", "m"},        {"month1", "n"},
        {"monthname", "F"},      {"monthabbrev", "M"},  {"day", "j"},
        {"day2", "d"},           {"dayname", "l"},      {"dow", "w"},
        {"time", "H:i"},         {"hour", "H"},         {"week", "W"},
        {"timestamp", "YmdHis"}, {"monthnamegen", "F"}, {"month2", "m"},
    };
    for (const variable &v : k_variables)
        if (equals_upper_word(name, n, v.word)) return v.format;
    // A known prefix with an unknown rest is not a time word either.
    return nullptr;
}

}  // namespace

bool is_time_variable(const char *name, uint64_t n) {
    return time_variable_format(name, n) != nullptr;
}

// Has three results, unlike the other writers here: 1 when written, 0 when the name is no time
// word and nothing was written, -1 when an append failed.
int append_time_variable(const char *name, uint64_t n, int64_t now, wt_buf *out) {
    const char *format = time_variable_format(name, n);
    if (format == nullptr) return 0;
    // Only the week's format begins with 'W', so the first letter is enough to tell it.
    if (format[0] == 'W') {
        // The week's number without its leading zero.
        wt_buf week = {};
        // Goes through a buffer of its own because the format code always pads to two digits: "05"
        // is cut to "5" before it reaches out, while "10" stays.
        int ok = append_time_format("W", 1, now, &week);
        const char *p = week.data != nullptr ? week.data : "";
        uint64_t k = week.length;
        if (k == 2 && p[0] == '0') ++p, --k;
        ok = ok && wt_buf_append(out, p, k);
        // Reached on success and failure alike, so the buffer does not leak.
        wt_buf_free(&week);
        return ok ? 1 : -1;
    }
    return append_time_format(format, std::strlen(format), now, out) ? 1 : -1;
}
