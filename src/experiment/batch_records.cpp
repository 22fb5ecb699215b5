/*
 * Writes each finished run of a batch as a JSON line and as a CSV row, reads such lines back,
 * writes the batch summary line, names the files of the output folder, and decides for each seed
 * whether to skip, resume or restart it. PlanSeed drives the reading side. It loads seed-S.jsonl
 * and seed-S.run.json and parses the record with RecordFromJson. FitsGenerationLimit and
 * OutputIsWhole must both accept the record for the seed to be skipped. Failing that, the
 * checkpoint is read and ResumesRunOf must accept it. The readers turn the files' UTF-8 into the
 * Latin-1 that records hold, and the writers turn it back.
 */
#include "experiment/batch_records.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "experiment/run_events.h"
#include "experiment/json_line.h"
#include "engine/simulation.h"
#include "core/file_io.h"
#include "core/latin1.h"
#include "document/environment_json.h"

namespace kelvor::experiment {

namespace {

using nlohmann::json;

// The summary's figures are for people too (0.99, not 0.98999999999999999): in their
// shortest form. Records keep run's form of the numbers they share.
std::string OptionalNumber(const std::optional<double>& value) { return value ? ShortJsonNumber(*value) : "null"; }

// A CSV cell: quoted when it holds a separator, a quote, a line break or edge spaces.
std::string CsvText(std::string_view latin1) {
  // Records hold Latin-1 text, but every cell is written as UTF-8, so the quoting test runs on the
  // converted bytes.
  const std::string text = Latin1ToUtf8(latin1);
  // Besides separators, quotes and line breaks, a leading or trailing space also forces quotes, so
  // the space stays part of the cell.
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string out = "\"";
  for (const char c : text) {
    // Each inner quote is doubled inside the quoted cell: a "b" becomes "a ""b""".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Fields of a parsed JSON object, each false when missing or of another type.
bool ReadText(const json& object, const char* key, std::string& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return false;
  // Text that has no Latin-1 form fails the read in the same way as a missing key, so the whole
  // record or end event is refused.
  const auto latin1 = Utf8ToLatin1(it->get_ref<const std::string&>());
  if (!latin1) return false;
  out = *latin1;
  return true;
}
template <typename Whole>
bool ReadWhole(const json& object, const char* key, Whole& out) {
  const auto it = object.find(key);
  // Only non-negative integers pass. A negative number or a fraction such as 2.5 is refused, and
  // so is a value above the target type's maximum: 3000000000 read into an int fails.
  if (it == object.end() || !it->is_number_unsigned()) return false;
  const uint64_t value = it->get<uint64_t>();
  if (value > static_cast<uint64_t>(std::numeric_limits<Whole>::max())) return false;
  out = static_cast<Whole>(value);
  return true;
}
bool ReadStopReason(const json& object, const char* key, StopReason& out) {
  std::string name;
  if (!ReadText(object, key, name)) return false;
  const std::optional<StopReason> reason = StopReasonFromName(name);
  if (!reason) return false;
  out = *reason;
  return true;
}
bool ReadBool(const json& object, const char* key, bool& out) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}
// A number, or null for NaN (as JsonNumber writes what JSON cannot hold).
bool ReadNumber(const json& object, const char* key, double& out) {
  const auto it = object.find(key);
  if (it == object.end()) return false;
  // A JSON null reads back as NaN, so a NaN seconds or bestFitness survives a write and a read.
  if (it->is_null()) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  if (!it->is_number()) return false;
  out = it->get<double>();
  return true;
}

json ParseObject(std::string_view text) {
  // Parsing does not throw; a parse error or any non-object yields a null json. Every Read helper
  // then finds no key and returns false.
  json parsed = json::parse(text, nullptr, false);
  return parsed.is_object() ? parsed : json();
}

// NaN never equals NaN, so two NaNs count as the same value here. This lets a record with no
// tested generation match its output.
bool SameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Whether a record is the batch's account of the run whose end event this is.
bool RecordMatchesEnd(const BatchRecord& record, const json& end) {
  // fromEnd gathers the end event's fields, which are then compared one by one with the record.
  BatchRecord fromEnd;
  std::string event;
  // The line must be an end event, and one that has a skipDraws key never matches.
  if (!ReadText(end, "event", event) || event != "end" || end.contains("skipDraws") ||
      !ReadBool(end, "completed", fromEnd.completed) || !ReadText(end, "status", fromEnd.status) ||
      !ReadStopReason(end, "stoppedBy", fromEnd.stoppedBy) || !ReadWhole(end, "seed", fromEnd.seed) ||
      !ReadWhole(end, "generations", fromEnd.generations) || !ReadWhole(end, "evaluations", fromEnd.evaluations) ||
      !ReadNumber(end, "seconds", fromEnd.seconds))
    return false;
  // An empty honorRoll leaves functionalList empty, which matches a record without a best
  // individual. Otherwise the first entry's functionalList is the one compared.
  const auto roll = end.find("honorRoll");
  if (roll == end.end() || !roll->is_array()) return false;
  if (!roll->empty() &&
      (!roll->front().is_object() || !ReadText(roll->front(), "functionalList", fromEnd.functionalList)))
    return false;
  // seconds is compared exactly, so the record must carry the very double that run wrote.
  return fromEnd.seed == record.seed && fromEnd.completed == record.completed && fromEnd.status == record.status &&
         fromEnd.stoppedBy == record.stoppedBy && fromEnd.generations == record.generations &&
         fromEnd.evaluations == record.evaluations && SameNumber(fromEnd.seconds, record.seconds) &&
         fromEnd.functionalList == record.functionalList;
}

// Whether output is the whole `run --json` output of the run that record tells of: a
// generation line for each of its generations, numbered from 1, every line JSON and
// ended by a line break, the last generation's best the record's, and an end event that
// matches the record. A file damaged anywhere, cut short or padded fails.
bool OutputIsWhole(std::string_view output, const BatchRecord& record) {
  // generation counts the generation lines seen so far. bestEver keeps the last one's value and
  // starts as NaN, so a run with no generation line still matches a NaN bestFitness.
  int generation = 0;
  double bestEver = std::numeric_limits<double>::quiet_NaN();
  for (size_t start = 0; start < output.size();) {
    const size_t end = output.find('\n', start);
    // A last line without a line break means the file was cut short.
    if (end == std::string_view::npos) return false;
    const json line = ParseObject(output.substr(start, end - start));
    start = end + 1;
    // Only the line that ends exactly at the end of output is taken as the end event. For example,
    // three generation lines followed by an end line must give generation == 3.
    if (start == output.size())
      return generation == record.generations && SameNumber(bestEver, record.bestFitness) &&
             RecordMatchesEnd(record, line);
    std::string event;
    int number = 0;
    // Lines are numbered 1, 2, 3 and on, with no gaps or repeats. An end event that appears before
    // the last line fails this check.
    if (!ReadText(line, "event", event) || event != "generation" || !ReadWhole(line, "generation", number) ||
        number != generation + 1 || !ReadNumber(line, "bestEver", bestEver))
      return false;
    generation = number;
  }
  // Reached only for empty output.
  return false;
}

// Whether a finished run is the one this batch would make with its generation limit
// (0: none). A run the environment's rules ended within the limit would have ended the
// same way under it.
bool FitsGenerationLimit(const BatchRecord& record, int maxGenerations) {
  // Under a limit of 50, a run the rules ended at generation 40 fits. One they ended at 60 does
  // not, because the limit would have stopped it at 50.
  if (record.stoppedBy == StopReason::Termination) return maxGenerations == 0 || record.generations <= maxGenerations;
  // A run stopped by a limit fits only the same limit. With no limit (0), it is run again.
  if (record.stoppedBy == StopReason::MaxGenerations) return maxGenerations > 0 && record.generations == maxGenerations;
  // Interrupted, failed or otherwise stopped runs never fit, so they are never skipped.
  return false;
}

}  // namespace

std::string RecordJson(const BatchRecord& r) {
  JsonObject line;
  line.Text("event", "run")
      .Whole("seed", r.seed)
      .Bool("completed", r.completed)
      .Text("status", r.status)
      .Text("stoppedBy", StopReasonName(r.stoppedBy))
      .Whole("generations", r.generations)
      .Whole("evaluations", r.evaluations)
      .Number("seconds", r.seconds)
      .Number("bestFitness", r.bestFitness)
      .Bool("solved", r.Solved());
  // An unsolved run writes null for both keys. RecordFromJson reads them only when solved is true.
  if (r.Solved())
    line.Whole("solutionGeneration", r.solutionGeneration).Whole("solutionEvaluations", r.solutionEvaluations);
  else
    line.Null("solutionGeneration").Null("solutionEvaluations");
  return line.Text("functionalList", r.functionalList).Line();
}

std::optional<BatchRecord> RecordFromJson(std::string_view line) {
  const json object = ParseObject(line);
  BatchRecord r;
  std::string event;
  bool solved = false;
  // Every field is required; keys that are not read are ignored.
  if (!ReadText(object, "event", event) || event != "run" || !ReadWhole(object, "seed", r.seed) ||
      !ReadBool(object, "completed", r.completed) || !ReadText(object, "status", r.status) ||
      !ReadStopReason(object, "stoppedBy", r.stoppedBy) || !ReadWhole(object, "generations", r.generations) ||
      !ReadWhole(object, "evaluations", r.evaluations) || !ReadNumber(object, "seconds", r.seconds) ||
      !ReadNumber(object, "bestFitness", r.bestFitness) || !ReadBool(object, "solved", solved) ||
      !ReadText(object, "functionalList", r.functionalList))
    return std::nullopt;
  // Solved() is derived from solutionGeneration > 0, so a solved line with generation 0 is
  // refused. An unsolved line leaves both values at 0 whatever the file holds.
  if (solved) {
    if (!ReadWhole(object, "solutionGeneration", r.solutionGeneration) || r.solutionGeneration < 1 ||
        !ReadWhole(object, "solutionEvaluations", r.solutionEvaluations))
      return std::nullopt;
  }
  return r;
}

std::string CsvHeader() {
  return "seed,completed,status,stoppedBy,generations,evaluations,seconds,bestFitness,solved,solutionGeneration,"
         "solutionEvaluations,functionalList\n";
}

std::string CsvRow(const BatchRecord& r) {
  // The columns follow CsvHeader's order.
  std::string row = std::to_string(r.seed);
  row += r.completed ? ",true," : ",false,";
  row += CsvText(r.status) + "," + CsvText(StopReasonName(r.stoppedBy)) + ",";
  row += std::to_string(r.generations) + "," + std::to_string(r.evaluations) + "," + ShortJsonNumber(r.seconds) + ",";
  // A NaN bestFitness leaves the cell empty.
  row += std::isnan(r.bestFitness) ? "" : ShortJsonNumber(r.bestFitness);
  row += r.Solved() ? ",true," : ",false,";
  // For an unsolved run, the lone comma leaves the two solution cells empty.
  if (r.Solved()) row += std::to_string(r.solutionGeneration) + "," + std::to_string(r.solutionEvaluations);
  else row += ",";
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "," + std::string.
  row += ',';
  row += CsvText(r.functionalList);
  row += '\n';
  return row;
}

// unfinished is the number of seeds asked for that left no finished run.
std::string SummaryJson(const BatchSummary& s, int seeds) {
  // Both lambdas write null when the Centre is absent.
  const auto mean = [](const std::optional<Centre>& c) {
    return OptionalNumber(c ? std::optional(c->mean) : std::nullopt);
  };
  const auto median = [](const std::optional<Centre>& c) {
    return OptionalNumber(c ? std::optional(c->median) : std::nullopt);
  };
  JsonObject line;
  line.Text("event", "summary").Whole("seeds", seeds).Whole("runs", s.runs).Whole("unfinished", seeds - s.runs);
  line.Whole("solved", s.solved).ShortNumber("successRate", s.successRate);
  if (s.successInterval) {
    // The interval is built as JSON array text, for example [0.12,0.4], and inserted as it stands.
    std::string interval(1, '[');
    interval += ShortJsonNumber(s.successInterval->low);
    interval += ',';
    interval += ShortJsonNumber(s.successInterval->high);
    interval += ']';
    line.Json("successInterval", interval);
  } else {
    line.Null("successInterval");
  }
  line.Json("bestFitness", OptionalNumber(s.bestFitness))
      .Json("medianBestFitness", median(s.bestFitnessCentre))
      .Json("meanBestFitness", mean(s.bestFitnessCentre))
      .Json("meanGenerationsToSolution", mean(s.generationsToSolution))
      .Json("medianGenerationsToSolution", median(s.generationsToSolution))
      .Json("meanEvaluationsToSolution", mean(s.evaluationsToSolution))
      .Json("medianEvaluationsToSolution", median(s.evaluationsToSolution))
      .Whole("populationSize", s.populationSize)
      .ShortNumber("z", s.z);
  // generation is Kelvor's numbering (i + 1), and i is Koza's.
  if (s.effort)
    line.Json("effort", JsonObject()
                            .ShortNumber("individuals", s.effort->individuals)
                            .Whole("generation", s.effort->i + 1)
                            .Whole("i", s.effort->i)
                            .Whole("runsRequired", s.effort->runsRequired)
                            .Close());
  else
    line.Null("effort");
  std::string curve = "[";
  for (size_t i = 0; i < s.successCurve.size(); ++i) {
    if (i > 0) curve += ',';
    curve += ShortJsonNumber(s.successCurve[i]);
  }
  return line.Json("successCurve", curve + "]").Line();
}

std::filesystem::path SeedOutputPath(const std::filesystem::path& folder, uint32_t seed) {
  return folder / ("seed-" + std::to_string(seed) + ".jsonl");
}

std::filesystem::path SeedRecordPath(const std::filesystem::path& folder, uint32_t seed) {
  return folder / ("seed-" + std::to_string(seed) + ".run.json");
}

std::filesystem::path FolderEnvironmentPath(const std::filesystem::path& folder) { return folder / "environment.json"; }

std::filesystem::path SeedCheckpointPath(const std::filesystem::path& folder, uint32_t seed) {
  return folder / ("seed-" + std::to_string(seed) + ".checkpoint");
}

// For example, seed-12.jsonl and seed-007.checkpoint pass. seed-.jsonl fails because it has no
// digits, seed-12 fails because nothing follows the digits, and seed-12.txt fails because of its
// suffix.
bool IsFolderFileName(std::string_view name) {
  if (name == "environment.json") return true;
  if (!name.starts_with("seed-")) return false;
  name.remove_prefix(5);
  const size_t digits = name.find_first_not_of("0123456789");
  if (digits == 0 || digits == std::string_view::npos) return false;
  name.remove_prefix(digits);
  return name == ".jsonl" || name == ".run.json" || name == ".checkpoint";
}

bool IsFolderTemporaryName(std::string_view name) {
  // A temporary name counts only when the name it saves is itself one of the folder's file names.
  const std::optional<std::string_view> saved = NameSavedByTemporary(name);
  return saved && IsFolderFileName(*saved);
}

namespace {

// Whether checkpoint is of the run that seed makes of environment, saved at the start of
// a generation the run reaches within maxGenerations. The run changes only its mutation
// rate (in shrinkage), so the environments are compared apart from that.
bool ResumesRunOf(const Checkpoint& checkpoint, uint32_t seed, int maxGenerations, const Environment& environment) {
  // Only a checkpoint of this seed with skipDraws at 0 is accepted.
  if (checkpoint.seed != seed || checkpoint.skipDraws != 0) return false;
  // A checkpoint at or past the limit is refused: under a limit of 50, one at generation 50 is not
  // resumed.
  if (maxGenerations > 0 && checkpoint.state.generation >= maxGenerations) return false;
  // The history must hold one entry for each generation already run.
  if (checkpoint.history.size() != static_cast<size_t>(checkpoint.state.generation)) return false;
  // The mutation rate is copied in first, so any other difference in the JSON texts refuses the
  // checkpoint.
  Environment asRun = environment;
  asRun.mutationRatePercent = checkpoint.environment.mutationRatePercent;
  return EnvironmentToJson(asRun) == EnvironmentToJson(checkpoint.environment);
}

}  // namespace

SeedPlan PlanSeed(const std::filesystem::path& folder, uint32_t seed, int maxGenerations,
                  const Environment& environment) {
  SeedPlan plan;
  std::string output;
  std::string recordText;
  std::string reason;
  // Both files must be readable before a skip is considered; any failure falls through to the
  // checkpoint.
  if (ReadFileBytes(SeedOutputPath(folder, seed).string(), output, reason) &&
      ReadFileBytes(SeedRecordPath(folder, seed).string(), recordText, reason)) {
    const std::optional<BatchRecord> record = RecordFromJson(recordText);
    // The record's own seed must match as well, so a record kept under another seed's name is
    // refused.
    if (record && record->seed == seed && record->Finished() && FitsGenerationLimit(*record, maxGenerations) &&
        OutputIsWhole(output, *record)) {
      plan.start = SeedStart::Skip;
      plan.record = *record;
      return plan;
    }
  }
  std::string bytes;
  // The checkpoint read is capped at kMaxCheckpointFileBytes.
  if (ReadFileBytes(SeedCheckpointPath(folder, seed).string(), bytes, reason, kMaxCheckpointFileBytes) &&
      ReadCheckpoint(bytes, plan.checkpoint, reason) &&
      ResumesRunOf(plan.checkpoint, seed, maxGenerations, environment)) {
    plan.start = SeedStart::Resume;
    return plan;
  }
  // The checkpoint may be partly filled by a failed read, so it is cleared before a FromStart plan
  // is returned.
  plan.checkpoint = {};
  return plan;
}

}  // namespace kelvor::experiment
