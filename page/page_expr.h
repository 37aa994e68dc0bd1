// page_expr.h - the expression language of #expr and #ifexpr, evaluated in one pass over the
// text with two explicit stacks (no recursion, linear in its length), and numbers written as the
// wiki writes them (internal).
#pragma once

#include "wt_page_contract.h"

// Evaluates p[0, n). 1 with *value set, and *empty when there was nothing to evaluate; 0 with the
// wiki's message, as plain text, appended to `error`; -1 when memory ran out.
int evaluate_expression(const char *p, uint64_t n, double *value, bool *empty, wt_buf *error);

// Appends a number as #expr shows it: at most 14 significant digits, trailing zeros dropped, the
// scientific form ("1.0E+25") below 1e-4 and from 1e14 on, INF, -INF and NAN.
int append_expression_number(double value, wt_buf *out);

// Numbers of the page library's own (it needs nothing but libc).
namespace page_math {
double exp(double x);
double ln(double x);  // x > 0
double sqrt(double x);
double pow(double x, double y);
double sin(double x);
double cos(double x);
double atan(double x);
double trunc(double x);
double floor(double x);
double round_to(double x, double digits);  // half away from zero, at 10^-digits
bool is_nan(double x);
bool is_infinite(double x);
}  // namespace page_math
