/*
 * Checks AttributeStore, named and typed values declared at numbered levels, together with
 * FunctionTable, SelectableFunctionList and BuiltinReturnType. Entries keep their declaration
 * order. A name resolves to its newest entry, and PopLevel and Remove uncover older ones. Misses
 * answer with empty text, zero, None, false or Error. The store caches where a name was found and
 * the number a text reads as, remembers places across writes, and can read texts owned by the
 * caller. The tests check that each of these follows every change and stays with its own store
 * when copied or moved, and that store versions never repeat.
 */
#include "language/attribute_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/values.h"
#include "language/function_table.h"
#include "language/numeric_value.h"
#include "support/recording_message_sink.h"

namespace kelvor {
namespace {

TEST(AttributeStore, NewestDeclarationWinsAndPopLevelUncoversOlder) {
  AttributeStore store;
  ASSERT_TRUE(store.Declare(DataType::Number, "x", 0));
  ASSERT_TRUE(store.Set("x", "zero"));
  ASSERT_TRUE(store.Declare(DataType::String, "x", 1));
  // A fresh declaration starts with empty text, even though an older x already holds a value.
  EXPECT_EQ(store.Get("x"), "");
  EXPECT_EQ(store.GetType("x"), DataType::String);
  store.Set("x", "one");
  EXPECT_EQ(store.Get("x"), "one");
  // PopLevel(1) takes away the level-1 x, so the level-0 x answers again with its value and type.
  store.PopLevel(1);
  EXPECT_EQ(store.Get("x"), "zero");
  EXPECT_EQ(store.GetType("x"), DataType::Number);
  EXPECT_EQ(store.Count(), 1);
}

TEST(AttributeStore, RedeclaringAtTheSameLevelAddsAnEntry) {
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  store.Declare(DataType::Number, "x", 0);
  EXPECT_EQ(store.Count(), 2);
  store.Set("x", "5");
  // Set writes to the newer of the two same-level entries, and Remove takes that newer one away,
  // so the older, empty one answers after.
  EXPECT_EQ(store.Entries()[0].Value(), "");
  EXPECT_EQ(store.Entries()[1].Value(), "5");
  EXPECT_TRUE(store.Remove("x"));
  EXPECT_EQ(store.Get("x"), "");
  EXPECT_EQ(store.Count(), 1);
}

TEST(AttributeStore, MissesGiveNeutralAnswers) {
  AttributeStore store;
  // Levels 1000 and -1 are refused and 999 is accepted further down, matching the three-digit
  // level in each key.
  EXPECT_FALSE(store.Declare(DataType::Number, "x", 1000));
  EXPECT_FALSE(store.Declare(DataType::Number, "x", -1));
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.Get("nope"), "");
  EXPECT_FALSE(store.Set("nope", "1"));
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.GetType("nope"), DataType::None);
  EXPECT_FALSE(store.Remove("nope"));
  // NameAt answers the text Error for any index outside 0 to Count() - 1.
  EXPECT_EQ(store.NameAt(0), "Error");
  store.Declare(DataType::Boolean, "b", 999);
  EXPECT_EQ(store.NameAt(0), "b");
  EXPECT_EQ(store.NameAt(store.Count()), "Error");
  EXPECT_EQ(store.NameAt(-1), "Error");
}

TEST(AttributeStore, NamesAreExactAndKeysCarryTheLevel) {
  AttributeStore store;
  store.Declare(DataType::Number, "Raw", 0);
  store.Declare(DataType::Boolean, "Raw", 7);
  store.Set("Raw", "x");
  // Lookup is case-sensitive: raw finds nothing though Raw is declared.
  EXPECT_EQ(store.Get("raw"), "");
  // A key joins the name and the level padded to three digits, so Raw at level 7 becomes Raw.007.
  EXPECT_EQ(AttributeStore::Key(store.Entries()[0]), "Raw.000");
  EXPECT_EQ(AttributeStore::Key(store.Entries()[1]), "Raw.007");
}

