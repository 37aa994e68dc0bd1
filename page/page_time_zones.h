// page_time_zones.h - the time zones a date given to #time may name ("2011-11-12 23:00
// Europe/Paris"): a table of zones, each its standard offset and daylight-saving rule, as data
// rather than the C library's database (whose zone is process-wide state) (internal).
#pragma once

#include "wt_page_contract.h"

// When p[0, *n) ends in a zone's name after white space ("… America/New_York", any case): *n
// becomes the length before it (blanks dropped), *zone its index. False otherwise.
bool read_zone_suffix(const char *p, uint64_t *n, int *zone);

// The UTC seconds of `local`, a time written in `zone` (seconds since 1970 as if it were UTC).
int64_t utc_from_zone_time(int zone, int64_t local);
