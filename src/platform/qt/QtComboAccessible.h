// A combo box as a screen reader reads it (QtComboAccessible.cpp).
#pragma once

class QAccessibleInterface;
class QComboBox;

namespace velmora::platform::qt {

// Named by its accessible name, its text its value; a pick-only box offers its current choice
// as its text as well, since it has no edit part that would.
QAccessibleInterface* NewComboBoxAccessible(QComboBox* box);

}  // namespace velmora::platform::qt