TEST(AttributeStore, PopLevelRemovesOnlyThatLevelAndClearsWork) {
  AttributeStore store;
  store.Declare(DataType::Number, "a", 0);
  store.Declare(DataType::Number, "b", 2);
  store.Declare(DataType::Number, "c", 1);
  store.Declare(DataType::Number, "d", 2);
  store.PopLevel(2);
  // Both level-2 entries go wherever they stood, and the others keep their order.
  ASSERT_EQ(store.Count(), 2);
  EXPECT_EQ(store.NameAt(0), "a");
  EXPECT_EQ(store.NameAt(1), "c");
  store.Set("a", "1");
  AttributeStore copy = store;  // an Individual's store is copied with it
  // ClearValues keeps the entries and empties their texts; Clear below removes the entries
  // themselves.
  store.ClearValues();
  EXPECT_EQ(store.Get("a"), "");
  EXPECT_EQ(copy.Get("a"), "1");
  store.Clear();
  EXPECT_EQ(store.Count(), 0);
}

// The store remembers where names were found and the number each value reads as;
// every change must show in the very next read, whichever way it was made.
TEST(AttributeStoreCaches, EveryChangeShowsInTheNextRead) {
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  store.Set("x", "2.5");
  EXPECT_EQ(store.GetNumber("x"), 2.5);
  // The cached number must still equal the double that the whole text converts to.
  store.Set("x", "-0.947368421052632");  // too long for the short parse
  EXPECT_EQ(store.GetNumber("x"), -0.947368421052632);
  EXPECT_EQ(store.Get("x"), "-0.947368421052632");
  store.Set("x", "YES");
  // A YES text reads as the number 1, and after ClearValues an empty text reads as 0.
  EXPECT_EQ(store.GetNumber("x"), 1.0);
  store.ClearValues();
  EXPECT_EQ(store.GetNumber("x"), 0.0);

  store.Set("x", "3");
  EXPECT_EQ(store.GetNumber("x"), 3.0);
  store.Declare(DataType::Number, "x", 1);  // a newer, empty x hides the read one
  EXPECT_EQ(store.GetNumber("x"), 0.0);
  store.Set("x", "4");
  EXPECT_EQ(store.GetNumber("x"), 4.0);
  // Popping level 1 must drop any place cached for the newer x, so the read finds the level-0 x
  // with 3 again.
  store.PopLevel(1);
  EXPECT_EQ(store.GetNumber("x"), 3.0);
  store.Declare(DataType::Number, "x", 0);
  store.Set("x", "5");
  EXPECT_EQ(store.GetNumber("x"), 5.0);
  // Remove takes the newest level-0 x, uncovering the one set to 3.
  EXPECT_TRUE(store.Remove("x"));
  EXPECT_EQ(store.GetNumber("x"), 3.0);
  store.Clear();
  EXPECT_EQ(store.GetNumber("x"), 0.0);
  EXPECT_EQ(store.Find("x"), nullptr);
}

TEST(AttributeStoreCaches, AKnownNumberLastsOnlyUntilTheNextWrite) {
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  // The number given with the text answers GetNumber until the next Set, after which the new text
  // is read again.
  EXPECT_TRUE(store.SetKnownNumber("x", "-0.947368421052632", -0.947368421052632));
  EXPECT_EQ(store.Get("x"), "-0.947368421052632");
  EXPECT_EQ(store.GetNumber("x"), -0.947368421052632);
  store.Set("x", "2");
  EXPECT_EQ(store.GetNumber("x"), 2.0);
  EXPECT_FALSE(store.SetKnownNumber("y", "1", 1.0));  // nothing is created
  EXPECT_EQ(store.Count(), 1);
}

TEST(AttributeStoreCaches, NamesSharingALookupSlotStayApart) {
  // Same length and the same end characters: the lookup cannot tell them apart by
  // its hash, only by the names themselves.
  AttributeStore store;
  // Two rounds of Set and Get run over these names, so the second round reads through whatever the
  // first left cached and each name must still land on its own entry.
  const char* const names[] = {"a1", "ab1", "ax1", "abc1", "axc1", "a", "b", ""};
  for (const char* name : names) store.Declare(DataType::Number, name, 0);
  for (int round = 0; round < 2; ++round) {
    for (const char* name : names) ASSERT_TRUE(store.Set(name, name));
    for (const char* name : names) EXPECT_EQ(store.Get(name), name);
  }
  EXPECT_EQ(store.Get("ay1"), "");  // a neighbour of a cached name is still a miss
  EXPECT_EQ(store.Find("ay1"), nullptr);
}

