// SPDX-License-Identifier: MIT
// The program's icon, drawn rather than loaded so the program needs no files.
#pragma once

#include <QIcon>

QIcon AppIcon();
