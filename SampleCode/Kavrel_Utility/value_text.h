// How a page turns a value the controller reported into the text of a field.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace kavrel::ui {

using ValueText = std::function<QString(int value)>;

// Shown for a value outside a field's table, negative values included.
extern const char* const kUndefined;
// Shown in a field whose read failed, unless the page gives its own text.
extern const char* const kReadFailed;

// The text at the value's position; "Undefined" for any other value.
ValueText Table(QStringList texts);
// A printf format with one int, such as "%d Sec" or "KRL4N%02d".
ValueText Format(const char* format);
// Millivolts as volts with one decimal: 12300 is "12.3 V".
ValueText Volts();
// A letter counted from 'A': 0 is "A", 1 is "B".
ValueText Letter();

}  // namespace kavrel::ui
