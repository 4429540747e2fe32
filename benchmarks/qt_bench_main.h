#pragma once

// True when the program was started with --smallest: every benchmark runs at its smallest
// size (the fewest iterations, the shortest waits, the smallest messages), so that a test
// run can show that each still builds, runs and ends as it should. Its figures then say
// nothing about speed.
bool benchAtSmallestSize();
