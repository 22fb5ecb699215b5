/*
 * Reads fitness cases from CSV bytes and writes them back. Reading strips a byte order mark, then
 * ParseRecords feeds libcsv one line at a time; the Collector's callbacks gather each record's
 * fields into a Records (one string plus end offsets), checking column counts as rows end.
 * ReadCasesCsv then decides whether the first record is a header, picks the target column, types
 * each column, and converts every field from UTF-8 to Latin-1, checking it against its type.
 * WriteCasesCsv goes the other way through AppendField; ReplaceCases and ParseCsvColumnTypes serve
 * the callers around these.
 */
#include "document/cases_csv.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>

#include "core/latin1.h"
#include "core/values.h"

namespace kelvor {

namespace {

// More cases than a run could test in reasonable time; it bounds what a file of a few
// bytes per row makes the reader hold (each case keeps seven texts).
constexpr size_t kMaxCsvCases = 1'000'000;
// Arguments plus the one target column.
constexpr size_t kMaxColumns = kMaxArguments + 1;

// The prefix of every placed refusal, for example "row 4, column 2: ".
std::string Place(size_t row, size_t column) {
  return "row " + std::to_string(row) + ", column " + std::to_string(column) + ": ";
}

// The records of the file, their fields kept in one string to spare an allocation
// per field.
struct Records {
  std::string bytes;
  // Field i runs from fieldEnds[i-1] (0 for the first) to fieldEnds[i]: fields "ab", "" and "c"
  // give bytes "abc" and ends 2, 2, 3.
  std::vector<size_t> fieldEnds;   // end of each field in bytes
  std::vector<size_t> firstField;  // index in fieldEnds of each record's first field
  std::vector<size_t> lines;       // the line each record begins on

  size_t Count() const { return firstField.size(); }
  size_t FieldCount(size_t record) const {
    // The last record's fields run to the end of fieldEnds.
    const size_t next = record + 1 < firstField.size() ? firstField[record + 1] : fieldEnds.size();
    return next - firstField[record];
  }
  std::string_view Field(size_t record, size_t column) const {
    // column must be below FieldCount(record); nothing here checks it.
    const size_t index = firstField[record] + column;
    const size_t begin = index == 0 ? 0 : fieldEnds[index - 1];
    return std::string_view(bytes).substr(begin, fieldEnds[index] - begin);
  }
};

// libcsv's parser, freed on every path.
class Parser {
 public:
  // csv_init returns 0 on success; the strict flags make a misplaced quote a parse error and an
  // unclosed quote at the end a failure of csv_fini.
  Parser() { ok_ = csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0; }
  ~Parser() {
    // Frees only a parser whose init succeeded.
    if (ok_) csv_free(&parser_);
  }
  // Not copyable: two copies would free the same parser.
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;
  bool ok() const { return ok_; }
  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
  bool ok_ = false;
};

// RFC 4180 keeps blanks around a field as part of it.
int NoSpace(unsigned char) { return 0; }

// The callback state libcsv is given: once error is set, every later callback does nothing, and
// columns is fixed by the first record kept.
struct Collector {
  Records* records;
  std::vector<std::string> fields;  // of the record being read
  size_t recordLine = 0;
  size_t columns = 0;  // fields of the first record
  size_t rowsEnded = 0;
  std::string error;

  static void OnField(void* data, size_t size, void* self) {
    auto& c = *static_cast<Collector*>(self);
    if (!c.error.empty()) return;
    // The row is refused when it ends; its fields past the limit need not be kept.
    if (c.fields.size() > kMaxColumns) return;
    // Fields are copied, since libcsv's buffer is reused for the next field.
    c.fields.emplace_back(static_cast<const char*>(data), size);
  }
  // rowsEnded lets ParseRecords see whether a chunk finished a record.
  static void OnRow(int, void* self) {
    auto& c = *static_cast<Collector*>(self);
    ++c.rowsEnded;
    c.EndRecord();
  }

