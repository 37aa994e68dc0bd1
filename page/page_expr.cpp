// page_expr.cpp - #expr's language: operators read left to right onto two stacks, each applied as
// soon as a weaker one (or the end) comes, so the work is one step per token and no expression can
// reach the thread's stack. The math is the library's own, in long double, since it links libc
// only: #expr shows 14 digits, which these series reach with room to spare.
#include "page_expr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "page_arrays.h"
#include "page_state.h"

namespace page_math {

namespace {

using real = long double;
// The L suffix keeps these digits in long double; without it each constant would first be rounded
// to double, and the argument reductions below would lose their spare precision.
constexpr real k_pi = 3.14159265358979323846264338327950288L;
constexpr real k_ln2 = 0.693147180559945309417232121458176568L;

// Takes any x but NaN, which the public exp filters out first, since the cast to int64_t below has
// no meaning for it.
real exp_of(real x) {
    // Past these two bounds the result overflows or vanishes even in long double. Returning early
    // also keeps infinities away from the integer cast below.
    if (x > 11357) return static_cast<real>(__builtin_huge_vall());
    if (x < -11400) return 0;
    // x = k ln 2 + r with |r| <= ln 2 / 2: the series of r, then k doublings.
    real k = static_cast<real>(static_cast<int64_t>(x / k_ln2 + (x < 0 ? -0.5L : 0.5L)));
    // Removing k ln 2 leaves |r| of at most about 0.35, so the terms shrink fast. For x = 1, x /
    // ln 2 is about 1.44, k is 1 and r is about 0.307; the series gives e / 2 and one doubling
    // gives e.
    real r = x - k * k_ln2, term = 1, sum = 1;
    for (int i = 1; i < 30; ++i) {
        term *= r / i;
        sum += term;
    }
    int64_t e = static_cast<int64_t>(k);
    real two = e < 0 ? 0.5L : 2.0L;
    // Multiplies by 2^k through the bits of |k|, squaring the factor each round, so even k near
    // 16000 takes about 14 rounds. A negative k uses the factor 0.5 instead of dividing at the
    // end.
    for (int64_t i = e < 0 ? -e : e; i != 0; i >>= 1, two *= two)
        if ((i & 1) != 0) sum *= two;
    return sum;
}

// x must be positive and not infinite: zero would stay in the second loop for good and infinity in
// the first. Callers rule these out before the call. For x = 8 three halvings give m = 1 and e =
// 3, the series adds nothing, and the result is 3 ln 2.
real ln_of(real x) {
    // x = m 2^e with m in [sqrt(1/2), sqrt(2)): ln m from the series of atanh((m - 1) / (m + 1)).
    int64_t e = 0;
    while (x >= 1.41421356237309504880L) x /= 2, ++e;
    while (x < 0.70710678118654752440L) x *= 2, --e;
    // With m in that range |s| stays below 0.172, so each term is less than a thirtieth of the one
    // before it and 30 terms are ample.
    real s = (x - 1) / (x + 1), s2 = s * s, power = s, sum = 0;
    for (int i = 1; i < 60; i += 2) {
        sum += power / i;
        power *= s2;
    }
    return 2 * sum + static_cast<real>(e) * k_ln2;
}

// Zero has to return early, because the halving loop would take the guess down to 0 and Newton's
// step would then compute 0 / 0.
real sqrt_of(real x) {
    if (x <= 0) return 0;
    real guess = x < 1 ? 1 : x;
    // Halve the exponent first, then Newton's steps settle in a few rounds.
    while (guess * guess > 4 * x) guess /= 2;
    // For x = 100 the guess has come down from 100 to 12.5 here, and the first step gives 10.25.
    // The cap of 80 ends the loop when rounding makes the guess alternate between two neighbouring
    // values and never repeat.
    for (int i = 0; i < 80; ++i) {
        real next = (guess + x / guess) / 2;
        if (next == guess) break;
        guess = next;
    }
    return guess;
}

// sin and cos of r, |r| <= pi/4.
real sin_series(real r) {
    // Each term comes from the one before: i = 2 multiplies by -r^2 / 6, i = 4 by -r^2 / 20, which
    // builds the factorials without ever computing one.
    real term = r, sum = r, r2 = r * r;
    for (int i = 2; i < 40; i += 2) {
        term *= -r2 / (i * (i + 1));
        sum += term;
    }
    return sum;
}

real cos_series(real r) {
    real term = 1, sum = 1, r2 = r * r;
    for (int i = 1; i < 40; i += 2) {
        term *= -r2 / (i * (i + 1));
        sum += term;
    }
    return sum;
}

// x less a whole number of quarter turns, |x| < 1e18 (past that a double holds no fraction of a
// turn).
real reduce_quarter(real x, int64_t *quarter) {
    // Rounds to the nearest quarter turn, not down, so that the rest is at most pi/4 on either
    // side, as the two series expect. For x = 3, q is about 1.91, k is 2 and the rest is 3 - pi,
    // about -0.142. A negative k also maps to 0..3 through the mask: -1 & 3 is 3.
    real q = x / (k_pi / 2);
    real k = static_cast<real>(static_cast<int64_t>(q + (q < 0 ? -0.5L : 0.5L)));
    *quarter = static_cast<int64_t>(k) & 3;
    return x - k * (k_pi / 2);
}

}  // namespace

bool is_nan(double x) { return x != x; }
// Infinity minus itself is NaN, while a finite number minus itself is 0. Both tests rely on IEEE
// arithmetic, so they break under compiler options that assume there are no NaNs.
bool is_infinite(double x) { return !is_nan(x) && is_nan(x - x); }

double trunc(double x) {
    // From 9.0e15 on a double has no fractional part, so x is already whole, and returning it
    // avoids casting a value that int64_t may not hold.
    if (is_nan(x) || is_infinite(x) || x >= 9.0e15 || x <= -9.0e15) return x;
    return static_cast<double>(static_cast<int64_t>(x));
}

double floor(double x) {
    // trunc goes toward zero, which is one too high for a negative number with a fraction: -2.5
    // gives -2, which is greater than x, so the result is -3.
    double t = trunc(x);
    return t > x ? t - 1 : t;
}

double exp(double x) { return is_nan(x) ? x : static_cast<double>(exp_of(x)); }
double ln(double x) {
    if (is_infinite(x)) return x;
    return static_cast<double>(ln_of(x));
}
double sqrt(double x) {
    if (x < 0) return __builtin_nan("");
    if (is_nan(x) || is_infinite(x)) return x;
    return static_cast<double>(sqrt_of(x));
}

// The order of the tests matters: y == 0 gives 1 for every x that is not NaN, 0 included, and
// whole exponents are handled before the x < 0 test, because a negative base has a real power only
// for those.
double pow(double x, double y) {
    if (is_nan(x) || is_nan(y)) return __builtin_nan("");
    if (y == 0) return 1;
    bool whole = trunc(y) == y && y > -1e18 && y < 1e18;
    if (whole) {
        // Square and multiply: for 2^10 the set bits of k pick the factors 4 and 256, giving 1024.
        // A negative exponent inverts the finished product, so 0 to a negative whole power becomes
        // infinity.
        real result = 1, base = x;
        int64_t k = static_cast<int64_t>(y < 0 ? -y : y);
        for (; k != 0 && result == result; k >>= 1, base *= base)
            if ((k & 1) != 0) result *= base;
        return static_cast<double>(y < 0 ? 1 / result : result);
    }
    if (x < 0) return __builtin_nan("");
    // ln_of never ends for 0 or infinity, so both bases are answered here before the logarithm is
    // used.
    if (x == 0) return y > 0 ? 0.0 : __builtin_huge_val();
    if (is_infinite(x)) return y > 0 ? x : 0.0;
    return static_cast<double>(exp_of(static_cast<real>(y) * ln_of(x)));
}

double sin(double x) {
    if (is_nan(x) || is_infinite(x) || x >= 1e18 || x <= -1e18) return __builtin_nan("");
    int64_t q;
    real r = reduce_quarter(x, &q);
    // q counts the quarter turns taken off, and each one moves sine to the next of sin, cos, -sin,
    // -cos. For x = 3, q is 2 and r is about -0.142, so the result is -sin(r), about 0.141.
    real v = q == 0   ? sin_series(r)
             : q == 1 ? cos_series(r)
             : q == 2 ? -sin_series(r)
                      : -cos_series(r);
    return static_cast<double>(v);
}

double cos(double x) {
    if (is_nan(x) || is_infinite(x) || x >= 1e18 || x <= -1e18) return __builtin_nan("");
    int64_t q;
    real r = reduce_quarter(x, &q);
    // The same table one quarter further on, since cos(x) is sin(x + pi/2).
    real v = q == 0   ? cos_series(r)
             : q == 1 ? -sin_series(r)
             : q == 2 ? -cos_series(r)
                      : sin_series(r);
    return static_cast<double>(v);
}

double atan(double x) {
    if (is_nan(x)) return x;
    if (is_infinite(x)) return static_cast<double>(x > 0 ? k_pi / 2 : -k_pi / 2);
    real v = x;
    // For |v| > 1 the code uses atan(v) = ±pi/2 - atan(1 / v), which brings the argument into [-1,
    // 1]. The sign of the original x picks the sign of pi/2 at the end.
    bool invert = v > 1 || v < -1;
    if (invert) v = 1 / v;
    // Two halvings of the angle, atan(v) = 2 atan(v / (1 + sqrt(1 + v^2))), then the series.
    for (int i = 0; i < 2; ++i) v = v / (1 + sqrt_of(1 + v * v));
    real v2 = v * v, power = v, sum = 0;
    for (int i = 1; i < 60; i += 2) {
        sum += (((i >> 1) & 1) != 0 ? -power : power) / i;
        power *= v2;
    }
    // Undoes the two halvings, each of which cut the angle in half. They leave |v| at most
    // tan(pi/16), about 0.2, which is what lets 30 terms suffice.
    sum *= 4;
    if (invert) sum = (x > 0 ? k_pi / 2 : -k_pi / 2) - sum;
    return static_cast<double>(sum);
}

// Rounds half away from zero. A negative digits rounds left of the point: 1250 with -2 becomes
// 12.5, then 13, then 1300. A fraction in digits is dropped.
double round_to(double x, double digits) {
    if (is_nan(x) || is_infinite(x)) return x;
    int64_t d = static_cast<int64_t>(trunc(digits < -400 ? -400 : digits > 400 ? 400 : digits));
    real scale = 1;
    // The scale is a positive power of ten in both directions, and v is divided or multiplied by
    // it. A scale such as 0.01 has no exact binary form and would add an error of its own.
    for (int64_t i = d < 0 ? -d : d; i != 0; --i) scale *= 10;
    real v = d < 0 ? x / scale : x * scale;
    if (v >= 9.0e18L || v <= -9.0e18L) return x;  // no fraction left to round
    real r = static_cast<real>(static_cast<int64_t>(v + (v < 0 ? -0.5L : 0.5L)));
    return static_cast<double>(d < 0 ? r * scale : r / scale);
}

}  // namespace page_math