TEST(AttributeStoreCaches, CopiesAnswerForTheirOwnEntries) {
  AttributeStore original;
  original.Declare(DataType::Number, "x", 0);
  original.Set("x", "1");
  EXPECT_EQ(original.GetNumber("x"), 1.0);
  AttributeStore copy = original;
  copy.Set("x", "2");
  // The copy's cache must point into its own entries, so a write there leaves the original at 1.
  EXPECT_EQ(original.GetNumber("x"), 1.0);
  EXPECT_EQ(copy.GetNumber("x"), 2.0);
  AttributeStore moved = std::move(copy);
  EXPECT_EQ(moved.GetNumber("x"), 2.0);
  copy = AttributeStore();  // NOLINT(bugprone-use-after-move): reused after a reset
  // A store assigned fresh after a move finds nothing, whatever the move left behind.
  EXPECT_EQ(copy.Find("x"), nullptr);
}

TEST(FunctionTable, RecordsAndNeutralAnswers) {
  FunctionTable table;
  RecordingMessageSink messages;
  EXPECT_TRUE(table.AddFunction("Area", DataType::Number));
  // A second AddFunction of the same name is refused, as is a repeated parameter name or a
  // parameter for an unknown function.
  EXPECT_FALSE(table.AddFunction("Area", DataType::Boolean));
  EXPECT_TRUE(table.AddParameter("Area", "Height", DataType::Number));
  EXPECT_TRUE(table.AddParameter("Area", "Width", DataType::Number));
  EXPECT_FALSE(table.AddParameter("Area", "Width", DataType::Boolean));
  EXPECT_FALSE(table.AddParameter("None", "x", DataType::Number));
  EXPECT_EQ(table.ParamCount("Area"), 2);
  EXPECT_EQ(table.ParamName("Area", 1), "Width");
  EXPECT_EQ(table.ParamName("Area", table.ParamCount("Area")), "");
  EXPECT_EQ(table.ParamName("Area", -1), "");
  EXPECT_EQ(table.ParamType("Area", 2), DataType::None);
  // An unknown function gives -1 parameters and return type None, and an index past either end
  // gives empty text or None.
  EXPECT_EQ(table.ParamCount("None"), -1);
  EXPECT_EQ(table.ReturnType("None"), DataType::None);
  EXPECT_EQ(table.ReturnType("Area"), DataType::Number);
  EXPECT_EQ(table.NameAt(0), "Area");
  EXPECT_EQ(table.NameAt(1), "");
  EXPECT_FALSE(table.Exists("area"));
  EXPECT_EQ(table.GetBody("Area"), nullptr);
  EXPECT_FALSE(table.CompileBody("None", "&x := 1;", messages));

  EXPECT_TRUE(table.CompileBody("Area", "&Area := &Height * &Width;", messages));
  ASSERT_NE(table.GetBody("Area"), nullptr);
  EXPECT_NE(table.GetBody("Area")->Tree(), nullptr);
  // A failed compile leaves no body, and shows the compiler's message.
  EXPECT_FALSE(table.CompileBody("Area", "&x := 1", messages));
  EXPECT_EQ(table.GetBody("Area"), nullptr);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], "Error in compile: Expected ';'");
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
}

TEST(FunctionTable, ATwentySixthParameterIsRefused) {
  FunctionTable table;
  table.AddFunction("f", DataType::Number);
  // Parameters a to y fill all 25 places the table allows.
  for (int i = 0; i < 25; ++i) {
    const std::string name = std::string(1, static_cast<char>('a' + i));
    EXPECT_TRUE(table.AddParameter("f", name, DataType::Number));
  }
  EXPECT_FALSE(table.AddParameter("f", "z", DataType::Number));
  EXPECT_EQ(table.ParamCount("f"), 25);
}

