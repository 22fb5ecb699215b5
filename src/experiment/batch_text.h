#pragma once
// What a batch of seeded runs says in words, for `kelvor-cli batch` and the window's
// Batch Experiment alike: the seeds as given (A-B, A,B,C), a line per run, the summary
// and the output folder a batch keeps its runs in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "experiment/batch_records.h"
#include "experiment/batch_statistics.h"

namespace kelvor {
struct Environment;
}

namespace kelvor::experiment {

// A batch of a million runs is far more than anyone runs; the limit keeps a range such
// as 0-18446744073709551615 from filling memory with seeds.
inline constexpr size_t kMaxSeeds = 1000000;

// The seeds of text: A-B, A,B,C or a mix ("1-10,15"), each used modulo 2^32 as a run's
// seed is. A seed given twice would count one run twice: refused, as is an empty or
// reversed range. On refusal why says what the seeds take ("takes ranges from the lower
// seed to the higher").
std::optional<std::vector<uint32_t>> ParseSeeds(std::string_view text, std::string& why);

// "0:42", "12:05", "3:12:05".
std::string ClockText(double seconds);

// A line of plain output for one run; note, when not empty, follows in parentheses.
std::string RunLine(const BatchRecord& record, const std::string& note);

// P(M, i) as columns of '#', for a terminal.
std::string SuccessChart(const std::vector<double>& curve);

// The summary of a batch of seeds seeds as words; with terminal, P(M, i) is drawn too.
std::string SummaryText(const BatchSummary& summary, int seeds, bool terminal);

// Prepares the output folder of a batch: it is made when missing, and it must hold runs
// of this environment or none. trusted tells whether its runs may be used: only when it
// names the same environment (a folder without that file is started afresh, and the
// environment is written to it). On failure error says why, with paths shown through
// quote.
bool PrepareOutputFolder(const std::filesystem::path& folder, const Environment& environment, bool& trusted,
                         std::string& error, const std::function<std::string(std::string_view)>& quote);

}  // namespace kelvor::experiment
