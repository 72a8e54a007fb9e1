// The heap blocks of a run's steps tied to the marks of the allocations that made them.
#pragma once

#include "marks.h"
#include "steps.h"

#include <vector>

// Sets each live block's mark where the run's marks show the allocation that made it: the one
// allocation of the block's bytes made between the last step that did not reach the block and
// the first that did, with no release among them that could have freed it for that allocation.
// A block that the first step reaches is said to be made before any step.
void markBlocks(std::vector<Mark> const& marks, std::vector<Step>& steps);