// Callers keep entry pointers while a version stands, so a version may never come
// back: not on the same store, not on another store, not from another thread.
TEST(AttributeStore, VersionsNeverRepeat) {
  auto versions = [] {
    std::vector<uint64_t> seen;
    // Each round records four versions: a new store, the same store after a Declare, the moved-to
    // store and the moved-from one. Both threads do this 3000 times, and every value must be
    // distinct and non-zero.
    for (int i = 0; i < 3000; ++i) {
      AttributeStore store;
      seen.push_back(store.Version());
      store.Declare(DataType::Number, "x", 0);
      seen.push_back(store.Version());
      AttributeStore moved = std::move(store);
      seen.push_back(moved.Version());
      seen.push_back(store.Version());
    }
    return seen;
  };
  std::vector<uint64_t> other;
  std::thread thread([&] { other = versions(); });
  std::vector<uint64_t> all = versions();
  thread.join();
  all.insert(all.end(), other.begin(), other.end());
  const std::set<uint64_t> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size());
  EXPECT_EQ(distinct.count(0), 0u);
}

// A value set from an arithmetic result keeps its number and writes its text when read.
TEST(AttributeStore, NumericValuesReadLikeTheirTexts) {
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  for (const NumericValue& value : {NumericValue::Real(0.1 + 0.2), NumericValue::Real(-1e-9), NumericValue::Whole(-42),
                                    NumericValue{NumericValue::kDivisionByZero}, NumericValue::Real(1e17)}) {
    ASSERT_TRUE(store.SetNumeric("x", value));
    // The number read back must equal what the written text parses to, so reading as text and as
    // number always agree.
    EXPECT_EQ(store.GetNumber("x"), ToNumber(value.Text())) << value.Text();
    EXPECT_EQ(store.Get("x"), value.Text());
  }
  EXPECT_FALSE(store.SetNumeric("undeclared", NumericValue::Real(1)));
}

// A value copied from another entry reads exactly as the text copied with Set would,
// whatever form the source holds it in, and does not change with the source.
TEST(AttributeStore, SetFromCopiesTheValueWithWhatItKnowsOfItsNumber) {
  AttributeStore store;
  store.Declare(DataType::Number, "source", 0);
  store.Declare(DataType::String, "copy", 0);
  AttributeStore::Place place;
  const std::string lent = "-0.25";
  // Each form fills source a different way: mixed text, a real or a whole arithmetic value, a lent
  // text, a truth word and an empty text.
  const std::vector<std::function<void()>> forms = {
      [&] { store.Set("source", "2.50abc"); },
      [&] { store.SetNumeric("source", NumericValue::Real(0.1 + 0.2)); },
      [&] { store.SetNumeric("source", NumericValue::Whole(-42)); },
      [&] { store.LendKnownNumber(place, "source", lent, -0.25); },
      [&] { store.Set("source", "TRUE"); },
      [&] { store.Set("source", ""); },
  };
  for (size_t f = 0; f < forms.size(); ++f) {
    forms[f]();
    const std::string text = store.Get("source");
    ASSERT_TRUE(store.SetFrom("copy", store.Find("source")));
    // Source is overwritten after the copy, so the checks below show that copy holds its own value
    // and does not follow source.
    store.KeepLentValues();
    store.Set("source", "changed");
    EXPECT_EQ(store.Get("copy"), text) << f;
    EXPECT_EQ(store.GetNumber("copy"), ToNumber(text)) << f;
  }
  ASSERT_TRUE(store.SetFrom("copy", store.Find("copy")));  // its own value stays
  EXPECT_EQ(store.Get("copy"), "");
  store.Set("copy", "5");
  ASSERT_TRUE(store.SetFrom("copy", nullptr));  // an undeclared source reads as empty
  EXPECT_EQ(store.Get("copy"), "");
  // A target that was never declared makes SetFrom fail.
  EXPECT_FALSE(store.SetFrom("undeclared", store.Find("source")));
}

