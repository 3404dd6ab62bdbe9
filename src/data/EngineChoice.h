#pragma once

// EngineChoice: what the user last chose in the engine list before the
// selection went back to every engine (at a project change and at the
// program's end), so that the next run's confirmation can say so.

class TdbTable;

namespace EngineChoice {

// Called before every engine is selected again: notes how many engines the
// user had chosen, when not all of them. Never raises.
void NoteReset(TdbTable* engines);
// The number of engines chosen before the last reset, or -1 when the
// selection was not reset from a choice since the last run started.
int ChosenBeforeReset();
// A run started with the selection as it is: the choice is the user's again.
void Clear();

}  // namespace EngineChoice
