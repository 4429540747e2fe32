#pragma once

namespace formkit {

// Over the accessibility bus on Linux, Qt names a combo box by its current choice, whatever
// accessible name it was given, so a screen reader hears "left" where the box is "Digit that
// drops a bit". Once this has run, a combo box given an accessible name is read by that name,
// with its choice as its value. Runs once however often it is called.
void nameComboBoxesByTheirAccessibleNames();

} // namespace formkit
