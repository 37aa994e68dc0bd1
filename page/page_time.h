// page_time.h - dates for #time, #timel, #dateformat and the date and time variables: one fixed
// "now" (the options' page time), days counted from the epoch, the English names (internal).
#pragma once

#include "wt_page_contract.h"

// The page time when the options give none: 2000-01-01 00:00:00 UTC.
constexpr int64_t k_default_page_time = 946684800;

struct civil_time {
    int64_t year;
    int month;  // 1-12
    int day;    // 1-31
    int hour, minute, second;
};

civil_time civil_from_seconds(int64_t seconds);
int64_t seconds_from_civil(const civil_time &t);

// Reads the date #time is given (empty or "now" is `now`): ISO forms, "@seconds", 14-digit
// timestamps, "25 December 2009", "December 25, 2009", "December 2009", a lone year. False when
// it reads none.
bool read_time(const char *p, uint64_t n, int64_t now, int64_t *seconds);

// Appends `seconds` written by #time's format (PHP's date codes, "quoted" and \-escaped text),
// with the month and day names of `language` ("nl"; English when it has none here).
int append_time_format(const char *format, uint64_t n, int64_t seconds, wt_buf *out,
                       const char *language = "", uint64_t language_length = 0);

// {{#dateformat:date|dmy|mdy|ymd|iso}}: the date in that order; anything it cannot read, or
// another format, as given.
int append_date_format(const char *date, uint64_t n, const char *format, uint64_t fn, wt_buf *out);

// Whether `name` is one of the date and time words (CURRENTYEAR, LOCALDAYNAME, …, any case).
bool is_time_variable(const char *name, uint64_t n);
// The variable's value (CURRENTYEAR, LOCALDAYNAME, …: name in any case) at `now`; 0 when the
// name is none of them, -1 when memory ran out.
int append_time_variable(const char *name, uint64_t n, int64_t now, wt_buf *out);