  void EndRecord() {
    std::vector<std::string> done;
    // Swapping clears fields for the next record even when this one is refused.
    done.swap(fields);
    if (!error.empty()) return;
    // A line of blanks is an empty line too.
    if (done.size() == 1 && done[0].find_first_not_of(" \t") == std::string::npos) return;
    // The first record kept sets the column count every later record must match.
    if (records->Count() == 0) {
      columns = done.size();
      if (columns > kMaxColumns) {
        error = Place(recordLine, kMaxColumns + 1) + "a fitness case has at most " + std::to_string(kMaxArguments) +
                " arguments and a target, but this row has more than " + std::to_string(kMaxColumns) + " columns";
        return;
      }
      if (columns < 2) {
        error = Place(recordLine, 1) + "a fitness case needs at least one argument and a target, but this row has "
                "one column";
        return;
      }
    } else if (done.size() != columns) {
      // Extra fields past kMaxColumns + 1 were never stored, so the count is capped there. With 3
      // columns, a 2-field row names column 3 and a 5-field row names column 4, the first one too
      // many.
      const size_t count = done.size() > kMaxColumns ? kMaxColumns + 1 : done.size();
      error = Place(recordLine, std::min(count, columns) + 1) + "this row has " +
              (done.size() > kMaxColumns ? "more than " + std::to_string(kMaxColumns) : std::to_string(count)) +
              " columns where the first row has " + std::to_string(columns);
      return;
    }
    // Checked before adding, so up to kMaxCsvCases + 1 records are kept, room for a header row
    // above kMaxCsvCases cases.
    if (records->Count() > kMaxCsvCases) {
      error = Place(recordLine, 1) + "more than " + std::to_string(kMaxCsvCases) + " fitness cases";
      return;
    }
    // The record's first field is where fieldEnds stands before its fields are appended.
    records->firstField.push_back(records->fieldEnds.size());
    records->lines.push_back(recordLine);
    for (const std::string& field : done) {
      records->bytes += field;
      records->fieldEnds.push_back(records->bytes.size());
    }
  }
};

// Splits the file into its records. Each line (with its break) goes to the parser on
// its own, so that the line where a record begins, or where the file breaks the rules,
// is known: a record ends only at a line break.
bool ParseRecords(std::string_view bytes, Records& records, std::string& error) {
  Parser parser;
  // A failed init can only be reported as lack of memory.
  if (!parser.ok()) {
    error = "out of memory";
    return false;
  }
  // Replaces libcsv's own test for blanks, so no space or tab is stripped from a field.
  csv_set_space_func(parser.get(), NoSpace);
  Collector collector;
  collector.records = &records;
  size_t line = 1;
  bool betweenRecords = true;
  for (size_t at = 0; at < bytes.size(); ++line) {
    size_t end = at;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    // CR LF is one break, and so is a lone CR or LF: "a\r\nb" gives chunks "a\r\n" and "b".
    if (end < bytes.size()) end += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    const std::string_view chunk = bytes.substr(at, end - at);
    at = end;
    // Line breaks between records are skipped by the parser.
    if (betweenRecords && chunk.find_first_not_of("\r\n") != std::string_view::npos) {
      // Set only on the first chunk with content after a record ended, so a record whose quoted
      // field spans lines keeps its first line.
      collector.recordLine = line;
      betweenRecords = false;
    }
    const size_t rowsBefore = collector.rowsEnded;
    const size_t used = csv_parse(parser.get(), chunk.data(), chunk.size(), Collector::OnField, Collector::OnRow,
                                  &collector);
    if (!collector.error.empty()) {
      error = collector.error;
      return false;
    }
    // libcsv consumed less than the chunk only on an error; the column named is the one after the
    // fields already collected.
    if (used != chunk.size()) {
      error = csv_error(parser.get()) == CSV_EPARSE
                  ? Place(line, collector.fields.size() + 1) +
                        "a quote stands where it cannot: a quoted field begins and ends with a quote (after a comma "
                        "or at the start of a line, and before a comma or the end of the line), and a quote inside "
                        "it is doubled"
                  : std::string("out of memory");
      return false;
    }
    // A chunk that ends inside a quoted field ends no row, so the next chunk still belongs to the
    // same record.
    if (collector.rowsEnded != rowsBefore) betweenRecords = true;
  }
  // The last record may end with the file instead of a line break.
  if (csv_fini(parser.get(), Collector::OnField, Collector::OnRow, &collector) != 0) {
    // With CSV_STRICT_FINI, csv_fini fails only on an unclosed quote.
    error = Place(collector.recordLine, collector.fields.size() + 1) +
            "the quoted field is not closed: the file ends before its closing quote";
    return false;
  }
  // csv_fini may end the last record through OnRow, which can set an error of its own.
  if (!collector.error.empty()) {
    error = collector.error;
    return false;
  }
  return true;
}

std::string_view Trimmed(std::string_view text) {
  // Only spaces and tabs count as blanks; an all-blank text gives an empty view.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A decimal number, blanks around it allowed: what the language reads in full as one.
bool IsCsvNumber(std::string_view text) {
  text = Trimmed(text);
  // The sign is taken off by hand because from_chars does not accept a leading '+'.
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  // Requiring a digit or a point first rules out the "inf" and "nan" that from_chars would read;
  // ".5" and "1e5" pass, "1,5" fails because it is not read to its end.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '.')) return false;
  double value = 0;
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A value beyond the range of a double is still a number as written.
  return end == text.data() + text.size() && (problem == std::errc() || problem == std::errc::result_out_of_range);
}

std::string Upper(std::string_view text) {
  // Trims before uppercasing, so every comparison made with it ignores surrounding blanks.
  std::string upper(Trimmed(text));
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

bool IsTrueOrFalse(std::string_view text) {
  const std::string upper = Upper(text);
  return upper == kTrueText || upper == kFalseText;
}

// A truth text that the language does not read as one only for its letter case is
// written in capitals; every other text is kept.
std::string TruthText(std::string_view text) {
  // A text BoolCode already reads is kept unchanged; otherwise the trimmed capitals are tried, so
  // "true" becomes "TRUE".
  if (BoolCode(text) != -1) return std::string(text);
  const std::string upper = Upper(text);
  return BoolCode(upper) != -1 ? upper : std::string(text);
}

// The UTF-8 of a field as Latin-1 bytes; the refusal names the first character that
// cannot be kept.
std::optional<std::string> FieldToLatin1(std::string_view utf8, size_t row, size_t column, std::string& error) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    const Utf8Character character = DecodeUtf8(utf8, i);
    // A length of 0 marks bytes that are not UTF-8; the refusal gives the first such byte in
    // decimal.
    if (character.length == 0) {
      error = Place(row, column) + "the text is not UTF-8 (byte " +
              std::to_string(static_cast<unsigned char>(utf8[i])) + ")";
      return std::nullopt;
    }
    // Only code points up to 0xFF fit one Latin-1 byte: "é" (U+00E9) becomes byte 0xE9, while "€"
    // is refused as U+20AC.
    if (character.code > 0xFF) {
      char name[16];
      std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character.code));
      error = Place(row, column) + "the character " + name +
              " is not a Latin-1 character, and fitness cases hold only those";
      return std::nullopt;
    }
    out.push_back(static_cast<char>(character.code));
    i += character.length;
  }
  return out;
}

