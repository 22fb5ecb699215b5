// Interpreter benchmark (filled in with the interpreter).
#include <benchmark/benchmark.h>
