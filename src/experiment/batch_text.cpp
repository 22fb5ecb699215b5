/*
 * Turns batch results into text for people and readies the output folder. ParseSeeds expands a
 * seed list, and ClockText and RunLine format per-run progress. SummaryText writes the summary
 * from a BatchSummary and, on a terminal, adds SuccessChart's picture of the success curve.
 * PrepareOutputFolder ties the folder to one environment through environment.json: it writes the
 * file on first use and refuses a folder whose copy differs.
 */
#include "experiment/batch_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>

#include "core/file_io.h"
#include "core/values.h"
#include "document/environment_json.h"

namespace kelvor::experiment {

namespace fs = std::filesystem;

namespace {

std::string Printf(const char* format, auto... values) {
  char buffer[256];
  const int length = std::snprintf(buffer, sizeof buffer, format, values...);
  // snprintf returns the length it would have written. Clamping to 255 cuts longer text, and an
  // error (a negative length) gives an empty string.
  return std::string(buffer, static_cast<size_t>(std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1)));
}

std::string Percent(double share) { return Printf("%.1f %%", 100 * share); }

}  // namespace

std::optional<std::vector<uint32_t>> ParseSeeds(std::string_view text, std::string& why) {
  const auto refuse = [&why](std::string reason) -> std::optional<std::vector<uint32_t>> {
    why = std::move(reason);
    return std::nullopt;
  };
  constexpr const char* kRule = "takes seeds as A-B or A,B,C (whole numbers from 0 to 18446744073709551615)";
  std::vector<uint32_t> seeds;
  std::set<uint32_t> seen;
  size_t start = 0;
  // start may equal the size, so text ending in a comma gives an empty last item, which is then
  // parsed and refused.
  while (start <= text.size()) {
    const size_t comma = std::min(text.find(',', start), text.size());
    const std::string_view item = text.substr(start, comma - start);
    const size_t dash = item.find('-');
    const auto low = ParseWholeNumber(item.substr(0, dash), 0, UINT64_MAX);
    // A single number is a range of one seed.
    const auto high = dash == std::string_view::npos ? low : ParseWholeNumber(item.substr(dash + 1), 0, UINT64_MAX);
    if (!low || !high) return refuse(kRule);
    if (*high < *low) return refuse("takes ranges from the lower seed to the higher");
    // The first test keeps the addition from overflowing. The second keeps the total, seeds.size()
    // plus (high − low + 1), at most kMaxSeeds.
    if (*high - *low >= kMaxSeeds || seeds.size() + (*high - *low) >= kMaxSeeds)
      return refuse("takes at most " + std::to_string(kMaxSeeds) + " seeds");
    // The loop stops on equality rather than on value <= high, so a range ending at UINT64_MAX
    // still ends.
    for (uint64_t value = *low;; ++value) {
      // Seeds are cut to 32 bits, so 0 and 4294967296 name the same run and the second is refused.
      const auto seed = static_cast<uint32_t>(value);
      if (!seen.insert(seed).second)
        return refuse("names the run of seed " + std::to_string(seed) + " twice (seeds are used modulo 2^32)");
      seeds.push_back(seed);
      if (value == *high) break;
    }
    start = comma + 1;
  }
  return seeds;
}