namespace {

// The values index k_ops through info, so both lists must keep the same order and length; a new
// operator goes at the same place in each, and in k_words or k_punct if the text can name it.
enum class op : uint8_t {
    open,
    negative,
    positive,
    exponent,  // "e" between two numbers: x * 10^y
    sine,
    cosine,
    tangent,
    arcsine,
    arccosine,
    arctangent,
    exp,
    ln,
    abs,
    floor,
    ceil,
    trunc,
    sqrt,
    not_,
    power,
    times,
    divide,
    mod,
    plus,
    minus,
    round,
    equal,
    not_equal,
    less,
    greater,
    less_equal,
    greater_equal,
    and_,
    or_,
};

struct op_info {
    const char *name;  // as the wiki's messages name it
    // The higher number binds tighter. Signs stand above "^", so -2^2 is (-2)^2 = 4.
    int precedence;
    // Decides both how many values apply takes and where run accepts the operator: a unary one
    // where an operand is expected, a binary one after a value.
    bool unary;
};

constexpr op_info k_ops[] = {
    {"(", -1, false},    {"-", 10, true},    {"+", 10, true},   {"e", 10, false},
    {"sin", 9, true},    {"cos", 9, true},   {"tan", 9, true},  {"asin", 9, true},
    {"acos", 9, true},   {"atan", 9, true},  {"exp", 9, true},  {"ln", 9, true},
    {"abs", 9, true},    {"floor", 9, true}, {"ceil", 9, true}, {"trunc", 9, true},
    {"sqrt", 9, true},   {"not", 9, true},   {"^", 8, false},   {"*", 7, false},
    {"/", 7, false},     {"mod", 7, false},  {"+", 6, false},   {"-", 6, false},
    {"round", 5, false}, {"=", 4, false},    {"!=", 4, false},  {"<", 4, false},
    {">", 4, false},     {"<=", 4, false},   {">=", 4, false},  {"and", 3, false},
    {"or", 2, false},
};

// Does no range check; o must be one of the enumerators.
const op_info &info(op o) { return k_ops[static_cast<int>(o)]; }

// The words of the language, as operators; "pi" and a leading "e" are numbers.
struct word_entry {
    const char *word;
    op o;
};
// "div" and "/" share one operator, so an error raised by apply names it "/" whichever was
// written.
constexpr word_entry k_words[] = {
    {"sin", op::sine},       {"cos", op::cosine},      {"tan", op::tangent}, {"asin", op::arcsine},
    {"acos", op::arccosine}, {"atan", op::arctangent}, {"exp", op::exp},     {"ln", op::ln},
    {"abs", op::abs},        {"floor", op::floor},     {"ceil", op::ceil},   {"trunc", op::trunc},
    {"sqrt", op::sqrt},      {"not", op::not_},        {"mod", op::mod},     {"div", op::divide},
    {"round", op::round},    {"and", op::and_},        {"or", op::or_},
};

constexpr double k_e = 2.718281828459045235360287471352662498;
constexpr double k_pi_value = 3.141592653589793238462643383279502884;

// The state of one evaluation. Operands wait in values and operators in ops until reduce or the
// end of run applies them. The error buffer belongs to the caller, and failed_memory tells running
// out of memory apart from a mistake in the expression, since both make the functions return
// false.
struct machine {
    page_array<double> values;
    page_array<op> ops;
    wt_buf *error;
    bool failed_memory;
};

// Appends the message `before` + detail + `after`; false, for the caller to
// return.
bool fail(machine *m, const char *before, const char *detail, uint64_t n, const char *after) {
    bool ok = wt_buf_append_str(m->error, before) && wt_buf_append(m->error, detail, n) &&
              wt_buf_append_str(m->error, after);
    if (!ok) m->failed_memory = true;
    return false;
}

// The same with a word of the expression as the detail, in lower case (the wiki reads the
// expression lower-cased).
bool fail_with_word(machine *m, const char *before, const char *word, uint64_t n,
                    const char *after) {
    // The buffer may already hold text, so the word's position is taken before the message is
    // appended. It is lowered in place afterwards, and only if the whole append succeeded, since
    // otherwise those bytes may not be there.
    uint64_t start = m->error->length + std::strlen(before);
    fail(m, before, word, n, after);
    for (uint64_t i = start; !m->failed_memory && i < start + n; ++i)
        m->error->data[i] = ascii_lower(m->error->data[i]);
    return false;
}

bool fail_with_name(machine *m, const char *before, op o, const char *after) {
    return fail(m, before, info(o).name, std::strlen(info(o).name), after);
}

double as_whole(double x) { return page_math::trunc(x); }

// Takes the operands off the top of values and leaves the result in their place. The size check
// comes first because brackets can be empty: "2+()" reaches the plus with one value and reports a
// missing operand.
bool apply(machine *m, op o) {
    const op_info &i = info(o);
    uint64_t need = i.unary ? 1 : 2;
    if (m->values.size() < need)
        return fail_with_name(m, "Expression error: Missing operand for ", o, ".");
    // b is copied out before the pop. For a binary operator a is then the left operand; for a
    // unary one it is the slot b came from. Either way the result overwrites a, so the stack
    // shrinks by one or stays as it is.
    double b = m->values.back();
    if (!i.unary) m->values.pop();
    double &a = m->values.back();
    double r = 0;
    switch (o) {
        case op::negative: r = -b; break;
        case op::positive: r = b; break;
        case op::not_: r = b == 0 ? 1 : 0; break;
        case op::sine: r = page_math::sin(b); break;
        case op::cosine: r = page_math::cos(b); break;
        case op::tangent: r = page_math::sin(b) / page_math::cos(b); break;
        case op::arcsine:
        case op::arccosine:
            if (b < -1 || b > 1)
                return fail_with_name(m, "Invalid argument for ", o, ": < -1 or > 1.");
            // asin(b) is atan(b / sqrt(1 - b^2)), whose divisor is 0 at ±1, so those two get their
            // exact angle directly. acos follows as pi/2 - asin: for 0.5, about 1.571 - 0.524 =
            // 1.047.
            r = b == 1 || b == -1 ? (b > 0 ? k_pi_value / 2 : -k_pi_value / 2)
                                  : page_math::atan(b / page_math::sqrt(1 - b * b));
            if (o == op::arccosine) r = k_pi_value / 2 - r;
            break;
        case op::arctangent: r = page_math::atan(b); break;
        case op::exp: r = page_math::exp(b); break;
        case op::ln:
            // Besides giving the message, this keeps 0 and negative values from ln_of, whose
            // scaling loop would not end for them.
            if (b <= 0) return fail(m, "Invalid argument for ln: <= 0.", "", 0, "");
            r = page_math::ln(b);
            break;
        case op::abs: r = b < 0 ? -b : b; break;
        case op::floor: r = page_math::floor(b); break;
        // Ceiling through floor: for 2.1, floor(-2.1) is -3, so the result is 3.
        case op::ceil: r = -page_math::floor(-b); break;
        case op::trunc: r = page_math::trunc(b); break;
        case op::sqrt:
            r = page_math::sqrt(b);
            if (page_math::is_nan(r)) return fail(m, "In sqrt: Result is not a number.", "", 0, "");
            break;
        // "2e3" arrives here as a = 2 and b = 3 and gives 2000.
        case op::exponent: r = a * page_math::pow(10, b); break;
        case op::power:
            r = page_math::pow(a, b);
            if (page_math::is_nan(r)) return fail(m, "In ^: Result is not a number.", "", 0, "");
            break;
        case op::times: r = a * b; break;
        case op::divide:
            if (b == 0) return fail(m, "Division by zero.", "", 0, "");
            r = a / b;
            break;
        case op::mod: {
            // Whole numbers, as the wiki's integer remainder takes them.
            double x = as_whole(a), y = as_whole(b);
            // Tested after truncation, so 5 mod 0.5 is a division by zero too.
            if (y == 0) return fail(m, "Division by zero.", "", 0, "");
            // The range check keeps both casts valid and rules out the one int64_t remainder that
            // overflows, the lowest value by -1. The sign follows the left operand: -7 mod 3 is
            // -1.
            if (x > -9.0e18 && x < 9.0e18 && y > -9.0e18 && y < 9.0e18)
                r = static_cast<double>(static_cast<int64_t>(x) % static_cast<int64_t>(y));
            else
                r = x - page_math::trunc(x / y) * y;
            break;
        }
        case op::plus: r = a + b; break;
        case op::minus: r = a - b; break;
        case op::round: r = page_math::round_to(a, b); break;
        case op::equal: r = a == b; break;
        case op::not_equal: r = a != b; break;
        case op::less: r = a < b; break;
        case op::greater: r = a > b; break;
        case op::less_equal: r = a <= b; break;
        case op::greater_equal: r = a >= b; break;
        // Both sides have already been computed when this runs, so nothing is short-circuited: "1
        // or 1/0" still reports a division by zero.
        case op::and_: r = a != 0 && b != 0; break;
        case op::or_: r = a != 0 || b != 0; break;
        case op::open: break;
    }
    a = r;
    return true;
}

// Applies the stacked operators at least as strong as `precedence`, down to a bracket.
bool reduce(machine *m, int precedence) {
    // "At least as strong" is what makes equal operators group to the left: in "10-4-3" the second
    // minus first applies the one before it, giving 6 and then 3; likewise 2^3^2 is 64.
    while (m->ops.size() != 0 && m->ops.back() != op::open &&
           info(m->ops.back()).precedence >= precedence) {
        op top = m->ops.back();
        m->ops.pop();
        if (!apply(m, top)) return false;
    }
    return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The punctuation operators, longest first.
struct punct_entry {
    const char *text;
    op o;
};
// run takes the first entry that matches, so "<=" has to come before "<". Otherwise "2<=3" would
// read "<" and then fail on an unexpected "=".
constexpr punct_entry k_punct[] = {
    {"<=", op::less_equal},
    {">=", op::greater_equal},
    {"<>", op::not_equal},
    {"!=", op::not_equal},
    {"<", op::less},
    {">", op::greater},
    {"=", op::equal},
    {"+", op::plus},
    {"-", op::minus},
    {"*", op::times},
    {"/", op::divide},
    {"^", op::power},
    {"\xE2\x88\x92", op::minus},  // U+2212, the minus sign formatnum writes
    {"\xC3\x97", op::times},      // U+00D7
};

// Reads the length from the lead byte: 0xE2 gives 3, and a stray continuation byte counts as 1. n
// must be at least 1; a character cut off at the end is limited to the bytes that remain.
uint64_t utf8_length(const char *p, uint64_t n) {
    unsigned char c = static_cast<unsigned char>(p[0]);
    uint64_t k = c < 0xC0 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return k < n ? k : n;
}

// One pass over the text, then the leftover operators. On success it sets *value and *empty; on
// failure both are left as they were, and false means either a message in m->error or a failed
// allocation.
bool run(machine *m, const char *p, uint64_t n, double *value, bool *empty) {
    // The parser's whole grammar state: true where a number, sign, function or "(" may come, false
    // after a complete value. It is what separates a sign from a subtraction and the constant e
    // from the exponent operator.
    bool want_operand = true;
    wt_buf digits = {};
    uint64_t i = 0;
    bool ok = true;
    // Errors inside the loop break or clear ok instead of returning, so that digits is freed at
    // one place below.
    while (ok && i < n) {
        char c = p[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        if (is_digit(c) || c == '.') {
            if (!want_operand) {
                ok = fail(m, "Expression error: Unexpected number.", "", 0, "");
                break;
            }
            uint64_t start = i;
            while (i < n && (is_digit(p[i]) || p[i] == '.')) ++i;
            // strtod needs a terminated string and the expression comes with a length, so the
            // number is copied into a buffer that is reused from one number to the next.
            wt_buf_reset(&digits);
            if (!wt_buf_append(&digits, p + start, i - start) || !wt_buf_ensure(&digits, 1)) {
                m->failed_memory = true;
                ok = false;
                break;
            }
            // strtod stops at a second point, as the wiki's reading of "1.2.3" does.
            double v = std::strtod(wt_buf_cstring(&digits), nullptr);
            ok = m->values.push(v);
            if (!ok) m->failed_memory = true;
            want_operand = false;
            continue;
        }
        if (is_letter(c)) {
            uint64_t start = i;
            while (i < n && is_letter(p[i])) ++i;
            const char *w = p + start;
            uint64_t wn = i - start;
            if (equals_word(w, wn, "e") || equals_word(w, wn, "pi")) {
                // "e" is read by position: in "e^2" it is the constant, in "2e3" the power-of-ten
                // operator. "pi" after a value, as in "2pi", is an error, and wn tells the two
                // words apart.
                if (want_operand) {
                    ok = m->values.push(wn == 1 ? k_e : k_pi_value);
                    if (!ok) m->failed_memory = true;
                    want_operand = false;
                } else if (wn == 1) {
                    ok = reduce(m, info(op::exponent).precedence) && m->ops.push(op::exponent);
                    want_operand = true;
                } else {
                    ok = fail(m, "Expression error: Unexpected number.", "", 0, "");
                }
                continue;
            }
            const word_entry *found = nullptr;
            for (const word_entry &entry : k_words)
                if (equals_word(w, wn, entry.word)) found = &entry;
            if (found == nullptr) {
                ok = fail_with_word(m, "Expression error: Unrecognized word \"", w, wn, "\".");
                break;
            }
            const op_info &fi = info(found->o);
            // Catches a function after a value, as in "2 sin 3", and a binary word without a left
            // side, as in "mod 3".
            if (fi.unary != want_operand) {
                ok = fail_with_word(m, "Expression error: Unexpected ", w, wn, " operator.");
                break;
            }
            // A unary operator is pushed without reducing because its operand is still to come: in
            // "-sin 1" reducing would apply the minus before there is a value for it.
            ok = (fi.unary || reduce(m, fi.precedence)) && m->ops.push(found->o);
            want_operand = true;
            continue;
        }
        if (c == '(') {
            if (!want_operand) {
                ok = fail(m, "Expression error: Unexpected ( operator.", "", 0, "");
                break;
            }
            ok = m->ops.push(op::open);
            ++i;
            continue;
        }
        if (c == ')') {
            // Rejects "(2+)", where an operator still waits for its right side. "()" passes, as
            // the bracket is directly on top, and pushes no value.
            if (want_operand && (m->ops.size() == 0 || m->ops.back() != op::open)) {
                ok = fail(m, "Expression error: Unexpected closing bracket.", "", 0, "");
                break;
            }
            // No precedence is below -1, so this applies everything back to the matching "(". If
            // the stack runs out instead, the bracket was never opened, as in "2)".
            ok = reduce(m, -1);
            if (!ok) break;
            if (m->ops.size() == 0) {
                ok = fail(m, "Expression error: Unexpected closing bracket.", "", 0, "");
                break;
            }
            // Drops the "(" itself; the bracket's result is already on top of values and now
            // counts as one operand.
            m->ops.pop();
            want_operand = false;
            ++i;
            continue;
        }
        const punct_entry *found = nullptr;
        for (const punct_entry &entry : k_punct) {
            uint64_t k = std::strlen(entry.text);
            // The length test comes first so that the comparison never reads past the end of the
            // text.
            if (k <= n - i && std::memcmp(p + i, entry.text, k) == 0) {
                found = &entry;
                break;
            }
        }
        if (found == nullptr) {
            // The message quotes the whole character, as a single byte of a longer one would leave
            // broken UTF-8 in the output.
            ok = fail(m, "Expression error: Unrecognized punctuation character \"", p + i,
                      utf8_length(p + i, n - i), "\".");
            break;
        }
        i += std::strlen(found->text);
        op o = found->o;
        // Where an operand is expected, plus and minus are signs. They are pushed without
        // reducing, so "2^-1" keeps the power waiting until the sign has been applied, and gives
        // 0.5.
        if (want_operand) {
            if (o != op::plus && o != op::minus) {
                ok = fail_with_name(m, "Expression error: Unexpected ", o, " operator.");
                break;
            }
            ok = m->ops.push(o == op::plus ? op::positive : op::negative);
            continue;
        }
        // Reducing before the push applies the stronger and equal operators to the left: in
        // "2*3+4" the plus first turns 2*3 into 6, while in "2+3*4" the times leaves the plus
        // waiting.
        ok = reduce(m, info(o).precedence) && m->ops.push(o);
        want_operand = true;
    }
    wt_buf_free(&digits);
    if (ok && m->ops.failed) {
        m->failed_memory = true;
        ok = false;
    }
    if (!ok) return false;
    // What remains is applied from the top down, so stronger operators still run before the weaker
    // ones below them. A "(" found here never met its ")".
    while (m->ops.size() != 0) {
        op top = m->ops.back();
        m->ops.pop();
        if (top == op::open) return fail(m, "Expression error: Unclosed bracket.", "", 0, "");
        if (!apply(m, top)) return false;
    }
    *empty = m->values.size() == 0;
    *value = *empty ? 0 : m->values.back();
    return true;
}

}  // namespace

// Returns 1 with *value and *empty set, 0 with a message appended to error, and -1 when memory ran
// out, in which case error may hold part of a message. Blank text and "()" succeed with *empty
// true and *value 0.
int evaluate_expression(const char *p, uint64_t n, double *value, bool *empty, wt_buf *error) {
    machine m = {{}, {}, error, false};
    bool ok = run(&m, p, n, value, empty);
    // A failed push of an operator only clears ok inside run, so the stacks' own flags are checked
    // here, before release, to keep it from passing for an error in the expression.
    if (m.values.failed || m.ops.failed) m.failed_memory = true;
    m.values.release();
    m.ops.release();
    if (m.failed_memory) return -1;
    return ok ? 1 : 0;
}

// Returns 0 when an append fails, with part of the number possibly written already.
int append_expression_number(double value, wt_buf *out) {
    if (page_math::is_nan(value)) return wt_buf_append_str(out, "NAN");
    if (page_math::is_infinite(value)) return wt_buf_append_str(out, value < 0 ? "-INF" : "INF");
    // -0 equals 0, so only the sign of 1 / value, an infinity, tells them apart.
    if (value == 0) return wt_buf_append_str(out, (1 / value) < 0 ? "-0" : "0");
    // Fourteen significant digits, rounded: "d.ddddddddddddde[+-]x".
    char form[40];
    // Letting snprintf round first means the exponent read back below already includes a carry:
    // 99999999999999.9 becomes 1.0000000000000e+14. Binary noise goes too, so 0.1 + 0.2 ends up as
    // 0.3.
    std::snprintf(form, sizeof form, "%.13e", value);
    const char *p = form;
    bool negative = *p == '-';
    if (negative) ++p;
    char digits[16];
    uint64_t count = 0;
    for (; *p != 'e'; ++p)
        if (*p != '.') digits[count++] = *p;
    // p stands on the 'e', so this reads the signed exponent, such as "-05", as -5. Digits and
    // exponent together now describe the number, and trailing zeros can be dropped without
    // changing it.
    int exponent = std::atoi(p + 1);
    while (count > 1 && digits[count - 1] == '0') --count;
    if (negative && !wt_buf_append_char(out, '-')) return 0;
    // Scientific form always shows a point: 1e14 gives "1.0E+14" and 0.00001234 gives "1.234E-5".
    // The exponent has no padding zero, unlike snprintf's own.
    if (exponent < -4 || exponent >= 14) {
        if (!wt_buf_append_char(out, digits[0]) || !wt_buf_append_char(out, '.')) return 0;
        if (!(count > 1 ? wt_buf_append(out, digits + 1, count - 1) : wt_buf_append_char(out, '0')))
            return 0;
        char tail[16];
        int k = std::snprintf(tail, sizeof tail, "E%c%d", exponent < 0 ? '-' : '+',
                              exponent < 0 ? -exponent : exponent);
        return wt_buf_append(out, tail, static_cast<uint64_t>(k));
    }
    if (exponent < 0) {
        if (!wt_buf_append(out, "0.", 2)) return 0;
        // Writes one zero fewer than the exponent's size: 0.00012 has exponent -4 and digits "12",
        // so three zeros follow the point.
        for (int z = -1; z > exponent; --z)
            if (!wt_buf_append_char(out, '0')) return 0;
        return wt_buf_append(out, digits, count);
    }
    // The number of digits before the point. For 1500 the digits are "15" and whole is 4, so two
    // zeros fill the gap; for 12.5 whole is 2 and the remaining "5" goes after the point.
    uint64_t whole = static_cast<uint64_t>(exponent) + 1;
    for (uint64_t k = 0; k < whole; ++k)
        if (!wt_buf_append_char(out, k < count ? digits[k] : '0')) return 0;
    if (count > whole)
        return wt_buf_append_char(out, '.') && wt_buf_append(out, digits + whole, count - whole);
    return 1;
}
