#include "app/MainForm.h"

// Placeholder bodies until the presentation lands.
void TMainForm::ShowParameters() {}
void TMainForm::ShowOutput1Type(int index) { ShowOutputType(1, index); }
void TMainForm::ShowOutput2Type(int index) { ShowOutputType(2, index); }
void TMainForm::ShowOutputType(int, int) {}
