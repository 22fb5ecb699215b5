/*
 * Holds the tool tip and What's This text of every field on the pages, keyed by widget object
 * name, and applies them to a widget tree. kEntries keeps the untranslated source texts.
 * FieldHelpTable translates them once into rows and expands each name holding '#' into one row per
 * argument, 1 to 6. ApplyFieldHelp sets both texts on every descendant of a root whose object name
 * matches a row. The texts are marked with QT_TRANSLATE_NOOP under the context "FieldHelp", which
 * the run-time lookup in FieldHelpTable also uses; the object names must match those the pages
 * give their widgets, or an entry finds no widget.
 */
#include "ui/pages/field_help.h"

#include <QCoreApplication>
#include <QWidget>

namespace kelvor::ui {

namespace {

// One field's help as plain C strings so that the table can be constexpr; the strings are literals
// and live for the whole program.
struct Entry {
  // Compared exactly with QObject::objectName; may hold '#', which FieldHelpTable replaces with
  // the argument numbers 1 to 6.
  const char* objectName;
  // The short text shown on hover. It is also the key for the translation lookup, so changing its
  // wording here leaves it untranslated until the catalog has the new text.
  const char* toolTip;
  // The longer text shown in What's This mode; like the tool tip, it is both the shown text and
  // the translation key.
  const char* whatsThis;
};

// One entry per field, page by page in tab order. The What's This text says what the
// field does to a run; the manual (F1) says more.
constexpr Entry kEntries[] = {
    // Environment Identification
    {"environmentName", QT_TRANSLATE_NOOP("FieldHelp", "The environment's name"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Environment Name: a name for the problem this environment describes. It is kept in the file and plays no "
         "part in a run.")},
    {"environmentDescription", QT_TRANSLATE_NOOP("FieldHelp", "A description of the environment"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Environment Description: notes about the problem, as long as you like; Return starts a new line. It is kept "
         "in the file and plays no part in a run.")},

    // Environmental Parameters
    {"mutationRate", QT_TRANSLATE_NOOP("FieldHelp", "Chance, in percent, that a bred Individual is mutated"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Mutation Rate during Cross-breeding (%): the chance, from 0 to 100, that each Individual made by crossover "
         "or reproduction then has one subtree replaced by a new random one. Shrinkage multiplies the rate by 5 for "
         "the rest of the run.")},
    {"maxUnproductiveGenerations",
     QT_TRANSLATE_NOOP("FieldHelp", "Generations without a better best fitness before shrinkage or the end"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Maximum Number of Unproductive Generations: after this many generations in a row that find no new best "
         "fitness, the run goes into shrinkage (or ends, when it is shrinking already or the best tree is as shallow "
         "as Minimum Depth allows). 0 or more.")},
    {"shrinkageGenerations", QT_TRANSLATE_NOOP("FieldHelp", "How many generations shrinkage lasts at most"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Additional \"Shrinkage\" Generations: once the fitness threshold is met or the run stops improving, Kelvor "
         "goes on for at most this many generations preferring shallower trees: new subtrees favour terminals, and "
         "each fitness becomes 0.8 × fitness + 0.2 × a depth bonus. 0 or more.")},
    {"populationSize", QT_TRANSLATE_NOOP("FieldHelp", "Individuals in every generation (1 to 1,000,000)"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Initial Population: how many Individuals (evolved programs) each generation holds. Each is tested on every "
         "fitness case once per generation, so time grows with it. From 1 to 1,000,000.")},
    {"honorRollSize", QT_TRANSLATE_NOOP("FieldHelp", "How many of the best Individuals the run keeps"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Honor Roll Size: the number of best Individuals kept over the whole run. After a completed run the trophy "
         "buttons below the pages show them, best first; each opens a viewer.")},
    {"maxEvaluations", QT_TRANSLATE_NOOP("FieldHelp", "Most evaluations per fitness case; 0 for no limit"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Absolute Time Limit (Max # of Evaluations): the most steps (node evaluations) one run of the base program "
         "may take on one fitness case. Past it every further step yields TIMEOUTERROR, so loops end. 0 means no "
         "limit, which only suits programs without While and DoUntil.")},
    {"fitnessThreshold", QT_TRANSLATE_NOOP("FieldHelp", "How close to 1 the best fitness must come"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Numeric Fitness Threshold: the run has met its target once the best adjusted fitness differs from 1 by "
         "less than this (for instance 0.01); it then goes into shrinkage and ends. The best fitness in the run "
         "display turns bright green at that point.")},
    {"grow", QT_TRANSLATE_NOOP("FieldHelp", "Trees of any depth up to Maximum Depth"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Grow: the initial trees have functions down to Minimum Depth and then, at each depth, a terminal with "
         "probability 2/3, so their shapes and depths vary. No tree is deeper than Maximum Depth.")},
    {"full", QT_TRANSLATE_NOOP("FieldHelp", "Every branch reaches Maximum Depth"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Full: every branch of an initial tree has functions down to Maximum Depth and a terminal there. Minimum "
         "Depth is not used.")},
    {"halfAndHalf", QT_TRANSLATE_NOOP("FieldHelp", "Half the trees Grow, half Full"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Half and Half: each initial tree, and each subtree within it, is made by Grow or by Full at random.")},
    {"minDepth", QT_TRANSLATE_NOOP("FieldHelp", "Depth down to which trees always have functions (2 or more)"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Minimum Depth: nodes above this depth are always functions or statements, never terminals (the root is at "
         "depth 1). A run that has met its target or stopped improving ends at once when its best tree is this "
         "shallow. At least 2, and no more than Maximum Depth.")},
    {"maxDepth", QT_TRANSLATE_NOOP("FieldHelp", "Depth at which trees always end in terminals (2 to 64)"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Maximum Depth: the deepest level of a generated tree, where only terminals stand (the root is at depth 1). "
         "From 2 to 64, and no less than Minimum Depth.")},
    {"fitness", QT_TRANSLATE_NOOP("FieldHelp", "Parents chosen in proportion to their fitness"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Fitness: each parent is drawn with a chance proportional to its adjusted fitness.")},
    {"tournament", QT_TRANSLATE_NOOP("FieldHelp", "Parents chosen as the best of a few drawn at random"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Tournament: for each parent, Tournament Selection Size Individuals are drawn at random and the fittest of "
         "them is taken.")},
    {"overselection", QT_TRANSLATE_NOOP("FieldHelp", "Parents mostly from the best group"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Overselection: the population is split into group I, the top share set with the slider, and group II, the "
         "rest; 80 % of the parents are drawn from group I and 20 % from group II, at random within the group.")},
    {"selectionCaption", QT_TRANSLATE_NOOP("FieldHelp", "What the selection settings below mean"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Shows the tournament size caption, or the split of the population into the two overselection groups.")},
    {"tournamentSize", QT_TRANSLATE_NOOP("FieldHelp", "Individuals drawn for each tournament"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Tournament Selection Size: how many Individuals compete for each parent; 1 is a uniformly random choice, "
         "larger sizes favour the fittest more.")},
    {"overselectionSlider", QT_TRANSLATE_NOOP("FieldHelp", "The share of the population in group I"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Overselection split: the share of the best Individuals that form group I, in tenths of a percent; the "
         "caption shows it once the slider is released.")},

    // Targets
    {"targetList", QT_TRANSLATE_NOOP("FieldHelp", "The fitness cases: argument values and target value"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The fitness cases, one row each. For each case the base program runs with the arguments in &Argument0, "
         "&Argument1 ... and the raw fitness formula then compares the result with &Target. Click a row to load it "
         "into the fields on the right, change it there and press Store.")},
    {"arg#", QT_TRANSLATE_NOOP("FieldHelp", "Argument # of the next fitness case"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Arg#: the value of argument # for the case being added or stored; programs read it as &Argument(#-1). Press "
         "Return or Add Target to add the case.")},
    {"arg#Type", QT_TRANSLATE_NOOP("FieldHelp", "The type of argument #, for every case"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The data type of argument #: Number, Boolean or String. It applies to every fitness case and decides which "
         "functions can take the argument.")},
    {"targetValue", QT_TRANSLATE_NOOP("FieldHelp", "The target value of the next fitness case"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Target: the value the evolved program should produce for this case; the raw fitness formula reads it as "
         "&Target.")},
    {"targetType", QT_TRANSLATE_NOOP("FieldHelp", "The type of the target values"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The data type of the target values: Number, Boolean or String.")},
    {"addTarget", QT_TRANSLATE_NOOP("FieldHelp", "Add the case in the fields, or store it into the row clicked"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Add Target / Store: appends the values in the fields as a new fitness case, or, after a click on a row, "
         "writes them into that row. The fields are then emptied for the next case.")},
    {"removeTarget", QT_TRANSLATE_NOOP("FieldHelp", "Remove the row clicked"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Remove Target: deletes the fitness case last clicked in the list.")},
    {"importCsv", QT_TRANSLATE_NOOP("FieldHelp", "Replace the cases with those of a CSV file"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Import CSV: reads the fitness cases of a CSV file (a header row such as x,y,Target is recognised; the last "
         "column is the target unless one is named Target) and, after asking, puts them in place of the list's rows. "
         "The number of arguments follows the file while the list is empty; the type boxes show the column types "
         "found, and can be changed afterwards. Texts must be Latin-1 characters.")},
    {"exportCsv", QT_TRANSLATE_NOOP("FieldHelp", "Write the cases to a CSV file"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Export CSV: writes the fitness cases to a CSV file with the header Arg1,...,ArgN,Target, one case per row, "
         "in UTF-8.")},
    {"argumentCountSlider", QT_TRANSLATE_NOOP("FieldHelp", "How many arguments each case has (1 to 6)"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Number of Arguments: how many argument columns the fitness cases have, from 1 to 6. It can be changed only "
         "while there are no fitness cases.")},
    {"argumentCountText", QT_TRANSLATE_NOOP("FieldHelp", "How many arguments each case has"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The number of arguments set with the slider below.")},

    // Attributes And Terminals
    {"attributeList", QT_TRANSLATE_NOOP("FieldHelp", "The declared attributes"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The attributes (variables) that programs may use, with their type, whether they keep their value from one "
         "fitness case to the next (Prsts) and whether evolution may use them (Select). Click a row to load it into "
         "the fields on the right.")},
    {"attributeName", QT_TRANSLATE_NOOP("FieldHelp", "The attribute's name, without &"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Attribute Name: the name without the ampersand; programs write it as &Name. Adding a name that is in the "
         "list already updates that attribute.")},
    {"attributeType", QT_TRANSLATE_NOOP("FieldHelp", "Number, Boolean or String"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Attribute Type: the attribute's data type, which decides where evolution may place it.")},
    {"attributePersistent", QT_TRANSLATE_NOOP("FieldHelp", "Keep the value from one fitness case to the next"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Persistent over all arg-target runs: when ticked the attribute keeps the value the previous fitness case "
         "left; otherwise it is reset to 0 before each case. Every attribute is reset before each Individual.")},
    {"attributeAvailable", QT_TRANSLATE_NOOP("FieldHelp", "Evolution may use this attribute"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Available for selection: evolution may place the attribute as a terminal and as the attribute that :=, "
         "Push, Pop and Replace act on (with Selectable Attributes ticked).")},
    {"addAttribute", QT_TRANSLATE_NOOP("FieldHelp", "Add the attribute, or update the one of that name"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Add / Update: puts the attribute described in the fields into the list; a name that is there already is "
         "updated in place.")},
    {"removeAttribute", QT_TRANSLATE_NOOP("FieldHelp", "Remove the attribute clicked"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Remove: deletes the attribute last clicked in the list.")},
    {"useArguments", QT_TRANSLATE_NOOP("FieldHelp", "The fitness case's arguments are terminals"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Arguments: evolution may place the arguments (&Argument0 ...) as terminals.")},
    {"selectableAttributes", QT_TRANSLATE_NOOP("FieldHelp", "Attributes marked Select are terminals"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Selectable Attributes: evolution may place the attributes marked available for selection as terminals and "
         "as the targets of statements. At least one attribute must then be available.")},
    {"randomNumericConstants", QT_TRANSLATE_NOOP("FieldHelp", "Random numbers are terminals"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Random Numeric Constants: evolution may place random numbers, drawn from the range below with the precision "
         "below.")},
    {"randomBooleanConstants", QT_TRANSLATE_NOOP("FieldHelp", "TRUE and FALSE are terminals"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Random Boolean Constants: evolution may place TRUE and FALSE.")},
    {"randomStrings", QT_TRANSLATE_NOOP("FieldHelp", "Random texts are terminals"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Random Character Strings: evolution may place random texts, with the character codes and lengths set "
         "below.")},
    {"numericDecimalPlaces", QT_TRANSLATE_NOOP("FieldHelp", "Characters kept after the whole part, the point included"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Decimal Places: how many characters of a random number are kept after its whole part, the decimal point "
         "counting as one: 0 gives whole numbers, 2 one decimal, 3 two decimals.")},
    {"numericRangeLow", QT_TRANSLATE_NOOP("FieldHelp", "The smallest random number"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Range, low end: random numbers start here. With 0 decimal places they are the whole numbers from the low "
         "end to the high end.")},
    {"numericRangeHigh", QT_TRANSLATE_NOOP("FieldHelp", "The high end of the random numbers"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Range, high end: random numbers stay below this value + 1, so with 0 decimal places the high end itself "
         "is the largest.")},
    {"asciiLow", QT_TRANSLATE_NOOP("FieldHelp", "The smallest character code of random texts"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Range (ASCII) Low: the smallest character code in random texts (32 is the blank, 65 is A).")},
    {"asciiHigh", QT_TRANSLATE_NOOP("FieldHelp", "The high end of the character codes"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Range (ASCII) High: random texts use the character codes from Low to High - 2.")},
    {"stringLengthLow", QT_TRANSLATE_NOOP("FieldHelp", "The shortest random text"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "String Length Low: the fewest characters of a random text.")},
    {"stringLengthHigh", QT_TRANSLATE_NOOP("FieldHelp", "The longest random text"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "String Length High: the most characters of a random text.")},

    // User Functions
    {"functionTree", QT_TRANSLATE_NOOP("FieldHelp", "The user functions and the built-ins evolution may use"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Functions Created and/or Selected: the stored user functions, and the built-in statements and functions. "
         "Tick the ones evolution may place in the trees. Double-click a user function to load it into the editors.")},
    {"signature", QT_TRANSLATE_NOOP("FieldHelp", "The function as the editors describe it"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The signature of the function in the editors: return type, name and parameters.")},
    {"functionCode", QT_TRANSLATE_NOOP("FieldHelp", "The function's body in the environment language"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The body of the function, in the environment language. It returns its value by assigning to an attribute "
         "with the function's own name, as &Square := &n * &n; and reads its parameters as attributes (&n). Tab "
         "inserts a tab; Ctrl+Tab moves to the next page.")},
    {"createNewFunction", QT_TRANSLATE_NOOP("FieldHelp", "Empty the editors for a new function"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Create New: empties the name, code, return type and parameters, ready for a new function. Nothing is "
         "stored until you press Store.")},
    {"removeFunction", QT_TRANSLATE_NOOP("FieldHelp", "Remove the user function selected in the list"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Remove: deletes the user function selected in the list, after asking.")},
    {"storeFunction", QT_TRANSLATE_NOOP("FieldHelp", "Keep the function in the editors"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Store: keeps the function described in the editors, under its name: a new name adds a function (ticked for "
         "evolution), an existing name replaces that function. Changes in the editors count only once stored.")},
    {"validateCode", QT_TRANSLATE_NOOP("FieldHelp", "Compile the code to check it"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Validate Code: compiles the code alone (not the name, type or parameters) and reports the first error.")},
    {"compileStatus", QT_TRANSLATE_NOOP("FieldHelp", "The result of Validate Code"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Whether the last Validate Code (or Execute, for this function) compiled without errors, and if not, the line "
         "and column of the error, which is selected in the code.")},
    {"functionName", QT_TRANSLATE_NOOP("FieldHelp", "The function's name"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Function Name: how programs call the function, as Name(arguments). Letters and digits, starting with a "
         "letter.")},
    {"returnType", QT_TRANSLATE_NOOP("FieldHelp", "What the function returns"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Return Type: Number, Boolean or String for a function whose value is used; Void for a statement.")},
    {"parameterList", QT_TRANSLATE_NOOP("FieldHelp", "The function's parameters, in order"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Function Parameters (in order): the parameters the function takes, at most 6. Click a row to load it into "
         "the fields below.")},
    {"parameterName", QT_TRANSLATE_NOOP("FieldHelp", "The parameter's name, without &"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Param. Name: the parameter's name; the body reads it as &Name.")},
    {"parameterType", QT_TRANSLATE_NOOP("FieldHelp", "The parameter's type"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Param. Type: Number, Boolean or String.")},
    {"addParameter", QT_TRANSLATE_NOOP("FieldHelp", "Add the parameter, or update the row clicked"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Add / Update: appends the parameter in the fields, or changes the row last clicked.")},
    {"removeParameter", QT_TRANSLATE_NOOP("FieldHelp", "Remove the parameter clicked"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Remove: deletes the parameter last clicked in the list.")},

    // Base Program
    {"baseProgram",
     QT_TRANSLATE_NOOP("FieldHelp", "The program each Individual runs in, with RPB() where evolved code goes"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "The base program, in the environment language. It runs once for each fitness case, with the Individual's "
         "evolved code standing for RPB(); what it leaves in the attributes is then judged by the fitness formulas. "
         "For example: &Result := RPB(); Tab inserts a tab; Ctrl+Tab moves to the next page.")},
    {"baseProgramStatus", QT_TRANSLATE_NOOP("FieldHelp", "Where Execute found a compile error in the base program"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "When the base program does not compile, Execute selects the error in the program and says here at which "
         "line and column it is; the text goes once the program is changed.")},

    // Fitness Calculation
    {"rawFitnessFormula", QT_TRANSLATE_NOOP("FieldHelp", "Computed after each case and summed; may use &Target"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Raw Fitness Formula: an expression evaluated after every fitness case, for instance abs(&Target - &Result). "
         "Its values are added up over all cases. Left empty it counts as 0.")},
    {"standardizedFitnessFormula",
     QT_TRANSLATE_NOOP("FieldHelp", "Turns the summed raw fitness (&Raw) into 0 for perfect"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "Standardized Fitness (zero-based): an expression evaluated once per Individual after all cases; &Raw holds "
         "the summed raw fitness. 0 must mean perfect: the adjusted fitness is 1 / (1 + |standardized|), between 0 "
         "and 1, and 1 is perfect. Required.")},
    {"fitnessStatus", QT_TRANSLATE_NOOP("FieldHelp", "Where Execute found a compile error in a formula"),
     QT_TRANSLATE_NOOP("FieldHelp",
         "When a fitness formula does not compile, Execute selects the error in the formula and says here which "
         "formula it is and at which line and column; the text goes once a formula is changed.")},
};

}  // namespace

// The rows are built on the first call and then kept. Their texts are translated with the
// translators installed at that moment, so installing a translator afterwards does not change
// them.
const std::vector<FieldHelp>& FieldHelpTable() {
  // A function-local static is initialised once, even with concurrent first calls (C++11 and
  // later), and the returned reference stays valid until exit.
  static const std::vector<FieldHelp> table = [] {
    // Rows follow kEntries' order; the copies of a '#' entry come in argument order, 1 first.
    std::vector<FieldHelp> rows;
    for (const Entry& entry : kEntries) {
      // fromLatin1 is enough because the object names in kEntries are plain ASCII.
      const QString name = QString::fromLatin1(entry.objectName);
      // "#" stands for each argument, 1 to 6.
      const int copies = name.contains(QLatin1Char('#')) ? 6 : 1;
      // For "arg#Type" this yields six rows, "arg1Type" to "arg6Type", each with its own numbered
      // texts.
      for (int k = 1; k <= copies; ++k) {
        // fill captures k and copies by reference; it is only called inside this iteration, so
        // both hold this copy's values.
        const auto fill = [&](const char* text) {
          // The text is translated before the numbers are put in, so the lookup key stays the
          // source text with its markers and one translation serves all six copies. A translation
          // therefore has to keep the '#' and "(#-1)" markers for the numbers to appear.
          QString filled = QCoreApplication::translate("FieldHelp", text);
          // A single entry's text is returned as translated, so a '#' in it stays as written.
          if (copies == 1) return filled;
          // "(#-1)" has to go before the bare '#'; done the other way round it would read "(3-1)".
          // For k = 3, "&Argument(#-1)" becomes "&Argument2", and then "Arg#" becomes "Arg3".
          filled.replace(QStringLiteral("(#-1)"), QString::number(k - 1));
          return filled.replace(QLatin1Char('#'), QString::number(k));
        };
        // replace changes the string it is called on and name is const, so a copy is made for each
        // numbered object name.
        rows.push_back({copies == 1 ? name : QString(name).replace(QLatin1Char('#'), QString::number(k)),
                        fill(entry.toolTip), fill(entry.whatsThis)});
      }
    }
    return rows;
  }();
  return table;
}

// Sets the help on every descendant of root whose object name matches a row. Widgets created after
// the call, or named unlike any row, keep whatever tool tip and What's This text they had.
void ApplyFieldHelp(QWidget* root) {
  for (const FieldHelp& entry : FieldHelpTable()) {
    // findChildren with a name searches recursively and returns every match, so all widgets
    // sharing a name get the same help; a name with no widget under root only costs the search.
    for (QWidget* widget : root->findChildren<QWidget*>(entry.objectName)) {
      // Rows are applied in table order, so if two rows had the same object name, the later row's
      // texts would be the ones left on the widget.
      widget->setToolTip(entry.toolTip);
      widget->setWhatsThis(entry.whatsThis);
    }
  }
}

}  // namespace kelvor::ui
