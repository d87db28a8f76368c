// The step windows of the data program, registered with the program by step
// number together with what the automatic creation presses in each.
#pragma once

namespace varmodata {

class Program;

// Registers the windows of steps 3 to 8 that exist, and the replay of steps
// 3 to 6 for those among them.
void RegisterStepWindows(Program& program);

}  // namespace varmodata
