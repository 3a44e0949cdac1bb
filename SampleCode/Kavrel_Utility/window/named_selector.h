// SPDX-License-Identifier: MIT
// Selectors as screen readers see them: Qt names a drop-down list on Linux
// after its current item; here a list with an accessible name of its own
// keeps that name, and its item is its value.
#pragma once

namespace kavrel::ui {

// Once per program, before the first selector is built.
void NameSelectorsByTheirLabel();

}  // namespace kavrel::ui
