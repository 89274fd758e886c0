#pragma once

#include <string>

// The numbers of the TTFF tab's charts, apart from the drawing.

// The run axis of `runs` runs: ticks on whole run numbers, every `step`
// runs (1, 2, 5, 10, 20, ...), at most about ten of them.
int RunAxisStep(int runs);

// A histogram bin as seconds: "37-38 s", "0.74-0.76 s"; as many decimals as
// the bin's width needs.
std::string BinLabel(double first, double width, int index);
