// kelvor: the desktop workbench.
#include "ui/shell/application.h"

int main(int argc, char** argv) { return kelvor::ui::RunKelvor(argc, argv); }
