#pragma once

#include "records/run_record.h"
#include "records/test_recorder.h"

#include <functional>

// A Run All as the panel tells it: two LED toggles, the guided stages passed, sixteen display
// steps and three serial runs, the one at 28800 baud failing. advance, if given, is told how
// many seconds each wait takes.
void tellRunAll(records::TestRecorder& recorder,
                const std::function<void(double seconds)>& advance = {});

// A passed LED test's record as the recorder writes it, started n minutes after 09:00 on
// 2026-12-20, with board serial "SN-n".
records::RunRecord ledRecord(int n);