TEST(AttributeStore, RememberedPlacesFollowNewerEntries) {
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  AttributeStore::Place place;
  ASSERT_TRUE(store.SetKnownNumber(place, "x", "1", 1.0));
  store.Declare(DataType::Number, "x", 1);  // a newer x takes the writes
  // The remembered place is not tied to the first x: the write goes to the newer x, and after
  // PopLevel the older one still reads 1.
  ASSERT_TRUE(store.SetKnownNumber(place, "x", "2", 2.0));
  EXPECT_EQ(store.Get("x"), "2");
  store.PopLevel(1);
  EXPECT_EQ(store.Get("x"), "1");
  store.Remove("x");
  // Once no x is left, writing through the place fails and declares nothing.
  EXPECT_FALSE(store.SetKnownNumber(place, "x", "3", 3.0));
  EXPECT_EQ(store.Count(), 0);
}

TEST(AttributeStore, LentTextsAreReadUntilKeptOrForgotten) {
  AttributeStore store;
  store.Declare(DataType::Number, "x", 0);
  store.Declare(DataType::Number, "y", 0);
  AttributeStore::Place px, py;
  auto text = std::make_unique<std::string>("1.5");
  ASSERT_TRUE(store.LendKnownNumber(px, "x", *text, 1.5));
  ASSERT_TRUE(store.LendKnownNumber(py, "y", *text, 1.5));
  EXPECT_EQ(store.Get("x"), "1.5");
  EXPECT_EQ(store.GetNumber("x"), 1.5);
  // The copy is made while both entries still read the lent text, yet it keeps reading 1.5 after
  // that text is changed and freed.
  AttributeStore copy(store);  // a copy holds texts of its own
  ASSERT_TRUE(store.Set("y", "7"));  // a write ends the loan for that entry
  // KeepLentValues comes before the lent string is changed or destroyed; x then keeps reading 1.5,
  // and y, rewritten by Set, reads 7.
  store.KeepLentValues();
  text->assign("changed");
  text.reset();
  EXPECT_EQ(store.Get("x"), "1.5");
  EXPECT_EQ(store.Get("y"), "7");
  EXPECT_EQ(copy.Get("x"), "1.5");
  EXPECT_EQ(copy.Get("y"), "1.5");

  // A failed test forgets what it lent: the entry reads as empty, not as freed text.
  std::string lent = "9";
  ASSERT_TRUE(store.LendKnownNumber(px, "x", lent, 9.0));
  // After ForgetLentValues the entry no longer reads the lent string, so changing that string
  // afterwards leaves x empty and 0.
  store.ForgetLentValues();
  lent = "gone";
  EXPECT_EQ(store.Get("x"), "");
  EXPECT_EQ(store.GetNumber("x"), 0.0);
}

TEST(SelectableFunctionList, MarksUserFunctionsAndRefusesDuplicates) {
  SelectableFunctionList list;
  EXPECT_TRUE(list.AddName("sin"));
  EXPECT_TRUE(list.AddName("Area"));
  // sin is not marked as a user function and Area is; a second Area is refused.
  EXPECT_FALSE(list.AddName("Area"));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_FALSE(list[0].isUserFunction);
  EXPECT_TRUE(list[1].isUserFunction);
  EXPECT_EQ(list.At(1).name, "Area");
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(BuiltinReturnType, Table) {
  for (const char* name : {"+", "-", "*", "/", "%", "sin", "cos", "tan", "abs", "sqrt", "round", "trunc", "log"})
    EXPECT_EQ(BuiltinReturnType(name), DataType::Number) << name;
  for (const char* name : {"not", "&&", "||", ">", "<", ">=", "=", "<=", "!="}) EXPECT_EQ(BuiltinReturnType(name), DataType::Boolean) << name;
  for (const char* name : {"If", "While", "DoUntil", ":=", "Push", "Pop", "Replace", "GetAt"})
    EXPECT_EQ(BuiltinReturnType(name), DataType::Void) << name;
  // Names are matched exactly: SIN, a user function's name such as Area, and operators outside the
  // table all give None.
  for (const char* name : {"<>", "If-Else", "Map", "Declare", "Area", "SIN", ""}) EXPECT_EQ(BuiltinReturnType(name), DataType::None) << name;
}

}  // namespace
}  // namespace kelvor