bool NamesAColumn(std::string_view field) {
  const std::string name = Upper(field);
  if (name == "TARGET") return true;
  std::string_view rest = name;
  // ARGUMENT is tried before its prefix ARG; "Argument 2" leaves " 2", which trims to "2". A bare
  // "Arg" leaves nothing and names no column.
  if (rest.starts_with("ARGUMENT")) {
    rest.remove_prefix(8);
  } else if (rest.starts_with("ARG")) {
    rest.remove_prefix(3);
  } else {
    return false;
  }
  rest = Trimmed(rest);
  return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// In order: any field naming a column makes a header; a lone record without one is data; any
// numeric field makes data; otherwise a header needs a column, not headed TRUE or FALSE, whose
// values below are all numbers or all truths. "x,y" over "1,2" is a header; "a,b" over "c,d" is
// not.
bool IsHeader(const Records& records) {
  const size_t columns = records.FieldCount(0);
  for (size_t c = 0; c < columns; ++c) {
    if (NamesAColumn(records.Field(0, c))) return true;
  }
  if (records.Count() < 2) return false;
  for (size_t c = 0; c < columns; ++c) {
    if (IsCsvNumber(records.Field(0, c))) return false;
  }
  for (size_t c = 0; c < columns; ++c) {
    const std::string_view name = records.Field(0, c);
    if (IsTrueOrFalse(name)) continue;
    bool numbers = true;
    bool truths = true;
    for (size_t r = 1; r < records.Count(); ++r) {
      numbers = numbers && IsCsvNumber(records.Field(r, c));
      truths = truths && IsTrueOrFalse(records.Field(r, c));
    }
    if (numbers || truths) return true;
  }
  return false;
}

}  // namespace

