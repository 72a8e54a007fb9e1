// explain's standard output: std::cout, written to descriptor 1 through a buffer that keeps the
// reason of the first write that failed, so that the write error said at the end has it even
// when later writes, or the calls between them, have changed errno since.
#pragma once

// From here on std::cout goes through that buffer.
void keepWriteErrors();

// Flushes std::cout and returns 0, or, where some of explain's output was lost, says
// "explain: write error: REASON" on standard error and returns 1.
int finishOutput();