std::string ClockText(double seconds) {
  // 3725 seconds gives 1:02:05, and 125 seconds gives 2:05.
  const long s = std::lround(std::max(0.0, seconds));
  if (s >= 3600) return Printf("%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return Printf("%ld:%02ld", s / 60, s % 60);
}

std::string RunLine(const BatchRecord& r, const std::string& note) {
  std::string line = "seed " + std::to_string(r.seed) + ": ";
  if (r.stoppedBy == StopReason::Interrupt) line += "interrupted";
  else if (r.stoppedBy == StopReason::Error) line += "ended by an error";
  else if (r.Solved()) line += "solved in generation " + std::to_string(r.solutionGeneration);
  else line += "not solved";
  if (!std::isnan(r.bestFitness)) line += Printf(", best fitness %1.4f", r.bestFitness);
  // One generation is written in the singular.
  line += ", " + std::to_string(r.generations) + (r.generations == 1 ? " generation, " : " generations, ");
  line += std::to_string(r.evaluations) + " evaluations, " + Printf("%.1f s", r.seconds);
  if (!note.empty()) line += " (" + note + ")";
  return line + "\n";
}

// P(M, i) as columns of '#' up to the generation where it last rises (it is flat
// beyond): a few columns per generation, or one column per group of generations with
// the share at the group's end.
std::string SuccessChart(const std::vector<double>& curve) {
  constexpr int kHeight = 8;
  constexpr size_t kMaxWidth = 60;
  constexpr size_t kMaxColumnsPerGeneration = 5;
  size_t length = curve.size();
  while (length > 1 && curve[length - 1] == curve[length - 2]) --length;
  if (length == 0) return {};
  // Ten generations give 60 / 10 = 6, clamped to 5 columns each, for a width of 50. A hundred
  // generations give 1 column each and a width of 60.
  const size_t perGeneration = std::clamp<size_t>(kMaxWidth / length, 1, kMaxColumnsPerGeneration);
  const size_t width = std::min(length * perGeneration, kMaxWidth);
  std::vector<double> columns(width);
  for (size_t c = 0; c < width; ++c)
    columns[c] = length * perGeneration <= kMaxWidth ? curve[c / perGeneration]
                                                     : curve[((c + 1) * length + width - 1) / width - 1];
  std::string chart;
  for (int row = kHeight; row >= 1; --row) {
    chart += row == kHeight ? "  100 % |" : row == kHeight / 2 ? "   50 % |" : "        |";
    // A column reaches a row when its share rounds to the row or above; any share above
    // 0 shows.
    for (double value : columns) chart += value * kHeight + 0.5 >= row || (row == 1 && value > 0) ? '#' : ' ';
    chart += '\n';
  }
  chart += "    0 % +" + std::string(width, '-') + "\n";
  const std::string last = std::to_string(length);
  chart += "         1";
  // The last generation number is right-aligned under the last column.
  if (length > 1) chart += std::string(width > last.size() + 1 ? width - last.size() - 1 : 1, ' ') + last;
  return chart + "  generation\n";
}

std::string SummaryText(const BatchSummary& s, int seeds, bool terminal) {
  std::string out = "\nRuns: " + std::to_string(s.runs) + " of " + std::to_string(seeds) + " seeds finished\n";
  // With no runs the text stops here. Since WilsonInterval gives a value whenever there are runs,
  // the dereference below has a value.
  if (s.runs == 0) return out;
  out += "Solved: " + std::to_string(s.solved) + " (" + Percent(s.successRate) + "; 95 % Wilson interval " +
         Percent(s.successInterval->low) + " to " + Percent(s.successInterval->high) + ")\n";
  // bestFitness and bestFitnessCentre come from the same list, so one is present exactly when the
  // other is. The same holds for the two solution centres below.
  if (s.bestFitness)
    out += Printf("Best fitness: best %1.4f, median %1.4f, mean %1.4f\n", *s.bestFitness, s.bestFitnessCentre->median,
                  s.bestFitnessCentre->mean);
  if (s.generationsToSolution) {
    out += Printf("Generations to solution: mean %.1f, median %.1f\n", s.generationsToSolution->mean,
                  s.generationsToSolution->median);
    out += Printf("Evaluations to solution: mean %.0f, median %.0f\n", s.evaluationsToSolution->mean,
                  s.evaluationsToSolution->median);
  }
  out += Printf("Computational effort I(M, i, z) for M = %lld, z = %g: ", static_cast<long long>(s.populationSize),
                s.z);
  if (s.effort) {
    // i came from a position on successCurve, so it indexes the curve.
    const double p = s.successCurve[static_cast<size_t>(s.effort->i)];
    out += Printf("%.0f individuals, at generation %d (i = %d, P(M, i) = %.4f, R(z) = %lld runs)\n",
                  s.effort->individuals, s.effort->i + 1, s.effort->i, p,
                  static_cast<long long>(s.effort->runsRequired));
  } else {
    out += "not reached (no run found a solution)\n";
  }
  if (s.solved > 0) {
    out += "Cumulative probability of success P(M, i) by generation i + 1:\n";
    int solvedBefore = 0;
    for (size_t i = 0; i < s.successCurve.size(); ++i) {
      // The count is recovered from the share by rounding, and only generations where it rises are
      // printed.
      const int solved = static_cast<int>(std::lround(s.successCurve[i] * s.runs));
      if (solved == solvedBefore) continue;
      solvedBefore = solved;
      out += Printf("  generation %zu: %.4f (%d of %d)\n", i + 1, s.successCurve[i], solved, s.runs);
    }
    if (terminal) out += SuccessChart(s.successCurve);
  }
  return out;
}

bool PrepareOutputFolder(const fs::path& folder, const Environment& environment, bool& trusted, std::string& error,
                         const std::function<std::string(std::string_view)>& quote) {
  std::error_code ec;
  // create_directories succeeds on a folder that already exists.
  fs::create_directories(folder, ec);
  std::string problem;
  if (ec) problem = ec.message();
  else if (!fs::is_directory(folder)) problem = "it is not a folder";
  else if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) problem = std::strerror(errno);
  if (!problem.empty()) {
    error = "cannot use " + quote(folder.string()) + " as the folder for runs: " + problem;
    return false;
  }
  const std::string twin = EnvironmentToJson(environment);
  const fs::path kept = FolderEnvironmentPath(folder);
  trusted = fs::exists(kept, ec);
  std::string bytes;
  std::string reason;
  if (trusted && !ReadFileBytes(kept.string(), bytes, reason)) {
    error = "cannot read " + quote(kept.string()) + ": " + reason;
    return false;
  }
  // The comparison is byte for byte with this environment's JSON, so any difference in the text
  // refuses the folder.
  if (trusted && bytes != twin) {
    error = quote(folder.string()) +
            " holds runs of another environment (its environment.json differs); give another folder, or remove "
            "environment.json there to run every seed again";
    return false;
  }
  std::string saveError;
  // A folder without environment.json gets this environment's copy before any run is written.
  if (!trusted && !SaveFileReplacing(kept.string(), twin, saveError)) {
    error = quote(saveError);
    return false;
  }
  return true;
}

}  // namespace kelvor::experiment