std::optional<CsvCases> ReadCasesCsv(std::string_view bytes, std::string& error, const CsvColumnTypes* types) {
  // The UTF-8 byte order mark is dropped before parsing.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Records records;
  if (!ParseRecords(bytes, records, error)) return std::nullopt;
  // A file of only blank lines also ends here, since EndRecord skips those.
  if (records.Count() == 0) {
    error = "the file holds no fitness cases: it is empty";
    return std::nullopt;
  }
  const size_t columns = records.FieldCount(0);
  if (types != nullptr && types->size() != columns) {
    error = "the file has " + std::to_string(columns) + " columns, but " + std::to_string(types->size()) +
            (types->size() == 1 ? " type was" : " types were") + " given";
    return std::nullopt;
  }

  CsvCases cases;
  cases.header = IsHeader(records);
  const size_t first = cases.header ? 1 : 0;
  // Without a header, or without a column named TARGET, the target is the last column; the first
  // column named TARGET wins.
  size_t target = columns - 1;
  if (cases.header) {
    for (size_t c = 0; c < columns; ++c) {
      if (Upper(records.Field(0, c)) == "TARGET") {
        target = c;
        break;
      }
    }
  }
  // One column is always the target, wherever it stands, so the rest are arguments.
  cases.argumentCount = static_cast<int>(columns - 1);

  // Each column's type: given, or what all its values are.
  std::array<DataType, kMaxColumns> columnTypes{};
  for (size_t c = 0; c < columns; ++c) {
    if (types != nullptr) {
      columnTypes[c] = (*types)[c];
      continue;
    }
    bool numbers = true;
    bool truths = true;
    // With a header and no rows below it, every column reads as Number.
    for (size_t r = first; r < records.Count(); ++r) {
      numbers = numbers && IsCsvNumber(records.Field(r, c));
      truths = truths && IsTrueOrFalse(records.Field(r, c));
    }
    // A column that is all numbers is Number even when it could also be read otherwise; an empty
    // field is neither number nor truth, so it makes the column String.
    columnTypes[c] = numbers ? DataType::Number : truths ? DataType::Boolean : DataType::String;
  }

  cases.rows.reserve(records.Count() - first);
  for (size_t r = first; r < records.Count(); ++r) {
    TargetRow row;
    row.args.fill(std::string(" "));
    size_t argument = 0;
    for (size_t c = 0; c < columns; ++c) {
      const size_t line = records.lines[r];
      std::optional<std::string> text = FieldToLatin1(records.Field(r, c), line, c + 1, error);
      if (!text) return std::nullopt;
      const DataType type = columnTypes[c];
      // Given types are checked here too, so a Number column given by the user refuses a
      // non-numeric field.
      if (type == DataType::Number && !IsCsvNumber(*text)) {
        error = Place(line, c + 1) + (Trimmed(*text).empty() ? std::string("the field is empty")
                                                               : "'" + *text + "' is not a number") +
                ", and the column's values are numbers";
        return std::nullopt;
      }
      if (type == DataType::Boolean) {
        *text = TruthText(*text);
        if (BoolCode(*text) == -1) {
          error = Place(line, c + 1) + "'" + *text + "' is neither TRUE nor FALSE, and the column's values are truths";
          return std::nullopt;
        }
      }
      // Arguments keep the file's order with the target left out: columns Target,A,B give target 0
      // and arguments A then B.
      if (c == target) {
        row.target = std::move(*text);
        row.targetType = type;
      } else {
        row.args[argument] = std::move(*text);
        row.argTypes[argument] = type;
        ++argument;
      }
    }
    cases.rows.push_back(std::move(row));
  }
  return cases;
}

