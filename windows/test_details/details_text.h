#pragma once

#include "records/run_record.h"

#include <QByteArray>
#include <QString>

namespace details {

// What was sent and what came back, side by side, sixteen bytes a row in hex and as text:
//   "000010  10 11 12 ... 1F  ................ | 10 11 13 ... 1F  ................"
// then a line under the first row that differs, with "^^" under the first byte that differs
// and what it was. A byte that never came back is "--", one that came back unsent "++" on
// the sent side; a byte not printable as text is ".".
QString serialBytesText(const QByteArray& sent, const QByteArray& received);

// A stage's evidence as lines a person reads: the LED's toggles, the display's digits per
// step as written and read back, a guided test's state and time, each serial run's speed,
// bytes and times and the line counters.
QString evidenceText(const records::StageRecord& stage);

} // namespace details
