/*
 * Holds the C source of every helper function that portable C can emit, each paired with the
 * helpers it calls, and the main function that drives the generated program. Writer::File gathers
 * the helpers a program uses and closes that set over these needs. It then pastes their code in
 * helper order, holding kv_read_line and kv_read_truth back for the running section and appending
 * kMainFunction last. The helpers reproduce Kelvor's value rules in C: arithmetic rounded through
 * a six-decimal %f text, zero divisors replaced, truth and number texts recognized, and results
 * written to an optional FILE.
 */
#include "render/portable_c_helpers.h"

#include <map>

namespace kelvor::portable_c {

// Looks a helper up in a table built once, on the first call, and kept for the life of the
// program, so the returned reference stays valid. Each entry is its needs followed by its code.
// The code calls only the helpers in needs and the standard functions the file includes, and it
// uses KV_TEXT_SIZE, which the file defines before any helper.
const HelperText& HelperOf(Helper helper) {
  // Worked values of these rules: kv_round6(0.1 + 0.2) prints 0.300000 and reads back 0.3, and the
  // 400 bytes of KV_TEXT_SIZE hold the 316 characters %f gives for the largest double.
  // kv_mod(-7.9, 3) truncates to -7 and 3 and gives -1 under C99's %. kv_round(-2.5) takes the
  // whole part of -2.0, which is -2. kv_is_number_text accepts 12.5e-3 but not -1, 1e5 or 12., so
  // kv_texts_equal finds 1.0 and 1 equal as numbers and T and 1 equal as truths.
  static const std::map<Helper, HelperText> kHelpers = {
      {kWriteNumber,
       {{},
        "/* A number as Kelvor writes it: \"%f\", six decimals. */\n"
        "static void kv_write_number(FILE *out, double x)\n"
        "{\n"
        "    if (isnan(x))\n"
        "        fputs(signbit(x) ? \"-nan\" : \"nan\", out);\n"
        "    else if (isinf(x))\n"
        "        fputs(x < 0 ? \"-inf\" : \"inf\", out);\n"
        "    else\n"
        "        fprintf(out, \"%f\", x);\n"
        "}\n"}},
      {kRound6,
       {{},
        "/* Every arithmetic result is a text with six decimals: a number is what that\n"
        "   text reads back as. */\n"
        "static double kv_round6(double x)\n"
        "{\n"
        "    char text[KV_TEXT_SIZE];\n"
        "    if (!isfinite(x))\n"
        "        return x;\n"
        "    snprintf(text, sizeof text, \"%f\", x);\n"
        "    return strtod(text, NULL);\n"
        "}\n"}},
      {kAdd, {{kRound6}, "static double kv_add(double a, double b) { return kv_round6(a + b); }\n"}},
      {kSubtract, {{kRound6}, "static double kv_sub(double a, double b) { return kv_round6(a - b); }\n"}},
      {kMultiply, {{kRound6}, "static double kv_mul(double a, double b) { return kv_round6(a * b); }\n"}},
      {kDivide,
       {{kRound6},
        "/* Division by zero gives 1 (Kelvor writes it \"1.0\"). */\n"
        "static double kv_div(double a, double b) { return b == 0.0 ? 1.0 : kv_round6(a / b); }\n"}},
      {kNegate, {{kRound6}, "static double kv_neg(double a) { return kv_round6(-1.0 * a); }\n"}},
      {kInt32,
       {{},
        "/* Truncated toward zero into 32 bits; beyond the range it saturates, NaN gives 0. */\n"
        "static long long kv_int32(double x)\n"
        "{\n"
        "    if (isnan(x))\n"
        "        return 0;\n"
        "    if (x >= 2147483647.0)\n"
        "        return 2147483647;\n"
        "    if (x <= -2147483648.0)\n"
        "        return -2147483647 - 1;\n"
        "    return (long long)x;\n"
        "}\n"}},
      {kModulo,
       {{kInt32},
        "/* The remainder of whole numbers, with the sign of a; a zero divisor counts as 1. */\n"
        "static double kv_mod(double a, double b)\n"
        "{\n"
        "    long long x = kv_int32(a), y = kv_int32(b);\n"
        "    if (y == 0)\n"
        "        y = 1;\n"
        "    return (double)(x % y);\n"
        "}\n"}},
      {kWholePart,
       {{},
        "/* The whole number the \"%f\" text of x starts with (0 for inf and nan). */\n"
        "static double kv_whole_part(double x)\n"
        "{\n"
        "    char text[KV_TEXT_SIZE];\n"
        "    snprintf(text, sizeof text, \"%f\", x);\n"
        "    return (double)strtoll(text, NULL, 10);\n"
        "}\n"}},
      {kRound, {{kWholePart}, "static double kv_round(double x) { return kv_whole_part(x + 0.5); }\n"}},
      {kTrunc, {{kWholePart}, "static double kv_trunc(double x) { return kv_whole_part(x); }\n"}},
      {kSin, {{kRound6}, "static double kv_sin(double x) { return kv_round6(sin(x)); }\n"}},
      {kCos, {{kRound6}, "static double kv_cos(double x) { return kv_round6(cos(x)); }\n"}},
      {kTan, {{kRound6}, "static double kv_tan(double x) { return kv_round6(tan(x)); }\n"}},
      {kLog, {{kRound6}, "static double kv_log(double x) { return kv_round6(log(x)); }\n"}},
      {kSqrt, {{kRound6}, "static double kv_sqrt(double x) { return kv_round6(sqrt(x)); }\n"}},
      {kAbs, {{kRound6}, "static double kv_abs(double x) { return kv_round6(fabs(x)); }\n"}},
      {kWholeTruth,
       {{},
        "/* A whole number is true only when its text is \"1\". */\n"
        "static int kv_whole_truth(double w) { return w == 1.0; }\n"}},
      {kDecimalTruth,
       {{},
        "/* A number written with decimals is never one of the true texts. */\n"
        "static int kv_decimal_truth(double x) { (void)x; return 0; }\n"}},
      {kIsTrue,
       {{},
        "/* The texts Kelvor reads as true. */\n"
        "static int kv_is_true(const char *t)\n"
        "{\n"
        "    return !strcmp(t, \"TRUE\") || !strcmp(t, \"1\") || !strcmp(t, \"T\") || !strcmp(t, \"YES\") ||\n"
        "           !strcmp(t, \"Y\");\n"
        "}\n"}},
      {kBoolCode,
       {{kIsTrue},
        "/* 1 for a true text, 0 for a false one, -1 for any other text. */\n"
        "static int kv_bool_code(const char *t)\n"
        "{\n"
        "    if (kv_is_true(t))\n"
        "        return 1;\n"
        "    if (!strcmp(t, \"FALSE\") || !strcmp(t, \"F\") || !strcmp(t, \"0\") || !strcmp(t, \"NO\") ||\n"
        "        !strcmp(t, \"N\"))\n"
        "        return 0;\n"
        "    return -1;\n"
        "}\n"}},
      {kNumber,
       {{kIsTrue},
        "/* A text's number: 1 for a true text, else the number it starts with (0 if none). */\n"
        "static double kv_number(const char *t) { return kv_is_true(t) ? 1.0 : strtod(t, NULL); }\n"}},
      {kIsNumberText,
       {{},
        "/* digits [\".\" digits [\"e\" [\"-\"] digits]]: no sign, every part present. */\n"
        "static int kv_is_number_text(const char *t)\n"
        "{\n"
        "    int part;\n"
        "    for (part = 0; part < 3; ++part) {\n"
        "        const char *start;\n"
        "        if (part == 2 && *t == '-')\n"
        "            ++t;\n"
        "        start = t;\n"
        "        while (*t >= '0' && *t <= '9')\n"
        "            ++t;\n"
        "        if (t == start)\n"
        "            return 0;\n"
        "        if (*t == '\\0')\n"
        "            return 1;\n"
        "        if (*t != (part == 0 ? '.' : 'e'))\n"
        "            return 0;\n"
        "        ++t;\n"
        "    }\n"
        "    return 0;\n"
        "}\n"}},
      {kTextsEqual,
       {{kBoolCode, kNumber, kIsNumberText},
        "/* \"=\": two truth texts compare as truths, two number texts as numbers, any\n"
        "   other two as texts. */\n"
        "static int kv_texts_equal(const char *a, const char *b)\n"
        "{\n"
        "    int ca = kv_bool_code(a), cb = kv_bool_code(b);\n"
        "    if (ca != -1 && cb != -1)\n"
        "        return ca == cb;\n"
        "    if (kv_is_number_text(a) && kv_is_number_text(b))\n"
        "        return kv_number(a) == kv_number(b);\n"
        "    return strcmp(a, b) == 0;\n"
        "}\n"}},
      {kAsReal,
       {{kWriteNumber},
        "/* The program's value, written to out (when given) as Kelvor writes it. */\n"
        "static double kv_as_real(double x, FILE *out)\n"
        "{\n"
        "    if (out)\n"
        "        kv_write_number(out, x);\n"
        "    return x;\n"
        "}\n"}},
      {kAsWhole,
       {{},
        "static double kv_as_whole(double w, FILE *out)\n"
        "{\n"
        "    if (out && w >= 9223372036854775807.0)\n"
        "        fputs(\"9223372036854775807\", out);\n"
        "    else if (out)\n"
        "        fprintf(out, \"%lld\", (long long)w);\n"
        "    return w;\n"
        "}\n"}},
      {kQuotient,
       {{kRound6, kWriteNumber},
        "static double kv_quotient(double a, double b, FILE *out)\n"
        "{\n"
        "    double q = b == 0.0 ? 1.0 : kv_round6(a / b);\n"
        "    if (out && b == 0.0)\n"
        "        fputs(\"1.0\", out);\n"
        "    else if (out)\n"
        "        kv_write_number(out, q);\n"
        "    return q;\n"
        "}\n"}},
      {kAsTruth,
       {{},
        "static int kv_as_truth(int t, FILE *out)\n"
        "{\n"
        "    if (out)\n"
        "        fputs(t ? \"TRUE\" : \"FALSE\", out);\n"
        "    return t;\n"
        "}\n"}},
      {kAsNumberText,
       {{},
        "static double kv_as_number_text(const char *t, double x, FILE *out)\n"
        "{\n"
        "    if (out)\n"
        "        fputs(t, out);\n"
        "    return x;\n"
        "}\n"}},
      {kAsTruthText,
       {{},
        "static int kv_as_truth_text(const char *t, int truth, FILE *out)\n"
        "{\n"
        "    if (out)\n"
        "        fputs(t, out);\n"
        "    return truth;\n"
        "}\n"}},
      {kAsText,
       {{},
        "static const char *kv_as_text(const char *t, FILE *out)\n"
        "{\n"
        "    if (out)\n"
        "        fputs(t, out);\n"
        "    return t;\n"
        "}\n"}},
      {kReadLine,
       {{},
        "/* One line of in without its line end (LF or CR LF), to be freed; NULL at the end. */\n"
        "static char *kv_read_line(FILE *in)\n"
        "{\n"
        "    size_t size = 256, length = 0;\n"
        "    char *line = malloc(size);\n"
        "    int c = EOF;\n"
        "    while (line && (c = getc(in)) != EOF && c != '\\n') {\n"
        "        if (length + 1 == size) {\n"
        "            char *longer = realloc(line, size *= 2);\n"
        "            if (!longer)\n"
        "                free(line);\n"
        "            line = longer;\n"
        "            if (!line)\n"
        "                break;\n"
        "        }\n"
        "        line[length++] = (char)c;\n"
        "    }\n"
        "    if (!line) {\n"
        "        fputs(\"out of memory\\n\", stderr);\n"
        "        exit(2);\n"
        "    }\n"
        "    if (c == EOF && length == 0) {\n"
        "        free(line);\n"
        "        return NULL;\n"
        "    }\n"
        "    if (length > 0 && line[length - 1] == '\\r')\n"
        "        --length;\n"
        "    line[length] = '\\0';\n"
        "    return line;\n"
        "}\n"}},
      {kReadTruth,
       {{kBoolCode},
        "/* A truth argument: TRUE, T, YES, Y, 1 or FALSE, F, NO, N, 0. */\n"
        "static int kv_read_truth(const char *t, int argument, long line, int *truth)\n"
        "{\n"
        "    *truth = kv_bool_code(t);\n"
        "    if (*truth >= 0)\n"
        "        return 1;\n"
        "    fflush(stdout);\n"
        "    if (line > 0)\n"
        "        fprintf(stderr, \"line %ld: \", line);\n"
        "    fprintf(stderr, \"argument %d is a truth (TRUE or FALSE), not '%s'\\n\", argument, t);\n"
        "    return 0;\n"
        "}\n"}},
  };
  // at() works on the const map, where operator[] is not available; a helper with no entry throws
  // std::out_of_range instead of giving empty code.
  return kHelpers.at(helper);
}

const std::string_view kMainFunction =
    "int main(int argc, char **argv)\n"
    "{\n"
    "    char *field[KV_ARGUMENTS];\n"
    "    char *line;\n"
    "    long number = 0;\n"
    "    if (argc > 1) {\n"
    "        if (argc - 1 != KV_ARGUMENTS) {\n"
    "            fprintf(stderr, \"%s: give the %d arguments of one case, or none to read cases \"\n"
    "                            \"from standard input\\n\", argv[0], KV_ARGUMENTS);\n"
    "            return 2;\n"
    "        }\n"
    "        if (!kv_case(argv + 1, 0))\n"
    "            return 2;\n"
    "        return fflush(stdout) == 0 ? 0 : 1;\n"
    "    }\n"
    "    while ((line = kv_read_line(stdin)) != NULL) {\n"
    "        int count = 1;\n"
    "        char *at;\n"
    "        ++number;\n"
    "        if (line[0] == '\\0') {\n"
    "            free(line);\n"
    "            continue;\n"
    "        }\n"
    "        field[0] = line;\n"
    "        for (at = line; *at != '\\0'; ++at) {\n"
    "            if (*at != ',')\n"
    "                continue;\n"
    "            *at = '\\0';\n"
    "            if (count < KV_ARGUMENTS)\n"
    "                field[count] = at + 1;\n"
    "            ++count;\n"
    "        }\n"
    "        if (count != KV_ARGUMENTS) {\n"
    "            fflush(stdout);\n"
    "            fprintf(stderr, \"line %ld: %d arguments, where a case has %d\\n\", number, count, KV_ARGUMENTS);\n"
    "            free(line);\n"
    "            return 2;\n"
    "        }\n"
    "        if (!kv_case(field, number)) {\n"
    "            free(line);\n"
    "            return 2;\n"
    "        }\n"
    "        free(line);\n"
    "    }\n"
    "    return fflush(stdout) == 0 && !ferror(stdout) ? 0 : 1;\n"
    "}\n";

}  // namespace kelvor::portable_c
