// Starting the desktop program: the application object, the C locale the number
// formats rely on, and what the command line asks for.
#pragma once

#include <QApplication>
#include <memory>

namespace kelvor::ui {

// The application object, named "Kelvor" (its settings live under that name), with
// LC_NUMERIC put back to "C": Qt sets the C locale from the environment, and under a
// decimal-comma locale "%f" and the reading of numbers would change their meaning.
std::unique_ptr<QApplication> CreateApplication(int& argc, char** argv);

// The whole program: `kelvor [FILE.kvx]...` opens the files given; `kelvor
// --screenshots DIR` writes pictures of its windows to DIR and ends.
int RunKelvor(int argc, char** argv);

}  // namespace kelvor::ui