namespace {

void AppendField(std::string& out, std::string_view latin1) {
  const std::string utf8 = Latin1ToUtf8(latin1);
  // Quoted only for a comma, a quote or a line break; leading and trailing blanks go unquoted, and
  // reading keeps them.
  if (utf8.find_first_of(",\"\r\n") == std::string::npos) {
    out += utf8;
    return;
  }
  out += '"';
  for (const char c : utf8) {
    // A quote inside a field is doubled: ab"c is written as "ab""c".
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

std::string WriteCasesCsv(const Environment& environment) {
  const int n = std::clamp<int32_t>(environment.argumentCount, 1, kMaxArguments);
  std::string out;
  // Each argument header carries its comma, so "Target" closes the row.
  for (int k = 1; k <= n; ++k) out += "Arg" + std::to_string(k) + ",";
  out += "Target\r\n";
  for (const TargetRow& row : environment.targetRows) {
    // Arguments past the clamped count are not written.
    for (int k = 0; k < n; ++k) {
      AppendField(out, row.args[static_cast<size_t>(k)]);
      out += ',';
    }
    AppendField(out, row.target);
    out += "\r\n";
  }
  return out;
}

bool ReplaceCases(Environment& environment, CsvCases cases, std::string& error) {
  // The count check applies only while the environment already has cases; an empty environment
  // takes the file's count.
  if (!environment.targetRows.empty() && cases.argumentCount != environment.argumentCount) {
    error = "the file's fitness cases have " + std::to_string(cases.argumentCount) +
            (cases.argumentCount == 1 ? " argument" : " arguments") + " and the environment's have " +
            std::to_string(environment.argumentCount) +
            "; the number of arguments changes only while there are no fitness cases";
    return false;
  }
  environment.argumentCount = cases.argumentCount;
  environment.targetRows = std::move(cases.rows);
  return true;
}

std::optional<CsvColumnTypes> ParseCsvColumnTypes(std::string_view text) {
  CsvColumnTypes types;
  while (true) {
    const size_t comma = text.find(',');
    // Each word is trimmed and uppercased: "n, Boolean ,S" gives Number, Boolean, String.
    const std::string word = Upper(text.substr(0, comma));
    if (word == "N" || word == "NUMBER") {
      types.push_back(DataType::Number);
    } else if (word == "B" || word == "BOOLEAN") {
      types.push_back(DataType::Boolean);
    } else if (word == "S" || word == "STRING") {
      types.push_back(DataType::String);
    } else {
      // An empty word, as from empty text or a trailing comma, names no type and refuses the whole
      // list.
      return std::nullopt;
    }
    if (comma == std::string_view::npos) return types;
    text.remove_prefix(comma + 1);
  }
}

}  // namespace kelvor
